#include "toolmain.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "qvmessage.h"
#include "tool.h"

int toolRunMain(int (*programMain)(int argc, char **argv), int argc, char **argv) {
  try {
    return programMain(argc, argv);
  } catch (const std::bad_alloc &) {
    try {
      messageTell("qvmsg", MSG_ERROR, 27204, toolProgramName());
    } catch (const std::bad_alloc &) {
      // Too little memory left even to read the message catalogue: a fixed
      // line written without allocating, so that the run still ends with
      // status 1 and a reason rather than by an abort.
      const char *name = toolProgramName();
      const char *text = ": memory ran out\n";
      if (name && write(2, name, std::strlen(name)) < 0) return 1;
      if (write(2, text, std::strlen(text)) < 0) return 1;
    }
    return toolEndStatus(1);
  }
}
