#!/usr/bin/env python3
"""Reference for a box drawn through a viewer: numpy projects the box's eight corners with
the viewer's own matrices (scenegraph/tests/viewers.py: the default record, perspective,
60 degrees, near 1, far 100, pixel aspect 1) and marks the target's pixels by the distance
of their centres to the outline (the convex hull of the projected corners).

    viewer_box.py WIDTH HEIGHT VIEWER(tx ty tz qx qy qz qw) BOX(tx ty tz qx qy qz qw) MIN(x y z) MAX(x y z)
Prints HEIGHT rows of WIDTH characters: '#' a pixel whose centre lies at least MARGIN
pixels inside the outline, '.' one at least MARGIN pixels outside it, '?' the rest.
"""
import itertools
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scenegraph", "tests"))
import viewers  # noqa: E402

MARGIN = 1.0


def hull(points):
    """The convex hull, counter-clockwise in x right / y down pixels (monotone chain)."""
    points = sorted(set(points))

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in points:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(points):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def main(args):
    v = [float(a) for a in args]
    width, height = int(v[0]), int(v[1])
    eye = viewers.placement(v[2:5], v[5:9])
    box = viewers.placement(v[9:12], v[12:16])
    lo, hi = v[16:19], v[19:22]
    proj = viewers.projection(0, False, True, width / height, (0, 0, 1, 1), (0, 0, 1, 1), 1, 100,
                              60 * np.pi / 180, 1, (0, 0), (0, 0, 0, 0))
    to_target = viewers.viewport((0, 0, 1, 1), 0, 1, width, height) @ proj @ np.linalg.inv(eye) @ box
    corners = []
    for c in itertools.product(*zip(lo, hi)):
        p = to_target @ np.array(list(c) + [1.0])
        if p[3] <= 0:
            sys.exit("a corner lies behind the eye")
        corners.append((p[0] / p[3], p[1] / p[3]))
    outline = hull(corners)
    edges = list(zip(outline, outline[1:] + outline[:1]))
    for y in range(height):
        row = []
        for x in range(width):
            cx, cy = x + 0.5, y + 0.5
            # Signed distances to the edges' lines, positive inside.
            d = [((bx - ax) * (cy - ay) - (by - ay) * (cx - ax)) / np.hypot(bx - ax, by - ay)
                 for (ax, ay), (bx, by) in edges]
            row.append("#" if min(d) >= MARGIN else "." if min(d) <= -MARGIN else "?")
        sys.stdout.write("".join(row) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
