#!/usr/bin/python3
# Benchmark of the MCD leverage analysis. Ours: the whole `vorn run` of
# `model y = x1 .. xp / leverage;` less the same run without LEVERAGE (the
# M fit and the data reading), and the load-only run (the host reading the
# data). Peer: the whole R process (read.csv, then covMcd(X, alpha = 0.75,
# use.correction = FALSE) of robustbase), with covMcd alone timed inside it.
# Each run in its own process under /usr/bin/time (wall seconds, peak MB).
#
# Data: x_1..x_p standard normal with every tenth row shifted by +10 in every
# regressor, y = 1 + sum_j x_j / j + N(0, 1).
#
# Also reported: the leverage flags of the shifted rows on both sides
# (ours: the Diagnostics table of an untimed run; the peer: mcd.wt = 0),
# the reweighting counts (ours: MCDProfile; the peer: sum(mcd.wt)), the
# largest centre difference, and our stage plan (subgroups, subsets,
# final candidates and steps), which makes the work non-monotone in n.
#
# Needs numpy and R with robustbase. Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/mcd_bench.py --build build --ns 1e4,1e5,1e6 --ps 1
#   /usr/bin/python3 bench/mcd_bench.py --build build --ns 1e5 --ps 10
import argparse
import json
import math
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, load_only, timed  # noqa: E402

PEER = r"""
suppressMessages(library(robustbase))
args <- commandArgs(TRUE)
d <- read.csv(args[1])
X <- as.matrix(d[setdiff(names(d), "y")])
t0 <- proc.time()[["elapsed"]]
m <- covMcd(X, alpha = 0.75, use.correction = FALSE)
t1 <- proc.time()[["elapsed"]]
shifted <- seq(1, nrow(X), by = 10)
cat("PEER", t1 - t0, sum(m$mcd.wt), sum(m$mcd.wt[shifted] == 0), sum(m$mcd.wt[-shifted] == 0),
    sprintf("%.17g", m$center), "\n")
"""


def generate(path, n, p, seed):
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((n, p))
    X[::10] += 10.0
    y = 1.0 + X @ (1.0 / np.arange(1, p + 1)) + rng.standard_normal(n)
    data = np.column_stack([X, y])
    header = ",".join(["x%d" % (j + 1) for j in range(p)] + ["y"])
    np.savetxt(path, data, delimiter=",", header=header, comments="", fmt="%.17g")


def vorn_run(vorn, module, work, p, options, json_out=False):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    prog = os.path.join(work, "fit.vrn")
    with open(prog, "w") as f:
        f.write("proc durafit data=d; model y = %s%s; run;\n" % (model, options))
    cmd = [vorn, "--module", module, "run", prog, "--work", work]
    out_json = os.path.join(work, "out.json")
    if json_out:
        cmd += ["--json", out_json]
    _, secs, mb = timed(cmd, may_fail=not options)
    if not json_out:
        return secs, mb
    with open(out_json) as f:
        return json.load(f)["steps"][0]


def our_results(vorn, module, work, n, p):
    step = vorn_run(vorn, module, work, p, " / leverage(mcdinfo) diagnostics(all)", json_out=True)
    objs = {o["name"]: o for o in step["objects"]}
    profile = [e["value"] for e in objs["MCDProfile"]["entries"]]
    centre = [r[-1] for r in objs["MCDCenter"]["rows"]]
    diag = objs["Diagnostics"]
    lev = [c["name"] for c in diag["columns"]].index("Leverage")
    flagged = [int(r[0]) for r in diag["rows"] if r[lev] == 1.0]
    shifted = sum(1 for i in flagged if (i - 1) % 10 == 0)
    return profile[5], shifted, len(flagged) - shifted, centre


def peer(work):
    script = os.path.join(work, "peer.R")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed(["Rscript", script, os.path.join(work, "d.csv")])
    f = out.split("PEER", 1)[1].split()
    return secs, mb, float(f[0]), int(f[1]), int(f[2]), int(f[3]), [float(v) for v in f[4:]]


def plan(n, p):
    """Our stage plan: (subgroups, subsets per subgroup or in all, final candidates, final steps)."""
    np_ = n * p
    steps = 10 if np_ <= 100000 else (6 - np_ // 100000 if np_ <= 500000 else (11 - np_ // 100000 if np_ <= 1000000 else 1))
    if p == 1:
        return "exact univariate"
    if n < 600:
        return "no subgroups, %s subsets, 10 x %d final steps" % ("all" if n <= {2: 22, 3: 17, 4: 15, 5: 14}.get(p, 0) else "500", steps)
    groups = 2 if n < 900 else 3 if n < 1200 else 4 if n < 1500 else 5
    per = min(math.comb(300, p + 1), 500 // groups)
    final = 1 if n > 10000 else 10
    return "%d subgroups x %d subsets, merge 5 steps, %d x %d final steps" % (groups, per, final, steps)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build", help="build directory holding vorn and libvrxduraf.so")
    ap.add_argument("--ns", default="1e4,1e5")
    ap.add_argument("--ps", default="1")
    ap.add_argument("--peer-max-n", type=float, default=1e6, help="no peer run above this n")
    ap.add_argument("--seed", type=int, default=20261227)
    ap.add_argument("--repeat", type=int, default=3, help="runs per case; the least wall time is reported")
    args = ap.parse_args()
    vorn = os.path.join(args.build, "vorn")
    module = os.path.join(args.build, "libvrxduraf.so")
    ns = [int(float(v)) for v in args.ns.split(",")]
    ps = [int(v) for v in args.ps.split(",")]

    print("| n | p | ours: leverage run - plain run s | leverage run MB | load only s / MB | peer covMcd s |"
          " peer process s / MB | covMcd / ours | shifted flagged ours / peer | others flagged ours / peer |"
          " reweighted ours / peer | max centre diff | our plan |")
    print("|---" * 13 + "|")
    for n in ns:
        for p in ps:
            with tempfile.TemporaryDirectory(prefix="mcd_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                lev_s, lev_mb = best(lambda: vorn_run(vorn, module, work, p, " / leverage"), args.repeat)
                plain_s, _ = best(lambda: vorn_run(vorn, module, work, p, " "), args.repeat)
                load_s, load_mb = best(lambda: load_only(vorn, module, work), args.repeat)
                kept, shifted, others, centre = our_results(vorn, module, work, n, p)
                ours_s = lev_s - plain_s
                row = "| 10^%g | %d | %.3f | %.0f | %.2f / %.0f |" % (math.log10(n), p, ours_s, lev_mb, load_s, load_mb)
                if n <= args.peer_max_n:
                    ps_, pmb, pcov, pkept, pshift, pothers, pcentre = best(lambda: peer(work), 1)
                    diff = max(abs(a - b) for a, b in zip(centre, pcentre))
                    row += " %.2f | %.2f / %.0f | %.1f | %d / %d | %d / %d | %d / %d | %.2g |" % (
                        pcov, ps_, pmb, pcov / max(ours_s, 1e-3), shifted, pshift, others, pothers, kept, pkept, diff)
                else:
                    row += " - | - | - | %d / - | %d / - | %d / - | - |" % (shifted, others, kept)
                print(row + " %s |" % plan(n, p), flush=True)


if __name__ == "__main__":
    main()
