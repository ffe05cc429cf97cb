"""Independent references for the animation channel tests (numpy and scipy).

       anim_channels.py frames <low> <high>
Prints the frame of every integer time t in [low, high] by the float32 rule: the integer
part of float32(t) x float32(0.03) rounded to float32, one lower when t is negative.

       anim_channels.py hermite <times> <values> <slopes> <query times>
Each argument is a comma-separated list. Prints the values of scipy's cubic Hermite
spline through the points (slopes per millisecond) at the query times.

       anim_channels.py fit <t0,t1,t2,t3> <y0,y1,y2,y3>
Prints the slopes at t0 and t3 of the cubic through the four points, each multiplied by
t3 - t0 (per the whole span, as key tangents are).
"""
import sys

import numpy
from scipy.interpolate import CubicHermiteSpline


def floats(text):
    return [float(v) for v in text.split(",")]


def frames(low, high):
    times = numpy.arange(low, high + 1, dtype=numpy.int64)
    products = times.astype(numpy.float32) * numpy.float32(0.03)
    assert products.dtype == numpy.float32
    frame = numpy.trunc(products).astype(numpy.int64) - (times < 0)
    return " ".join(str(f) for f in frame)


def hermite(times, values, slopes, queries):
    spline = CubicHermiteSpline(numpy.array(times), numpy.array(values), numpy.array(slopes))
    return " ".join(repr(float(v)) for v in spline(numpy.array(queries)))


def fit(times, values):
    t = numpy.array(times, dtype=numpy.float64)
    cubic = numpy.polynomial.Polynomial.fit(t, numpy.array(values), 3).convert()
    slope = cubic.deriv()
    span = t[3] - t[0]
    return "%r %r" % (float(slope(t[0]) * span), float(slope(t[3]) * span))


if sys.argv[1] == "frames":
    sys.stdout.write(frames(int(sys.argv[2]), int(sys.argv[3])))
elif sys.argv[1] == "hermite":
    sys.stdout.write(hermite(*(floats(a) for a in sys.argv[2:6])))
elif sys.argv[1] == "fit":
    sys.stdout.write(fit(floats(sys.argv[2]), floats(sys.argv[3])))
