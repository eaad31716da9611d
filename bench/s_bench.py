#!/usr/bin/python3
# Benchmark of a default S fit (Tukey chi, c = 2.9366, the default number of
# candidates, refinement and H4 covariance): the whole `vorn run` (data
# reading included) against robustbase lmrob.S in the same run, on the M
# benchmark's data (mest_bench.py: 10% gross outliers), each in its own
# process under /usr/bin/time for wall seconds and peak resident memory.
#
# The peer reads the same CSV and fits with the same chi, beta and scale
# equation, nResample set to our candidate count (600 at p = 5, 1500 at
# p >= 10) and fast.s.large.n above n, so that both draw and evaluate the
# same number of subsets; "peer fit" is lmrob.S alone, timed inside its
# process. The peer's default large-n algorithm (subsampling groups, used
# above 2000 rows) is timed too.
#
# Needs R with robustbase (Debian: r-cran-robustbase) and numpy. Not a test:
# run by hand, e.g.
#   /usr/bin/python3 bench/s_bench.py --build build            (n up to 10^5)
#   /usr/bin/python3 bench/s_bench.py --build build --full     (adds n = 10^6)
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, generate, kept_mb, load_only, sweep_args, sweep_setup, timed, vorn_fit  # noqa: E402

PEER = r"""
suppressMessages(library(robustbase))
args <- commandArgs(TRUE)
t0 <- proc.time()[["elapsed"]]
d <- read.csv(args[1])
y <- d$y
X <- cbind(1, as.matrix(d[setdiff(names(d), "y")]))
t1 <- proc.time()[["elapsed"]]
large <- if (args[3] == "same") nrow(X) + 1 else 2000
ctl <- lmrob.control(psi = "bisquare", tuning.chi = 2.9366, bb = 0.2500492578, nResample = as.integer(args[2]),
                     best.r.s = 5, k.max = 1000, refine.tol = 1e-10, maxit.scale = 1000, scale.tol = 1e-12,
                     fast.s.large.n = large)
fit <- lmrob.S(X, y, control = ctl)
t2 <- proc.time()[["elapsed"]]
cat("PEER", t1 - t0, t2 - t1, fit$scale, fit$coefficients, "\n")
"""


def candidates(p):
    # Our default count for p parameters (the intercept included).
    table = [150, 300, 400, 500, 600, 700, 850, 1250, 1500, 1500]
    return table[min(p, 10) - 1]


def ours(vorn, module, work, p):
    secs, mb, objs, notes = vorn_fit(vorn, module, work, p, " seed=1 method=s")
    rows = objs["ParameterEstimates"]["rows"]
    return secs, mb, [r[2] for r in rows[:-1]], rows[-1][2], notes


def peer(work, nresample, mode):
    script = os.path.join(work, "peer.R")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed(["Rscript", script, os.path.join(work, "d.csv"), str(nresample), mode])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), float(fields[2]), [float(v) for v in fields[3:]]


def main():
    ap = sweep_args(20261221, repeat=1, full_help="include n = 10^6 (many minutes per case for the peer)")
    ap.add_argument("--ps", default="5,10,20")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    ps = [int(v) for v in args.ps.split(",")]

    print("| n | p | N | ours s | ours MB | load only s / MB | memory bound MB | peer s (read + fit) | peer MB |"
          " peer fit / ours | peer large-n s (fit) | max rel diff | ours scale / peer scale |")
    print("|---" * 13 + "|")
    for n in ns:
        for p in ps:
            N = candidates(p + 1)
            with tempfile.TemporaryDirectory(prefix="s_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                o_s, o_mb, o_b, o_scale, notes = best(lambda: ours(vorn, module, work, p), args.repeat)
                l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
                p_s, p_mb, p_read, p_fit, p_scale, p_b = best(lambda: peer(work, N, "same"), args.repeat)
                g_s, _, _, g_fit, _, _ = best(lambda: peer(work, N, "large"), args.repeat)
                diff = max(abs(a - b) / max(abs(b), 1e-300) for a, b in zip(o_b, p_b))
                status = "" if notes == [(724, 215)] else " notes %s" % notes
                cells = (round(__import__("math").log10(n)), p, N, o_s, o_mb, l_s, l_mb, l_mb + 2 * kept_mb(n, p),
                         p_s, p_read, p_fit, p_mb, p_fit / o_s, g_s, g_fit, diff, o_scale / p_scale, status)
                print("| 10^%d | %d | %d | %.2f | %.0f | %.2f / %.0f | %.0f | %.2f (%.2f + %.2f) | %.0f | %.1f"
                      " | %.2f (%.2f) | %.1e | %.9f%s |" % cells, flush=True)


if __name__ == "__main__":
    main()
