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
import json
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, generate, sweep_args, sweep_setup, timed  # noqa: E402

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


def main():
    ap = sweep_args(20261227)
    ap.add_argument("--ps", default="5,10,20")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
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
