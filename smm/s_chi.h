// The chi families of S estimation, one record each: chi (the loss whose
// M scale the S fit minimises), psi (proportional to chi', for the Gaussian
// efficiency), the weight psi(u)/u up to a factor (the refinement) and psi'
// (the covariance). The subset search, the refinement, the expectation
// constants and the goodness-of-fit tables all read these records, so they
// see the same chi to the last bit.
#pragma once
#include <cstdint>

struct ProcCtx;

using SChiFn = double (*)(double c, double u);
// sum over i < n of chi(r[i] / s), or (scaled) of s * s * chi(r[i] / s).
using SChiSumFn = double (*)(const double* r, int32_t n, double s, double c);

// The residuals r_i = y_i - x_i b of n data rows (p values, then y) into
// r, and the sum of chi(r_i / s) over them, in one pass.
using SChiFitSumFn = double (*)(const double* rows, const double* b, int32_t n, int32_t p, double s, double c,
                                double* r);

// The chi sum of fitSum alone, the residuals kept nowhere: the same value
// to the last bit.
using SChiFitChiFn = double (*)(const double* rows, const double* b, int32_t n, int32_t p, double s, double c);

// A way of evaluating chi, with its sums over a residual vector. The S fit
// uses the families' own form; a caller may hand the search another
// (algebraically equal) form.
struct SChiForm {
  SChiFn chi;
  SChiSumFn chiSum;    // sum chi(r_i / s)
  SChiSumFn scaleSum;  // sum s^2 chi(r_i / s): the fixed-point step of the scale
  SChiFitSumFn fitSum;  // the residuals of a candidate and their chi sum
  SChiFitChiFn fitChi;  // the chi sum of fitSum alone
};

template <SChiFn Chi>
double zschisumof(const double* r, int32_t n, double s, double c) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += Chi(c, r[i] / s);
  return sum;
}
template <SChiFn Chi>
double zsscalesumof(const double* r, int32_t n, double s, double c) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i) sum += s * s * Chi(c, r[i] / s);
  return sum;
}
template <SChiFn Chi>
double zsfitsumof(const double* rows, const double* b, int32_t n, int32_t p, double s, double c, double* r) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i, rows += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += rows[j] * b[j];
    r[i] = rows[p] - fit;
    sum += Chi(c, r[i] / s);
  }
  return sum;
}
template <SChiFn Chi>
double zsfitchiof(const double* rows, const double* b, int32_t n, int32_t p, double s, double c) {
  double sum = 0.0;
  for (int32_t i = 0; i < n; ++i, rows += p + 1) {
    double fit = 0.0;
    for (int32_t j = 0; j < p; ++j) fit += rows[j] * b[j];
    const double r = rows[p] - fit;
    sum += Chi(c, r / s);
  }
  return sum;
}
template <SChiFn Chi>
constexpr SChiForm zschiformof() {
  return SChiForm{Chi, zschisumof<Chi>, zsscalesumof<Chi>, zsfitsumof<Chi>, zsfitchiof<Chi>};
}

struct SChiFamily {
  int32_t type;        // CHIF= code: 1 TUKEY, 2 YOHAI
  const char* name;    // 8 characters, blank-padded
  double (*chiMax)(double c);  // sup chi: the breakdown point is beta over it
  SChiForm form;
  SChiFn psi;
  SChiFn weight;
  SChiFn dpsi;
};

// The family of a chi type, null for any other type.
const SChiFamily* zschifamily(int32_t type);

// chi(u) for the chi type and tuning constant of the context's S block; 0
// for a type without a family.
double zschi(const ProcCtx* ctx, double u);
