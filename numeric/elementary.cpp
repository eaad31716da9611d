#include "numeric/elementary.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "host/kernel.h"
#include "numeric/basic.h"

namespace {
constexpr uint64_t kExpMask = 0x7FF0000000000000ull;
inline int32_t expField(uint64_t b) { return static_cast<int32_t>((b & kExpMask) >> 52); }
inline double withExpField(uint64_t b, int32_t e) {
  return std::bit_cast<double>((b & ~kExpMask) | (static_cast<uint64_t>(e) << 52));
}
}  // namespace

int32_t ztrunc32(double x) {
  // -2^31 <= trunc(x) < 2^31 is the range the conversion represents.
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<int32_t>(x);
  return std::numeric_limits<int32_t>::min();
}

double zscalb2(double x, int32_t k) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  if (b == 0) return x;
  // 64-bit sum: a huge k saturates instead of wrapping.
  const int64_t e = static_cast<int64_t>(expField(b)) + k;
  if (e >= 2047) {
    volatile double big = DBL_MAX;  // the product must happen at run time: it raises overflow
    return big * big;
  }
  if (e < 0) return 0.0;
  return withExpField(b, static_cast<int32_t>(e));
}

double zfrexp(double x, int32_t* e) {
  const uint64_t b = std::bit_cast<uint64_t>(x);
  if (b == 0) {
    *e = 0;
    return x;
  }
  *e = expField(b) - 1022;
  return withExpField(b, 1022);
}

int32_t zimax(int32_t a, int32_t b) { return a < b ? b : a; }

double zexp(double x) {
  if (x > 709.78271289339) {
    // The condition a trap would raise; the computation goes on with the IEEE result.
    hostFpCondition(kFpOverflow);
    return std::numeric_limits<double>::infinity();
  }
  if (x < -708.3964185) return 0.0;
  if (std::fabs(x) < 2.710505e-20) return 1.0;
  // n = x / ln 2 rounded half away from zero; a NaN gives the most negative int,
  // for which zscalb2 returns +0.
  int32_t n = ztrunc32(std::fabs(x) * 1.4426950408889634 + 0.5);
  if (x < 0) n = -n;
  const double g = static_cast<double>(n) * -0.6931471805599453 + x;
  const double z = g * g;
  const double gp = g * ((1.6520330026827912e-5 * z + 0.006943600015117929) * z + 0.25);
  const double q = (0.0004958628849054413 * z + 0.05555386669690012) * z + 0.5;
  const double r = 0.5 + gp / (q - gp);
  return zscalb2(r, n + 1);
}

double ztanh(double x) {
  const double a = std::fabs(x);
  double r;
  if (a > 25.3) {
    r = 1.0;
  } else if (a > 0.5493061443340549) {
    const double t = 1.0 / (zexp(a + a) + 1.0);
    r = (0.5 - t) + (0.5 - t);
  } else if (a < 2.3e-10) {
    r = a;
  } else {
    const double g = a * a;
    const double p = (-0.9643749277722548 * g - 99.22592967223608) * g - 1613.4119023996227;
    const double q = ((g + 112.74474380534949) * g + 2233.7720718962314) * g + 4840.235707198869;
    r = a + a * (g * p / q);
  }
  return x < 0 ? -r : r;
}

double zpowrc(double x, double y, int32_t* rc) {
  if (x == 0) {
    if (y > 0) {
      *rc = 0;
      return 0.0;
    }
    *rc = 3;
    return zmissing();
  }
  if (y > 0) {
    if (y == 1) {
      *rc = 0;
      return x;
    }
  } else if (y == 0) {
    *rc = 0;
    return 1.0;
  }
  const bool neg = x < 0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  // Integral only below 2^31 - 1; a NaN fails the range test.
  bool integral = false;
  uint32_t n = 0;
  if (ay < 2147483647.0) {
    n = static_cast<uint32_t>(static_cast<int32_t>(ay));
    integral = ay == static_cast<double>(n);
  }
  const bool odd = integral && (n & 1u) != 0;
  if (neg && !integral) {
    *rc = 2;
    return zmissing();
  }
  if (ax == 1) {
    *rc = 0;
    return neg && odd ? -1.0 : 1.0;
  }
  if (ay >= 1.3407807929943e154) {
    if ((ax > 1) == (y > 0)) {
      *rc = 1;
      return zmissing();
    }
    *rc = 0;
    return 0.0;
  }
  // The factor 1 + 3 * 2^-52 keeps the overflow test on the safe side.
  const double t = 1.0000000000000007 * y * std::log(ax);
  if (t >= 709.782712893384) {
    *rc = 1;
    return zmissing();
  }
  *rc = 0;
  if (t <= -708.3964185) return 0.0;
  double r;
  if (integral && std::fabs(t) < 72.0873067782343) {
    // Square-and-multiply: the result lies within 2^(+-104), so no scaling is needed.
    r = 1.0;
    double b = ax;
    for (;;) {
      if (n & 1u) r = r * b;
      n >>= 1;
      if (n == 0) break;
      b = b * b;
    }
    if (!(y > 0)) r = 1.0 / r;
  } else {
    r = std::pow(ax, y);
  }
  return neg && odd ? -r : r;
}
