#!/usr/bin/env python3
"""Reference for the parents' face blend, written with numpy from the rules alone.

Usage: parent_blend.py <case.json>

The case: "base" (one [x, y, z] per face vertex), "alpha" (region name -> one alpha byte per
vertex; a region's weight is alpha / 255 in single precision), "parentA" and "parentB" (one
position per vertex), "pairs" ([A, B, above, below] each), "limits" ("A|B" -> [min, max],
names lower-case; absent pairs use -9999 and 9999) and "selections" (lower-case region
name -> flag; flag 1 takes parent A, any other parent B; unselected regions take A).

Prints one line "R <A>,<B>,<outcome>,<difference>" per reported pair (outcome 0 below the
minimum, 1 above the maximum, 2 within) and then "P <x> <y> <z>" per vertex.
"""
import json
import sys

import numpy as np

BLEND_FROM = np.float32(0.001)
DEPTH_FROM = np.float32(0.9)
ADJUST_FROM = np.float32(0.0001)


def main():
    case = json.load(open(sys.argv[1]))
    f32 = np.float32
    pos = np.array(case["base"], dtype=f32)
    parents = {1: np.array(case["parentA"], dtype=f32), 0: np.array(case["parentB"], dtype=f32)}
    scale = f32(1.0) / f32(255.0)
    weights = {name.lower(): np.array(a, dtype=f32) * scale for name, a in case["alpha"].items()}
    selections = {name.lower(): flag for name, flag in case["selections"].items()}
    limits = case["limits"]
    out = []
    done = set()
    for a, b, above, below in case["pairs"]:
        wa, wb = weights.get(a.lower()), weights.get(b.lower())
        if wa is None or wb is None:
            continue
        for name, w in ((a, wa), (b, wb)):
            if name.lower() in done:
                continue
            done.add(name.lower())
            source = parents[1 if selections.get(name.lower(), 1) == 1 else 0]
            m = w >= BLEND_FROM
            wm = w[m][:, None]
            pos[m] = wm * source[m] + (f32(1.0) - wm) * pos[m]

        def depth(w):
            m = w >= DEPTH_FROM
            return f32(pos[m, 2].astype(np.float64).mean()) if m.any() else f32(0.0)

        d = f32(depth(wa) - depth(wb))
        lo, hi = limits.get(a.lower() + "|" + b.lower(), [-9999.0, 9999.0])
        lo, hi = f32(lo), f32(hi)
        if d < lo:
            w = weights.get(below.lower())
            if w is None:
                continue
            m = w >= ADJUST_FROM
            pos[m, 2] += w[m] * f32(d - lo)
            outcome = 0
        elif d > hi:
            w = weights.get(above.lower())
            if w is not None:
                m = w >= ADJUST_FROM
                pos[m, 2] += w[m] * f32(d - hi)
            outcome = 1
        else:
            outcome = 2
        out.append("R %s,%s,%d,%.6f" % (a, b, outcome, d))
    for p in pos:
        out.append("P %.9g %.9g %.9g" % (p[0], p[1], p[2]))
    print("\n".join(out))


if __name__ == "__main__":
    main()
