#!/usr/bin/python3
# Benchmark of a default M fit (bisquare weights, median scale, COEF
# criterion, MAXITER=1000): the whole `vorn run` (data reading included)
# against statsmodels RLM with TukeyBiweight and maxiter=1000 (reading the
# same CSV with pandas), on the same generated data, each in its own process
# under /usr/bin/time for wall seconds and peak resident memory.
#
# Data: x_1..x_p standard normal, y = 1 + sum_j x_j / j + N(0, 1), and 10% of
# the rows (every tenth) shifted by +25 in y (gross outliers).
#
# Needs numpy, pandas and statsmodels (Debian: python3-statsmodels). Not a
# test: run by hand, e.g.
#   /usr/bin/python3 bench/mest_bench.py --build build-mest2            (n up to 10^5)
#   /usr/bin/python3 bench/mest_bench.py --build build-mest2 --full     (adds n = 10^6)
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

PEER = r"""
import sys, time
import numpy as np, pandas as pd
import statsmodels.api as sm
t0 = time.perf_counter()
d = pd.read_csv(sys.argv[1])
y = d["y"].to_numpy()
X = sm.add_constant(d.drop(columns="y").to_numpy())
t1 = time.perf_counter()
fit = sm.RLM(y, X, M=sm.robust.norms.TukeyBiweight(4.685)).fit(maxiter=1000, scale_est="mad")
t2 = time.perf_counter()
print("PEER", t1 - t0, t2 - t1, fit.fit_history["iteration"], fit.scale, " ".join(repr(v) for v in fit.params))
"""


def generate(path, n, p, seed, leverage=False):
    """x_j standard normal, y = 1 + sum x_j / j + N(0, 1), every tenth y +25;
    with leverage, every twentieth row also +10 in x1 and x2."""
    rng = np.random.default_rng(seed)
    X = rng.standard_normal((n, p))
    y = 1.0 + X @ (1.0 / np.arange(1, p + 1)) + rng.standard_normal(n)
    y[::10] += 25.0
    if leverage:
        X[::20, : min(2, p)] += 10.0
    data = np.column_stack([X, y])
    header = ",".join(["x%d" % (j + 1) for j in range(p)] + ["y"])
    np.savetxt(path, data, delimiter=",", header=header, comments="", fmt="%.17g")


def start(cmd):
    """Starts cmd under /usr/bin/time, so that several can run at once."""
    return subprocess.Popen(["/usr/bin/time", "-f", "TIME %e %M"] + cmd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


def finish(proc, may_fail=False):
    """(stdout, wall seconds, peak MB) of a process started by start()."""
    out, err = proc.communicate()
    if proc.returncode != 0 and not may_fail:
        sys.exit("failed: %s\n%s" % (" ".join(proc.args), err[-2000:]))
    m = re.search(r"TIME ([0-9.]+) ([0-9]+)", err)
    return out, float(m.group(1)), int(m.group(2)) / 1024.0


def timed(cmd, may_fail=False):
    """Runs cmd under /usr/bin/time; returns (stdout, seconds, peak MB)."""
    return finish(start(cmd), may_fail)


def vorn_program(vorn, module, work, program):
    """Runs one program under /usr/bin/time; returns (seconds, peak MB, the
    step's objects by name, its (catalogue, number) messages)."""
    prog = os.path.join(work, "fit.vrn")
    with open(prog, "w") as f:
        f.write(program)
    out_json = os.path.join(work, "out.json")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work, "--json", out_json])
    with open(out_json) as f:
        step = json.load(f)["steps"][0]
    return secs, mb, {o["name"]: o for o in step["objects"]}, [(m["catalog"], m["number"]) for m in step["messages"]]


def vorn_fit(vorn, module, work, p, options, model_options=""):
    model = " ".join("x%d" % (j + 1) for j in range(p))
    return vorn_program(vorn, module, work, "proc durafit data=d%s; model y = %s%s; run;\n" % (options, model, model_options))


def column(table, name):
    """The values of one column of a transcript table."""
    j = [c["name"] for c in table["columns"]].index(name)
    return [r[j] for r in table["rows"]]


def run_peer(work, script_text, *args, interpreter=sys.executable, suffix=".py"):
    """Runs a peer script that prints "PEER" and its fields; returns
    (seconds, peak MB, the fields as strings)."""
    script = os.path.join(work, "peer" + suffix)
    with open(script, "w") as f:
        f.write(script_text)
    out, secs, mb = timed([interpreter, script] + [str(a) for a in args])
    return secs, mb, out.split("PEER", 1)[1].split()


