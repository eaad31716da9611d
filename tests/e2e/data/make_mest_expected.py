# Expected M-estimation fits of the stack-loss data, computed independently
# of the procedure. Needs numpy, scipy and statsmodels (Debian:
# python3-statsmodels); run with /usr/bin/python3 in this directory.
# Writes mest_expected.inc.
#
# Fits with the median scale come from statsmodels RLM: scale_est='mad' is
# the median of |r| about zero over the normal quantile at 0.75, the same
# scale as the procedure's default. The covariance forms H1, H2 and H3 are
# statsmodels' own (with the correction factor K). statsmodels has no
# Huber-proposal or Tukey-biweight scale of the kind the procedure uses, so
# for SCALE=HUBER and SCALE=TUKEY the joint fixed point is solved here
# directly: reweighted least squares for the coefficients at a fixed scale
# alternating with a root finder for the scale equation
#   HUBER: sum 0.5 min(|u|, D)^2 / n       = E[chi_H] (1 - rank/n)
#   TUKEY: sum chi_T(u) / (n - rank)       = E[chi_T]
# with u = r / sigma and the expectations under the standard normal taken
# by adaptive quadrature. The covariance there is the H1 form, written out
# below and checked against statsmodels on the median-scale fits.
import csv

import numpy as np
import statsmodels.api as sm
from scipy import integrate, optimize, stats

TOL = 1e-13

with open("stackloss.csv") as f:
    rows = list(csv.DictReader(f))
y = np.array([float(r["stackloss"]) for r in rows])
X0 = np.array([[float(r[c]) for c in ("airflow", "watertemp", "acidconc")] for r in rows])
X = sm.add_constant(X0)
NAMES = ["Intercept", "airflow", "watertemp", "acidconc"]

NORMS = {
    "bisquare": sm.robust.norms.TukeyBiweight(4.685),
    "huber": sm.robust.norms.HuberT(1.345),
    "hampel": sm.robust.norms.Hampel(2.0, 4.0, 8.0),
    "andrews": sm.robust.norms.AndrewWave(1.339),
}


def h1_cov(norm, X, resid, scale):
    n, rank = X.shape
    u = resid / scale
    d = norm.psi_deriv(u)
    m = d.mean()
    k = 1 + rank / n * d.var() / m**2
    s = np.sum(norm.psi(u) ** 2) / (n - rank)
    return k**2 * s / m**2 * scale**2 * np.linalg.inv(X.T @ X)


def rlm(norm, X, cov="H1"):
    fit = sm.RLM(y, X, M=norm).fit(maxiter=1000, tol=TOL, conv="coefs", scale_est="mad", cov=cov)
    return fit.params, fit.bse, fit.scale, fit.resid


def chi_huber(u, d):
    return 0.5 * np.minimum(np.abs(u), d) ** 2


def chi_tukey(u, d):
    t = np.minimum(np.abs(u) / d, 1.0)
    return 0.5 * d * d * (1 - (1 - t * t) ** 3)


def normal_expectation(chi, d):
    # Both chi functions are constant, 0.5 d^2, beyond d.
    inner, _ = integrate.quad(lambda x: chi(x, d) * stats.norm.pdf(x), 0.0, d, epsabs=1e-14, epsrel=1e-13)
    return 2 * (inner + 0.5 * d * d * stats.norm.sf(d))


def fixed_point(norm, X, scale_kind, d=2.5):
    n, rank = X.shape
    chi = chi_huber if scale_kind == "huber" else chi_tukey
    target = normal_expectation(chi, d)
    denom = n - rank
    if scale_kind == "huber":
        target *= 1 - rank / n
        denom = n
    b = np.linalg.lstsq(X, y, rcond=None)[0]
    sigma = np.sqrt(np.sum((y - X @ b) ** 2) / (n - rank))
    for _ in range(100000):
        r = y - X @ b
        sigma_new = optimize.brentq(lambda s: np.sum(chi(r / s, d)) / denom - target, 1e-6, 1e3, xtol=1e-15, rtol=1e-15)
        w = norm.weights(r / sigma_new)
        b_new = np.linalg.solve(X.T @ (w[:, None] * X), X.T @ (w * y))
        done = np.max(np.abs(b_new - b)) < 1e-14 * np.max(np.abs(b)) and abs(sigma_new - sigma) < 1e-14 * sigma
        b, sigma = b_new, sigma_new
        if done:
            break
    r = y - X @ b
    equation = np.sum(chi(r / sigma, d)) / denom - target
    assert abs(equation) < 1e-12, equation
    return b, np.sqrt(np.diag(h1_cov(norm, X, r, sigma))), sigma


def one_step(norm, X):
    # MAXITER=1: least-squares start, median scale of its residuals, one
    # reweighted step, then the scale of the new residuals.
    b = np.linalg.lstsq(X, y, rcond=None)[0]
    r = y - X @ b
    sigma = np.median(np.abs(r)) / stats.norm.ppf(0.75)
    w = norm.weights(r / sigma)
    b = np.linalg.solve(X.T @ (w[:, None] * X), X.T @ (w * y))
    sigma = np.median(np.abs(y - X @ b)) / stats.norm.ppf(0.75)
    return b, sigma


cases = []


def add(name, names, b, se, sigma):
    est = ", ".join(repr(float(v)) for v in b)
    ses = ", ".join(repr(float(v)) for v in se) if se is not None else ""
    labels = ", ".join('"%s"' % s for s in names)
    cases.append('{"%s", {%s}, {%s}, {%s}, %r}' % (name, labels, est, ses, float(sigma)))


for wf, norm in NORMS.items():
    b, se, sigma, resid = rlm(norm, X)
    check = np.sqrt(np.diag(h1_cov(norm, X, resid, sigma)))
    assert np.allclose(check, se, rtol=1e-12), (wf, check, se)
    add(wf, NAMES, b, se, sigma)
for cov in ("H2", "H3"):
    b, se, sigma, _ = rlm(NORMS["bisquare"], X, cov)
    add("bisquare " + cov, NAMES, b, se, sigma)
b, se, sigma, _ = rlm(NORMS["bisquare"], X0)
add("bisquare noint", NAMES[1:], b, se, sigma)
for kind in ("huber", "tukey"):
    b, se, sigma = fixed_point(NORMS["bisquare"], X, kind)
    add("bisquare scale " + kind, NAMES, b, se, sigma)
b = np.linalg.lstsq(X, y, rcond=None)[0]
add("least squares start", NAMES, b, None, np.median(np.abs(y - X @ b)) / stats.norm.ppf(0.75))
b, sigma = one_step(NORMS["bisquare"], X)
add("bisquare one step", NAMES, b, None, sigma)

with open("mest_expected.inc", "w") as f:
    f.write("// Generated by make_mest_expected.py.\n")
    for c in cases:
        f.write(c + ",\n")
