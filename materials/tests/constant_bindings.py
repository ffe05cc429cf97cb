#!/usr/bin/env python3
"""Reference for the constant-binding kinds 0-14 and 25-38: reads the inputs a test made
(one argument of floats) and prints, per kind, the registers the binding writes, computed
in float64 with numpy. Components a kind leaves alone print as the sentinel.

    constant_bindings.py "FLOATS"
FLOATS: geometry-to-camera (3 x 3 by rows, then t), camera-to-global, global-to-camera,
camera-to-clip (4 x 4 by rows), clip-to-view-target, global-to-clip, depth offset, sentinel,
then per light: type, light-to-camera (3 x 3 by rows, then t), eight shader parameters
(r, g, b, specular, falloff, range, cone, penumbra). The lights are in list order.
Each output line: kind, count, then 4 x count values.
"""
import sys

import numpy as np


def transform(values):
    m = np.array(values[:9], dtype=np.float64).reshape(3, 3)
    t = np.array(values[9:12], dtype=np.float64)
    return m, t


def rows3(m, t):
    return np.hstack([m, t.reshape(3, 1)])


def compose(first, then):
    # Applies first, then then.
    return then[0] @ first[0], then[0] @ first[1] + then[1]


def invert(tr):
    m = np.linalg.inv(tr[0])
    return m, -m @ tr[1]


def four(tr):
    out = np.eye(4)
    out[:3, :3] = tr[0]
    out[:3, 3] = tr[1]
    return out


def main():
    v = [float(x) for x in sys.argv[1].split()]
    g = transform(v[0:12])
    c2g = transform(v[12:24])
    g2c = transform(v[24:36])
    proj = np.array(v[36:52]).reshape(4, 4)
    adj = np.array(v[52:68]).reshape(4, 4)
    gclip = np.array(v[68:84]).reshape(4, 4)
    depth_offset = v[84]
    sentinel = v[85]
    lights = []
    at = 86
    while at < len(v):
        kind = int(v[at])
        m, t = transform(v[at + 1:at + 13])
        p = v[at + 13:at + 21]
        lights.append({"type": kind, "d": m[:, 2], "p": t, "c": np.array(p[0:3]), "s": p[3], "f": p[4], "r": p[5],
                       "a": p[6], "b": p[7]})
        at += 21
    n_d = sum(1 for light in lights if light["type"] == 1)
    n_p = sum(1 for light in lights if light["type"] == 2)
    n_s = sum(1 for light in lights if light["type"] == 3)

    out = {}
    out[0] = rows3(*g)
    out[1] = rows3(*invert(g))
    out[2] = rows3(*g2c)
    out[3] = rows3(*c2g)
    out[4] = rows3(*compose(g, c2g))
    out[5] = rows3(*invert(compose(g, c2g)))
    out[6] = np.linalg.inv(proj)
    out[7] = proj
    out[8] = adj
    geom_to_clip = proj @ four(g)
    out[9] = geom_to_clip
    out[10] = gclip  # no node: an identity world transform, no parent view
    out[11] = np.linalg.inv(geom_to_clip)
    out[12] = gclip
    out[13] = np.linalg.inv(gclip)
    offset = proj.copy()
    offset[2, 1] += depth_offset * (-1.0 / 32768.0) * offset[3, 1]
    out[14] = offset

    def outer(light):
        return np.cos((light["a"] + light["b"]) / 2)

    def inner(light):
        return np.cos(light["a"] / 2)

    regs = np.full((32, 4), sentinel)
    for i, light in enumerate(lights):
        r = 4 * i
        sc = light["s"] * light["c"]
        if light["type"] == 1:
            regs[r] = [*light["d"], 0]
            regs[r + 1] = [*light["c"], 1]
            regs[r + 2] = [*sc, 1]
            continue
        if light["type"] == 3:
            regs[r] = [*light["d"], np.cos(light["b"] / 2)]
            regs[r + 1] = [*light["c"], 1 / (outer(light) - inner(light))]
        else:
            regs[r + 1] = [*light["c"], 1]
        regs[r + 2] = [*sc, light["r"] ** 2]
        regs[r + 3] = [*light["p"], light["f"]]
    out[25] = regs

    regs = np.full((32, 4), sentinel)
    regs[24:26] = 0
    flat = regs.reshape(-1)
    for i, light in enumerate(lights[:8]):
        point, spot = light["type"] == 2, light["type"] == 3
        regs[i] = [0, 0, 0, 0] if point else [*light["d"], 0]
        regs[8 + i] = [*light["c"], light["s"]]
        regs[16 + i] = [*light["p"], 0] if point or spot else [0, 0, 0, 0]
        flat[96 + i] = light["f"]
        if point or spot:
            flat[104 + i] = light["r"] ** 2
        if spot:
            flat[112 + i] = outer(light)
            flat[120 + i] = 1 / (inner(light) - outer(light))
    out[26] = regs

    out[27] = np.array([[0, 0, 0, 0] if light["type"] == 2 else [*light["d"], 0] for light in lights])
    out[28] = np.array([[0, 0, 0, 0] if light["type"] == 1 else [*light["p"], 0] for light in lights])
    out[29] = np.array([[*light["c"], 1] for light in lights])
    out[30] = np.array([[*(0.5 * light["c"]), 1] for light in lights])

    def packed(first, values):
        flat = np.zeros(16)
        for k, value in enumerate(values):
            if first + k < 16:
                flat[first + k] = value
        return flat.reshape(4, 4)

    ranged = [light for light in lights if light["type"] == 2] + [light for light in lights if light["type"] == 3]
    spots = [light for light in lights if light["type"] == 3]
    out[31] = packed(n_d, [light["r"] ** 2 for light in ranged])
    out[32] = packed(n_d, [light["f"] for light in ranged])
    out[33] = packed(n_d + n_p, [outer(light) for light in spots])
    out[34] = packed(n_d + n_p, [1 / (inner(light) - outer(light)) for light in spots])

    extra = np.zeros((8, 4))
    for i, light in enumerate(lights[:8]):
        if light["type"] == 2:
            extra[i] = [0, 0, light["f"], light["r"] ** 2]
        if light["type"] == 3:
            extra[i] = [outer(light), 1 / (inner(light) - outer(light)), light["f"], light["r"] ** 2]
    out[35] = extra

    def loop_pixel():
        xy = []
        xy += [(1, 0), (n_d - 1, 1)] if n_d > 0 else [(0, 0), (0, 1)]
        xy += [(1, n_d), (n_p - 1, n_d + 1)] if n_p > 0 else [(0, 0), (0, 0)]
        xy += [(1, n_d + n_p), (n_s - 1, n_d + n_p + 1)] if n_s > 0 else [(0, 0), (0, 0)]
        return np.array([[x, y, 1, 0] for x, y in xy])

    out[36] = loop_pixel()
    out[37] = np.array([[0, 0, 1, 0], [n_d, 0, 1, 0], [0, 0, 1, 0], [n_p, n_d, 1, 0], [0, 0, 1, 0],
                        [n_s, n_d + n_p, 1, 0]])

    def first_color(kind):
        for light in lights:
            if light["type"] == kind:
                return [*light["c"], 1]
        return [0, 0, 0, 0]

    out[38] = np.array([first_color(1), first_color(2), first_color(3)])

    for kind in sorted(out):
        values = np.asarray(out[kind], dtype=np.float64).reshape(-1)
        print(kind, len(values) // 4, " ".join(repr(float(x)) for x in values))


if __name__ == "__main__":
    main()
