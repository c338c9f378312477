#include "toolmain.h"

#include <new>

#include "qvmessage.h"
#include "tool.h"

int toolRunMain(int (*programMain)(int argc, char **argv), int argc, char **argv) {
  try {
    return programMain(argc, argv);
  } catch (const std::bad_alloc &) {
    messageTell("qvmsg", MSG_ERROR, 27204, toolProgramName());
    return toolEndStatus(1);
  }
}
