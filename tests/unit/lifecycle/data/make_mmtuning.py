# Reference values of the MM tuning constant c1: the published polynomial fits
# in chi-square and F quantiles of the efficiency, with the quantiles found
# by mpmath root-finding on the regularized incomplete gamma and beta
# functions at 30 digits.
from mpmath import mp, mpf, gammainc, betainc, findroot

mp.dps = 30

def chisq_quant(p, df):
    k = mpf(df) / 2
    f = lambda x: gammainc(k, 0, x / 2, regularized=True) - p
    return findroot(f, mpf(df))

def f_quant(p, d1, d2):
    a, b = mpf(d1) / 2, mpf(d2) / 2
    f = lambda x: betainc(a, b, 0, d1 * x / (d1 * x + d2), regularized=True) - p
    return findroot(f, mpf(1))

def c1(eff, chi):
    eff = mpf(eff)
    q2, q3, q4 = (chisq_quant(eff, d) for d in (2, 3, 4))
    f22, f77 = f_quant(eff, 2, 2), f_quant(eff, 7, 7)
    if chi == "tukey":
        return (mpf("0.07955") - mpf("0.10426") * q2 - mpf("1.34641") * q3 + mpf("1.38632") * q4
                - mpf("0.00017506") * f22 + mpf("0.68758") * f77)
    return (mpf("0.12413") * q2 + mpf("0.0238") - mpf("0.68842") * q3 + mpf("0.59891") * q4
            + mpf("0.00000414") * f22 - mpf("0.00267") * f77)

for eff in ("0.85", "0.95", "0.5"):
    for chi in ("tukey", "yohai"):
        print(eff, chi, mp.nstr(c1(eff, chi), 17))
