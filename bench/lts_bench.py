#!/usr/bin/python3
# Benchmark of the default LTS fit: the whole `vorn run` of
# `proc durafit method=lts seed=...` (data reading included) against R
# robustbase's ltsReg(X, y, alpha = 0.75, adjust = FALSE, use.correction =
# FALSE, mcd = FALSE) on the same CSV (adjust = FALSE since our default adjusts
# the intercept only below n = 10000; its default nsamp = 500 and subgroups of
# 300, five at most, as ours), each in its own process under /usr/bin/time for
# wall seconds and peak resident memory.
#
# Data: x_1..x_p standard normal, y = 1 + sum_j x_j / j + N(0, 1), and every
# tenth y shifted by +25 (gross outliers).
#
# Needs numpy and Rscript with robustbase (Debian: r-cran-robustbase). Not a
# test: run by hand, e.g.
#   /usr/bin/python3 bench/lts_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/lts_bench.py --build build --full     (adds n = 10^6)
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

PEER = r"""
suppressMessages(library(robustbase))
args <- commandArgs(TRUE)
t0 <- proc.time()[["elapsed"]]
d <- read.csv(args[1])
y <- d$y
X <- as.matrix(d[, setdiff(names(d), "y")])
t1 <- proc.time()[["elapsed"]]
set.seed(1)
f <- ltsReg(X, y, alpha = 0.75, adjust = FALSE, use.correction = FALSE, mcd = FALSE)
t2 <- proc.time()[["elapsed"]]
cat("PEER", t1 - t0, t2 - t1, sprintf("%.17g", f$raw.scale), "\n")
"""


def generate(path, n, p, seed):
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((n, p))
    y = 1.0 + X @ (1.0 / np.arange(1, p + 1)) + rng.standard_normal(n)
    y[::10] += 25.0
    data = np.column_stack([X, y])
    header = ",".join(["x%d" % (j + 1) for j in range(p)] + ["y"])
    np.savetxt(path, data, delimiter=",", header=header, comments="", fmt="%.17g")


def timed(cmd):
    """Runs cmd under /usr/bin/time; returns (stdout, seconds, peak MB)."""
    res = subprocess.run(["/usr/bin/time", "-f", "TIME %e %M"] + cmd, capture_output=True, text=True)
    if res.returncode != 0:
        sys.exit("failed: %s\n%s" % (" ".join(cmd), res.stderr[-2000:]))
    m = re.search(r"TIME ([0-9.]+) ([0-9]+)", res.stderr)
    return res.stdout, float(m.group(1)), int(m.group(2)) / 1024.0


def ours(vorn, module, work, p, threads):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    prog = os.path.join(work, "fit.vrn")
    with open(prog, "w") as f:
        f.write("options %s;\n" % ("threads" if threads else "nothreads"))
        f.write("proc durafit data=d method=lts seed=1 plots=none; model y = %s; run;\n" % model)
    out_json = os.path.join(work, "out.json")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work, "--json", out_json])
    with open(out_json) as f:
        step = json.load(f)["steps"][0]
    rows = [o for o in step["objects"] if o["name"] == "LTSEstimates"][0]["rows"]
    return secs, mb, rows[-2][-1]


def peer(work):
    script = os.path.join(work, "peer.R")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed(["Rscript", script, os.path.join(work, "d.csv")])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), float(fields[2])


def best(measure, repeat):
    # The run of least wall time of `repeat` runs: the machine is shared.
    return min((measure() for _ in range(repeat)), key=lambda r: r[0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build", help="build directory holding vorn and libvrxduraf.so")
    ap.add_argument("--full", action="store_true", help="include n = 10^6")
    ap.add_argument("--ns", default=None, help="comma-separated n values (overrides --full)")
    ap.add_argument("--ps", default="5,10,20")
    ap.add_argument("--seed", type=int, default=20261227)
    ap.add_argument("--repeat", type=int, default=3, help="runs per case; the least wall time is reported")
    args = ap.parse_args()
    vorn = os.path.join(args.build, "vorn")
    module = os.path.join(args.build, "libvrxduraf.so")
    ns = [int(float(v)) for v in args.ns.split(",")] if args.ns else [10**4, 10**5] + ([10**6] if args.full else [])
    ps = [int(v) for v in args.ps.split(",")]
    print("| n | p | ours s | ours MB | ours s NOTHREADS | peer s (read + fit) | peer MB | peer fit/ours | sLTS/raw.scale |")
    print("|---|---|---|---|---|---|---|---|---|")
    for n in ns:
        for p in ps:
            with tempfile.TemporaryDirectory() as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                o_s, o_mb, s_lts = best(lambda: ours(vorn, module, work, p, True), args.repeat)
                s_s, _, _ = best(lambda: ours(vorn, module, work, p, False), args.repeat)
                p_s, p_mb, read_s, fit_s, raw = best(lambda: peer(work), args.repeat)
                print("| 10^%d | %d | %.2f | %.0f | %.2f | %.2f (%.2f + %.2f) | %.0f | %.1f | %.6f |"
                      % (round(np.log10(n)), p, o_s, o_mb, s_s, p_s, read_s, fit_s, p_mb, fit_s / o_s, s_lts / raw),
                      flush=True)


if __name__ == "__main__":
    main()
