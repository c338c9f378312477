#include "tiltnotice.h"

#include <mutex>
#include <set>
#include <string>

#include "photofile.h"
#include "qvmessage.h"

namespace photo {

void tellTiltNotApplied(const iesData *d, FILE *f) {
  if (d->tiltKind == IES_TILT_NONE) return;
  const std::string path = streamPath(f);
  if (!path.empty()) {
    // Lamps of one model often share a file: one notice is enough.
    static std::mutex lock;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> guard(lock);
    if (!told.insert(path).second) return;
  }
  const char *tilt = d->tiltKind == IES_TILT_INCLUDE ? "INCLUDE"
                                                     : (d->tiltFileName ? d->tiltFileName : "");
  // The TILT= line follows the keyword lines.
  messageTell("qvmsg", MSG_WARNING, 19886, path.empty() ? "-" : path.c_str(),
              d->keywordCount + 1, tilt);
}

}  // namespace photo
