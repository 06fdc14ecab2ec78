#pragma once
// HORALOG_SANITIZED is defined in a build with AddressSanitizer: several times slower, so a
// test that measures against the clock or sizes its load by time asks for it.

#if defined(__SANITIZE_ADDRESS__)
#define HORALOG_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HORALOG_SANITIZED 1
#endif
#endif
