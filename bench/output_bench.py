#!/usr/bin/python3
# Benchmark of the output of a default M fit: DIAGNOSTICS, OUTEST= with
# COVOUT and an OUTPUT data set of the seven M statistics (P, STDP, STDI, R,
# SR, OUTLIER, W), the whole `vorn run` against statsmodels RLM computing
# the same statistics and writing them with the input columns to CSV at 17
# significant digits, in the same process, each side in its own process
# under /usr/bin/time (wall seconds, peak resident memory).
#
# Data: those of bench/mest_bench.py (x_1..x_p standard normal,
# y = 1 + sum_j x_j / j + N(0, 1), every tenth row shifted by +25).
#
# Needs numpy, pandas and statsmodels (Debian: python3-statsmodels). Not a
# test: run by hand, e.g.
#   /usr/bin/python3 bench/output_bench.py --build build            (n = 10^4, 10^5)
#   /usr/bin/python3 bench/output_bench.py --build build --full     (adds n = 10^6)
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mest_bench import best, generate, kept_mb, load_only, sweep_args, sweep_setup, timed  # noqa: E402

C = 4.685

PEER = r"""
import sys, time
import numpy as np, pandas as pd
import statsmodels.api as sm
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
X = sm.add_constant(d.drop(columns="y").to_numpy())
t1 = time.perf_counter()
fit = sm.RLM(y, X, M=sm.robust.norms.TukeyBiweight(%(c)r)).fit(maxiter=1000, scale_est="mad")
b, s, cov = fit.params, fit.scale, fit.bcov_scaled
pred = X @ b
r = y - pred
sr = r / s
q = np.einsum("ij,jk,ik->i", X, cov, X)
out = d.copy()
out["p"] = pred
out["stdp"] = np.sqrt(q)
out["stdi"] = np.sqrt(s * s + q)
out["r"] = r
out["sr"] = sr
out["outl"] = (np.abs(sr) >= 3.0).astype(float)
out["w"] = np.where(np.abs(sr) < %(c)r, (1 - (sr / %(c)r) ** 2) ** 2, 0.0)
t2 = time.perf_counter()
out.to_csv(sys.argv[2], index=False, float_format="%%.17g")
t3 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, t3 - t2, s)
""" % {"c": C}


def ours(vorn, module, work, p):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    prog = os.path.join(work, "out.vrn")
    with open(prog, "w") as f:
        f.write("proc durafit data=d outest=est covout; model y = %s / diagnostics; "
                "output out=o p=p stdp=stdp stdi=stdi r=r sr=sr outlier=outl w=w; run;\n" % model)
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work])
    return secs, mb


def peer(work):
    script = os.path.join(work, "peer.py")
    with open(script, "w") as f:
        f.write(PEER)
    out, secs, mb = timed([sys.executable, script, os.path.join(work, "d.csv"), os.path.join(work, "peer_o.csv")])
    fields = out.split("PEER", 1)[1].split()
    return secs, mb, float(fields[0]), float(fields[1]), float(fields[2])


def compare(work):
    # The largest difference of the residuals over the scale between the
    # two OUTPUT files (both fits stop at about 1e-8 relative change).
    ours_o = np.genfromtxt(os.path.join(work, "o.csv"), delimiter=",", names=True)
    peer_o = np.genfromtxt(os.path.join(work, "peer_o.csv"), delimiter=",", names=True)
    return float(np.max(np.abs(ours_o["sr"] - peer_o["sr"])))


def main():
    ap = sweep_args(20261221)
    ap.add_argument("--p", type=int, default=10)
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    p = args.p

    print("| n | ours s | ours MB | load only s / MB | kept MB | peer s | peer MB | peer fit + stats s | peer write s |"
          " (peer fit + stats + write)/ours | max |SR diff| |")
    print("|---" * 11 + "|")
    for n in ns:
        with tempfile.TemporaryDirectory(prefix="output_bench_") as work:
            generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
            o_s, o_mb = best(lambda: ours(vorn, module, work, p), args.repeat)
            l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
            p_s, p_mb, p_read, p_fit, p_write = best(lambda: peer(work), args.repeat)
            kept = kept_mb(n, p)
            print("| 10^%d | %.2f | %.0f | %.2f / %.0f | %.0f | %.2f | %.0f | %.2f | %.2f | %.2f | %.1e |"
                  % (round(np.log10(n)), o_s, o_mb, l_s, l_mb, kept, p_s, p_mb, p_fit, p_write,
                     (p_fit + p_write) / o_s, compare(work)), flush=True)


if __name__ == "__main__":
    main()
