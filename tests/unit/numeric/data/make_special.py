#!/usr/bin/env python3
"""Reference values for special_functions_test.cpp: ln Gamma, the regularised
incomplete gamma and beta functions with their densities, ln B, computed with
mpmath at 60 digits at the doubles the test passes. Printed as C++ rows."""
from mpmath import mp, mpf, loggamma, gammainc, betainc, beta, log, exp, log1p, sqrt, quad

mp.dps = 60


def r(v):
    return repr(float(v))


def d(s):
    return mpf(float(mpf(s)))


print("// zlgamma: {x, ln Gamma(x)}")
for s in ["1e-300", "3e-308", "1e-10", "0.001", "0.3", "0.5", "0.9", "0.9999999", "1.0000001", "1.25",
          "1.4999", "1.5", "1.5001", "1.75", "1.9999999", "2.0000001", "2.5", "3.7", "7.5", "10",
          "14.99", "15", "15.5", "30", "171.5", "1e5", "1e10", "1e300"]:
    x = d(s)
    print("{%s, %s}," % (r(x), r(loggamma(x))))

print("// zlog1p: {x, ln(1 + x)}")
for s in ["-0.5", "-0.03125", "-0.01", "-1e-10", "1e-300", "1e-8", "0.03", "0.03125", "0.0313", "1", "1e10"]:
    x = d(s)
    print("{%s, %s}," % (r(x), r(log1p(x))))

print("// zgammainc: {x, a, P, Q, D}")
cases = [("1", "0.5"), ("0.1", "0.5"), ("3", "0.5"), ("1e-5", "0.001"), ("2", "0.999"), ("0.5", "1"),
         ("1", "1"), ("30", "1"), ("1", "2"), ("5", "3"), ("2", "10"), ("10", "10"), ("12.9", "10"),
         ("7.1", "10"), ("30", "10"), ("95", "100"), ("100", "100"), ("130", "100"), ("60", "100"),
         ("1000", "1000"), ("1e-3", "3"), ("700", "2"), ("1e4", "1e4"), ("1.03e4", "1e4")]
# Shape 1e9 at mean + k standard deviations (the normal approximation's
# region), and far below and above it (the two fractions).
big = mpf(10) ** 9
cases += [(repr(float(big + k * sqrt(big))), "1e9") for k in (-3, -1, 0, 1, 2.5, 10)]
cases += [("5e8", "1e9"), ("3e9", "1e9")]


def density(a, x):
    return exp((a - 1) * log(x) - x - loggamma(a))


def tails_by_quadrature(a, x):
    # mpmath's series do not settle for shapes near 1e9; integrate the density
    # over the smaller side, with breakpoints every standard deviation.
    sd = sqrt(a)
    grid = [a + j * sd for j in range(-60, 60)]
    if x >= a:
        q = quad(lambda s: density(a, s), [x] + [g for g in grid if g > x] + [mp.inf])
        return 1 - q, q
    p = quad(lambda s: density(a, s), [max(mpf(0), a - 60 * sd)] + [g for g in grid if g < x] + [x])
    return p, 1 - p


for xs, as_ in cases:
    x, a = d(xs), d(as_)
    if a < 1e8:
        P = gammainc(a, 0, x, regularized=True)
        Q = gammainc(a, x, mp.inf, regularized=True)
    else:
        P, Q = tails_by_quadrature(a, x)
    D = density(a, x)
    print("{%s, %s, %s, %s, %s}," % (r(x), r(a), r(P), r(Q), r(D)))

print("// zbetainc: {x, a, b, I, D}")
cases = [("0.5", "2", "2"), ("0.5", "7.3", "7.3"), ("0.2", "1", "3"), ("0.9", "1", "3"), ("0.3", "0.5", "0.5"),
         ("0.001", "0.5", "5"), ("0.999", "5", "0.5"), ("0.4", "3", "0.7"), ("0.7", "0.2", "0.3"),
         ("0.1", "10", "20"), ("0.6", "10", "20"), ("0.05", "2", "100"), ("0.5", "50", "60"),
         ("0.3", "200", "300"), ("0.01", "1e-3", "1e-3"), ("1e-10", "2", "3"), ("0.999999", "2", "3"),
         ("0.45", "1000", "1200")]
for xs, as_, bs in cases:
    x, a, b = d(xs), d(as_), d(bs)
    I = betainc(a, b, 0, x, regularized=True)
    D = exp((a - 1) * log(x) + (b - 1) * log(1 - x) - log(beta(a, b)))
    print("{%s, %s, %s, %s, %s}," % (r(x), r(a), r(b), r(I), r(D)))

print("// zlbeta: {a, b, ln B(a, b)}")
for as_, bs in [("1", "1"), ("0.5", "0.5"), ("2", "3"), ("0.1", "14"), ("3", "15"), ("0.5", "20"),
                ("40", "60"), ("1e-3", "1e5"), ("1e4", "1e4")]:
    a, b = d(as_), d(bs)
    print("{%s, %s, %s}," % (r(a), r(b), r(log(beta(a, b)))))
