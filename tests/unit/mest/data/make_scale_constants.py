#!/usr/bin/env python3
"""Reference values of the scale consistency constants, by mpmath quadrature
of the normal density times each function over [0, 10] (doubled), with the
functions' break points as interval ends. Prints C++ initialisers for
scale_constants_test.cpp."""
import mpmath as mp

mp.mp.dps = 40
phi = lambda x: mp.exp(-x * x / 2) / mp.sqrt(2 * mp.pi)


def expect(g, kinks=()):
    pts = [mp.mpf(0)] + sorted(mp.mpf(k) for k in kinks if 0 < k < 10) + [mp.mpf(10)]
    return 2 * mp.quad(lambda x: phi(x) * g(x), pts)


def tukey_mscale(d):
    d = mp.mpf(d)
    return expect(lambda x: d * d * (1 - (1 - (x / d) ** 2) ** 3) / 2 if x < d else d * d / 2, [d])


def huber_mscale(d):
    d = mp.mpf(d)
    return expect(lambda x: x * x / 2 if x < d else d * d / 2, [d])


def huber_closed(d):
    d = mp.mpf(d)
    return (d * d - mp.mpf(0.5)) + mp.ncdf(d) * (1 - d * d) - d * phi(d)


def s_chi(t, c):
    c = mp.mpf(c)
    if t == 1:
        return lambda x: 1 - (1 - (x / c) ** 2) ** 3 if x < c else mp.mpf(1)
    def y(x):
        u = x / c
        if x < 2 * c:
            return x * x / 2
        if x < 3 * c:
            return c * c * (mp.mpf('1.792') - mp.mpf('0.972') * u**2 + mp.mpf('0.432') * u**4
                            - mp.mpf('0.052') * u**6 + mp.mpf('0.002') * u**8)
        return mp.mpf('3.25') * c * c
    return y


def s_psi(t, c):
    c = mp.mpf(c)
    if t == 1:
        return lambda x: (x / c) * (1 - (x / c) ** 2) ** 2 if x < c else mp.mpf(0)
    def y(x):
        v = x / c
        if x < 2 * c:
            return x
        if x < 3 * c:
            return x * (mp.mpf('-1.944') + mp.mpf('1.728') * v**2 - mp.mpf('0.312') * v**4
                        + mp.mpf('0.016') * v**6)
        return mp.mpf(0)
    return y


def s_kinks(t, c):
    return [c] if t == 1 else [2 * c, 3 * c]


def s_beta(t, c):
    return expect(s_chi(t, c), s_kinks(t, c))


def s_eff(t, c):
    p = s_psi(t, c)
    r8 = expect(lambda x: x * p(x), s_kinks(t, c))
    r9 = expect(lambda x: p(x) ** 2, s_kinks(t, c))
    return r8 * r8 / r9


def m_lambda(psi, dpsi, kinks):
    return expect(lambda x: psi(x) ** 2, kinks) / expect(dpsi, kinks)


c = mp.mpf('4.685')
bisq = m_lambda(lambda x: x * (1 - (x / c) ** 2) ** 2 if x < c else 0,
                lambda x: (1 - (x / c) ** 2) * (1 - 5 * (x / c) ** 2) if x < c else 0, [c])
h = mp.mpf('1.345')
hub = m_lambda(lambda x: min(x, h), lambda x: 1 if x < h else 0, [h])

for name, v in [
    ("tukey_mscale_2_5", tukey_mscale(2.5)),
    ("tukey_mscale_1_5", tukey_mscale(1.5)),
    ("huber_mscale_2_5", huber_mscale(2.5)),
    ("huber_closed_2_5", huber_closed(2.5)),
    ("huber_mscale_1_2", huber_mscale(1.2)),
    ("s_tukey_beta_2_9366", s_beta(1, 2.9366)),
    ("s_tukey_eff_2_9366", s_eff(1, 2.9366)),
    ("s_tukey_beta_1_547645", s_beta(1, 1.547645)),
    ("s_yohai_beta_0_7405", s_beta(2, 0.7405)),
    ("s_yohai_eff_0_7405", s_eff(2, 0.7405)),
    ("m_lambda_bisquare_4_685", bisq),
    ("m_lambda_huber_1_345", hub),
    ("normal_mass_0_10", expect(lambda x: 1)),
]:
    print("%-26s %s" % (name, mp.nstr(v, 17)))
