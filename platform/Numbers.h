#pragma once

// Range-checked number conversions for values that come from the network or
// from files. Converting a double outside the target's range, or overflowing
// a signed sum, is undefined behaviour; here it reads as "no number" instead.
// Plain C++, so the download module's kernel can use it too.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

namespace Numbers {

// `d` truncated toward zero as a T; nothing for NaN, infinities and values
// whose whole part T cannot hold.
template <typename T>
std::optional<T> integerOf(double d) {
    static_assert(std::is_integral_v<T>);
    if (!std::isfinite(d)) return std::nullopt;
    const double whole = std::trunc(d);
    // Both bounds are powers of two, so they are exact as doubles: the lowest
    // value itself, and one past the highest.
    constexpr double low = double(std::numeric_limits<T>::min());
    constexpr double pastHigh = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
    if (whole < low || whole >= pastHigh) return std::nullopt;
    return T(whole);
}

// `value` as a T when T holds it.
template <typename T, typename U>
std::optional<T> narrowed(U value) {
    static_assert(std::is_integral_v<T> && std::is_integral_v<U>);
    if (!std::in_range<T>(value)) return std::nullopt;
    return T(value);
}

// a + b and a * b, nothing when the result does not fit in T.
template <typename T>
std::optional<T> sum(T a, T b) {
    T result{};
    if (__builtin_add_overflow(a, b, &result)) return std::nullopt;
    return result;
}

template <typename T>
std::optional<T> product(T a, T b) {
    T result{};
    if (__builtin_mul_overflow(a, b, &result)) return std::nullopt;
    return result;
}

}  // namespace Numbers
