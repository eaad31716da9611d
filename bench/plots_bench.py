#!/usr/bin/python3
# Benchmark of our host's drawing: an M fit of y on one regressor with
# PLOTS=(FITPLOT HISTOGRAM QQPLOT), run with --svg-dir and --html and
# without; the difference is our drawing (SVG files and the HTML page of the
# three graphs, written from the transcript). The peer is R drawing the
# same three graphs from the same CSV with its svg() device (cairo): a
# scatter plot with the fitted line and the confidence band, a density
# histogram with the N(0, 1) curve, a normal QQ plot with y = x, once with
# the three svg() devices and once without; the difference is R's drawing.
# Each run is its own process; the best wall time of five repeats counts (the
# differences are small against the runs, so load on the machine shows in them).
# Besides: the bytes of our three SVG files (and of the largest), and the time
# of `vorn render` drawing them from the saved transcript (reading it
# included), at 10^4, 10^5 and 10^6 points.
#
# Data: x standard normal, y = 1 + x + N(0, 1), every tenth row shifted by
# +25 in y (gross outliers).
#
# Needs numpy and R (Rscript). Not a test: run by hand, e.g.
#   /usr/bin/python3 bench/plots_bench.py --build build            (R at n = 10^4, 10^5)
#   /usr/bin/python3 bench/plots_bench.py --build build --full     (R at n = 10^6 too)
import argparse
import os
import subprocess
import tempfile
import time

import numpy as np

R_SCRIPT = r"""
args <- commandArgs(TRUE)
d <- read.csv(args[1])
draw <- args[2] == "1"
out <- args[3]
fit <- lm(y ~ x, data = d)
r <- residuals(fit) / summary(fit)$sigma
o <- order(d$x)
ci <- predict(fit, interval = "confidence")
if (draw) {
  svg(file.path(out, "fit.svg"))
  plot(d$x, d$y, xlab = "x", ylab = "y", main = "Fit Plot for y")
  polygon(c(d$x[o], rev(d$x[o])), c(ci[o, "upr"], rev(ci[o, "lwr"])), col = "#c6dbef", border = NA)
  points(d$x, d$y)
  lines(d$x[o], ci[o, "fit"])
  dev.off()
  svg(file.path(out, "hist.svg"))
  hist(r, breaks = "FD", freq = FALSE, main = "Distribution of Residuals for y")
  curve(dnorm(x), add = TRUE)
  dev.off()
  svg(file.path(out, "qq.svg"))
  qqnorm(r, main = "Q-Q Plot of Residuals for y")
  abline(0, 1)
  dev.off()
}
"""


def generate(path, n, seed):
    rng = np.random.default_rng(seed)
    x = rng.standard_normal(n)
    y = 1.0 + x + rng.standard_normal(n)
    y[::10] += 25.0
    np.savetxt(path, np.column_stack([x, y]), delimiter=",", header="x,y", comments="", fmt="%.17g")


def best(cmd, repeats):
    times = []
    for _ in range(repeats):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - t0)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--full", action="store_true")
    a = ap.parse_args()
    vorn = os.path.join(a.build, "vorn")
    sizes = [10**4, 10**5, 10**6]
    print(f"{'n':>8} {'ours run':>9} {'ours draw':>9} {'render':>8} {'SVG bytes':>10} {'largest':>9} "
          f"{'R run':>8} {'R draw':>8} {'ratio':>6}")
    with tempfile.TemporaryDirectory() as tmp:
        rfile = os.path.join(tmp, "draw.R")
        with open(rfile, "w") as f:
            f.write(R_SCRIPT)
        for n in sizes:
            repeats = 5 if n <= 10**5 else 3
            csv = os.path.join(tmp, "d.csv")
            generate(csv, n, 1)
            prog = os.path.join(tmp, "p.vrn")
            with open(prog, "w") as f:
                f.write("proc durafit data=d plots=(fitplot histogram qqplot); model y = x; run;\n")
            base = [vorn, "run", prog, "--work", tmp]
            svgdir = os.path.join(tmp, "svg")
            plain = best(base, repeats)
            drawn = best(base + ["--svg-dir", svgdir, "--html", os.path.join(tmp, "run.html")], repeats)
            saved = os.path.join(tmp, "run.json")
            subprocess.run(base + ["--json", saved], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            again = os.path.join(tmp, "again")
            render = best([vorn, "render", saved, "--svg-dir", again], repeats)
            sizes_ = [os.path.getsize(os.path.join(again, f)) for f in os.listdir(again) if f.endswith(".svg")]
            ours = drawn - plain
            line = (f"{n:>8} {drawn:9.3f} {ours:9.3f} {render:8.3f} {sum(sizes_):>10} {max(sizes_):>9}")
            if n <= 10**5 or a.full:
                rplain = best(["Rscript", rfile, csv, "0", tmp], repeats)
                rdrawn = best(["Rscript", rfile, csv, "1", tmp], repeats)
                peer = rdrawn - rplain
                line += f" {rdrawn:8.3f} {peer:8.3f} {ours / peer:6.2f}"
            print(line, flush=True)


if __name__ == "__main__":
    main()
