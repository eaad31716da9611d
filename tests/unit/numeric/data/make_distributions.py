#!/usr/bin/env python3
"""Reference values for distributions_test.cpp: chi-square, F and beta
quantiles, chi-square upper tails and the noncentral chi-square distribution,
computed with mpmath at 50 digits at the doubles the test passes."""
from mpmath import mp, mpf, gammainc, betainc, exp, log, loggamma, inf

mp.dps = 50


def r(v):
    return repr(float(v))


def d(s):
    return mpf(float(mpf(s)))


def chisq_cdf(x, df):
    return gammainc(df / 2, 0, x / 2, regularized=True)


def chisq_sf(x, df):
    return gammainc(df / 2, x / 2, inf, regularized=True)


def solve_log(fun, target, lo, hi):
    # Bisection on log x keeps every digit for quantiles far in either tail.
    lo, hi = log(lo), log(hi)
    for _ in range(400):
        mid = (lo + hi) / 2
        if fun(exp(mid)) < target:
            lo = mid
        else:
            hi = mid
    return exp((lo + hi) / 2)


print("// zchisqquant: {p, df, quantile}")
for ps, dfs in [("0.95", "1"), ("0.99", "4"), ("0.975", "1"), ("0.5", "2"), ("0.5", "1"), ("1e-10", "1"),
                ("0.001", "3"), ("0.05", "0.5"), ("0.1", "10"), ("0.25", "7"), ("0.9", "2"), ("0.999", "30"),
                ("0.01", "100"), ("0.5", "1000"), ("0.95", "1e5"), ("0.999999", "5")]:
    p, df = d(ps), d(dfs)
    # Lower tail below 0.5, upper tail above, so that the root is well conditioned.
    if p <= 0.5:
        q = solve_log(lambda x: chisq_cdf(x, df), p, mpf(10) ** -300, mpf(10) ** 7)
    else:
        q = solve_log(lambda x: -chisq_sf(x, df), -(1 - p), mpf(10) ** -300, mpf(10) ** 7)
    print("{%s, %s, %s}," % (r(p), r(df), r(q)))

print("// zchisqtail: {x, df, Q}")
for xs, df in [("0", 3), ("0.5", 1), ("3.841458820694126", 1), ("1e-8", 1), ("2", 2), ("10", 3),
               ("100", 10), ("40", 50), ("700", 1), ("1500", 100), ("1e5", 99000)]:
    x = d(xs)
    print("{%s, %d, %s}," % (r(x), df, r(chisq_sf(x, mpf(df)))))


def beta_cdf(x, a, b):
    return betainc(a, b, 0, x, regularized=True)


def beta_sf(x, a, b):
    return betainc(a, b, x, 1, regularized=True)


print("// zbetaquant: {p, a, b, quantile}")
for ps, as_, bs in [("0.5", "2", "2"), ("0.5000001", "2", "2"), ("0.1", "2", "5"), ("0.9", "2", "5"),
                    ("0.025", "0.5", "0.5"), ("0.3", "1", "1"), ("0.01", "3", "0.8"), ("0.99", "0.7", "4"),
                    ("0.05", "20", "30"), ("0.7", "100", "50"), ("1e-6", "2", "2"), ("0.2", "0.3", "6")]:
    p, a, b = d(ps), d(as_), d(bs)
    if p <= 0.5:
        q = solve_log(lambda x: beta_cdf(x, a, b), p, mpf(10) ** -300, mpf(1))
    else:
        # 1 - x from the upper tail, which keeps the digits near 1.
        t = solve_log(lambda y: beta_cdf(y, b, a), 1 - p, mpf(10) ** -300, mpf(1))
        q = 1 - t
    print("{%s, %s, %s, %s}," % (r(p), r(a), r(b), r(q)))

print("// zfquant: {p, d1, d2, quantile}")
for ps, d1s, d2s in [("0.95", "2", "2"), ("0.95", "1", "10"), ("0.99", "3", "20"), ("0.5", "5", "5"),
                     ("0.05", "4", "12"), ("0.9", "10", "1000"), ("0.975", "1", "1")]:
    p, d1, d2 = d(ps), d(d1s), d(d2s)
    # F quantile f: the Beta(d1/2, d2/2) quantile x = d1 f / (d1 f + d2).
    if p <= 0.5:
        x = solve_log(lambda x: beta_cdf(x, d1 / 2, d2 / 2), p, mpf(10) ** -300, mpf(1))
    else:
        x = solve_log(lambda x: -beta_sf(x, d1 / 2, d2 / 2), -(1 - p), mpf(10) ** -300, mpf(1))
    f = d2 * x / (d1 * (1 - x))
    print("{%s, %s, %s, %s}," % (r(p), r(d1), r(d2), r(f)))


def nc_cdf(x, df, nc):
    # Poisson mixture summed until the weights are negligible.
    lam, u, f = nc / 2, x / 2, df / 2
    total = mpf(0)
    j = 0
    while True:
        w = exp(-lam + j * log(lam) - loggamma(j + 1)) if lam > 0 else (mpf(1) if j == 0 else mpf(0))
        total += w * gammainc(f + j, 0, u, regularized=True)
        if j > lam and w < mpf(10) ** -45:
            break
        j += 1
    return total


print("// znchisqcdf: {x, df, nc, cdf}")
for xs, dfs, ncs in [("3", "2", "1"), ("0.5", "1", "0.5"), ("10", "4", "5"), ("30", "5", "20"),
                     ("1", "3", "10"), ("80", "10", "50"), ("5", "5", "0"), ("200", "20", "150"),
                     ("12", "2", "0.001")]:
    x, df, nc = d(xs), d(dfs), d(ncs)
    print("{%s, %s, %s, %s}," % (r(x), r(df), r(nc), r(nc_cdf(x, df, nc))))
