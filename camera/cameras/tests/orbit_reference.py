#!/usr/bin/env python3
"""Float64 reference of the orbit camera's viewer pose for OrbitCameraViewerTest.

Mirrors data/orbit_live.txt: after framing (zoom level 2, heading 0, centre at the
origin), "ZoomIn" (level 3), "RotateLeft" (heading index 1) and one wheel notch, the
camera runs `updates` updates of `elapsed` ms. Prints the viewer's position and its
rotation matrix (rows; columns side, forward, up) as twelve numbers.
"""
import math
import sys

import numpy as np

DEG = np.float32(0.017453292)


def f32_deg(values):
    return [float(np.float32(v) * DEG) for v in values]


DISTANCES = [60.0, 30.0, 15.0, 8.0, 4.0]
HEADINGS = f32_deg([0, 90, 180, 270])
MIN_PITCH = f32_deg([20, 25, 30, 35, 40])
MAX_PITCH = f32_deg([50, 55, 60, 65, 70])
STEPS = 5
MIN_CHANGE = 0.001
RATE = 0.02
TWO_PI = 2.0 * math.pi


def move(current, target, diff, elapsed):
    step = diff * elapsed * RATE / STEPS
    if step * step < MIN_CHANGE * MIN_CHANGE:
        if diff * diff <= MIN_CHANGE * MIN_CHANGE:
            return target
        return current + math.copysign(MIN_CHANGE, diff)
    if step * step <= diff * diff:
        return current + step
    return target


def wrap(angle):
    angle = math.fmod(angle, TWO_PI)
    return angle + TWO_PI if angle < 0 else angle


def difference(frm, to):
    d = wrap(to - frm)
    return d - TWO_PI if d >= math.pi else d


def lookup(distance):
    n = len(DISTANCES)
    i = next((k for k in range(n) if distance >= DISTANCES[k]), n)
    i = max(i - 1, 0)
    j = min(i + 1, n - 1)
    span = DISTANCES[i] - DISTANCES[j]
    t = (DISTANCES[i] - distance) / span if span else (1.0 if distance < DISTANCES[i] else 0.0)
    return i, j, min(max(t, 0.0), 1.0)


def pose(distance, heading, blend):
    i, j, t = lookup(distance)
    lo = MIN_PITCH[i] + (MIN_PITCH[j] - MIN_PITCH[i]) * t
    hi = MAX_PITCH[i] + (MAX_PITCH[j] - MAX_PITCH[i]) * t
    tan_pitch = math.tan(lo + blend * (hi - lo))
    horizontal = distance / math.sqrt(tan_pitch * tan_pitch + 1.0)
    position = np.array([horizontal * math.cos(heading), horizontal * math.sin(heading), tan_pitch * horizontal])
    forward = -position / np.linalg.norm(position)
    up = np.array([0.0, 0.0, 1.0])
    up = up - forward * forward.dot(up)
    up /= np.linalg.norm(up)
    side = np.cross(forward, up)
    side /= np.linalg.norm(side)
    top = np.cross(side, forward)
    rotation = np.column_stack([side, forward, top])
    return position, rotation


def main():
    updates = int(sys.argv[1]) if len(sys.argv) > 1 else 100
    elapsed = float(sys.argv[2]) if len(sys.argv) > 2 else 16.0
    # One wheel notch from level 3 (8): 8 - 1 x 2 x (8 + 10) x 0.02, in float32 as the camera.
    wheel = float(np.float32(8.0) - np.float32(1.0) * np.float32(2.0) * (np.float32(8.0) + np.float32(10.0))
                  * np.float32(0.02))
    zoom, heading, blend = 60.0, 0.0, 0.5
    heading_target = wrap(HEADINGS[1])
    for _ in range(updates):
        zoom = move(zoom, wheel, wheel - zoom, elapsed)
        heading = wrap(heading)
        heading = move(heading, heading_target, difference(heading, heading_target), elapsed)
    position, rotation = pose(zoom, heading, blend)
    print(" ".join("%.9g" % v for v in list(position) + list(rotation.reshape(-1))))


if __name__ == "__main__":
    main()
