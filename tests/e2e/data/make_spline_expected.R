# Spline bases for the spline-effect fits, computed independently of the
# procedure: the knot vectors by the placement rules (interior knots by the
# knot method; B-spline boundary knots d below and max(d, 1) above the data
# range, lb and ub just outside it), then the basis columns by R:
#   B-spline: the first nBasis columns of splineDesign(c(a, t, b), x,
#     ord = d + 1, outer.ok = TRUE), a below t[1] and b above t[K];
#   DATABOUNDARY: bs(x, knots, Boundary.knots = c(lb, ub), intercept = TRUE);
#   truncated powers: 1, x .. x^d, ifelse(x > t, (x - t)^p, 0), p lowered by
#     one at each repeated knot; natural cubics by their defining formula.
# Writes spline_fixture.csv and spline_expected.inc.
library(splines)
set.seed(20261227)
n <- 81
x <- seq(0, 8, by = 0.1)
z <- sample(seq(-1, 3, by = 0.05), n, replace = TRUE)
y <- sin(x) + 0.5 * cos(2 * z) + rnorm(n, sd = 0.2)
y[seq(5, n, by = 10)] <- y[seq(5, n, by = 10)] + 6   # gross outliers

step <- 1.110223024625157e-13
lbOf <- function(lo) { s <- step; while (lo - s == lo) s <- s * 10; lo - s }
ubOf <- function(hi) { s <- step; while (hi + s == hi) s <- s * 10; hi + s }
equal <- function(lo, hi, n) { h <- (hi - lo) / (n + 1); t <- numeric(n); v <- lo
  for (k in seq_len(n)) { v <- v + h; t[k] <- v }; t }

# B-spline knot vector of degree d over [lo, hi] with interior knots `inner`.
bknots <- function(lo, hi, inner, d, spaced, h, kmin = NA, kmax = NA) {
  lb <- lbOf(lo); ub <- ubOf(hi); D <- max(d, 1)
  lower <- if (d == 0) numeric(0) else if (!is.na(kmin) && kmin < lb) {
    if (d == 1) kmin else kmin + (0:(d - 1)) * (lb - kmin) / (d - 1)
  } else if (spaced) { v <- lo - (d - 1) * h + (0:(d - 1)) * h; v[d] <- lb; v } else rep(lb, d)
  upper <- if (!is.na(kmax) && kmax > ub) {
    if (d >= 2) ub + (0:(d - 1)) * (kmax - ub) / (d - 1) else kmax
  } else if (spaced) { last <- if (length(inner)) inner[length(inner)] else lo
    v <- last + (1:D) * h; v[1] <- ub; v } else rep(ub, D)
  c(lower, inner, upper)
}
bbasis <- function(v, t, d) {
  nb <- if (d == 0) length(t) else length(t) - d + 1
  splineDesign(c(min(t[1], min(v)) - 1, t, max(t[length(t)], max(v)) + 1), v, ord = d + 1,
               outer.ok = TRUE)[, 1:nb, drop = FALSE]
}
tpf <- function(v, t, d, powers) {
  cols <- list()
  if (powers == 2) cols <- c(cols, list(rep(1, length(v))))
  if (powers >= 1 && d > 0) for (k in 1:d) cols <- c(cols, list(v^k))
  p <- d
  for (k in seq_along(t)) {
    p <- if (k > 1 && t[k] == t[k - 1]) max(p - 1, 0) else d
    cols <- c(cols, list(ifelse(v - t[k] > 0, (v - t[k])^p, 0)))
  }
  do.call(cbind, cols)
}
natural <- function(v, t, powers) {
  K <- length(t); cube <- function(u) ifelse(u > 0, u^3, 0)
  cols <- list()
  if (powers == 2) cols <- c(cols, list(rep(1, length(v))))
  if (powers >= 1) cols <- c(cols, list(v))
  A <- cube(v - t[K]); D <- (cube(v - t[K - 1]) - A) / (t[K] - t[K - 1])
  for (k in 1:(K - 2)) cols <- c(cols, list((cube(v - t[k]) - A) / (t[K] - t[k]) - D))
  do.call(cbind, cols)
}

