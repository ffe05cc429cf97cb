#!/usr/bin/env python3
"""Cross-checks packtool's picture export with Python's own zlib and struct.

    pictures.py crosscheck <packtool>

Writes a folder with image-buffer records (an RGB PNG, a run-length Targa and a BMP made
here, and a JPEG made by cjpeg) and an unrelated record, packs it with packtool, exports the
pictures and decodes the PNG files that come out: the pixels must be the ones put in (for
the JPEG, the ones djpeg decodes), now with an opaque alpha channel (pictures are decoded
into 32-bit buffers with alpha).
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

IMAGE_TYPE = 0x856DDBAC


def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))


def make_png(width, height, pixels):
    raw = b''
    for y in range(height):
        row = b''.join(bytes(pixels[y * width + x]) for x in range(width))
        raw += b'\x01' + bytes((row[i] - (row[i - 3] if i >= 3 else 0)) & 255 for i in range(len(row)))
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(raw))
            + chunk(b'IEND', b''))


def make_targa(width, height, pixels):
    """24-bit, run-length coded (a literal packet for each pixel), bottom row first."""
    header = struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, width, height, 24, 0)
    body = b''
    for y in reversed(range(height)):
        for x in range(width):
            r, g, b = pixels[y * width + x]
            body += bytes([0x00, b, g, r])  # a literal packet of one pixel
    return header + body


def make_bmp(width, height, pixels):
    """24-bit, 40-byte header, bottom row first, rows padded to 4 bytes."""
    stride = (width * 3 + 3) // 4 * 4
    data = b''
    for y in reversed(range(height)):
        row = b''.join(bytes([b, g, r]) for (r, g, b) in pixels[y * width:(y + 1) * width])
        data += row + bytes(stride - len(row))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 0, 0, 0, 0)
    return b'BM' + struct.pack('<IHHI', 54 + len(data), 0, 0, 54) + info + data


def make_jpeg(work, width, height, pixels):
    """A JPEG from cjpeg and the pixels djpeg decodes from it."""
    ppm = os.path.join(work, 'src.ppm')
    with open(ppm, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (width, height) + b''.join(bytes(p) for p in pixels))
    jpeg = subprocess.run(['/usr/bin/cjpeg', '-quality', '90', ppm], check=True, capture_output=True).stdout
    decoded = subprocess.run(['/usr/bin/djpeg', '-ppm'], input=jpeg, check=True, capture_output=True).stdout
    body = decoded[-width * height * 3:]
    return jpeg, [tuple(body[i * 3:i * 3 + 3]) for i in range(width * height)]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def read_png(data):
    assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG signature'
    pos, idat, header = 8, b'', None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc = struct.unpack('>I', data[pos + 8 + length:pos + 12 + length])[0]
        assert zlib.crc32(kind + body) == crc, 'bad CRC in %r' % kind
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour in (2, 6), header
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    raw, prev, rows = zlib.decompress(idat), bytearray(stride), []
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            line[i] = (line[i] + (0, a, b, (a + b) // 2, paeth(a, b, c))[kind]) & 255
        rows.append(line)
        prev = line
    return width, height, colour, rows


def crosscheck(packtool):
    width, height = 5, 3
    pixels = [(x * 50, y * 100, (x * y * 30) & 255) for y in range(height) for x in range(width)]
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, 'in')
        os.mkdir(folder)
        jpeg, jpeg_pixels = make_jpeg(work, width, height, pixels)
        records = {7: (make_png(width, height, pixels), pixels),
                   8: (make_targa(width, height, pixels), pixels),
                   9: (make_bmp(width, height, pixels), pixels),
                   10: (jpeg, jpeg_pixels)}
        for instance, (data, _) in records.items():
            with open(os.path.join(folder, '%08x-499db772-%08x.bin' % (IMAGE_TYPE, instance)), 'wb') as f:
                f.write(data)
        with open(os.path.join(folder, '53545223-7f000001-00000081.bin'), 'wb') as f:
            f.write(b'not a picture')
        package = os.path.join(work, 'p.package')
        out = os.path.join(work, 'out')
        subprocess.run([packtool, 'create', package, folder], check=True, stdout=subprocess.DEVNULL)
        listed = subprocess.run([packtool, 'pictures', package, out], check=True, capture_output=True,
                                text=True).stdout.split()
        names = ['%08x-499db772-%08x.png' % (IMAGE_TYPE, instance) for instance in sorted(records)]
        assert sorted(listed) == names, listed
        assert sorted(os.listdir(out)) == names, os.listdir(out)
        for instance, (_, expected) in sorted(records.items()):
            with open(os.path.join(out, '%08x-499db772-%08x.png' % (IMAGE_TYPE, instance)), 'rb') as f:
                w, h, colour, rows = read_png(f.read())
            assert (w, h, colour) == (width, height, 6), (instance, w, h, colour)
            for y in range(height):
                for x in range(width):
                    got = tuple(rows[y][x * 4:x * 4 + 4])
                    assert got == expected[y * width + x] + (255,), (instance, x, y, got)
    print('pictures crosscheck: ok')


if __name__ == '__main__':
    if len(sys.argv) != 3 or sys.argv[1] != 'crosscheck':
        sys.exit(__doc__)
    crosscheck(sys.argv[2])
