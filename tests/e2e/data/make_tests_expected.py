# Expected rows of the robust tests (TEST statements) of M fits of the
# stack-loss data, computed independently of the procedure. Needs numpy,
# scipy and statsmodels (Debian: python3-statsmodels); run with
# /usr/bin/python3 in this directory. Writes tests_expected.inc.
#
# The full model is the statsmodels RLM fit (median scale about zero,
# conv="coefs", tol 1e-14); the reduced model, without the tested columns,
# is refitted by RLM with the full fit's scale held fixed (model.scale,
# init="fixed", update_scale=False) from the full estimates. With q tested
# parameters, rho bounded at c^2/6 for the bisquare, f the case weights:
#   Rho       Statistics = 2 (sum f rho(r_red/s) - sum f rho(r_full/s)) / q
#             Lambda = E psi^2 / E psi' under the standard normal (quadrature;
#             the Huber psi has a closed form), or with FINITE the fit's
#             K^2 (sum psi^2 / (n - p)) / (sum psi' / n)
#             ChiSq = q Statistics / Lambda, on q degrees of freedom
#   Rn2       b_T' V_TT^-1 b_T with V the full fit's cov_params
# Each case: Rho Statistics, Lambda, ChiSq, ProbChiSq, Rn2, its ProbChiSq,
# then the reduced estimates and standard errors (0 for a tested column).
# MAXITER=1: the fit is one reweighted step from least squares, and the
# refit's rows come from its stored residuals after one step, the start
# residuals / LOOSER$ (only the Rho row is meant to be compared).
import csv

import numpy as np
import statsmodels.api as sm
from scipy import integrate, stats

TOL = 1e-14
with open("stackloss.csv") as f:
    rows = list(csv.DictReader(f))
y = np.array([float(r["stackloss"]) for r in rows])
X = sm.add_constant(np.array([[float(r[c]) for c in ("airflow", "watertemp", "acidconc")] for r in rows]))
n, P = X.shape
COLS = {"airflow": 1, "watertemp": 2, "acidconc": 3}


def rho_bisquare(u, c=4.685):
    t = np.minimum(np.abs(u) / c, 1.0)
    return c * c / 6 * (1 - (1 - t * t) ** 3)


def rho_huber(u, c=1.345):
    a = np.abs(u)
    return np.where(a <= c, 0.5 * u * u, c * a - 0.5 * c * c)


def normal_lambda(norm):
    e2, _ = integrate.quad(lambda x: norm.psi(np.array([x]))[0] ** 2 * stats.norm.pdf(x), -12, 12, epsabs=1e-14,
                           epsrel=1e-13, points=[-norm.c, norm.c] if hasattr(norm, "c") else None, limit=200)
    e1, _ = integrate.quad(lambda x: norm.psi_deriv(np.array([x]))[0] * stats.norm.pdf(x), -12, 12, epsabs=1e-14,
                           epsrel=1e-13, points=[-norm.c, norm.c] if hasattr(norm, "c") else None, limit=200)
    return e2 / e1


def huber_lambda(c):
    p2 = 2 * stats.norm.cdf(c) - 1
    return (c * c + p2 * (1 - c * c) - 2 * c * stats.norm.pdf(c)) / p2


def finite_lambda(norm, resid, scale, p):
    u = resid / scale
    d = norm.psi_deriv(u)
    k = 1 + p / n * d.var() / d.mean() ** 2
    return k * k * np.sum(norm.psi(u) ** 2) / (n - p) / d.mean()


cases = []


def add(name, values):
    cases.append('{"%s", {%s}}' % (name, ", ".join(repr(float(v)) for v in values)))


def test_case(name, tested, norm, rho, lam, cov="H1", f=1.0, maxiter1=False, looser=2.0):
    full = sm.RLM(y, X, M=norm).fit(maxiter=1000, tol=TOL, conv="coefs", scale_est="mad", cov=cov)
    b, sigma, resid = full.params, full.scale, full.resid
    if maxiter1:
        # MAXITER=1 in the fit too: one reweighted step from least squares.
        b0 = np.linalg.lstsq(X, y, rcond=None)[0]
        r0 = y - X @ b0
        s0 = np.median(np.abs(r0)) / stats.norm.ppf(0.75)
        w0 = norm.weights(r0 / s0)
        b = np.linalg.solve(X.T @ (w0[:, None] * X), X.T @ (w0 * y))
        resid = y - X @ b
        sigma = np.median(np.abs(resid)) / stats.norm.ppf(0.75)
    red = [j for j in range(P) if j not in [COLS[t] for t in tested]]
    q = P - len(red)
    if maxiter1:
        # One reweighted step from the full estimates: the rows come from
        # the stored residuals of that step, the start residuals / LOOSER$.
        r_red = (y - X[:, red] @ b[red]) / looser
        est = np.zeros(P)
        se = np.zeros(P)
    else:
        model = sm.RLM(y, X[:, red], M=norm)
        model.scale = sigma
        fit = model.fit(init="fixed", update_scale=False, start_params=b[red], conv="coefs", tol=1e-15,
                        maxiter=1000, cov=cov)
        r_red = fit.resid
        est = np.zeros(P)
        se = np.zeros(P)
        est[red] = fit.params
        se[red] = fit.bse
    s_full = f * np.sum(rho(resid / sigma))
    s_red = f * np.sum(rho(r_red / sigma))
    stat = max(0.0, 2 * (s_red - s_full) / q)
    lam = lam(full)
    chi = q * stat / lam
    t = [COLS[x] for x in tested]
    v = full.cov_params()[np.ix_(t, t)]
    rn2 = b[t] @ np.linalg.solve(v, b[t])
    add(name, [stat, lam, chi, stats.chi2.sf(chi, q), rn2, stats.chi2.sf(rn2, q)] + list(est) + list(se))


BISQ = sm.robust.norms.TukeyBiweight(4.685)
HUBER = sm.robust.norms.HuberT(1.345)
normal = lambda fit: normal_lambda(BISQ)
test_case("watertemp", ["watertemp"], BISQ, rho_bisquare, normal)
test_case("watertemp acidconc", ["watertemp", "acidconc"], BISQ, rho_bisquare, normal)
test_case("acidconc", ["acidconc"], BISQ, rho_bisquare, normal)
test_case("watertemp finite", ["watertemp"], BISQ, rho_bisquare, lambda fit: finite_lambda(BISQ, fit.resid, fit.scale, P))
test_case("watertemp H2", ["watertemp"], BISQ, rho_bisquare, normal, cov="H2")
test_case("watertemp H3", ["watertemp"], BISQ, rho_bisquare, normal, cov="H3")
test_case("watertemp huber", ["watertemp"], HUBER, lambda u: rho_huber(u), lambda fit: huber_lambda(1.345))
test_case("watertemp weight 2.5", ["watertemp"], BISQ, rho_bisquare, normal, f=2.5)
test_case("watertemp maxiter 1", ["watertemp"], BISQ, rho_bisquare, normal, maxiter1=True)

with open("tests_expected.inc", "w") as out:
    out.write("// Generated by make_tests_expected.py.\n")
    for c in cases:
        out.write(c + ",\n")
