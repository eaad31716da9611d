#!/usr/bin/env python3
"""The 7-point Gauss / 15-point Kronrod pair computed from its definition with
mpmath at 60 digits, to check the tabulated nodes and weights (quadrature_test.cpp).

Gauss nodes: roots of the Legendre polynomial P7. Kronrod nodes: roots of the
Stieltjes polynomial E8, the monic even polynomial of degree 8 orthogonal to
x^k P7(x) for k < 8 on [-1, 1]. Weights: the unique ones that integrate
x^0 .. x^14 exactly on the 15 nodes (Gauss: x^0 .. x^6 on its 7 nodes).
"""
from mpmath import mp, mpf, legendre, polyroots, matrix, lu_solve, quad, diff

mp.dps = 60


def moment(k):
    return mpf(0) if k % 2 else mpf(2) / (k + 1)


def p7(x):
    return legendre(7, x)


# E8(x) = x^8 + c6 x^6 + c4 x^4 + c2 x^2 + c0; orthogonality to x P7, x^3 P7,
# x^5 P7 and x^7 P7 (the even k vanish by symmetry) fixes the four coefficients.
rows, rhs = [], []
for k in (1, 3, 5, 7):
    rows.append([quad(lambda x: x ** (j + k) * p7(x), [-1, 0, 1]) for j in (6, 4, 2, 0)])
    rhs.append(-quad(lambda x: x ** (8 + k) * p7(x), [-1, 0, 1]))
c6, c4, c2, c0 = lu_solve(matrix(rows), matrix(rhs))
kronrod = [z.real for z in polyroots([1, 0, c6, 0, c4, 0, c2, 0, c0], maxsteps=200, extraprec=200)]
gauss = [z.real for z in polyroots([mpf(429) / 16, 0, mpf(-693) / 16, 0, mpf(315) / 16, 0, mpf(-35) / 16, 0],
                                   maxsteps=200, extraprec=200)]
nodes = sorted(kronrod + gauss)


def weights(xs):
    n = len(xs)
    a = matrix([[x ** k for x in xs] for k in range(n)])
    return lu_solve(a, matrix([moment(k) for k in range(n)]))


wk = weights(nodes)
gsorted = sorted(gauss)
wg = weights(gsorted)

# Positive abscissae largest first, then the centre, as tabulated.
order = [i for i in range(15) if nodes[i] >= 0][::-1]
print("// nodes")
for i in order:
    print(repr(float(nodes[i])) + ",")
print("// kronrod weights")
for i in order:
    print(repr(float(wk[i])) + ",")
print("// gauss weights")
for i in [j for j in range(7) if gsorted[j] >= 0][::-1]:
    print(repr(float(wg[i])) + ",")
