// Reading bytes of a file mapped into memory, which another process may cut
// short meanwhile: a read past the file's new end raises SIGBUS, which the
// guarded run turns into a failed result instead of ending the process.
#pragma once

#include <type_traits>

#include "qvapi.h"

QV_EXTERN_C_BEGIN

// Runs read(context) with SIGBUS caught: its result, or -1 when a read of a
// mapped page that no longer exists stopped it. The frames of read are left
// without unwinding, so they may hold only trivially destructible locals
// and nothing that must be released. Not for more than one thread.
QV_API int mappedReadRun(int (*read)(void *context), void *context);

QV_EXTERN_C_END

// mappedReadRun over a callable returning bool: 1 true, 0 false, -1 cut short.
template <class F>
int mappedReadRunWith(F &&read) {
  using Read = std::remove_reference_t<F>;
  return mappedReadRun([](void *context) { return (*static_cast<Read *>(context))() ? 1 : 0; },
                       &read);
}
