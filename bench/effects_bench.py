#!/usr/bin/python3
# Benchmark of a constructed effect: the default M fit of
# poly(x1 x2 x3 / degree=2 standardize) (9 columns and the intercept), the
# whole `vorn run` against statsmodels RLM (the call of
# tests/e2e/data/make_mest_expected.py) on the same columns built by numpy,
# on the same generated data, each in its own process under /usr/bin/time.
#
# Data: x1..x3 standard normal, y = 1 + x1 - x2 / 2 + x3^2 / 4 + x1 x2 / 3 +
# N(0, 1), every tenth row shifted by +25 in y (10% gross outliers).
#
# Needs numpy, pandas and statsmodels. Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/effects_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/effects_bench.py --build build --full     (adds n = 10^6)
import argparse
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, load_only, timed  # noqa: E402

PROGRAM = "proc durafit data=d; effect p = poly(x1 x2 x3 / degree=2 standardize); model y = p; run;\n"

# RANGE standardisation (midpoint and half-range), then the terms in the
# procedure's order: x1 x2 x3 x1^2 x1x2 x1x3 x2^2 x2x3 x3^2.
PEER = r"""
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


def generate(path, n, seed):
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((n, 3))
    y = 1 + X[:, 0] - X[:, 1] / 2 + X[:, 2] ** 2 / 4 + X[:, 0] * X[:, 1] / 3 + rng.standard_normal(n)
    y[::10] += 25.0
    np.savetxt(path, np.column_stack([X, y]), delimiter=",", header="x1,x2,x3,y", comments="", fmt="%.17g")


def ours(vorn, module, work):
    import json
    prog = os.path.join(work, "fit.vrn")
    with open(prog, "w") as f:
        f.write(PROGRAM)
    out_json = os.path.join(work, "out.json")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work, "--json", out_json])
    with open(out_json) as f:
        step = json.load(f)["steps"][0]
    table = {o["name"]: o for o in step["objects"]}["ParameterEstimates"]
    j = [c["name"] for c in table["columns"]].index("Estimate")
    rows = table["rows"]
    return secs, mb, [r[j] for r in rows[:-1]], rows[-1][j], [(m["catalog"], m["number"]) for m in step["messages"]]


def peer(work):
    script = os.path.join(work, "peer.py")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed([sys.executable, script, os.path.join(work, "d.csv")])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), int(fields[2]), [float(v) for v in fields[4:]], float(fields[3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--full", action="store_true", help="include n = 10^6")
    ap.add_argument("--seed", type=int, default=20261227)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    vorn = os.path.join(args.build, "vorn")
    module = os.path.join(args.build, "libvrxduraf.so")
    ns = [10**4, 10**5] + ([10**6] if args.full else [])
    print("| n | ours s | ours MB | peer s (read + fit) | peer MB | peer iter | load only s / MB | peer/ours |"
          " peer fit/ours | max rel diff |")
    print("|---" * 10 + "|")
    for n in ns:
        with tempfile.TemporaryDirectory(prefix="effects_bench_") as work:
            generate(os.path.join(work, "d.csv"), n, args.seed + n)
            o_s, o_mb, o_b, o_scale, notes = best(lambda: ours(vorn, module, work), args.repeat)
            l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
            p_s, p_mb, p_read, p_fit, p_it, p_b, p_scale = best(lambda: peer(work), args.repeat)
            diff = max(abs(a - b) / max(abs(b), 1e-300) for a, b in zip(o_b + [o_scale], p_b + [p_scale]))
            status = "" if notes == [(724, 77)] else " notes %s" % notes
            print("| 10^%d | %.2f | %.0f | %.2f (%.2f + %.2f) | %.0f | %d | %.2f / %.0f | %.1f | %.1f | %.1e%s |" %
                  (round(np.log10(n)), o_s, o_mb, p_s, p_read, p_fit, p_mb, p_it, l_s, l_mb, p_s / o_s,
                   p_fit / o_s, diff, status), flush=True)


if __name__ == "__main__":
    main()
