# Expected rows of the robust tests (TEST statements) after MM fits of the
# stack-loss data, computed independently of the procedure with robustbase.
# Run from this directory: Rscript make_tests_mm_expected.R > tests_mm_expected.inc
#
# The full fit: INITEST=S is robustbase's SM fit (S chi at c0 = 2.9366 with
# its beta, bisquare at 3.44), refitted from its S start at its scale with
# rel.tol 1e-13; the LTS start is the exact LTS over all 17-subsets with the
# M scale of its residuals (as make_mm_expected.R). The reduced model, without
# the tested columns, is refitted by lmrob..M..fit from the full estimates at
# the full scale. With q tested parameters:
#   Rho   Statistics = 2 (sum rho(r_red/s) - sum rho(r_full/s)) / q, rho the
#         fit's own, bounded at c^2/6 for the bisquare (robustbase's Mchi is
#         normalised to 1 and rescaled here)
#         Lambda = E psi^2 / E psi' under the standard normal (quadrature),
#         or with FINITE the fit's K^2 (sum psi^2 / (n - p)) / (sum psi' / n)
#         ChiSq = q Statistics / Lambda, on q degrees of freedom
#   Rn2   b_T' V_TT^-1 b_T with V the full fit's covariance in its form
# The reduced estimates' standard errors come from the same forms over the
# reduced columns with p = the reduced rank (H4 the default).
# Each case: Rho Statistics, Lambda, ChiSq, ProbChiSq, Rn2, its ProbChiSq,
# then the four reduced estimates and standard errors (0 for a tested one).
suppressMessages(library(robustbase))
options(digits = 17)

sl <- read.csv("stackloss.csv")
X <- cbind(1, as.matrix(sl[, c("airflow", "watertemp", "acidconc")]))
y <- sl$stackloss
n <- nrow(X); P <- ncol(X)
COLS <- c(airflow = 2, watertemp = 3, acidconc = 4)

# The fit's weight psi(u)/u, psi' and rho.
fns <- function(type, c) {
  if (type == "tukey") {
    list(w = function(u) ifelse(abs(u) < c, (1 - (u / c)^2)^2, 0),
         d = function(u) ifelse(abs(u) < c, (1 - (u / c)^2) * (1 - 5 * (u / c)^2), 0),
         rho = function(u) c^2 / 6 * Mchi(u, c, "bisquare"),
         psi = "bisquare")
  } else {
    list(w = function(u) { a <- abs(u); v2 <- (u / c)^2
           ifelse(a < 2 * c, 1, ifelse(a < 3 * c, ((0.016 * v2 - 0.312) * v2 + 1.728) * v2 - 1.944, 0)) },
         d = function(u) { a <- abs(u); v2 <- (u / c)^2
           ifelse(a < 2 * c, 1, ifelse(a < 3 * c, ((0.112 * v2 - 1.56) * v2 + 5.184) * v2 - 1.944, 0)) },
         rho = function(u) { a <- abs(u); v <- a / c
           ifelse(a < 2 * c, a^2 / 2, ifelse(a < 3 * c,
                  c^2 * (1.792 - 0.972 * v^2 + 0.432 * v^4 - 0.052 * v^6 + 0.002 * v^8), 3.25 * c^2)) },
         psi = "optimal")
  }
}
# The bisquare rho by hand, to check the rescaled Mchi.
local({
  u <- seq(-5, 5, by = 0.01); c <- 3.44
  t <- pmin(abs(u) / c, 1)
  stopifnot(max(abs(fns("tukey", c)$rho(u) - c^2 / 6 * (1 - (1 - t^2)^3))) < 1e-13)
})

mfit <- function(Xm, b0, sigma, f) {
  ctl <- lmrob.control(psi = f$psi, tuning.psi = f$c, rel.tol = 1e-13, max.it = 1000)
  fit <- lmrob..M..fit(x = Xm, y = y, beta.initial = b0, scale = sigma, control = ctl)
  stopifnot(fit$converged)
  fit
}

# Covariance of MM estimates in one of the four forms (no case weights).
mmcov <- function(Xm, r, sigma, f, form) {
  u <- r / sigma; k <- ncol(Xm)
  w <- f$w(u); d <- f$d(u)
  s1 <- sum(d); s2 <- sum(d^2); m <- s1 / n
  s2hat <- sum((w * u)^2) / (n - k)
  K <- 1 + k * n * ((s2 - s1^2 / n) / n) / s1^2
  C <- switch(form,
              H1 = solve(crossprod(Xm)) * K^2 * s2hat / m^2,
              H2 = solve(crossprod(Xm, d * Xm)) * K * s2hat / m,
              H3 = { A <- solve(crossprod(Xm, d * Xm)); A %*% crossprod(Xm) %*% A * s2hat / K },
              H4 = solve(crossprod(Xm, w * Xm)) * K^2 * s2hat * (sum(w) / n) / m^2)
  list(C = C * sigma^2, lambda = K^2 * s2hat / m)
}

normalLambda <- function(f) {
  e2 <- integrate(function(x) (x * f$w(x))^2 * dnorm(x), -Inf, Inf, rel.tol = 1e-13, subdivisions = 500)$value
  e1 <- integrate(function(x) f$d(x) * dnorm(x), -Inf, Inf, rel.tol = 1e-13, subdivisions = 500)$value
  e2 / e1
}

emit <- function(name, v) cat(sprintf('{"%s", {%s}},\n', name, paste(sprintf("%.17g", v), collapse = ", ")))

