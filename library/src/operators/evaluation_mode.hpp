#pragma once

#include <cstdint>

namespace wexla {

// When a node returns a verdict for a time:
// - Delayed: once, when every operand value it needs there is final;
// - Rosi: at once as a provisional interval, and again, recomputed, on later
//   calls as the operands become final;
// - Eager: as Delayed, and earlier when the operands reported so far already
//   decide it (an absorbing value).
enum class EvaluationMode : std::uint8_t { Delayed, Rosi, Eager };

}  // namespace wexla
