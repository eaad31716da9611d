# Least-squares coefficients of the stack-loss data (intercept, air flow,
# water temperature, acid concentration), and of air flow alone through the
# origin, from R's QR-based lm.fit. Writes subset_ls_expected.inc.
# Run: Rscript make_subset_ls_expected.R
X <- cbind(1, as.matrix(stackloss[, 1:3]))
y <- stackloss$stack.loss
full <- lm.fit(X, y)$coefficients
origin <- lm.fit(X[, 2, drop = FALSE], y)$coefficients
f <- function(v) paste(sprintf("%.17g", v), collapse = ", ")
out <- c("// Written by make_subset_ls_expected.R",
         sprintf("const double kStacklossOls[] = {%s};", f(full)),
         sprintf("const double kStacklossAirOrigin[] = {%s};", f(origin)))
writeLines(out, "subset_ls_expected.inc")