hx <- 8 / 4; hz <- 4 / 4
tx <- bknots(0, 8, equal(0, 8, 3), 3, TRUE, hx)
tz <- bknots(-1, 3, equal(-1, 3, 3), 3, TRUE, hz)
cases <- list(
  list("default B-spline", "spline(x)", bbasis(x, tx, 3), tx),
  list("DATABOUNDARY", "spline(x / databoundary)",
       bs(x, knots = c(2, 4, 6), Boundary.knots = c(lbOf(0), ubOf(8)), intercept = TRUE),
       c(rep(lbOf(0), 3), 2, 4, 6, rep(ubOf(8), 3))),
  list("KNOTMIN/KNOTMAX", "spline(x / knotmin=-10 knotmax=20)",
       bbasis(x, t <- bknots(0, 8, equal(0, 8, 3), 3, TRUE, hx, -10, 20), 3), t),
  list("degree 2 LIST", "spline(x / degree=2 knotmethod=list(1 3 3 6))",
       bbasis(x, t <- bknots(0, 8, c(1, 3, 3, 6), 2, FALSE, 0), 2), t),
  list("TPF degree 2", "spline(x / basis=tpf degree=2)", tpf(x, c(2, 4, 6), 2, 2), c(2, 4, 6)),
  list("TPF degree 3 repeated LIST knot", "spline(x / basis=tpf knotmethod=list(2 5 5))",
       tpf(x, c(2, 5, 5), 3, 2), c(2, 5, 5)),
  list("TPF NOINT", "spline(x / basis=tpf(noint))", tpf(x, c(2, 4, 6), 3, 1), c(2, 4, 6)),
  list("TPF NOPOWERS", "spline(x / basis=tpf(nopowers))", tpf(x, c(2, 4, 6), 3, 0), c(2, 4, 6)),
  list("natural cubic", "spline(x / naturalcubic knotmethod=equal(4))", natural(x, equal(0, 8, 4), 2),
       equal(0, 8, 4)),
  list("natural cubic NOPOWERS 3 knots", "spline(x / naturalcubic basis=tpf(nopowers))",
       natural(x, c(2, 4, 6), 0), c(2, 4, 6)),
  list("SEPARATE", "spline(x z / separate)", cbind(bbasis(x, tx, 3), bbasis(z, tz, 3)), tx),
  list("SPLIT", "spline(x / split)", bbasis(x, tx, 3), tx),
  list("MULTISCALE", "spline(x / knotmethod=multiscale(endscale=2))",
       do.call(cbind, lapply(0:2, function(s) { k <- 2^s; h <- 8 / (k + 1)
         bbasis(x, bknots(0, 8, equal(0, 8, k), 3, TRUE, h), 3) })), tx),
  list("PERCENTILES", "spline(z / knotmethod=percentiles(4) databoundary)",
       bs(z, knots = quantile(z, (1:4) / 5, type = 2), Boundary.knots = c(lbOf(-1), ubOf(3)), intercept = TRUE),
       quantile(z, (1:4) / 5, type = 2))
)
data <- data.frame(y = y, x = x, z = z)
inc <- c("// Generated by make_spline_expected.R: name, effect, first basis column, columns, knots.")
for (i in seq_along(cases)) {
  B <- cases[[i]][[3]]
  for (j in seq_len(ncol(B))) data[[sprintf("c%d_%d", i, j)]] <- B[, j]
  inc <- c(inc, sprintf('{"%s", "%s", "c%d_1", "c%d_%d", {%s}},', cases[[i]][[1]], cases[[i]][[2]], i, i,
                        ncol(B), paste(sprintf("%.17g", cases[[i]][[4]]), collapse = ", ")))
}
write.csv(format(data, digits = 17), "spline_fixture.csv", row.names = FALSE, quote = FALSE)
writeLines(inc, "spline_expected.inc")