def max_rel_diff(ours, theirs):
    return max(abs(a - b) / max(abs(b), 1e-300) for a, b in zip(ours, theirs))


def kept_mb(n, effects, inputs=None):
    # The kept records of the fit: per row one 16-byte slot for the
    # intercept, each effect and the response, and 8 bytes for each numeric
    # input variable (by default one an effect, as for x1 .. xp).
    return n * ((effects + 2) * 16 + 8 * (effects if inputs is None else inputs)) / 2**20


def load_only(vorn, module, work):
    # The host reads the data set, then the step stops on an unknown
    # variable before any pass: the cost of reading the data as the host
    # holds it.
    prog = os.path.join(work, "load.vrn")
    with open(prog, "w") as f:
        f.write("proc durafit data=d; model y = no_such_variable; run;\n")
    _, secs, mb = timed([vorn, "--module", module, "run", prog, "--work", work], may_fail=True)
    return secs, mb


def ours(vorn, module, work, p):
    # The timed run is the default fit; a second, untimed run with the
    # iteration history (which costs a pass per row) gives the iterations.
    secs, mb, objs, notes = vorn_fit(vorn, module, work, p, "")
    rows = objs["ParameterEstimates"]["rows"]
    _, _, hist, _ = vorn_fit(vorn, module, work, p, " itprint$")
    iters = int(hist["IterHistory"]["rows"][-1][0])
    return secs, mb, iters, [r[2] for r in rows[:-1]], rows[-1][2], notes


def peer(work):
    secs, mb, fields = run_peer(work, PEER, os.path.join(work, "d.csv"))
    read_s, fit_s, iters, scale = float(fields[0]), float(fields[1]), int(fields[2]), float(fields[3])
    return secs, mb, read_s, fit_s, iters, [float(v) for v in fields[4:]], scale


def best(measure, repeat):
    # The run of least wall time (first field) of `repeat` runs: the machine
    # is shared, and the least time is the one least disturbed.
    return min((measure() for _ in range(repeat)), key=lambda r: r[0])


def sweep_args(seed, repeat=3, full_help="include n = 10^6"):
    """The options of a sweep over n: the build, the sizes, the seed and the
    runs per case. Callers add their own before parse_args()."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build", help="build directory holding vorn and libvrxduraf.so")
    ap.add_argument("--full", action="store_true", help=full_help)
    ap.add_argument("--ns", default=None, help="comma-separated n values (overrides --full)")
    ap.add_argument("--seed", type=int, default=seed)
    ap.add_argument("--repeat", type=int, default=repeat, help="runs per case; the least wall time is reported")
    return ap


def sweep_setup(args):
    """vorn, the module and the n values of parsed sweep options."""
    ns = [int(float(v)) for v in args.ns.split(",")] if args.ns else [10**4, 10**5] + ([10**6] if args.full else [])
    return os.path.join(args.build, "vorn"), os.path.join(args.build, "libvrxduraf.so"), ns


def main():
    ap = sweep_args(20261221, full_help="include n = 10^6 (minutes per case for the peer)")
    ap.add_argument("--ps", default="5,10,20")
    args = ap.parse_args()
    vorn, module, ns = sweep_setup(args)
    ps = [int(v) for v in args.ps.split(",")]

    print("| n | p | ours s | ours MB | ours iter | peer s (read + fit) | peer MB | peer iter |"
          " load only s / MB | peer/ours | peer (read + fit)/ours | max rel diff |")
    print("|---" * 12 + "|")
    for n in ns:
        for p in ps:
            with tempfile.TemporaryDirectory(prefix="mest_bench_") as work:
                generate(os.path.join(work, "d.csv"), n, p, args.seed + n + p)
                o_s, o_mb, o_it, o_b, o_scale, notes = best(lambda: ours(vorn, module, work, p), args.repeat)
                l_s, l_mb = best(lambda: load_only(vorn, module, work), args.repeat)
                p_s, p_mb, p_read, p_fit, p_it, p_b, p_scale = best(lambda: peer(work), args.repeat)
                diff = max_rel_diff(o_b + [o_scale], p_b + [p_scale])
                status = "" if set(notes) <= {(724, 77), (724, 179)} else " notes %s" % notes
                cells = (round(np.log10(n)), p, o_s, o_mb, o_it, p_s, p_read, p_fit, p_mb, p_it, l_s, l_mb,
                         p_s / o_s, (p_read + p_fit) / o_s, diff, status)
                print("| 10^%d | %d | %.2f | %.0f | %d | %.2f (%.2f + %.2f) | %.0f | %d | %.2f / %.0f"
                      " | %.1f | %.1f | %.1e%s |" % cells, flush=True)


if __name__ == "__main__":
    main()
