# Reference LTS fits for the end-to-end tests, from robustbase's ltsReg with
# the coverage h = (3n + p + 1)/4 (alpha = 0.75), the intercept adjustment,
# no small-sample correction and no MCD step. raw.scale is sqrt(Q*/h) times
# the consistency factor 1/sqrt(1 - (2n c/h) phi(c)), c = qnorm((n + h)/(2n)),
# which is our sLTS. robustbase reweights differently, so the weighted scale
# and the 0/1 weights are computed here from raw.coefficients and raw.scale
# by our rule: kept where |r/sLTS| < 3, Wscale = sqrt(sum kept r^2 / (kept - p)),
# weight 1 where |r/Wscale| < 3.
# Writes lts_expected.inc and the data sets starscyg.csv, telef.csv, pilot.csv,
# hbk_g.csv (hbk with g = (obs - 1) mod 3) and gen2000.csv (generated).
# Run: Rscript make_lts_expected.R   (robustbase 0.99 or later)
suppressMessages(library(robustbase))

fmt <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
ints <- function(v) if (length(v) == 0) "" else paste(v, collapse = ", ")

fitCase <- function(name, x, y, intercept = TRUE, adjust = TRUE, nsamp = "exact", exhaustive = TRUE) {
  x <- as.matrix(x)
  set.seed(1)
  f <- ltsReg(x, y, intercept = intercept, alpha = 0.75, adjust = adjust, use.correction = FALSE,
              mcd = FALSE, nsamp = nsamp)
  X <- if (intercept) cbind(1, x) else x
  b <- f$raw.coefficients
  s <- f$raw.scale
  r <- as.vector(y - X %*% b)
  keep <- abs(r / s) < 3
  sw <- sqrt(sum(r[keep]^2) / (sum(keep) - ncol(X)))
  w <- as.numeric(abs(r / sw) < 3)
  sprintf('{"%s", %d, {%s}, %s, %s, {%s}, %s},', name, f$quan, fmt(b), fmt(s), fmt(sw),
          ints(which(w == 0)), if (exhaustive) "true" else "false")
}

bestOf <- function(x, y, nsamp) {
  set.seed(1)
  sort(ltsReg(as.matrix(x), y, alpha = 0.75, adjust = TRUE, use.correction = FALSE, mcd = FALSE,
              nsamp = nsamp)$best)
}

# x_1..x_3 N(0, 1), y = 1 + sum x_j / j + N(0, 1), every tenth y + 25.
set.seed(2000)
gx <- matrix(round(rnorm(2000 * 3), 6), ncol = 3)
gy <- round(1 + gx %*% (1 / (1:3)) + rnorm(2000), 6)
gy[seq(1, 2000, by = 10)] <- gy[seq(1, 2000, by = 10)] + 25
set.seed(1)
gen <- ltsReg(gx, as.vector(gy), alpha = 0.75, adjust = TRUE, use.correction = FALSE, mcd = FALSE)
write.csv(data.frame(x1 = gx[, 1], x2 = gx[, 2], x3 = gx[, 3], y = as.vector(gy)), "gen2000.csv",
          row.names = FALSE, quote = FALSE)

sl <- stackloss
hbkg <- hbk
hbkg$g <- (seq_len(nrow(hbk)) - 1) %% 3
cf <- qnorm(0.9)
out <- c("// Written by make_lts_expected.R: name, h, raw coefficients, sLTS, Wscale,",
         "// observations of weight 0 (1-based), whether the reference search was exhaustive.",
         "const LtsRef kLtsRefs[] = {",
  fitCase("stackloss", sl[, 1:3], sl$stack.loss),
  fitCase("airwater", sl[, 1:2], sl$stack.loss),
  fitCase("airwater_noadjust", sl[, 1:2], sl$stack.loss, adjust = FALSE),
  fitCase("air_noint", sl[, 1, drop = FALSE], sl$stack.loss, intercept = FALSE),
  fitCase("hbk", hbk[, 1:3], hbk$Y, nsamp = "best", exhaustive = FALSE),
  fitCase("starscyg", starsCYG$log.Te, starsCYG$log.light),
  fitCase("telef", telef$Year, telef$Calls),
  fitCase("pilot", pilot$X, pilot$Y),
  fitCase("hbk_class", cbind(hbk[, 1:3], g0 = hbkg$g == 0, g1 = hbkg$g == 1), hbk$Y, nsamp = 5000,
          exhaustive = FALSE),
  "};",
  "// The consistency factor of n = 5, h = 4 (the intercept-only hand case).",
  sprintf("const double kFactorN5H4 = %.17g;", 1 / sqrt(1 - (2 * 5 / (4 / cf)) * dnorm(cf))),
  "// The best h-subsets (sorted, 1-based) of hbk and of stackloss on airflow and watertemp.",
  sprintf("const std::vector<int> kBestHbk = {%s};", ints(bestOf(hbk[, 1:3], hbk$Y, "best"))),
  sprintf("const std::vector<int> kBestAirwater = {%s};", ints(bestOf(sl[, 1:2], sl$stack.loss, "exact"))),
  "// The consistency factor of hbk (n = 75, h = 57).",
  sprintf("const double kFactorHbk = %.17g;", {c <- qnorm((75 + 57) / 150); 1 / sqrt(1 - (150 / (57 / c)) * dnorm(c))}),
  "// raw.scale of generated data (gen2000.csv), n = 2000, 3 regressors, with the adjustment.",
  sprintf("const double kRawScaleGen2000 = %.17g;", gen$raw.scale))
writeLines(out, "lts_expected.inc")

write.csv(data.frame(logte = starsCYG$log.Te, loglight = starsCYG$log.light), "starscyg.csv",
          row.names = FALSE, quote = FALSE)
write.csv(data.frame(year = telef$Year, calls = telef$Calls), "telef.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(x = pilot$X, y = pilot$Y), "pilot.csv", row.names = FALSE, quote = FALSE)
write.csv(data.frame(x1 = hbk$X1, x2 = hbk$X2, x3 = hbk$X3, y = hbk$Y, g = hbkg$g), "hbk_g.csv",
          row.names = FALSE, quote = FALSE)
