#!/usr/bin/env python3
"""Reference for viewer matrices, written from the viewer's description in float64 with
numpy: view space x right, y forward, z up; device x, y from -1 to 1, depth 0 to 1.

    viewers.py projection TYPE IGNORE USEPIXEL ASPECT VX VY VW VH WX WY WW WH NEAR FAR FOV PIXEL OX OY L R B T
Prints the 16 floats (by rows) of the record's projection for the target aspect.

    viewers.py viewport VX VY VW VH ZMIN ZMAX WIDTH HEIGHT
Prints the 16 floats of the viewport matrix.

    viewers.py map WIDTH HEIGHT NODE(tx ty tz qx qy qz qw) EYE(tx ty tz qx qy qz qw) POINT(x y z)
For a default record (perspective, 60 degrees, near 1, far 100) drawn to a target of that
size (pixel aspect 1), on a node placed by NODE with eye offset EYE: prints the point's
target pixels and depth, then its device coordinates.
"""
import sys

import numpy as np


def rotation(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def placement(t, q):
    m = np.eye(4)
    m[:3, :3] = rotation(q)
    m[:3, 3] = t
    return m


def visible(vx, vy, vw, vh):
    x0, y0 = max(vx, 0.0), max(vy, 0.0)
    return x0, y0, min(vx + vw, 1.0) - x0, min(vy + vh, 1.0) - y0


def projection(kind, ignore, use_pixel, aspect, vp, win, near, far, fov, pixel, off, ortho):
    vx, vy, vw, vh = vp
    p = np.zeros((4, 4))
    if win[2] == 0 or win[3] == 0:
        return p
    x0, y0, w, h = visible(*vp)
    if w == 0 or h == 0:
        return p
    sx, sy = vw / w, vh / h
    ox = ((vx + vw / 2) - (x0 + w / 2) + off[0]) / (w / 2)
    oy = ((vy + vh / 2) - (y0 + h / 2) + off[1]) / (h / 2)
    if ignore:
        a = vw / (pixel * vh)
    else:
        a = (vw / (pixel * vh) if use_pixel else vw / vh) * aspect
    n, f = near, far
    # Built for a camera looking along its third axis, then the second and third columns swapped.
    if kind == 0:
        focal = 1 / np.tan(fov / 2)
        base = np.array([[focal * sx, 0, ox, 0], [0, focal * sy * a, -oy, 0], [0, 0, f / (f - n), -n * f / (f - n)],
                         [0, 0, 1, 0]])
    elif kind == 1:
        l, r, b, t = ortho
        base = np.array([[2 * sx / (r - l), 0, 0, ox - sx * (l + r) / (r - l)],
                         [0, 2 * a * sy / (r - l), 0, -sy * (b + t) / (t - b) - oy],
                         [0, 0, 1 / (f - n), -n / (f - n)], [0, 0, 0, 1]])
    else:
        return p
    base[:, [1, 2]] = base[:, [2, 1]]
    wx, wy, ww, wh = win
    window = np.array([[1 / ww, 0, 0, (1 - ww - 2 * wx) / ww], [0, 1 / wh, 0, (1 - wh - 2 * wy) / wh],
                       [0, 0, 1, 0], [0, 0, 0, 1]])
    return window @ base


def viewport(vp, zmin, zmax, width, height):
    x0, y0, w, h = visible(*vp)
    if w <= 0 or h <= 0:
        return np.eye(4)
    return np.array([[width * w / 2, 0, 0, width * (x0 + w / 2)], [0, -height * h / 2, 0, height * (y0 + h / 2)],
                     [0, 0, zmax - zmin, zmin], [0, 0, 0, 1]])


def emit(values):
    sys.stdout.write(" ".join("%.9g" % v for v in np.ravel(values)) + "\n")


def main(args):
    if args[0] == "projection":
        v = [float(a) for a in args[1:]]
        emit(projection(int(v[0]), v[1] != 0, v[2] != 0, v[3], v[4:8], v[8:12], v[12], v[13], v[14], v[15],
                        v[16:18], v[18:22]))
    elif args[0] == "viewport":
        v = [float(a) for a in args[1:]]
        emit(viewport(v[0:4], v[4], v[5], v[6], v[7]))
    elif args[0] == "map":
        v = [float(a) for a in args[1:]]
        width, height = v[0], v[1]
        node = placement(v[2:5], v[5:9])
        eye = placement(v[9:12], v[12:16])
        point = np.array(v[16:19] + [1.0])
        proj = projection(0, False, True, width / height, (0, 0, 1, 1), (0, 0, 1, 1), 1, 100,
                          60 * np.pi / 180, 1, (0, 0), (0, 0, 0, 0))
        to_eye = np.linalg.inv(node @ eye)
        clip = proj @ to_eye @ point
        target = viewport((0, 0, 1, 1), 0, 1, width, height) @ clip
        emit(np.concatenate([target[:3] / target[3], clip[:3] / clip[3]]))


if __name__ == "__main__":
    main(sys.argv[1:])
