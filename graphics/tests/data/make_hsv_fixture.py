#!/usr/bin/env python3
"""Writes hsv_fixture.txt: hue (degrees), saturation, value and colorsys's red, green, blue."""
import colorsys
import os

lines = []
for hue in range(-60, 721, 15):
    for s in (0.0, 0.25, 0.5, 1.0):
        for v in (0.0, 0.5, 1.0):
            r, g, b = colorsys.hsv_to_rgb((hue % 360) / 360.0, s, v)
            lines.append(f"{hue} {s} {v} {r:.9f} {g:.9f} {b:.9f}")
with open(os.path.join(os.path.dirname(__file__), "hsv_fixture.txt"), "w") as f:
    f.write("\n".join(lines) + "\n")
