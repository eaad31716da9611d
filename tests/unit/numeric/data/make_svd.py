#!/usr/bin/env python3
"""Singular values of the test matrices of svd_test.cpp, by mpmath's SVD at
50 digits (an independent decomposition). Printed as C++ rows."""
from mpmath import mp, mpf, matrix, svd_r

mp.dps = 50

MATRICES = {
    # A general 6 by 4 matrix with entries of mixed sign and size.
    "kGeneral": [[3.5, -1.25, 0.75, 2.0], [1.0, 4.0, -2.5, 0.5], [-0.5, 2.25, 3.0, -1.75],
                 [2.75, 0.0, 1.5, 4.25], [-3.0, 1.5, 0.25, -0.5], [0.125, -2.0, 5.5, 1.0]],
    # The 5 by 5 Hilbert matrix, condition number about 4.8e5.
    "kHilbert": [[1.0 / (i + j + 1) for j in range(5)] for i in range(5)],
    # Rank 2: the third column is the sum of the first two.
    "kRankTwo": [[1.0, 2.0, 3.0], [4.0, -1.0, 3.0], [0.5, 0.5, 1.0], [-2.0, 3.0, 1.0]],
    # Wide range of scales: rows of 1e150 and 1e-150.
    "kScaled": [[1e150, 2e150], [3e-150, -1e-150], [1.0, 1.0]],
}

for name, rows in MATRICES.items():
    a = matrix([[mpf(x) for x in row] for row in rows])
    s = svd_r(a, compute_uv=False)
    vals = sorted([s[i] for i in range(len(rows[0]))], reverse=True)
    print("// %s" % name)
    print(", ".join(repr(float(v)) for v in vals))
