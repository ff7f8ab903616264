#pragma once

namespace wexla {

// Whether this is the AddressSanitizer build: g++ says so by
// __SANITIZE_ADDRESS__, clang by __has_feature(address_sanitizer). The macro
// serves what only the preprocessor can choose (the sanitizer's interface
// headers and calls); code tests the constant. There, storage kept for reuse
// is freed at once instead, so that a use after release is still reported,
// and a deep call keeps a wider margin for the sanitizer's own frames.
#if defined(__SANITIZE_ADDRESS__)
#define WEXLA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WEXLA_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(WEXLA_ADDRESS_SANITIZER)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace wexla
