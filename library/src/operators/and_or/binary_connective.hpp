#pragma once

#include <cstdint>
#include <string_view>

#include "operators/output_value.hpp"

namespace wexla {

// The two connectives of the binary node. An implication is an Or whose left
// operand is a negation.
enum class BinaryKind : std::uint8_t { And, Or };

// What And and Or differ in: how two operand values combine, the value that
// decides the result on its own, and the text between the operands.
template <BinaryKind K>
struct BinaryConnective;

template <>
struct BinaryConnective<BinaryKind::And> {
    template <OutputValueType T>
    static constexpr T combine(const T& a, const T& b) {
        return OutputValue<T>::conjoin(a, b);
    }
    template <OutputValueType T>
    static constexpr T absorbing() {
        return OutputValue<T>::bottom();
    }
    static constexpr std::string_view kInfix = ") ∧ (";
};

template <>
struct BinaryConnective<BinaryKind::Or> {
    template <OutputValueType T>
    static constexpr T combine(const T& a, const T& b) {
        return OutputValue<T>::disjoin(a, b);
    }
    template <OutputValueType T>
    static constexpr T absorbing() {
        return OutputValue<T>::top();
    }
    static constexpr std::string_view kInfix = ") v (";
};

}  // namespace wexla
