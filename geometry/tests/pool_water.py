#!/usr/bin/env python3
"""Reference for the pool water's wave, written from its description with numpy in float32
(the surface's own precision, operations in the same order).

    pool_water.py WIDTH HEIGHT CELL STEPS DISTURBANCES...
WIDTH x HEIGHT field points, cell size CELL, the default parameters (rate 30, damping 0.01,
sharpness 100, rest threshold 0.01, disturbance scale 0.25). DISTURBANCES are groups
"x,y,strength,rings" applied first; then STEPS steps of 1/30 s. Prints the active flag
(1 or 0), then HEIGHT rows of the current heights, then HEIGHT rows of each grid vertex's
normal x and y (pairs), as the surface's layer nodes compute them.
"""
import sys

import numpy as np

F = np.float32
RATE, DAMPING, SHARPNESS, REST, SCALE = F(30.0), F(0.01), F(100.0), F(0.01), F(0.25)
STEP = F(1.0) / F(30.0)


def disturb(q, x, y, strength, rings):
    h, w = q.shape
    if rings <= 0:
        return
    amount = F(strength) * SCALE / F(rings)
    x0 = x1 = x
    y0 = y1 = y
    for _ in range(rings):
        x0, y0 = max(x0, 1), max(y0, 1)
        x1, y1 = min(x1, w - 2), min(y1, h - 2)
        if x0 > x1 or y0 > y1:
            break
        q[y0:y1 + 1, x0:x1 + 1] += amount
        x0, y0, x1, y1 = x0 - 1, y0 - 1, x1 + 1, y1 + 1


def step(p, q, cell):
    """p: the newest heights, q: the ones before; q becomes the next. True while active."""
    r = RATE * STEP * F(cell)
    k = r * r
    c = F(2.0) - F(4.0) * k
    around = p[2:, 1:-1] + p[1:-1, :-2] + p[:-2, 1:-1] + p[1:-1, 2:]
    old = q[1:-1, 1:-1].copy()
    v = k * around + c * p[1:-1, 1:-1] - old
    e = (v - old) * (v - old)
    q[1:-1, 1:-1] = v * (F(1.0) - DAMPING / (SHARPNESS * e + F(1.0)))
    total = F(0.0)
    for value in e.ravel():
        total = F(total + value)
    if total < REST:
        p[:] = 0
        q[:] = 0
        return False
    return True


def main(args):
    w, h, cell, steps = int(args[0]), int(args[1]), float(args[2]), int(args[3])
    current = np.zeros((h, w), dtype=F)
    previous = np.zeros((h, w), dtype=F)
    for group in args[4:]:
        x, y, strength, rings = group.split(",")
        disturb(current, int(x), int(y), float(strength), int(rings))
    active = True
    for _ in range(steps):
        current, previous = previous, current
        active = step(previous, current, cell)
    print(1 if active else 0)
    for row in current:
        print(" ".join("%.9g" % v for v in row))
    g = F(0.5) / F(cell)
    padded = np.pad(current, 1, mode="edge")
    nx = g * (padded[1:-1, :-2] - padded[1:-1, 2:])
    ny = g * (padded[:-2, 1:-1] - padded[2:, 1:-1])
    for y in range(h):
        print(" ".join("%.9g %.9g" % (nx[y, x], ny[y, x]) for x in range(w)))


if __name__ == "__main__":
    main(sys.argv[1:])
