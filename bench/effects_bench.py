#!/usr/bin/python3
# Benchmark of constructed effects: the default M fit of a model of one
# constructed effect, the whole `vorn run`, against statsmodels RLM (the call
# of tests/e2e/data/make_mest_expected.py) on the same columns built by
# numpy and patsy, on the same generated data, each in its own process under
# /usr/bin/time. Two cases:
#
# poly:   poly(x1 x2 x3 / degree=2 standardize) (9 columns and the
#         intercept); x1..x3 standard normal, y = 1 + x1 - x2 / 2 + x3^2 / 4
#         + x1 x2 / 3 + N(0, 1).
# spline: spline(x / knotmethod=percentiles(4) databoundary) and one
#         regressor z: the intercept, 8 B-spline columns (the last aliased
#         with the intercept: the peer leaves it out) and z; x uniform on
#         [0, 10], z standard normal, y = sin(x) + z / 2 + N(0, 1). The
#         peer's basis is patsy's bs(x, knots, degree=3,
#         include_intercept=True) with the data's range as its bounds and
#         the knots the type-2 quantiles of x at 1/5 .. 4/5.
#
# Both: every tenth row shifted by +25 in y (10% gross outliers).
#
# Needs numpy, pandas, patsy and statsmodels. Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/effects_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/effects_bench.py --build build --full     (adds n = 10^6)
#   /usr/bin/python3 bench/effects_bench.py --build build --cases spline
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import (best, column, kept_mb, load_only, max_rel_diff, run_peer, sweep_args,  # noqa: E402
                        sweep_setup, vorn_program)

POLY_PROGRAM = "proc durafit data=d; effect p = poly(x1 x2 x3 / degree=2 standardize); model y = p; run;\n"

# RANGE standardisation (midpoint and half-range), then the terms in the
# procedure's order: x1 x2 x3 x1^2 x1x2 x1x3 x2^2 x2x3 x3^2.
POLY_PEER = r"""
import sys, time
import numpy as np, pandas as pd
import statsmodels.api as sm
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
X = d[["x1", "x2", "x3"]].to_numpy()
t1 = time.perf_counter()
Z = (X - (X.min(0) + X.max(0)) / 2) / ((X.max(0) - X.min(0)) / 2)
cols = [Z[:, 0], Z[:, 1], Z[:, 2]] + [Z[:, i] * Z[:, j] for i in range(3) for j in range(i, 3)]
D = sm.add_constant(np.column_stack(cols))
fit = sm.RLM(y, D, M=sm.robust.norms.TukeyBiweight(4.685)).fit(maxiter=1000, tol=1e-8, conv="coefs", scale_est="mad", cov="H1")
t2 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, fit.fit_history["iteration"], fit.scale, " ".join(repr(v) for v in fit.params))
"""


SPLINE_PROGRAM = ("proc durafit data=d; effect s = spline(x / knotmethod=percentiles(4) databoundary);"
                  " model y = s z; run;\n")

# The basis is built inside the timed part: it is work ours does too. The
# last basis column is left out (ours shows it aliased).
SPLINE_PEER = r"""
import sys, time
import numpy as np, pandas as pd, patsy
import statsmodels.api as sm
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
x = d["x"].to_numpy()
z = d["z"].to_numpy()
t1 = time.perf_counter()
knots = np.quantile(x, [0.2, 0.4, 0.6, 0.8], method="averaged_inverted_cdf")
B = patsy.bs(x, knots=knots, degree=3, include_intercept=True, lower_bound=x.min(), upper_bound=x.max())
D = np.column_stack([np.ones(len(y)), B[:, :-1], z])
fit = sm.RLM(y, D, M=sm.robust.norms.TukeyBiweight(4.685)).fit(maxiter=1000, tol=1e-8, conv="coefs", scale_est="mad", cov="H1")
t2 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, fit.fit_history["iteration"], fit.scale, " ".join(repr(v) for v in fit.params))
"""


