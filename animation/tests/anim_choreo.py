"""The reference pose of the choreography playback test: for each bone given as
"name t0 ex ey ez t1 ex ey ez ..." (Euler angles about X, then Y, then Z, in degrees),
the rotation scipy's Slerp gives at each time asked, one "name t x y z w" line each."""
import sys

from scipy.spatial.transform import Rotation, Slerp

times = [float(t) for t in sys.argv[1].split(',')]
for spec in sys.argv[2:]:
    fields = spec.split()
    name, values = fields[0], [float(v) for v in fields[1:]]
    keys = [values[i] for i in range(0, len(values), 4)]
    angles = [values[i + 1:i + 4] for i in range(0, len(values), 4)]
    slerp = Slerp(keys, Rotation.from_euler('xyz', angles, degrees=True))
    for t, q in zip(times, slerp(times).as_quat()):
        print(name, '%g' % t, ' '.join('%.9f' % v for v in q))
