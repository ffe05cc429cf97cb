#!/usr/bin/env python3
"""packtool describe: object records written by our own writers (the fuzz seeds) are
packed by packtool and described record by record."""
import os
import subprocess
import sys
import tempfile

CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fuzz', 'corpus')


def seed(name):
    with open(os.path.join(CORPUS, name), 'rb') as f:
        return f.read()


def main(packtool):
    records = {
        '42484156-7f000001-00001001.bin': seed('BehaviorFunctionFuzz/three-instructions.bin'),
        '54544142-7f000001-00000080.bin': b'table'.ljust(64, b'\0') + seed('InteractionTableFuzz/two-interactions.bin'),
        '42434f4e-7f000001-00001002.bin': seed('AreaPlacementFuzz/constants.bin'),
        '0bf999e7-7f000001-00000001.bin': seed('AreaPlacementFuzz/placement.bin'),
        # A damaged function: its count claims more instructions than the record holds.
        '42484156-7f000001-00001003.bin': b'Broken'.ljust(64, b'\0') + b'\x07\x80\xff\x7f' + b'\0' * 8,
    }
    with tempfile.TemporaryDirectory() as folder:
        source = os.path.join(folder, 'records')
        os.mkdir(source)
        for name, data in records.items():
            with open(os.path.join(source, name), 'wb') as out:
                out.write(data)
        package = os.path.join(folder, 'test.package')
        subprocess.run([packtool, 'create', package, source], check=True)
        run = subprocess.run([packtool, 'describe', package], capture_output=True)
        shown = run.stdout.decode('utf-8')
        expected = [
            '42484156-7f000001-00001001 function "Sit": format -32761, 3 instructions\n',
            '54544142-7f000001-00000080 interaction table "Chair": 2 interactions\n'
            '  interaction 0: check tree 1, action tree 4101\n'
            '  interaction 1: check tree 2, action tree 4102\n',
            '42434f4e-7f000001-00001002 constants "Tuning": 5 values\n',
            '0bf999e7-7f000001-00000001 area "Garden" (): 1 x 2\n',
        ]
        for part in expected:
            if part not in shown:
                sys.exit('missing from the output:\n%r\noutput:\n%r' % (part, shown))
        if run.returncode != 2 or b'00001003: damaged record' not in run.stderr:
            sys.exit('a damaged record was not reported: %d %r' % (run.returncode, run.stderr))


if __name__ == '__main__':
    main(sys.argv[1])
