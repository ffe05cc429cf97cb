#!/usr/bin/env python3
"""Brute-force reference for fitting mesh overlays to faces and moving them with the face.

Written from the fitting rules alone, with numpy's stable sort standing in for the
"earlier vertex wins a tie" rule. Input is a JSON file:

  face:     list of groups, each a list of vertices [element, index, bx, by, bz, cx, cy, cz]
            (base position b, current position c)
  overlay:  list of overlay vertex positions [x, y, z]
  mask:     list of mask points (empty: every overlay vertex is held)

  sources <file>  prints one line "vertex flags" per source entry
  follow  <file>  prints the moved overlay positions, one "x y z" line per vertex
"""
import json
import sys

import numpy as np

ON_VERTEX = np.float32(0.000001)
TOLERANCE = np.float32(0.0001)


def distances(points, query):
    d = points - query
    return d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1] + d[:, 2] * d[:, 2]


def fit(data):
    walk, flags = [], []
    seen = set()
    for k, group in enumerate(data["face"]):
        for n, vertex in enumerate(group):
            key = (vertex[0], vertex[1])
            if key in seen:
                continue
            seen.add(key)
            walk.append(vertex[2:5])
            flags.append(n << 16 | k << 2)
    walk = np.array(walk, dtype=np.float32).reshape(-1, 3)
    overlay = np.array(data["overlay"], dtype=np.float32).reshape(-1, 3)
    mask = np.array(data["mask"], dtype=np.float32).reshape(-1, 3)
    held = []
    for p in overlay:
        held.append(len(mask) == 0 or bool(np.any(np.all(np.abs(mask - p) < TOLERANCE, axis=1))))
    sources = []
    for i, p in enumerate(overlay):
        if not held[i] or len(walk) == 0:
            continue
        d = distances(walk, p)
        on = np.nonzero(d < ON_VERTEX)[0]
        if len(on):
            sources.append((i, flags[on[0]] | 1))
            continue
        for at in np.argsort(d, kind="stable")[:3]:
            sources.append((i, flags[at]))
    held_numbers = [i for i in range(len(overlay)) if held[i]]
    if len(held_numbers) < len(overlay) and held_numbers:
        held_points = overlay[held_numbers]
        for i, p in enumerate(overlay):
            if held[i]:
                continue
            for at in np.argsort(distances(held_points, p), kind="stable")[:5]:
                sources.append((i, held_numbers[at] << 16 | 2))
    return overlay, sources


def follow(data):
    overlay, sources = fit(data)
    face = data["face"]
    fitted = overlay.copy()
    sums, counts = {}, {}

    def add(vertex, p):
        sums[vertex] = sums.get(vertex, np.zeros(3, dtype=np.float32)) + p
        counts[vertex] = counts.get(vertex, 0) + 1

    def average():
        for vertex in sorted(sums):
            fitted[vertex] = sums[vertex] * (np.float32(1) / np.float32(counts[vertex]))
        sums.clear()
        counts.clear()

    for vertex, flags in sources:
        if flags & 2:
            continue
        on = face[flags >> 2 & 0xFF][flags >> 16]
        current = np.array(on[5:8], dtype=np.float32)
        if flags & 1:
            fitted[vertex] = current
            continue
        add(vertex, overlay[vertex] + (current - np.array(on[2:5], dtype=np.float32)))
    average()
    before = fitted.copy()
    for vertex, flags in sources:
        if flags & 2:
            k = flags >> 16
            add(vertex, overlay[vertex] + (before[k] - overlay[k]))
    average()
    return fitted


def main():
    command, path = sys.argv[1], sys.argv[2]
    with open(path) as f:
        data = json.load(f)
    if command == "sources":
        for vertex, flags in fit(data)[1]:
            print(vertex, flags)
    elif command == "follow":
        for p in follow(data):
            print("%.9g %.9g %.9g" % (p[0], p[1], p[2]))
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
