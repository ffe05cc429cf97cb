"""The hair dynamics tests' independent side.

    anim_hair.py headname
prints the hex of a bone name (no NUL, no A-Z) whose name id is the head bone's id
0xd08f50db: a prefix with four bytes appended, found by running the CRC backwards.

    anim_hair.py trace <mode> <seed> <steps>
prints one line per update of a hair bone that follows a moving head: the time (ms), the
head's world translation and rotation (x y z w) as float32 values, then the bone's output
(rotation x y z w for modes 0 and 2, translation x y z for mode 1), from a NumPy
transcription of the spring (motion, hair frame, spring, wind from gradient noise seeded
with <seed>, axis step with the soft limit). The parameters are fixed (PARAMETERS)."""
import math
import sys

import crcmod
import numpy as np

HEAD_ID = 0xD08F50DB
POLY = 0x04C11DB7
CRC = crcmod.mkCrcFun(0x104C11DB7, initCrc=0xFFFFFFFF, rev=False, xorOut=0)

# mode, inertia, rest translation, rest rotation, minimum and maximum limits, offset.
PARAMETERS = dict(inertia=1.5, rest_t=(0.02, 0.01, 0.1), rest_q=(0.0, 0.0, 0.38268343, 0.92387953),
                  minimum=(-0.6, -0.5, -0.4), maximum=(0.6, 0.5, 0.4), offset=(0.0, 0.05, -0.25))
ACCEL = [22.5, 5.5, 11.25]
VELOCITY = [3.375, 0.825, 1.6875]
PERIODS = [4000.0, 5000.0, 3500.0]
AMPLITUDES = [8.0, 7.0, 1.5]


def register_after(data):
    """The CRC register after data (no final xor), as crcmod computes it."""
    return CRC(data)


def unshift32(target):
    """The register that 32 zero-bit steps take to target (MSB first, x^0 term set)."""
    r = target
    for _ in range(32):
        r = (((r ^ POLY) >> 1) | 0x80000000) if r & 1 else r >> 1
    return r


def head_name():
    for i in range(100000):
        prefix = b"hair_head_%d_" % i
        d = unshift32(HEAD_ID) ^ register_after(prefix)
        tail = d.to_bytes(4, "big")
        if any(b == 0 or 65 <= b <= 90 for b in tail):
            continue
        name = prefix + tail
        assert CRC(name) == HEAD_ID
        return name
    raise SystemExit("no name found")


def f32(v):
    return float(np.float32(v))


def gradients(seed):
    state = seed & 0xFFFFFFFF
    out = []
    for _ in range(256):
        state = (state * 663608941) & 0xFFFFFFFF
        signed = state - (1 << 32) if state & 0x80000000 else state
        unit = np.float32(signed * (1.0 / 4294967296.0) + 0.5)
        out.append(float(np.float32(1.0) - np.float32(2.0) * unit))
    return out


def fractal(g, cell, fraction, amplitude, persistence, octaves):
    total = 0.0
    for _ in range(octaves):
        g0, g1 = g[cell & 255], g[(cell + 1) & 255]
        ease = fraction * fraction * (3.0 - 2.0 * fraction)
        a, b = fraction * g0, (fraction - 1.0) * g1
        total += (a + ease * (b - a)) * amplitude
        cell = (cell * 2) & 0xFFFFFFFF
        fraction *= 2.0
        if fraction >= 1.0:
            cell += 1
            fraction -= 1.0
        amplitude *= persistence
    return total


def matrix(q):
    x, y, z, w = q
    return np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                     [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                     [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])


def hamilton(a, b):
    """a b: b applies first."""
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by, aw * by + ay * bw + az * bx - ax * bz,
                     aw * bz + az * bw + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz])


def euler_radians(x, y, z):
    sx, cx = math.sin(x / 2), math.cos(x / 2)
    sy, cy = math.sin(y / 2), math.cos(y / 2)
    sz, cz = math.sin(z / 2), math.cos(z / 2)
    return np.array([sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
                     cx * cy * cz + sx * sy * sz])


def clamp(v, low, high):
    return max(low, min(high, v))


def snap(v):
    return 0.0 if abs(v) < 0.0001 else v


def axis_step(mode, a, dt, minimum, maximum, swing, velocity):
    out = [0.0] * 3
    for i in range(3):
        ai = clamp(a[i], -ACCEL[mode], ACCEL[mode])
        velocity[i] = snap(clamp(velocity[i] + dt * ai, -VELOCITY[mode], VELOCITY[mode]))
        low, high = minimum[i], maximum[i]
        swing[i] = snap(clamp(swing[i] + dt * velocity[i], 1.4 * low, 1.4 * high))
        s = swing[i]
        out[i] = s
        if s > 0.75 * high and high != 0:
            out[i] = 0.75 * high + math.sin((s - 0.75 * high) * 1.5707964 / (0.65 * high)) * 0.25 * high
            velocity[i] = min(velocity[i], 0.15 * VELOCITY[mode])
        elif s < 0.75 * low and low != 0:
            out[i] = 0.75 * low + math.sin((s - 0.75 * low) * 1.5707964 / (0.65 * low)) * 0.25 * low
            velocity[i] = max(velocity[i], -0.15 * VELOCITY[mode])
    return out


