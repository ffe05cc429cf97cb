"""Where a two-segment limb ends, rebuilt with scipy: arguments a b ox oy oz, then per pose
the upper bone's X, Y, Z angles (extrinsic 'xyz': M = Rz Ry Rx) and the bend about the
middle joint's X axis; the upper bone starts at (ox, oy, oz), its segment runs along its Y
axis. One "x y z" line per pose."""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

values = [float(v) for v in sys.argv[1:]]
a, b = values[0], values[1]
origin = np.array(values[2:5])
poses = values[5:]
for i in range(0, len(poses), 4):
    upper = Rotation.from_euler('xyz', poses[i:i + 3])
    joint = Rotation.from_euler('x', poses[i + 3])
    end = origin + upper.apply(np.array([0.0, a, 0.0]) + joint.apply([0.0, b, 0.0]))
    print('%.9g %.9g %.9g' % tuple(end))
