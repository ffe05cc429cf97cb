"""Random rotations as float32 quaternions (x, y, z, w) with scipy's extrinsic 'xyz'
Euler angles of each (M = Rz(z) Ry(y) Rx(x)), one "x y z w ex ey ez" line each."""
import sys

import numpy as np
from scipy.spatial.transform import Rotation

count = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
rng = np.random.default_rng(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
quats = Rotation.random(count, random_state=rng).as_quat().astype(np.float32)
angles = Rotation.from_quat(quats.astype(np.float64)).as_euler('xyz')
for q, a in zip(quats, angles):
    print(' '.join('%.9g' % v for v in q), ' '.join('%.12g' % v for v in a))
