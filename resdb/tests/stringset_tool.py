#!/usr/bin/env python3
"""packtool strings: a string set packed by packtool is printed language by language."""
import os
import struct
import subprocess
import sys
import tempfile


def main(packtool):
    body = struct.pack('<HH', 0xfffd, 3) + b'\x01one\0first\0' + b'\x04a\r\nb\0\0' + b'\x01caf\xe9\0\0'
    record = b'labels'.ljust(64, b'\0') + body
    with tempfile.TemporaryDirectory() as folder:
        records = os.path.join(folder, 'records')
        os.mkdir(records)
        with open(os.path.join(records, '53545223-7f000001-00000081.bin'), 'wb') as out:
            out.write(record)
        package = os.path.join(folder, 'test.package')
        subprocess.run([packtool, 'create', package, records], check=True)
        shown = subprocess.run([packtool, 'strings', package, '53545223-7f000001-00000081'], check=True,
                               capture_output=True).stdout.decode('utf-8')
        expected = 'name: labels\nlanguage 0 1: one\nlanguage 0 2: caf\u00e9\nlanguage 3 1: a\\rb\n' \
                   'comment 0 1: first\ncomment 0 2: \n'
        if shown != expected:
            sys.exit('unexpected output:\n%r\nexpected:\n%r' % (shown, expected))
        missing = subprocess.run([packtool, 'strings', package, '53545223-7f000001-00000082'], capture_output=True)
        if missing.returncode != 2 or b'no record' not in missing.stderr:
            sys.exit('a missing record was not reported: %r' % (missing.stderr,))


if __name__ == '__main__':
    main(sys.argv[1])
