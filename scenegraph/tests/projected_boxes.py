#!/usr/bin/env python3
"""Reference for the projections of boxes through 4 x 4 matrices: makes random boxes and
matrices (perspective cameras looking from random places, some orthographic ones) from a
seed, and prints per case the box, the matrix and the nearest-corner depth, the centre
depth and the extents, computed in float64 with numpy's matrix products.

    projected_boxes.py SEED COUNT
Each line: 6 box floats, 16 matrix floats (by rows), min depth, centre depth, 3 min, 3 max.
"""
import sys

import numpy as np

MIN_W = 0.00001
LIMIT = 1000000.0
EDGES = [(0, 1), (1, 3), (3, 2), (2, 0), (4, 5), (5, 7), (7, 6), (6, 4), (4, 0), (5, 1), (7, 3), (6, 2)]


def corners(lo, hi):
    return np.array([[hi[0] if k & 1 else lo[0], hi[1] if k & 2 else lo[1], hi[2] if k & 4 else lo[2], 1.0]
                     for k in range(8)])


def depth(p):
    return p[2] / p[3] if p[3] > MIN_W else 0.0


def extents(m, pts):
    lo = np.full(3, LIMIT)
    hi = np.full(3, -LIMIT)

    def take(v):
        nonlocal lo, hi
        lo = np.minimum(lo, v)
        hi = np.maximum(hi, v)

    if m[3, 1] == 0.0 and m[3, 2] == 0.0:
        for p in pts:
            take(p[:3])
    else:
        front = [p[3] > MIN_W for p in pts]
        if all(front):
            for p in pts:
                take(p[:3] / p[3])
        elif any(front):
            for a, b in EDGES:
                pa, pb = pts[a], pts[b]
                if front[a]:
                    take(pa[:3] / pa[3])
                if front[a] != front[b]:
                    dw = pb[3] - pa[3]
                    t = (MIN_W - pa[3]) / dw if abs(dw) > MIN_W else (0.0 if front[a] else 1.0)
                    take((pa[:3] + (pb[:3] - pa[:3]) * t) * (1.0 / MIN_W))
    if lo[0] <= hi[0]:
        return np.maximum(lo, -LIMIT), np.minimum(hi, LIMIT)
    return np.full(3, -1.0), np.full(3, -1.0)


def look_at(rng):
    eye = rng.uniform(-20, 20, 3)
    forward = rng.normal(size=3)
    forward /= np.linalg.norm(forward)
    up = np.cross(forward, rng.normal(size=3))
    up /= np.linalg.norm(up)
    right = np.cross(up, forward)
    view = np.identity(4)
    view[0, :3], view[1, :3], view[2, :3] = right, up, forward
    view[:3, 3] = -view[:3, :3] @ eye
    return view


def projection(rng):
    if rng.uniform() < 0.2:
        s = rng.uniform(0.05, 0.5)
        return np.diag([s, s, rng.uniform(0.01, 0.1), 1.0])
    f = 1.0 / np.tan(rng.uniform(0.3, 0.9))
    near, far = rng.uniform(0.1, 1.0), rng.uniform(50, 200)
    p = np.zeros((4, 4))
    p[0, 0], p[1, 1] = f, f * rng.uniform(1.0, 1.5)
    p[2, 2], p[2, 3] = far / (far - near), -near * far / (far - near)
    p[3, 2] = 1.0
    return p


def main():
    seed, count = int(sys.argv[1]), int(sys.argv[2])
    rng = np.random.default_rng(seed)
    for _ in range(count):
        m = (projection(rng) @ look_at(rng)).astype(np.float32).astype(np.float64)
        centre = rng.uniform(-20, 20, 3)
        half = rng.uniform(0.1, 6.0, 3)
        lo = (centre - half).astype(np.float32).astype(np.float64)
        hi = (centre + half).astype(np.float32).astype(np.float64)
        pts = corners(lo, hi) @ m.T
        nearest = min([LIMIT] + [depth(p) for p in pts])
        c = np.append((lo + hi) * 0.5, 1.0) @ m.T
        emin, emax = extents(m, pts)
        values = list(lo) + list(hi) + list(m.flatten()) + [nearest, depth(c)] + list(emin) + list(emax)
        print(" ".join(repr(float(v)) for v in values))


if __name__ == "__main__":
    main()
