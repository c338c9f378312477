#include "texturecheck.h"

#include <cerrno>
#include <cstdlib>

#include "qvmessage.h"
#include "solapi.h"
#include "texture.h"
#include "texturetable.h"

namespace {

// How a folder is added: a host sets the search path, and the environment
// variable is searched after it (the programs' -df is no host's).
constexpr int kHostPathAdvice = 28854;

}  // namespace

std::vector<std::string> qvPlugInTexturesNotFound() {
  std::vector<std::string> reasons;
  textureTable *table = solGetTextureTable();
  const int count = table ? textureTableCount(table) : 0;
  const bool pending = messageHasError() != 0;
  const std::string before = pending ? messageGetLastError() : "";
  const int advice = textureSetPathAdvice(kHostPathAdvice);
  for (int i = 0; i < count; ++i) {
    const texture *t = textureTableGet(table, i);
    if (!t) continue;
    if (char *found = textureFindFile(t->base.name)) {
      std::free(found);
      continue;
    }
    textureRecordNotFoundOnPath(t->base.name);
    reasons.push_back(messageGetLastError());
  }
  textureSetPathAdvice(advice);
  messageClearError();
  if (pending) {
    errno = 0;  // the text holds its reason already
    messageSetLastError("qvmsg", 28710, before.c_str());
  }
  return reasons;
}
