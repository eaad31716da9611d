# Expected per-observation statistics of the default M fit of the
# stack-loss data, computed independently of the procedure with statsmodels
# RLM (Debian: python3-statsmodels): Tukey biweight with c = 4.685, the
# median absolute residual about zero over the normal quantile at 0.75 as
# the scale, the H1 covariance. Run with /usr/bin/python3 in this
# directory; writes diag_expected.inc.
#
#   z     = residual / scale                  (robust standardised residual)
#   STDP  = sqrt(x' C x), C = bcov_scaled     (standard error of prediction)
#   STDI  = sqrt(scale^2 + x' C x)
#   W     = (1 - (z / 4.685)^2)^2 for |z| < 4.685, else 0
import csv

import numpy as np
import statsmodels.api as sm

C_TUKEY = 4.685

with open("stackloss.csv") as f:
    rows = list(csv.DictReader(f))
y = np.array([float(r["stackloss"]) for r in rows])
X = sm.add_constant(np.array([[float(r[c]) for c in ("airflow", "watertemp", "acidconc")] for r in rows]))

fit = sm.RLM(y, X, M=sm.robust.norms.TukeyBiweight(C_TUKEY)).fit(
    maxiter=1000, tol=1e-13, conv="coefs", scale_est="mad", cov="H1")
b, s, C = fit.params, fit.scale, fit.bcov_scaled
pred = X @ b
z = (y - pred) / s
q = np.einsum("ij,jk,ik->i", X, C, X)
w = np.where(np.abs(z) < C_TUKEY, (1 - (z / C_TUKEY) ** 2) ** 2, 0.0)

with open("diag_expected.inc", "w") as out:
    out.write("// Written by make_diag_expected.py; do not edit.\n")
    out.write("// Estimates and scale of the fit.\n")
    out.write("const double kEstimates[] = {%s};\n" % ", ".join(repr(float(v)) for v in b))
    out.write("const double kScale = %r;\n" % float(s))
    out.write("// bcov_scaled, row by row.\n")
    out.write("const double kCov[4][4] = {%s};\n" % ", ".join(
        "{" + ", ".join(repr(float(v)) for v in r) + "}" for r in C))
    out.write("// Per observation: predicted value, z, STDP, STDI, W.\n")
    out.write("struct ObsExpected { double pred, z, stdp, stdi, w; };\n")
    out.write("const ObsExpected kObs[] = {\n")
    for i in range(len(y)):
        out.write("    {%r, %r, %r, %r, %r},\n" % (float(pred[i]), float(z[i]), float(np.sqrt(q[i])),
                                                 float(np.sqrt(s * s + q[i])), float(w[i])))
    out.write("};\n")
    # The same fit without an intercept: its standardised residuals.
    X0 = X[:, 1:]
    f0 = sm.RLM(y, X0, M=sm.robust.norms.TukeyBiweight(C_TUKEY)).fit(
        maxiter=1000, tol=1e-13, conv="coefs", scale_est="mad", cov="H1")
    z0 = (y - X0 @ f0.params) / f0.scale
    out.write("// NOINT: z per observation.\n")
    out.write("const double kNoIntZ[] = {%s};\n" % ", ".join(repr(float(v)) for v in z0))
