#!/usr/bin/env python3
"""An independent numpy reimplementation of per-vertex tangents, the oracle of the
tangent-space tests:

    tangents.py <positions> <normals> <uvs> <indices>

each a comma-separated flat list (three, three, two and one numbers per entry); prints
one tangent per vertex as "x y z" lines. Single precision throughout: area-weighted
texture frames summed per vertex, the vertex normal as N, Gram-Schmidt of T against N
when both T and B are present, otherwise a vector perpendicular to N made from N alone.
"""
import sys

import numpy as np

f32 = np.float32
DET_EPS = f32(1.1920929e-10)
LEN_EPS = f32(1.4210856e-20)


def parse(text, width):
    values = [float(v) for v in text.split(",") if v]
    return np.array(values, dtype=f32).reshape(-1, width)


def from_normal(n):
    ax, ay, az = abs(n[0]), abs(n[1]), abs(n[2])
    t = np.array([n[2], 0, -n[0]] if az > max(ax, ay) else [n[1], -n[0], 0], dtype=f32)
    return t / np.sqrt(f32(t @ t))


def main():
    p, n, uv = parse(sys.argv[1], 3), parse(sys.argv[2], 3), parse(sys.argv[3], 2)
    idx = [int(v) for v in sys.argv[4].split(",") if v]
    count = len(p)
    T = np.zeros((count, 3), dtype=f32)
    B = np.zeros((count, 3), dtype=f32)
    N = np.zeros((count, 3), dtype=f32)
    for k in range(0, len(idx) - 2, 3):
        i = idx[k:k + 3]
        e1, e2 = p[i[1]] - p[i[0]], p[i[2]] - p[i[0]]
        d1, d2 = uv[i[1]] - uv[i[0]], uv[i[2]] - uv[i[0]]
        det = f32(d1[0] * d2[1] - d1[1] * d2[0])
        t = np.zeros(3, dtype=f32)
        b = np.zeros(3, dtype=f32)
        if abs(det) > DET_EPS:
            r = f32(1) / det
            t = (e1 * d2[1] - e2 * d1[1]) * r
            b = (e2 * d1[0] - e1 * d2[0]) * r
        face = np.cross(e1, e2).astype(f32)
        area = f32(0.5) * np.sqrt(f32(face @ face))
        for v in i:
            T[v] += t * area
            B[v] += b * area
        for v in i:
            N[v] = n[v]
    for v in range(count):
        t, b, nn = T[v], B[v], N[v]
        if abs(f32(nn @ nn)) <= LEN_EPS:
            nn = np.array([0, 0, 1], dtype=f32)
        out = None
        if f32(t @ t) > LEN_EPS and f32(b @ b) > LEN_EPS:
            off = t - nn * (np.sqrt(f32(nn @ nn)) * f32(nn @ t))
            length = np.sqrt(f32(off @ off))
            if length > 0:
                out = off / length
        if out is None:
            out = from_normal(nn)
        print("%.9g %.9g %.9g" % tuple(out))


if __name__ == "__main__":
    main()
