#!/usr/bin/python3
# Every method against the package a user would otherwise run, side by side:
# for each case one generated CSV, our whole `vorn run` (reading included)
# and the peer's R process started at the same moment on the same file, each
# under /usr/bin/time for wall seconds and peak resident memory. The peer
# times its fit alone inside its process (the data already in memory); the
# goal of each method is a least ratio of the peer's fit alone over our whole
# run. Beside them our reading alone (the step stops at an unknown variable
# before any pass) and the load average when the case started.
#
# Data: x_j standard normal, y = 1 + sum_j x_j / j + N(0, 1), every tenth y
# +25 and every twentieth row +10 in x1 and x2 (outliers and leverage
# points), written with 17 significant digits.
#
# Peers (R robustbase and MASS from Debian, at their defaults):
#   m      MASS rlm(y ~ ., psi = psi.bisquare, maxit = 1000)
#   lts    ltsReg(X, y, alpha = 0.75, adjust = FALSE, use.correction = FALSE, mcd = FALSE)
#   s      lmrob.S(cbind(1, X), y, control = lmrob.control(tuning.chi = 2.9366, bb = 0.2500492578))
#   mms    lmrob.fit(cbind(1, X), y, control = lmrob.control(method = "SM", tuning.chi = 2.9366,
#          bb = 0.2500492578, tuning.psi = 3.44))   (against our MM with INITEST=S)
#   mm     the same SM fit                        (against our default MM, LTS start)
#   mcd    covMcd(X, alpha = 0.75, use.correction = FALSE)   (against our M fit with LEVERAGE)
#
# Needs numpy and Rscript with robustbase and MASS (Debian: r-cran-robustbase,
# r-cran-mass); use a Release build. Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/peers_bench.py --build build                       (n = 10^4, 10^5; p = 5, 10, 20)
#   /usr/bin/python3 bench/peers_bench.py --build build --ns 1e5,1e6 --ps 10 --methods s,mms
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import finish, generate, start, sweep_args, sweep_setup  # noqa: E402

PEER = r"""
suppressMessages({library(robustbase); library(MASS)})
args <- commandArgs(TRUE)
method <- args[2]
d <- read.csv(args[1])
y <- d$y
X <- as.matrix(d[setdiff(names(d), "y")])
t0 <- proc.time()[["elapsed"]]
ctl.s <- function(...) lmrob.control(tuning.chi = 2.9366, bb = 0.2500492578, ...)
fit <- switch(method,
  m = rlm(y ~ ., data = d, psi = psi.bisquare, maxit = 1000),
  lts = ltsReg(X, y, alpha = 0.75, adjust = FALSE, use.correction = FALSE, mcd = FALSE),
  s = lmrob.S(cbind(1, X), y, control = ctl.s()),
  mms = , mm = lmrob.fit(cbind(1, X), y, control = ctl.s(method = "SM", tuning.psi = 3.44)),
  mcd = covMcd(X, alpha = 0.75, use.correction = FALSE))
t1 <- proc.time()[["elapsed"]]
cat("PEER", t1 - t0, "\n")
"""

# Our program of each method; {model} is the model's effects.
OURS = {
    "m": "proc durafit data=d; model y = {model}; run;",
    "lts": "proc durafit data=d method=lts seed=1; model y = {model}; run;",
    "s": "proc durafit data=d method=s seed=1; model y = {model}; run;",
    "mms": "proc durafit data=d method=mm(initest=s) seed=1; model y = {model}; run;",
    "mm": "proc durafit data=d method=mm seed=1; model y = {model}; run;",
    "mcd": "proc durafit data=d seed=1; model y = {model} / leverage; run;",
}
LABEL = {
    "m": "M (default)",
    "lts": "LTS",
    "s": "S",
    "mms": "MM, INITEST=S",
    "mm": "MM (default LTS start)",
    "mcd": "M with LEVERAGE (MCD)",
}
# Least ratio peer fit alone / our whole run.
GOAL = {"m": 3.0, "lts": 3.0, "s": 1.0, "mms": 1.0, "mm": 2.0, "mcd": 1.0}


def vorn_cmd(args, work, name, program):
    prog = os.path.join(work, name + ".vrn")
    with open(prog, "w") as f:
        f.write(program + "\n")
    return [os.path.join(args.build, "vorn"), "--module", os.path.join(args.build, "libvrxduraf.so"), "run", prog,
            "--work", work, "--json", os.path.join(work, name + ".json")]


def options_line(args):
    if args.threads == "off":
        return "options nothreads;\n"
    if args.threads != "default":
        return "options threads cpucount=%s;\n" % args.threads
    return ""


def one_case(args, work, method, p):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    ours_cmd = vorn_cmd(args, work, method, options_line(args) + OURS[method].format(model=model))
    load = os.getloadavg()[0]
    procs = [start(ours_cmd)]
    if not args.no_peer:
        script = os.path.join(work, "peer.R")
        with open(script, "w") as f:
            f.write(PEER)
        procs.append(start(["Rscript", script, os.path.join(work, "d.csv"), method]))
    _, o_s, o_mb = finish(procs[0])
    if args.no_peer:
        return load, o_s, o_mb, None, None, None
    out, p_s, p_mb = finish(procs[1])
    return load, o_s, o_mb, float(out.split("PEER", 1)[1].split()[0]), p_s, p_mb


def reading_alone(args, work):
    cmd = vorn_cmd(args, work, "load", options_line(args) + "proc durafit data=d; model y = no_such_variable; run;")
    _, secs, mb = finish(start(cmd), may_fail=True)
    return secs, mb


def main():
    ap = sweep_args(20261227, repeat=1)
    ap.add_argument("--ps", default="5,10,20")
    ap.add_argument("--methods", default=",".join(OURS), help="comma-separated of " + ",".join(OURS))
    ap.add_argument("--threads", default="default", help="our threads: default, off, or a CPU count")
    ap.add_argument("--no-peer", action="store_true", help="time ours only")
    args = ap.parse_args()
    _, _, ns = sweep_setup(args)
    ps = [int(v) for v in args.ps.split(",")]
    methods = args.methods.split(",")
    for m in methods:
        if m not in OURS:
            sys.exit("unknown method %s" % m)

    print("| method | n | p | load | ours whole s | ours MB | reading alone s / MB | peer fit s |"
          " peer process s / MB | peer fit / ours | goal | met |")
    print("|---" * 12 + "|")
    for n in ns:
        for p in ps:
            with tempfile.TemporaryDirectory(prefix="peers_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p, leverage=True)
                r_s, r_mb = reading_alone(args, work)
                for method in methods:
                    runs = [one_case(args, work, method, p) for _ in range(args.repeat)]
                    load, o_s, o_mb, p_fit, p_s, p_mb = min(runs, key=lambda r: r[1])
                    cells = [LABEL[method], "10^%d" % round(np.log10(n)) if n in (10**4, 10**5, 10**6) else str(n),
                             str(p), "%.0f" % load, "%.2f" % o_s, "%.0f" % o_mb, "%.2f / %.0f" % (r_s, r_mb)]
                    if p_fit is None:
                        cells += ["-", "-", "-", "≥ %g" % GOAL[method], "-"]
                    else:
                        ratio = p_fit / o_s
                        cells += ["%.2f" % p_fit, "%.2f / %.0f" % (p_s, p_mb), "%.2f" % ratio, "≥ %g" % GOAL[method],
                                  "yes" if ratio >= GOAL[method] else "no"]
                    print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
