// QV_SANITIZED is 1 in a build with AddressSanitizer or ThreadSanitizer,
// whose reserved address space no test's memory limit can hold.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QV_SANITIZED 1
#endif
#endif