def generate_poly(path, n, seed):
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((n, 3))
    y = 1 + X[:, 0] - X[:, 1] / 2 + X[:, 2] ** 2 / 4 + X[:, 0] * X[:, 1] / 3 + rng.standard_normal(n)
    y[::10] += 25.0
    np.savetxt(path, np.column_stack([X, y]), delimiter=",", header="x1,x2,x3,y", comments="", fmt="%.17g")


def generate_spline(path, n, seed):
    rng = np.random.default_rng(seed)
    x = rng.uniform(0.0, 10.0, n)
    z = rng.standard_normal(n)
    y = np.sin(x) + z / 2 + rng.standard_normal(n)
    y[::10] += 25.0
    np.savetxt(path, np.column_stack([x, z, y]), delimiter=",", header="x,z,y", comments="", fmt="%.17g")


# name: (program, peer script, data generator, kept records a row as
# (slots besides the intercept and the response, numeric inputs)): the
# records hold a slot for each term of the polynomial, one for the whole
# spline.
CASES = {
    "poly": (POLY_PROGRAM, POLY_PEER, generate_poly, (9, 3)),
    "spline": (SPLINE_PROGRAM, SPLINE_PEER, generate_spline, (2, 2)),
}


def ours(vorn, module, work, program):
    secs, mb, objs, notes = vorn_program(vorn, module, work, program)
    table = objs["ParameterEstimates"]
    # Aliased columns (DF 0) have no counterpart in the peer's fit.
    est = [b for b, df in zip(column(table, "Estimate"), column(table, "DF")) if df != 0]
    return secs, mb, est[:-1], est[-1], notes


def peer(work, script):
    secs, mb, fields = run_peer(work, script, os.path.join(work, "d.csv"))
    return secs, mb, float(fields[0]), float(fields[1]), int(fields[2]), [float(v) for v in fields[4:]], float(fields[3])


def sanity(vorn, module, case, seed):
    # Both sides fit the same model: their estimates at a small n.
    program, script, gen, _ = CASES[case]
    with tempfile.TemporaryDirectory(prefix="effects_bench_") as work:
        gen(os.path.join(work, "d.csv"), 2000, seed)
        _, _, o_b, o_scale, _ = ours(vorn, module, work, program)
        _, _, _, _, _, p_b, p_scale = peer(work, script)
    print("%s at n = 2000: %d estimates and the scale, max rel diff to the peer %.1e"
          % (case, len(o_b), max_rel_diff(o_b + [o_scale], p_b + [p_scale])), flush=True)


def main():
    ap = sweep_args(20261227)
    ap.add_argument("--cases", default="poly,spline")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    cases = args.cases.split(",")
    for case in cases:
        sanity(vorn, module, case, args.seed)
    print("| case | n | ours s | ours MB | peer s (read + fit) | peer MB | peer iter | load only s / MB |"
          " memory bound MB | peer/ours | peer fit/ours | max rel diff |")
    print("|---" * 12 + "|")
    for case in cases:
        program, script, gen, (effects, inputs) = CASES[case]
        for n in ns:
            with tempfile.TemporaryDirectory(prefix="effects_bench_") as work:
                gen(os.path.join(work, "d.csv"), n, args.seed + n)
                o_s, o_mb, o_b, o_scale, notes = best(lambda: ours(vorn, module, work, program), args.repeat)
                l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
                p_s, p_mb, p_read, p_fit, p_it, p_b, p_scale = best(lambda: peer(work, script), args.repeat)
                diff = max_rel_diff(o_b + [o_scale], p_b + [p_scale])
                status = "" if set(notes) <= {(724, 77), (724, 179)} else " notes %s" % notes
                print("| %s | 10^%d | %.2f | %.0f | %.2f (%.2f + %.2f) | %.0f | %d | %.2f / %.0f | %.0f | %.1f | %.1f"
                      " | %.1e%s |" % (case, round(np.log10(n)), o_s, o_mb, p_s, p_read, p_fit, p_mb, p_it, l_s, l_mb,
                                       l_mb + 2 * kept_mb(n, effects, inputs), p_s / o_s, p_fit / o_s, diff, status),
                      flush=True)


if __name__ == "__main__":
    main()
