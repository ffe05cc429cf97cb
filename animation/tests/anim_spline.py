"""Reference of the keyed point spline: scipy's BSpline of degree 3 on a uniform knot
vector over the control polygon (first and last points tripled).

  anim_spline.py windows x,y,z ...      one "a t x y z" line per window a and t in 0, 1/4, .. 1
  anim_spline.py distances d1,d2,.. x,y,z ...
                                        one "d x y z" line: the curve point at arc length d
"""
import sys

import numpy as np
from scipy.integrate import quad
from scipy.interpolate import BSpline
from scipy.optimize import brentq


def curve(points):
    controls = np.array([points[0]] * 3 + points + [points[-1]] * 3, dtype=np.float64)
    knots = np.arange(len(controls) + 4, dtype=np.float64)
    return BSpline(knots, controls, 3), len(controls) - 3


def parse(args):
    return [[float(v) for v in a.split(',')] for a in args]


def windows(points):
    spline, windows = curve(points)
    for a in range(windows):
        for t in (0.0, 0.25, 0.5, 0.75, 1.0):
            p = spline(3 + a + t)
            print(a, t, '%.9g %.9g %.9g' % tuple(p))


def distances(wanted, points):
    spline, windows = curve(points)
    speed = spline.derivative()
    lengths = [quad(lambda x: np.linalg.norm(speed(x)), 3 + a, 4 + a, epsabs=1e-12)[0] for a in range(windows)]
    starts = np.concatenate([[0.0], np.cumsum(lengths)])
    for d in wanted:
        a = min(int(np.searchsorted(starts, d, side='right')) - 1, windows - 1)
        a = max(a, 0)
        rest = d - starts[a]
        if rest >= lengths[a]:
            x = 4.0 + a
        else:
            covered = lambda x: quad(lambda y: np.linalg.norm(speed(y)), 3 + a, x, epsabs=1e-12)[0] - rest
            x = brentq(covered, 3 + a, 4 + a, xtol=1e-12)
        print('%.9g' % d, '%.9g %.9g %.9g' % tuple(spline(x)))


if sys.argv[1] == 'windows':
    windows(parse(sys.argv[2:]))
else:
    distances([float(v) for v in sys.argv[2].split(',')], parse(sys.argv[3:]))
