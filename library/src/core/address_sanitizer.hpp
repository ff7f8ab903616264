#pragma once

namespace wexla {

// Whether this is the AddressSanitizer build. Storage kept for reuse is
// freed at once there instead, so that a use after release is still
// reported.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace wexla
