#pragma once
// The sine and cosine of a float angle below 2^13 in magnitude (k x phi for every order up to
// 999), in double vector lanes: one reduction by multiples of pi/2 and two short polynomials.
// Included only by the vector units fit/sincos_avx2.cpp and fit/sincos_avx512.cpp, each with the
// operations of its own instruction set (`Ops`). Everything here has internal linkage, so that
// neither unit's code can stand in for the other's or for a portable definition.
//
// Accuracy. The angle x is a float: with q = round(x 2/pi), |q| <= 5216, and pi/2 in three parts
// of 33, 33 and 53 bits, x - q P1 is exact (a multiple of 2^-32 below 1 in magnitude, or x
// itself), each of the two further steps is one rounding, and what the parts leave of pi/2 (about
// 10^-37) times q is far below a double ulp of any reduced angle a float can give (the floats
// below 2^13 keep at least 2^-40 from every multiple of pi/2 but 0). The polynomials are the
// minimax ones of fdlibm's kernels for |r| <= pi/4 (below 2^-58 relative). The result is within
// about 2 double ulps of the exact value, inside the 3.5 that the rounding test of the units is
// argued for; tools/verify_sincos compares every float angle below 2^13 with the extended
// evaluation on both units.

namespace lcfit {
namespace {

// The largest angle the polynomial path takes; beyond it the units use SLEEF's general sincos.
constexpr double kPolynomialRange = 0x1p13;

template <class Ops>
[[gnu::always_inline]] inline void sineCosineOfFloatAngles(typename Ops::V x, typename Ops::V& sine, typename Ops::V& cosine) {
  using V = typename Ops::V;
  // Adding 1.5 x 2^52 leaves round(x 2/pi) in the low bits of the sum, and subtracting it again
  // that integer as a double.
  const V shifter = Ops::set(0x1.8p52);
  const V shifted = Ops::add(Ops::mul(x, Ops::set(0x1.45f306dc9c883p-1)), shifter);  // 2/pi
  const V q = Ops::sub(shifted, shifter);
  V r = Ops::negMulAdd(q, Ops::set(0x1.921fb544p+0), x);
  r = Ops::negMulAdd(q, Ops::set(0x1.0b4611a6p-34), r);
  r = Ops::negMulAdd(q, Ops::set(0x1.3198a2e037073p-69), r);
  const V z = Ops::mul(r, r);
  V s = Ops::mulAdd(z, Ops::set(1.58969099521155010221e-10), Ops::set(-2.50507602534068634195e-08));
  s = Ops::mulAdd(z, s, Ops::set(2.75573137070700676789e-06));
  s = Ops::mulAdd(z, s, Ops::set(-1.98412698298579493134e-04));
  s = Ops::mulAdd(z, s, Ops::set(8.33333333332248946124e-03));
  s = Ops::mulAdd(z, s, Ops::set(-1.66666666666666324348e-01));
  const V sinR = Ops::mulAdd(Ops::mul(z, r), s, r);
  V c = Ops::mulAdd(z, Ops::set(-1.13596475577881948265e-11), Ops::set(2.08757232129817482790e-09));
  c = Ops::mulAdd(z, c, Ops::set(-2.75573143513906633035e-07));
  c = Ops::mulAdd(z, c, Ops::set(2.48015872894767294178e-05));
  c = Ops::mulAdd(z, c, Ops::set(-1.38888888888741095749e-03));
  c = Ops::mulAdd(z, c, Ops::set(4.16666666666666019037e-02));
  const V cosR = Ops::mulAdd(Ops::mul(z, z), c, Ops::negMulAdd(Ops::set(0.5), z, Ops::set(1.0)));
  // The quadrant q mod 4: odd quadrants swap the two; the sine is negative in quadrants 2 and 3,
  // the cosine in 1 and 2.
  Ops::quadrant(shifted, sinR, cosR, sine, cosine);
}

}  // namespace
}  // namespace lcfit
