#!/usr/bin/env python3
"""Float64 reference of a framing camera's viewer pose for FramingCameraTest.

Arguments: heading tilt (half-turns), offset x y z, centre x y z. The camera turns by the
tilt about its own side axis (x), then by the heading about world up (z), each the
negative of the angle in half-turns times pi, and stands at centre - R * offset. Prints
the position and the rotation matrix (rows) as twelve numbers.
"""
import math
import sys

import numpy as np


def rotation_z(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[c, -s, 0.0], [s, c, 0.0], [0.0, 0.0, 1.0]])


def rotation_x(angle):
    c, s = math.cos(angle), math.sin(angle)
    return np.array([[1.0, 0.0, 0.0], [0.0, c, -s], [0.0, s, c]])


def main():
    values = [float(v) for v in sys.argv[1:]]
    if len(values) != 8:
        sys.exit("expected: heading tilt offset(3) centre(3)")
    heading, tilt = values[0], values[1]
    offset = np.array(values[2:5])
    centre = np.array(values[5:8])
    rotation = rotation_z(-math.pi * heading) @ rotation_x(-math.pi * tilt)
    position = centre - rotation @ offset
    print(" ".join("%.9g" % v for v in list(position) + list(rotation.reshape(-1))))


if __name__ == "__main__":
    main()
