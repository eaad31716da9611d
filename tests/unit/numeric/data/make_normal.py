#!/usr/bin/env python3
"""Reference values for the normal distribution tests (normal_test.cpp).

Computed with mpmath at 50 significant digits, independently of the rational
approximations under test; printed as C++ table rows, pasted into the test.
"""
from mpmath import mp, mpf, ncdf, erfc, log, log1p, exp, sqrt, pi, findroot

mp.dps = 50


def r(v):
    return repr(float(v))


def cdf_rows():
    xs = ["-37.5", "-30", "-20", "-12.5", "-8", "-6", "-5", "-4.5", "-3", "-2.1", "-1",
          "-0.6629", "-0.5", "-1e-5", "0.25", "0.6629", "0.7", "1", "1.96", "3", "5.7", "8.2", "9"]
    print("// znormcdf: {x, Phi(x)}")
    for s in xs:
        x = mpf(float(mpf(s)))  # the double the test passes
        print("{%s, %s}," % (r(x), r(ncdf(x))))


def erfc_rows():
    zs = ["0.1", "0.46875", "0.47", "1", "2.5", "3.99", "4", "4.01", "6", "10", "20", "26.5"]
    print("// zerfcpos: {z, erfc(z)}")
    for s in zs:
        z = mpf(float(mpf(s)))
        print("{%s, %s}," % (r(z), r(erfc(z))))


def quant_rows():
    ps = ["1e-300", "1e-100", "1e-20", "9.99e-17", "1e-16", "1e-10", "1e-5", "0.001", "0.01", "0.0101",
          "0.025", "0.1", "0.3", "0.5", "0.7", "0.9", "0.975", "0.99", "0.999", "0.999999",
          "0.9999999999"]
    print("// znormquant: {p, Phi^-1(p)}")
    for s in ps:
        p = mpf(float(mpf(s)))
        if p == mpf("0.5"):
            print("{0.5, 0.0},")
            continue
        # Solve on the log scale of the smaller tail, where the root is well conditioned.
        q = p if p < 0.5 else 1 - p
        t = findroot(lambda t: log(ncdf(t)) - log(q), -sqrt(-2 * log(q)))
        x = t if p < 0.5 else -t
        print("{%s, %s}," % (r(p), r(x)))


def logcdf_rows():
    xs = ["-40", "-20", "-6", "-5", "-4.999", "-1", "0", "0.5", "4.999", "5", "6", "12", "30"]
    print("// znormlogcdf: {x, ln Phi(x), ln(1 - Phi(x))}")
    for s in xs:
        x = mpf(float(mpf(s)))
        lo, hi = (ncdf(x), ncdf(-x))
        # The larger tail through log1p of the smaller, which keeps its digits.
        lc = log(lo) if x <= 0 else log1p(-hi)
        ls = log1p(-lo) if x <= 0 else log(hi)
        print("{%s, %s, %s}," % (r(x), r(lc), r(ls)))


def mills_rows():
    xs = ["-11", "-10", "-3", "0", "1", "4.999", "5", "7", "15", "40", "1e6"]
    print("// zmillsratio: {x, (1 - Phi(x)) / phi(x)}")
    for s in xs:
        x = mpf(float(mpf(s)))
        phi = exp(-x * x / 2) / sqrt(2 * pi)
        print("{%s, %s}," % (r(x), r(ncdf(-x) / phi)))


for f in (cdf_rows, erfc_rows, quant_rows, logcdf_rows, mills_rows):
    f()
