#!/usr/bin/env python3
"""Reference values for elementary_test.cpp: exp and tanh with mpmath at 50
digits, at the doubles the test passes. Printed as C++ table rows."""
from mpmath import mp, mpf, exp, tanh

mp.dps = 50


def r(v):
    return repr(float(v))


print("// zexp: {x, e^x}")
for s in ["-708.3964185", "-700", "-100.5", "-1", "-0.3465", "-1e-10", "1e-19", "0.3466", "0.5",
          "1", "2.302585092994046", "10", "100", "500", "709.78271289339"]:
    x = mpf(float(mpf(s)))
    print("{%s, %s}," % (r(x), r(exp(x))))

print("// ztanh: {x, tanh(x)}")
for s in ["-26", "-3", "-0.5493061443340549", "-0.3", "1e-9", "0.1", "0.5", "0.5493061443340550",
          "0.6", "2", "20", "25.3", "25.4"]:
    x = mpf(float(mpf(s)))
    print("{%s, %s}," % (r(x), r(tanh(x))))
