#!/usr/bin/python3
# Benchmark of a whole default M run, data reading included, against two
# independent M fits of the same CSV in the same run: R MASS rlm (bisquare,
# maxit = 1000) and statsmodels RLM (TukeyBiweight, maxiter = 1000).
#
# For ours: the whole `vorn run`, the reading alone (the step stops at an
# unknown variable once the host has read the data set) on 1 and 8 reader
# threads, and peak memory. For each peer: its fit alone, timed inside its
# process with the data already in memory, and its whole process.
#
# Data as in mest_bench.py: x_1..x_p standard normal, y = 1 + sum x_j / j +
# N(0, 1), every tenth row shifted by +25 (10% gross outliers), 17 digits.
#
# Needs numpy, pandas, statsmodels (Debian python3-statsmodels) and R with
# MASS (r-cran-mass). Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/data_bench.py --build build --ns 1e4,1e5,1e6 --ps 5,10,20
#
# With --read-only, the reading alone: the 10^6 x 11 CSV (about 220 MB) on 1
# and 8 reader threads (wall, CPU seconds and the machine's load, since a
# loaded machine stretches the threaded figure), a header of 10^5 columns,
# and a 10-level CLASS variable of 2 10^5 rows with and without a sidecar
# declaring its length 32767.
import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, generate, peer, timed, vorn_fit  # noqa: E402

MASS = r"""
args <- commandArgs(TRUE)
suppressMessages(library(MASS))
t0 <- proc.time()[["elapsed"]]
d <- read.csv(args[1])
t1 <- proc.time()[["elapsed"]]
fit <- rlm(y ~ ., data = d, psi = psi.bisquare, maxit = 1000)
t2 <- proc.time()[["elapsed"]]
cat("PEER", t1 - t0, t2 - t1, length(fit$conv), fit$s, format(coef(fit), digits = 17), "\n")
"""


def load_only(vorn, module, work, threads):
    prog = os.path.join(work, "load.vrn")
    with open(prog, "w") as f:
        f.write("proc durafit data=d; model y = no_such_variable; run;\n")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work, "--read-threads", str(threads)],
                        may_fail=True)
    return secs, mb


def timed_cpu(cmd):
    """Runs cmd under /usr/bin/time; returns (wall s, user + sys s, peak MB, exit status)."""
    res = subprocess.run(["/usr/bin/time", "-f", "TIME %e %U %S %M"] + cmd, capture_output=True, text=True)
    m = re.search(r"TIME ([0-9.]+) ([0-9.]+) ([0-9.]+) ([0-9]+)", res.stderr)
    return float(m.group(1)), float(m.group(2)) + float(m.group(3)), int(m.group(4)) / 1024.0, res.returncode


def best_of(fn, repeat):
    runs = [fn() for _ in range(repeat)]
    return min(runs, key=lambda r: r[0])


def run_program(vorn, module, work, program, *options):
    prog = os.path.join(work, "p.vrn")
    with open(prog, "w") as f:
        f.write(program)
    return timed_cpu([vorn, "--module", module, "run", prog, "--work", work, "--nographics"] + list(options))


