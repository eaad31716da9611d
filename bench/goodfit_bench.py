#!/usr/bin/python3
# Benchmark of the goodness of fit, the covariance tables and the final
# weighted least squares of a default M fit: the whole `vorn run` of the
# default fit (which computes GoodFit), the same with NOGOODFIT, with
# COVB CORRB, and with FWLS, against statsmodels doing the same work in the
# same run: RLM of the full model and of the intercept-only null model
# (R-Square and AICR from their residuals), `cov_params` and the correlation
# matrix, and WLS on the rows the fit does not flag as outliers. Each run is
# its own process under /usr/bin/time.
#
# Data: those of bench/mest_bench.py (x_1..x_p standard normal,
# y = 1 + sum_j x_j / j + N(0, 1), every tenth row shifted by +25).
#
# Needs numpy, pandas and statsmodels (Debian: python3-statsmodels). Not a
# test: run by hand, e.g.
#   /usr/bin/python3 bench/goodfit_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/goodfit_bench.py --build build --full     (adds n = 10^6)
import math
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import (best, column, generate, kept_mb, load_only, max_rel_diff, run_peer,  # noqa: E402
                        sweep_args, sweep_setup, vorn_fit)

# Our cases: (name, procedure options, model options, peer case).
CASES = [
    ("default (GoodFit)", "", "", "goodfit"),
    ("NOGOODFIT", "", " / nogoodfit", "fit"),
    ("COVB CORRB", "", " / covb corrb", "covb"),
    ("FWLS", " fwls", "", "fwls"),
]

# One peer case a process. The fits use the criterion of our default (COEF,
# relative change of the estimates below 1e-8); the null model is the
# location-only RLM; rho is the bisquare bounded at c^2/6, taken at the full
# fit's scale for both models. Prints the read and work times, then the
# figures compared with ours.
PEER = r"""
import sys, time
import numpy as np, pandas as pd
import statsmodels.api as sm
C = 4.685
case = sys.argv[2]
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
X = sm.add_constant(d.drop(columns="y").to_numpy())
t1 = time.perf_counter()
norm = sm.robust.norms.TukeyBiweight(C)
def rlm(D):
    return sm.RLM(y, D, M=norm).fit(maxiter=1000, tol=1e-8, conv="coefs", scale_est="mad", cov="H1")
def rho(u):
    t = np.minimum(np.abs(u) / C, 1.0)
    return C * C / 6 * (1 - (1 - t * t) ** 3)
full = rlm(X)
out = list(full.params) + [full.scale]
if case != "fit":
    null = rlm(np.ones((len(y), 1)))
    u = full.resid / full.scale
    s_full = np.sum(rho(u))
    r2 = max(0.0, 1 - s_full / np.sum(rho(null.resid / full.scale)))
    aicr = 2 * s_full + 2 * X.shape[1] * np.sum(norm.psi(u) ** 2) / np.sum(norm.psi_deriv(u))
    out = [r2, aicr]
if case == "covb":
    cov = full.cov_params()
    se = np.sqrt(np.diag(cov))
    corr = cov / np.outer(se, se)
    out += list(cov.ravel()) + list(corr.ravel())
if case == "fwls":
    keep = np.abs(full.resid / full.scale) < 3.0
    wls = sm.WLS(y[keep], X[keep], weights=np.ones(keep.sum())).fit()
    out += list(wls.params) + list(wls.bse) + [np.sqrt(wls.scale)]
t2 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, " ".join(repr(float(v)) for v in out))
"""


def ours(vorn, module, work, p, options, model_options, case):
    secs, mb, objs, notes = vorn_fit(vorn, module, work, p, options, model_options)
    est = column(objs["ParameterEstimates"], "Estimate")
    if case == "fit":
        values = est
    else:
        gof = dict(zip(column(objs["GoodFit"], "Name"), column(objs["GoodFit"], "Value")))
        values = [gof["R-Square"], gof["AICR"]]
    if case == "covb":
        values += [v for row in objs["CovB"]["values"] for v in row]
        values += [v for row in objs["CorrB"]["values"] for v in row]
    if case == "fwls":
        f = objs["ParameterEstimatesF"]
        # The last row is the scale.
        values += column(f, "Estimate")[:-1] + column(f, "StdErr")[:-1] + [column(f, "Estimate")[-1]]
    return secs, mb, values, notes


def peer(work, case):
    secs, mb, fields = run_peer(work, PEER, os.path.join(work, "d.csv"), case)
    return secs, mb, float(fields[0]), float(fields[1]), [float(v) for v in fields[2:]]


def main():
    ap = sweep_args(20261227)
    ap.add_argument("--p", type=int, default=10)
    ap.add_argument("--peer-repeat", type=int, default=None, help="runs per peer case (default: --repeat)")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    p = args.p
    peer_repeat = args.peer_repeat or args.repeat

    print("| n | case | ours s | ours MB | load only s / MB | memory bound MB | peer s (read + work) | peer MB |"
          " peer work/ours | peer/ours | max rel diff |")
    print("|---" * 11 + "|")
    for n in ns:
        with tempfile.TemporaryDirectory(prefix="goodfit_bench_") as work:
            generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
            l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
            for name, options, model_options, case in CASES:
                o_s, o_mb, o_v, notes = best(lambda: ours(vorn, module, work, p, options, model_options, case),
                                             args.repeat)
                p_s, p_mb, p_read, p_work, p_v = best(lambda: peer(work, case), peer_repeat)
                status = "" if set(notes) <= {(724, 77), (724, 179)} else " notes %s" % notes
                cells = (round(math.log10(n)), name, o_s, o_mb, l_s, l_mb, l_mb + 2 * kept_mb(n, p), p_s, p_read,
                         p_work, p_mb, p_work / o_s, p_s / o_s, max_rel_diff(o_v, p_v), status)
                print("| 10^%d | %s | %.2f | %.0f | %.2f / %.0f | %.0f | %.2f (%.2f + %.2f) | %.0f | %.2f | %.1f"
                      " | %.1e%s |" % cells, flush=True)


if __name__ == "__main__":
    main()
