#pragma once
// The elementary steps of the program's real arithmetic. The operands are widened to the
// extended format (long double: 64-bit significand, rounding to nearest), the whole step is
// evaluated there and its result is rounded once, to the width of the variable that stores it:
// float for the 32-bit tables (the default), double for times and periods. A running sum held
// in a float is therefore rounded after every term.
//
// Every figure the program prints depends on these roundings, so each step is named here once;
// a faster evaluation of any of them must give the same bits for every operand.

#include <cmath>

namespace lcfit::rounded {

using Extended = long double;

template <typename T>
constexpr Extended widen(T value) {
  return static_cast<Extended>(value);
}

// --- One operation. ---

template <typename To = float, typename A, typename B>
To sum(A a, B b) {
  return static_cast<To>(widen(a) + widen(b));
}

template <typename To = float, typename A, typename B>
To difference(A a, B b) {
  return static_cast<To>(widen(a) - widen(b));
}

template <typename To = float, typename A, typename B>
To product(A a, B b) {
  return static_cast<To>(widen(a) * widen(b));
}

template <typename To = float, typename A, typename B>
To quotient(A a, B b) {
  return static_cast<To>(widen(a) / widen(b));
}

template <typename To = float, typename A>
To squareRoot(A a) {
  return static_cast<To>(std::sqrt(widen(a)));
}

template <typename To = float, typename A>
To reciprocal(A a) {
  return static_cast<To>(1.0L / widen(a));
}

// --- A product or quotient kept in extended until the step is rounded. ---

// a + b x c
template <typename To = float, typename A, typename B, typename C>
To plusProduct(A a, B b, C c) {
  return static_cast<To>(widen(a) + widen(b) * widen(c));
}

// a - b x c
template <typename To = float, typename A, typename B, typename C>
To minusProduct(A a, B b, C c) {
  return static_cast<To>(widen(a) - widen(b) * widen(c));
}

// 1 / (a x b)
template <typename To = float, typename A, typename B>
To reciprocalOfProduct(A a, B b) {
  return static_cast<To>(1.0L / (widen(a) * widen(b)));
}

// s + 1 / (a x b)
template <typename To = float, typename S, typename A, typename B>
To plusReciprocalOfProduct(S s, A a, B b) {
  return static_cast<To>(widen(s) + 1.0L / (widen(a) * widen(b)));
}

// c + a / b
template <typename To = float, typename C, typename A, typename B>
To plusQuotient(C c, A a, B b) {
  return static_cast<To>(widen(c) + widen(a) / widen(b));
}

// s + (a x b + c x d), the inner sum not rounded
template <typename To = float, typename S, typename A, typename B, typename C, typename D>
To plusTwoProducts(S s, A a, B b, C c, D d) {
  return static_cast<To>(widen(s) + (widen(a) * widen(b) + widen(c) * widen(d)));
}

// --- A root of an unrounded value. ---

// sqrt(a / b)
template <typename To = float, typename A, typename B>
To rootOfQuotient(A a, B b) {
  return static_cast<To>(std::sqrt(widen(a) / widen(b)));
}

// sqrt(1 / a)
template <typename To = float, typename A>
To rootOfReciprocal(A a) {
  return static_cast<To>(std::sqrt(1.0L / widen(a)));
}

// a / sqrt(b)
template <typename To = float, typename A, typename B>
To quotientByRoot(A a, B b) {
  return static_cast<To>(widen(a) / std::sqrt(widen(b)));
}

}  // namespace lcfit::rounded