# One TEST statement after the full fit (b, sigma); `finite` takes the fit's
# own lambda.
testCase <- function(name, full, tested, form = "H4", finite = FALSE) {
  f <- full$f; b <- full$b; sigma <- full$sigma
  t <- COLS[tested]; red <- setdiff(1:P, t); q <- length(t)
  rf <- drop(y - X %*% b)
  fr <- mfit(X[, red, drop = FALSE], b[red], sigma, f)
  stat <- max(0, 2 * (sum(f$rho(fr$residuals / sigma)) - sum(f$rho(rf / sigma))) / q)
  cf <- mmcov(X, rf, sigma, f, form)
  lam <- if (finite) cf$lambda else normalLambda(f)
  chi <- q * stat / lam
  rn2 <- drop(b[t] %*% solve(cf$C[t, t, drop = FALSE], b[t]))
  est <- se <- numeric(P)
  est[red] <- fr$coefficients
  se[red] <- sqrt(diag(mmcov(X[, red, drop = FALSE], fr$residuals, sigma, f, form)$C))
  emit(name, c(stat, lam, chi, pchisq(chi, q, lower.tail = FALSE), rn2, pchisq(rn2, q, lower.tail = FALSE), est, se))
}

cat("// Generated by make_tests_mm_expected.R (robustbase ", as.character(packageVersion("robustbase")), ").\n", sep = "")

# INITEST=S.
ctl <- lmrob.control(method = "SM", tuning.chi = 2.9366, bb = 0.2500492578, tuning.psi = 3.44,
                     nResample = 3000, refine.tol = 1e-10, rel.tol = 1e-12)
set.seed(1)
sm <- lmrob(stackloss ~ airflow + watertemp + acidconc, data = sl, control = ctl)
tk <- fns("tukey", 3.44); tk$c <- 3.44
sFit <- list(f = tk, sigma = sm$scale, b = mfit(X, sm$init.S$coefficients, sm$scale, tk)$coefficients)
stopifnot(max(abs(sFit$b - sm$coefficients)) < 1e-6)
testCase("s watertemp", sFit, "watertemp")
testCase("s watertemp acidconc", sFit, c("watertemp", "acidconc"))
testCase("s watertemp finite", sFit, "watertemp", finite = TRUE)
testCase("s acidconc", sFit, "acidconc")
for (form in c("H1", "H2", "H3")) testCase(paste("s watertemp", form), sFit, "watertemp", form = form)

# test airflow under CONVERGENCE=WEIGHT: every start residual / 2 and every
# residual of the unrefitted reduced model lies beyond c, all weights are 0
# and the refit stops at its first step; its objective is that of the
# unrefitted residuals.
rAir <- drop(y - X[, -2] %*% sFit$b[-2])
stopifnot(all(abs(rAir / 2 / sFit$sigma) >= 3.44))
statAir <- 2 * (sum(tk$rho(rAir / sFit$sigma)) - sum(tk$rho(drop(y - X %*% sFit$b) / sFit$sigma)))
cAir <- mmcov(X, drop(y - X %*% sFit$b), sFit$sigma, tk, "H4")$C
rn2Air <- sFit$b[2]^2 / cAir[2, 2]
lamT <- normalLambda(tk)
emit("s airflow weight", c(statAir, lamT, statAir / lamT, pchisq(statAir / lamT, 1, lower.tail = FALSE), rn2Air,
                           pchisq(rn2Air, 1, lower.tail = FALSE)))

# The LTS start, both chi functions.
best <- Inf
for (out in combn(21, 4, simplify = FALSE)) {
  keep <- setdiff(1:21, out)
  fit <- lm.fit(X[keep, ], y[keep])
  qq <- sum(fit$residuals^2)
  if (qq < best) { best <- qq; bLts <- fit$coefficients }
}
chi0 <- function(u, type, c) {
  a <- abs(u); v <- a / c
  if (type == "tukey") return(ifelse(a < c, ((v^2 - 3) * v^2 + 3) * v^2, 1))
  ifelse(a < 2 * c, a^2 / 2, ifelse(a < 3 * c, c^2 * (1.792 - 0.972 * v^2 + 0.432 * v^4 - 0.052 * v^6 + 0.002 * v^8),
                                     3.25 * c^2))
}
mscale <- function(r, type, c) {
  beta <- 2 * integrate(function(x) dnorm(x) * chi0(x, type, c), 0, 10, rel.tol = 1e-13)$value
  s <- 1
  for (i in 1:100000) {
    s1 <- sqrt(sum(s^2 * chi0(r / s, type, c)) / (n - P) / beta)
    if (abs(s1 - s) / s1 < 1e-15) return(s1)
    s <- s1
  }
  s
}
# Yohai's psi vanishes beyond 3c: without watertemp the reweighted steps
# lose airflow's rank, so its case tests acidconc.
for (cfg in list(list("tukey", 2.9366, 3.44, "watertemp"), list("yohai", 0.7405, 0.8679, "acidconc"))) {
  f <- fns(cfg[[1]], cfg[[3]]); f$c <- cfg[[3]]
  sigma <- mscale(drop(y - X %*% bLts), cfg[[1]], cfg[[2]])
  full <- list(f = f, sigma = sigma, b = mfit(X, bLts, sigma, f)$coefficients)
  testCase(paste("lts", cfg[[1]], cfg[[4]]), full, cfg[[4]])
}
