// TARNWICK_UNDER_SANITIZER is defined in builds with AddressSanitizer, where
// the long sweeps cover a part of their cases.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TARNWICK_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARNWICK_UNDER_SANITIZER 1
#endif
#endif
