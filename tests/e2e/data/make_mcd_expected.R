# Reference values of the univariate MCD end-to-end tests, from robustbase's
# raw (unreweighted) MCD. alpha = 0.75 gives h = floor((3n + p + 1)/4); for
# p = 1 and n = 21 alpha = 0.5 gives h = 11. Flags: squared raw distance above
# the chi-square cutoff. Writes mcd_expected.inc.
suppressMessages(library(robustbase))
out <- file("mcd_expected.inc", "w")
emit <- function(name, v) {
  cat(sprintf("inline const std::vector<double> %s = {%s};\n", name,
              paste(sprintf("%.17g", v), collapse = ", ")), file = out)
}
raw <- function(x, alpha) {
  m <- covMcd(x, alpha = alpha, use.correction = FALSE)
  list(center = m$raw.center, cov = m$raw.cov, quan = m$quan,
       d2 = mahalanobis(x, m$raw.center, m$raw.cov))
}
sl <- read.csv("stackloss.csv")
hbk <- read.csv("hbk.csv")

a <- raw(as.matrix(sl["airflow"]), 0.75)
stopifnot(a$quan == 16)
emit("kAirCenterCov", c(a$center, a$cov))
emit("kAirRobustD2", a$d2)
emit("kAirClassicalD2", (sl$airflow - mean(sl$airflow))^2 / var(sl$airflow))
emit("kAirKept975", sum(a$d2 <= qchisq(0.975, 1)))
emit("kAirKept90", sum(a$d2 <= qchisq(0.90, 1)))
a11 <- raw(as.matrix(sl["airflow"]), 0.5)
stopifnot(a11$quan == 11)
emit("kAirH11CenterCov", c(a11$center, a11$cov))

X <- as.matrix(sl[c("airflow", "watertemp", "acidconc")])
emit("kSlClassicalD2", mahalanobis(X, colMeans(X), cov(X)))

b <- raw(as.matrix(hbk["X1"]), 0.75)
stopifnot(b$quan == 56)
emit("kHbkCenterCov", c(b$center, b$cov))
emit("kHbkFlagged", which(b$d2 > qchisq(0.975, 1)))
close(out)
