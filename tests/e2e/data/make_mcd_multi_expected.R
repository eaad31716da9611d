# Reference values of the multivariate MCD end-to-end tests. robustbase's
# exact search (nsamp = "exact") finds the raw MCD subset `best`; from it
# this script applies our reweighting and distances, which differ from
# robustbase's by design: the raw consistency factor is the floor(n/2)-th
# smallest squared distance over the chi-square median, the final scatter is
# the plain covariance of the retained rows, and the leverage flags test the
# squared distance under it against the 0.975 chi-square quantile.
# Writes mcd_multi_expected.inc.
suppressMessages(library(robustbase))
out <- file("mcd_multi_expected.inc", "w")
emit <- function(name, v) {
  cat(sprintf("inline const std::vector<double> %s = {%s};\n", name,
              paste(sprintf("%.17g", v), collapse = ", ")), file = out)
}
lowerByRows <- function(S) unlist(lapply(seq_len(nrow(S)), function(i) S[i, 1:i]))

ours <- function(prefix, X, mcdcut2 = NULL) {
  n <- nrow(X); p <- ncol(X)
  peer <- covMcd(X, alpha = 0.75, nsamp = "exact", use.correction = FALSE)
  best <- sort(peer$best)
  t <- colMeans(X[best, , drop = FALSE]); S <- cov(X[best, , drop = FALSE])
  d <- mahalanobis(X, t, S)
  med <- sort(d)[n %/% 2]
  cf <- med / qchisq(0.5, p)
  if (is.null(mcdcut2)) mcdcut2 <- qchisq(0.975, p)
  kept <- which(d / cf <= mcdcut2)
  tw <- colMeans(X[kept, , drop = FALSE]); Sw <- cov(X[kept, , drop = FALSE])
  e <- mahalanobis(X, tw, Sw)
  emit(paste0(prefix, "Best"), best)
  emit(paste0(prefix, "Kept"), length(kept))
  emit(paste0(prefix, "Center"), tw)
  emit(paste0(prefix, "Cov"), lowerByRows(Sw))
  emit(paste0(prefix, "Corr"), lowerByRows(cov2cor(Sw)))
  emit(paste0(prefix, "RobustD2"), e)
  emit(paste0(prefix, "Flagged"), which(e > qchisq(0.975, p)))
  emit(paste0(prefix, "Beyond995"), sum(e > qchisq(0.995, p)))
  emit(paste0(prefix, "DetRatio"), det(Sw) / det(cov(X)))
}

sl <- read.csv("stackloss.csv")
hbk <- read.csv("hbk.csv")
ph <- read.csv("phosphor.csv")
ours("kSl2", as.matrix(sl[c("airflow", "watertemp")]))
ours("kSl3", as.matrix(sl[c("airflow", "watertemp", "acidconc")]))
ours("kSl3Cut25", as.matrix(sl[c("airflow", "watertemp", "acidconc")]), mcdcut2 = 2.5^2)
ours("kHbk", as.matrix(hbk[c("X1", "X2", "X3")]))
ours("kPhos", as.matrix(ph[c("inorg", "organic")]))
emit("kChi2_975_3", qchisq(0.975, 3))
close(out)