def read_only(vorn, module, repeat, seed):
    print("| case | wall s | CPU s | peak MB | load average |")
    print("|---|---|---|---|---|")
    row = "| %s | %.2f | %.2f | %.0f | %.1f |"
    with tempfile.TemporaryDirectory(prefix="read_bench_") as work:
        generate(os.path.join(work, "d.csv"), 1000000, 10, seed)
        mb = os.path.getsize(os.path.join(work, "d.csv")) / 1e6
        for threads in (1, 8):
            w, c, m, _ = best_of(lambda: run_program(vorn, module, work, "proc durafit data=d; model y = nosuch; run;\n",
                                                     "--read-threads", str(threads)), repeat)
            print(row % ("10^6 x 11 (%.0f MB), %d reader thread%s" % (mb, threads, "s" if threads > 1 else ""), w, c, m,
                         os.getloadavg()[0]), flush=True)
    with tempfile.TemporaryDirectory(prefix="read_bench_") as work:
        cols = 100000
        with open(os.path.join(work, "w.csv"), "w") as f:
            f.write(",".join(["y", "x"] + ["c%d" % j for j in range(3, cols + 1)]) + "\n")
            for r in range(10):
                f.write(",".join(str((r * 7 + j) % 13) for j in range(cols)) + "\n")
        w, c, m, _ = best_of(lambda: run_program(vorn, module, work, "proc durafit data=w; model y = x; run;\n"), repeat)
        print(row % ("header of 10^5 columns, 10 rows", w, c, m, os.getloadavg()[0]), flush=True)
    with tempfile.TemporaryDirectory(prefix="read_bench_") as work:
        rng = np.random.default_rng(seed)
        n = 200000
        y, x = rng.standard_normal(n), rng.standard_normal(n)
        with open(os.path.join(work, "d.csv"), "w") as f:
            f.write("y,x,c\n")
            f.writelines("%.6f,%.6f,level%d\n" % (y[i], x[i], i % 10) for i in range(n))
        program = "proc durafit data=d; class c; model y = x c; run;\n"
        w, c, m, _ = best_of(lambda: run_program(vorn, module, work, program), repeat)
        print(row % ("CLASS c of 10 levels, 2 10^5 rows", w, c, m, os.getloadavg()[0]), flush=True)
        with open(os.path.join(work, "d.meta.json"), "w") as f:
            f.write('{"variables": {"c": {"length": 32767}}}')
        w, c, m, _ = best_of(lambda: run_program(vorn, module, work, program), repeat)
        print(row % ("the same, c declared of length 32767", w, c, m, os.getloadavg()[0]), flush=True)


def mass(work):
    script = os.path.join(work, "mass.R")
    with open(script, "w") as f:
        f.write(MASS)
    out, secs, mb = timed(["Rscript", script, os.path.join(work, "d.csv")])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), int(fields[2]), [float(v) for v in fields[4:]]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--ns", default="1e4,1e5")
    ap.add_argument("--ps", default="5,10,20")
    ap.add_argument("--seed", type=int, default=20261226)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--peer-repeat", type=int, default=1, help="runs per peer (minutes each at n = 10^6)")
    ap.add_argument("--read-only", action="store_true", help="the reading cases alone")
    args = ap.parse_args()
    vorn = os.path.join(args.build, "vorn")
    module = os.path.join(args.build, "libvrxduraf.so")
    if args.read_only:
        read_only(vorn, module, args.repeat, args.seed)
        return
    print("| n | p | ours s | ours MB | read s 1 / 8 threads | MASS fit s (process s) | statsmodels fit s"
          " (process s) | MASS fit / ours | statsmodels fit / ours | max rel diff of estimates (MASS) |")
    print("|---" * 10 + "|")
    for n in [int(float(v)) for v in args.ns.split(",")]:
        for p in [int(v) for v in args.ps.split(",")]:
            with tempfile.TemporaryDirectory(prefix="data_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                o = best(lambda: vorn_fit(vorn, module, work, p, ""), args.repeat)
                o_s, o_mb, objs = o[0], o[1], o[2]
                ours_b = [r[2] for r in objs["ParameterEstimates"]["rows"][:-1]]
                r1 = best(lambda: load_only(vorn, module, work, 1), args.repeat)
                r8 = best(lambda: load_only(vorn, module, work, 8), args.repeat)
                m = best(lambda: mass(work), args.peer_repeat)
                s = best(lambda: peer(work), args.peer_repeat)
                # MASS orders its coefficients (Intercept), x1..xp as ours.
                diff = max(abs(a - b) / max(abs(b), 1e-300) for a, b in zip(ours_b, m[5]))
                print("| 10^%d | %d | %.2f | %.0f | %.2f / %.2f | %.2f (%.2f) | %.2f (%.2f) | %.1f | %.1f | %.1e |"
                      % (len(str(n)) - 1, p, o_s, o_mb, r1[0], r8[0], m[3], m[0], s[3], s[0], m[3] / o_s,
                         s[3] / o_s, diff), flush=True)


if __name__ == "__main__":
    main()