def head_pose(k):
    """The head's world transform at step k, rounded to float32."""
    angle = 0.6 * math.sin(0.2 * k) + 0.1 * k / 50.0
    tilt = 0.2 * math.sin(0.35 * k)
    turn = hamilton([0.0, 0.0, math.sin(angle / 2), math.cos(angle / 2)], [math.sin(tilt / 2), 0.0, 0.0, math.cos(tilt / 2)])
    t = [0.05 * math.sin(0.3 * k), 0.02 * k / 50.0, 1.6 + 0.01 * math.cos(0.5 * k)]
    return [f32(v) for v in t], [f32(v) for v in turn]


def trace(mode, seed, steps):
    p = PARAMETERS
    g = gradients(seed)
    rest_q = np.array(p["rest_q"], dtype=np.float64)
    rest_q = rest_q / np.linalg.norm(rest_q)
    rest_m = matrix(rest_q)
    rest_t = np.array(p["rest_t"])
    offset = np.array(p["offset"])
    cells = [319, 638, 957]
    phases = [0.2167, 0.4334, 0.6501]
    swing, velocity = [0.0] * 3, [0.0] * 3
    last_t, last_q = np.zeros(3), np.array([0.0, 0.0, 0.0, 1.0])
    lin, ang = np.zeros(3), np.zeros(3)
    last_time = None
    moving = mode == 1
    for k in range(steps):
        now = 1000 + 33 * k + (k % 3)
        t, q = head_pose(k)
        t, q = np.array(t), np.array(q)
        fields = [now] + list(t) + list(q)
        if last_time is None:
            last_t, last_q = t, q
            out = [0.0, 0.0, 0.0] if moving else [0.0, 0.0, 0.0, 1.0]
            print(" ".join("%.9g" % v for v in fields + out))
            last_time = now
            continue
        dtms = now - last_time
        dt = dtms * 0.001
        conj = np.array([-last_q[0], -last_q[1], -last_q[2], last_q[3]])
        rq = hamilton(conj, q)
        rq = rq / np.linalg.norm(rq)
        rt = matrix(last_q).T @ (t - last_t)
        new_lin = rt / dt
        axis = rq[:3]
        if -1 < rq[3] < 1 and np.linalg.norm(axis) > 0:
            new_ang = axis / np.linalg.norm(axis) * (2 * math.acos(rq[3]) / dt)
        else:
            new_ang = np.zeros(3)
        acc_lin = (new_lin - lin) / dt
        acc_ang = (new_ang - ang) / dt
        last_t, last_q, lin, ang = t, q, new_lin, new_ang
        o = rest_m @ offset
        point = o + rest_t
        big_p = acc_lin + np.cross(acc_ang, point) + 1.5 * np.cross(new_ang, np.cross(new_ang, point))
        grav = -(rest_m.T @ big_p)
        turned = acc_ang.copy()
        tt = rest_t
        if tt[1] * o[1] + tt[2] * o[2] > -0.0001:
            turned[0] = -turned[0]
        if tt[0] * o[0] + tt[2] * o[2] > -0.0001:
            turned[1] = -turned[1]
        if tt[0] * o[0] + tt[1] * o[1] > -0.0001:
            turned[2] = -turned[2]
        turned = rest_m.T @ turned
        k_s, k_d = (35.0, 10.0) if moving else (25.0, 5.0)
        spring = np.array([(-k_s * swing[i] - k_d * velocity[i]) / p["inertia"] for i in range(3)])
        wind = []
        for i in range(3):
            advanced = phases[i] + dtms / PERIODS[i]
            turns = math.floor(advanced)
            phases[i] = f32(advanced - turns)
            cells[i] = (cells[i] + turns) & 0xFFFFFFFF
            cell = cells[i] - (1 << 32) if cells[i] & 0x80000000 else cells[i]
            wind.append(fractal(g, cell, phases[i], AMPLITUDES[i], 0.5, 5))
        w = np.array([wind[0] - 1.4, wind[1] - 1.25, wind[2]])
        w = rest_m.T @ (matrix(q).T @ w)
        if moving:
            acc = w + grav + spring
        else:
            acc = spring + 8 * np.cross(offset, grav) + 8 * np.cross(offset, w) + turned
        step = axis_step(mode, list(acc), dt, p["minimum"], p["maximum"], swing, velocity)
        if moving:
            out = list(rest_t + np.array(step))
        else:
            out = list(hamilton(rest_q, euler_radians(*step)))
        print(" ".join("%.9g" % v for v in fields + out))
        last_time = now


if __name__ == "__main__":
    if sys.argv[1] == "headname":
        print(head_name().hex())
    else:
        trace(int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]))
