#!/usr/bin/env python3
"""Peak memory and time of vorn runs whose cost comes from the host: many rows
with the default plots (listing, JSON transcript, HTML report, SVG files),
many one-row BY groups, BY groups with graphs (the same rows in 10 times
as many groups), many CLASS levels, and a
sidecar that declares a long length for a CLASS variable.

Runs each case as a child process and reads its peak resident memory from
the kernel's accounting of children (getrusage). Usage:

    bench/host_scale.py [--build build] [--rows 3000000] [--groups 1000000]
                        [--small-rows 100000] [--levels 100000]
                        [--graph-groups 20000] [--declared-rows 200000]
                        [--only NAME]

NAME is one of rows, small, groups, graphgroups, levels, declared.

Prints one line per run: case, peak RSS (MB), wall time (s), exit status,
and for the cases with a target, the ratio or limit it is held to.
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile
import time


def write_classes(path, n, levels=10):
    """n rows of y, x and a CLASS variable c of `levels` short texts."""
    rnd = random.Random(20261227)
    with open(path, "w") as f:
        f.write("y,x,c\n")
        for i in range(n):
            x = rnd.random() * 10
            f.write(f"{1 + 0.5 * x + rnd.gauss(0, 1):.6f},{x:.6f},lev{i % levels}\n")


def write_groups(path, groups, size):
    """`groups` BY groups of `size` rows each, sorted by g."""
    rnd = random.Random(20261227)
    with open(path, "w") as f:
        f.write("g,y,x\n")
        for g in range(groups):
            for i in range(size):
                x = rnd.random() * 10
                f.write(f"{g},{1 + 0.5 * x + rnd.gauss(0, 1) + (8 if i == 0 else 0):.6f},{x:.6f}\n")


def write_rows(path, n, groups=False, levels=False):
    rnd = random.Random(20261227)
    with open(path, "w") as f:
        f.write("g,y,x,c\n" if (groups or levels) else "y,x\n")
        for i in range(n):
            x = rnd.random() * 10
            y = 1 + 0.5 * x + rnd.gauss(0, 1) + (8 if i % 50 == 0 else 0)
            if groups or levels:
                f.write(f"{i},{y:.6f},{x:.6f},L{i}\n")
            else:
                f.write(f"{y:.6f},{x:.6f}\n")


def run(vorn, module, work, program, args):
    prog = os.path.join(work, "prog.vrn")
    with open(prog, "w") as f:
        f.write(program)
    cmd = [vorn, "--module", module, "run", prog, "--work", work] + args
    t0 = time.monotonic()
    # A fresh child for each run: ru_maxrss of RUSAGE_CHILDREN is the largest
    # child so far, so each run goes through its own intermediate process.
    wrapper = [sys.executable, "-c",
               "import resource,subprocess,sys;"
               "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL).returncode;"
               "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss, r)"] + cmd
    out = subprocess.run(wrapper, capture_output=True, text=True).stdout.split()
    wall = time.monotonic() - t0
    return int(out[0]) / 1024.0, wall, int(out[1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--rows", type=int, default=3_000_000)
    ap.add_argument("--groups", type=int, default=1_000_000)
    ap.add_argument("--small-rows", type=int, default=100_000)
    ap.add_argument("--levels", type=int, default=100_000)
    ap.add_argument("--graph-groups", type=int, default=20_000)
    ap.add_argument("--declared-rows", type=int, default=200_000)
    ap.add_argument("--only", default="")
    a = ap.parse_args()
    vorn = os.path.join(a.build, "vorn")
    module = os.path.join(a.build, "libvrxduraf.so")
    # Transcripts of 3e6 rows take gigabytes: the folder goes with the run.
    with tempfile.TemporaryDirectory(prefix="host_scale_") as work:
        cases(a, vorn, module, work)


def cases(a, vorn, module, work):
    json_out = ["--json", os.path.join(work, "out.json")]
    html_out = ["--html", os.path.join(work, "out.html")]
    svg_out = ["--svg-dir", os.path.join(work, "svg")]

    def report(name, mb, wall, rc, note=""):
        print(f"{name:48s} {mb:9.1f} MB {wall:8.2f} s  exit {rc}  {note}", flush=True)

    def pair(name, n):
        write_rows(os.path.join(work, "d.csv"), n)
        prog = "proc durafit data=d; model y = x; run;\n"
        base = run(vorn, module, work, prog, ["--nographics"])
        report(f"{name}: --nographics", *base)
        for label, args in (("default plots", []), ("default plots, --json", json_out),
                            ("default plots, --html", html_out), ("default plots, --svg-dir", svg_out)):
            r = run(vorn, module, work, prog, args)
            # Drawing reads the plot data a row at a time: it adds little.
            report(f"{name}: {label}", *r, f"x{r[0] / base[0]:.2f} of --nographics (target at most 2)")

    if a.only in ("", "rows"):
        pair(f"{a.rows} rows", a.rows)
    if a.only in ("", "small"):
        pair(f"{a.small_rows} rows", a.small_rows)
    if a.only in ("", "groups"):
        write_rows(os.path.join(work, "d.csv"), a.groups, groups=True)
        for label, args in (("--json", json_out), ("--json --html", json_out + html_out)):
            r = run(vorn, module, work, "proc durafit data=d; by g; model y = x; run;\n", args)
            report(f"{a.groups} one-row BY groups, {label}", *r, "(target at most 500 MB)")
    # (exit 1: a group of one row cannot be fitted, an ERROR each)
    if a.only in ("", "graphgroups"):
        # Groups whose fits draw their default plots: what a group wrote goes
        # with the group, so memory does not grow with the number of groups.
        # The same rows in G/10 groups of 200 and in G groups of 20 keep the
        # data's own cost equal and show the groups' cost alone; G/10 groups
        # of 20 show how much of a run's memory is its data.
        few = a.graph_groups // 10
        sets = (("small", few, 20), ("few", few, 200), ("many", a.graph_groups, 20))
        for name, groups, size in sets:
            write_groups(os.path.join(work, name + ".csv"), groups, size)
        for label, args in (("--json", json_out), ("--json --html", json_out + html_out),
                            ("--json --html --svg-dir", json_out + html_out + svg_out)):
            peak = {}
            for name, groups, size in sets:
                r = run(vorn, module, work, f"proc durafit data={name}; by g; model y = x; run;\n", args)
                peak[name] = r[0]
                report(f"{groups} BY groups of {size} rows, {label}", *r)
            per = (peak["many"] - peak["few"]) / ((a.graph_groups - few) / 1000)
            print(f"  {label}: {per:.3f} MB per 1000 groups at {few * 200} rows"
                  " (target about 0: memory independent of the number of groups)", flush=True)
    if a.only in ("", "levels"):
        write_rows(os.path.join(work, "d.csv"), a.levels, levels=True)
        r = run(vorn, module, work, "proc durafit data=d; class c; model y = x c; run;\n", ["--nographics"])
        report(f"{a.levels} CLASS levels (ends with an error)", *r)
    if a.only in ("", "declared"):
        # The same 10-level CLASS variable, its length declared 32767 by the
        # sidecar or taken from the data (4).
        write_classes(os.path.join(work, "d.csv"), a.declared_rows)
        prog = "proc durafit data=d; class c; model y = x c; run;\n"
        meta = os.path.join(work, "d.meta.json")
        base = run(vorn, module, work, prog, ["--nographics"])
        report(f"{a.declared_rows} rows, 10-level CLASS, length from the data", *base)
        with open(meta, "w") as f:
            f.write('{"variables": {"c": {"length": 32767}}}\n')
        r = run(vorn, module, work, prog, ["--nographics"])
        os.remove(meta)
        report(f"{a.declared_rows} rows, 10-level CLASS, length 32767 declared", *r,
                f"x{r[1] / base[1]:.2f} of the time (target about 1)")


if __name__ == "__main__":
    main()
