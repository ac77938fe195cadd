// Elementary functions over arrays of doubles for the wave assignment: the
// glibc vector math library (libmvec) on x86-64, four lanes with AVX2 or two
// with SSE2, chosen once at start-up from the CPU; the scalar <cmath>
// functions elsewhere. The vector functions are accurate to 4 ulp (the scalar
// ones to about 1); special values (NaN, infinities, zeros) give the same
// results as the scalar functions.
#pragma once

namespace orvo::host {

// Functions with an array form, in the order of the expression language's
// one-argument built-ins that have one.
enum class VecFn { Exp, Ln, Log10, Sin, Cos, Tan, Asin, Acos, Atan };

// y[i] = fn(x[i]) for i < n; y may be x.
void applyVecFn(VecFn fn, const double* x, double* y, int n);

// Whether applyVecFn runs the vector library (for the benchmarks' labels).
bool vecFnIsVectorised();

}  // namespace orvo::host
