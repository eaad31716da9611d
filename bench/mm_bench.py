#!/usr/bin/python3
# Benchmark of MM estimation: the default fit (LTS start) and INITEST=S, the
# whole `vorn run` (data reading included), serial and with FORCE$ THREADS=8,
# against R robustbase's lmrob with the SM method (S start with the chi at
# 2.9366 and its beta, bisquare fit at 3.44: the estimator of INITEST=S and
# the nearest to the LTS start), on the same generated data.
#
# Data (the generator of bench/mest_bench.py): x_1..x_p standard normal,
# y = 1 + sum_j x_j / j + N(0, 1), every tenth row shifted by +25 in y.
#
# Each run is its own process under /usr/bin/time (wall seconds, peak
# resident memory); the peer also times its fit alone inside its process.
# The host's share: a run that stops before the first pass after reading
# the data. Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/mm_bench.py --build build --ns 10000,100000 --ps 10
import argparse
import json
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, generate, load_only, timed  # noqa: E402

PEER = r"""
suppressMessages(library(robustbase))
args <- commandArgs(TRUE)
t0 <- proc.time()[["elapsed"]]
d <- read.csv(args[1])
t1 <- proc.time()[["elapsed"]]
ctl <- lmrob.control(method = "SM", tuning.chi = 2.9366, bb = 0.2500492578, tuning.psi = 3.44)
fit <- lmrob(y ~ ., data = d, control = ctl)
t2 <- proc.time()[["elapsed"]]
cat("PEER", t1 - t0, t2 - t1, fit$scale, fit$coefficients, "\n")
"""


def vorn_fit(vorn, module, work, p, options, perf):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    prog = os.path.join(work, "fit.vrn")
    with open(prog, "w") as f:
        f.write("proc durafit data=d seed=1 method=mm%s; model y = %s; performance$ %s; run;\n" % (options, model, perf))
    out_json = os.path.join(work, "out.json")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work, "--json", out_json])
    with open(out_json) as f:
        step = json.load(f)["steps"][0]
    objs = {o["name"]: o for o in step["objects"]}
    rows = objs["ParameterEstimates"]["rows"]
    return secs, mb, [r[2] for r in rows[:-1]], rows[-1][2]


def peer(work):
    script = os.path.join(work, "peer.R")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed(["Rscript", script, os.path.join(work, "d.csv")])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), float(fields[2]), [float(v) for v in fields[3:]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--ns", default="10000,100000")
    ap.add_argument("--ps", default="10")
    ap.add_argument("--seed", type=int, default=20261221)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--no-peer", action="store_true")
    args = ap.parse_args()
    vorn = os.path.join(args.build, "vorn")
    module = os.path.join(args.build, "libvrxduraf.so")
    cases = [("LTS start", ""), ("INITEST=S", "(initest=s)")]
    print("| n | p | start | ours s (8 threads s) | ours MB | load only s / MB | peer s (read + fit) | peer MB |"
          " peer fit / ours | max rel diff to peer |")
    print("|---" * 10 + "|")
    for n in [int(float(v)) for v in args.ns.split(",")]:
        for p in [int(v) for v in args.ps.split(",")]:
            with tempfile.TemporaryDirectory(prefix="mm_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
                pr = None if args.no_peer else best(lambda: peer(work), 1 if n > 10**5 else args.repeat)
                for label, opts in cases:
                    o_s, o_mb, o_b, o_scale = best(lambda: vorn_fit(vorn, module, work, p, opts, "nothreads"), args.repeat)
                    t_s, _, t_b, _ = best(lambda: vorn_fit(vorn, module, work, p, opts, "threads cpucount=8 force$"),
                                          args.repeat)
                    if pr:
                        p_s, p_mb, p_read, p_fit, p_scale, p_b = pr
                        diff = max(abs(a - b) / max(abs(b), 1e-300) for a, b in zip(o_b + [o_scale], p_b + [p_scale]))
                        peer_cells = "%.2f (%.2f + %.2f) | %.0f | %.1f | %.1e" % (p_s, p_read, p_fit, p_mb, p_fit / o_s, diff)
                    else:
                        peer_cells = "- | - | - | -"
                    print("| 10^%d | %d | %s | %.2f (%.2f) | %.0f | %.2f / %.0f | %s |"
                          % (round(np.log10(n)), p, label, o_s, t_s, o_mb, l_s, l_mb, peer_cells), flush=True)


if __name__ == "__main__":
    main()
