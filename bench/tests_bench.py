#!/usr/bin/python3
# Benchmark of the TEST statements of a default M fit: the whole `vorn run`
# of `model y = x1 .. xp; test x1; test x2 x3 x4;` (the fit, its goodness of
# fit, the Rho test's two reduced-model refits and the Rn2 forms) against
# statsmodels doing the same in the same run: the RLM full fit, RLM refits
# of both reduced models with the full fit's scale held fixed, and
# b_T' V_TT^-1 b_T from `cov_params`. Each run is its own process under
# /usr/bin/time. A second row per n times ours under NOGOODFIT, which the
# peer does not compute either.
#
# Data: those of bench/mest_bench.py (x_1..x_p standard normal,
# y = 1 + sum_j x_j / j + N(0, 1), every tenth row shifted by +25).
#
# Needs numpy, pandas, scipy and statsmodels (Debian: python3-statsmodels).
# Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/tests_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/tests_bench.py --build build --full     (adds n = 10^6)
import json
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import (best, column, generate, kept_mb, load_only, max_rel_diff, run_peer,  # noqa: E402
                        sweep_args, sweep_setup, vorn_fit)

TESTS = "; test x1; test x2 x3 x4"
TESTED = "1;2,3,4"  # the tested design columns (0 is the intercept)

# The fits use the criterion of our default (COEF, relative change of the
# estimates below 1e-8). Rho: Statistics = 2 (S_red - S_full) / q with rho
# bounded at c^2/6 at the full fit's scale, Lambda = E psi^2 / E psi' under
# the standard normal, ChiSq = q Statistics / Lambda. Prints the read and
# work times, then per test the Rho Statistics, ChiSq and the Rn2.
PEER = r"""
import sys, time
import numpy as np, pandas as pd
import statsmodels.api as sm
from scipy import integrate, stats
C = 4.685
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
X = sm.add_constant(d.drop(columns="y").to_numpy())
t1 = time.perf_counter()
norm = sm.robust.norms.TukeyBiweight(C)
def rho(u):
    t = np.minimum(np.abs(u) / C, 1.0)
    return C * C / 6 * (1 - (1 - t * t) ** 3)
full = sm.RLM(y, X, M=norm).fit(maxiter=1000, tol=1e-8, conv="coefs", scale_est="mad", cov="H1")
b, sigma = full.params, full.scale
s_full = np.sum(rho(full.resid / sigma))
cov = full.cov_params()
e2 = integrate.quad(lambda x: norm.psi(np.array([x]))[0] ** 2 * stats.norm.pdf(x), -C, C, epsabs=1e-14, epsrel=1e-13)[0]
e1 = integrate.quad(lambda x: norm.psi_deriv(np.array([x]))[0] * stats.norm.pdf(x), -C, C, epsabs=1e-14, epsrel=1e-13)[0]
lam = e2 / e1
out = []
for tested in sys.argv[2].split(";"):
    t = [int(j) for j in tested.split(",")]
    red = [j for j in range(X.shape[1]) if j not in t]
    model = sm.RLM(y, X[:, red], M=norm)
    model.scale = sigma
    fit = model.fit(init="fixed", update_scale=False, start_params=b[red], conv="coefs", tol=1e-8, maxiter=1000, cov="H1")
    fit.bse
    q = len(t)
    stat = max(0.0, 2 * (np.sum(rho(fit.resid / sigma)) - s_full) / q)
    chi = q * stat / lam
    rn2 = b[t] @ np.linalg.solve(cov[np.ix_(t, t)], b[t])
    out += [stat, chi, rn2, stats.chi2.sf(chi, q), stats.chi2.sf(rn2, q)]
t2 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, " ".join(repr(float(v)) for v in out))
"""


def ours(vorn, module, work, p, model_options):
    secs, mb, _, notes = vorn_fit(vorn, module, work, p, "", model_options + TESTS)
    # One Tests table a statement (the objects by name keep only the last).
    with open(os.path.join(work, "out.json")) as f:
        tables = [o for o in json.load(f)["steps"][0]["objects"] if o["name"] == "Tests"]
    values = []
    for t in tables:
        stat, chi = column(t, "Statistics"), column(t, "ChiSq")
        values += [stat[0], chi[0], stat[1]]
    return secs, mb, values, notes


def peer(work):
    secs, mb, fields = run_peer(work, PEER, os.path.join(work, "d.csv"), TESTED)
    values = [float(v) for v in fields[2:]]
    # Compared with ours: Rho Statistics, its ChiSq and the Rn2 of each test.
    cmp = [v for k in range(0, len(values), 5) for v in values[k:k + 3]]
    return secs, mb, float(fields[0]), float(fields[1]), cmp


def main():
    ap = sweep_args(20261227)
    ap.add_argument("--p", type=int, default=10)
    ap.add_argument("--peer-repeat", type=int, default=None, help="runs of the peer (default: --repeat)")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    p = args.p

    print("| n | ours | ours s | ours MB | load only s / MB | memory bound MB | peer s (read + work) | peer MB |"
          " peer work/ours | peer/ours | max rel diff |")
    print("|---" * 11 + "|")
    for n in ns:
        with tempfile.TemporaryDirectory(prefix="tests_bench_") as work:
            generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
            l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
            p_s, p_mb, p_read, p_work, p_v = best(lambda: peer(work), args.peer_repeat or args.repeat)
            for name, model_options in (("default", ""), ("NOGOODFIT", " / nogoodfit")):
                o_s, o_mb, o_v, notes = best(lambda: ours(vorn, module, work, p, model_options), args.repeat)
                status = "" if set(notes) <= {(724, 77), (724, 179), (724, 185)} else " notes %s" % notes
                cells = (round(math.log10(n)), name, o_s, o_mb, l_s, l_mb, l_mb + 2 * kept_mb(n, p), p_s, p_read,
                         p_work, p_mb, p_work / o_s, p_s / o_s, max_rel_diff(o_v, p_v), status)
                print("| 10^%d | %s | %.2f | %.0f | %.2f / %.0f | %.0f | %.2f (%.2f + %.2f) | %.0f | %.2f | %.1f"
                      " | %.1e%s |" % cells, flush=True)


if __name__ == "__main__":
    main()
