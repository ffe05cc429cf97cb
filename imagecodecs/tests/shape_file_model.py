#!/usr/bin/env python3
"""An independent model of the shape file container, written from the format's tables.

usage:
  shape_file_model.py read FILE
      prints one line per image (every entry, every mip level split off):
      NAME WIDTH HEIGHT CODE KIND PIXELS, PIXELS being hex blue, green, red, alpha bytes
      (index images looked up in their palette block), or "i:" and the index bytes when
      the entry has no palette; NAME is "-" when empty.
  shape_file_model.py write SPEC OUT
      writes a file from SPEC lines
        entry NAME CODE WIDTH HEIGHT LEVELS LZ HEXDATA [TYPE COUNT HEXPALETTE]
      HEXDATA holding all levels; LZ 1 stores the data as a literal-only LZ stream.
Pixel and palette encodings come from shape_encodings_model.py, wrapped S3TC from
s3tc_model.py, block-DCT from gm_mpeg1.py (all beside this file).
"""
import os
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import shape_encodings_model as enc  # noqa: E402

IMAGE = set(range(1, 6)) | set(range(16, 23)) | {24, 25, 26, 28, 30} | set(range(64, 69)) | \
    set(range(88, 95)) | set(range(96, 105)) | {106, 108, 109, 120, 121, 122, 123, 125, 126, 127}
PALETTE = set(range(32, 37)) | set(range(39, 43)) | {44, 45, 46, 48, 49, 50, 51, 56, 57}
RAW_S3TC = {30: 8, 96: 8, 97: 16, 98: 16}  # bytes per 4 x 4 block


def le32(d, i):
    return struct.unpack_from('<I', d, i)[0] if i + 4 <= len(d) else 0


def be32(d, i):
    return struct.unpack_from('>I', d, i)[0]


def lz_decode(d):
    first = d[0]
    wide = 4 if first & 0x80 else 3
    i = 2 + (wide if first & 1 else 0)
    size = int.from_bytes(d[i:i + wide], 'big')
    i += wide
    out = bytearray()
    while True:
        b0 = d[i]
        if b0 < 0x80:
            b1 = d[i + 1]; i += 2
            lit, n, off = b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + b1 + 1
        elif b0 < 0xC0:
            b1, b2 = d[i + 1], d[i + 2]; i += 3
            lit, n, off = b1 >> 6, (b0 & 0x3F) + 4, ((b1 & 0x3F) << 8) + b2 + 1
        elif b0 < 0xE0:
            b1, b2, b3 = d[i + 1], d[i + 2], d[i + 3]; i += 4
            lit, n, off = b0 & 3, ((b0 & 0x0C) << 6) + b3 + 5, ((b0 & 0x10) << 12) + (b1 << 8) + b2 + 1
        elif b0 < 0xFC:
            i += 1
            lit, n, off = ((b0 & 0x1F) + 1) * 4, 0, 0
        else:
            i += 1
            out += d[i:i + (b0 & 3)]
            break
        out += d[i:i + lit]; i += lit
        for _ in range(n):
            out.append(out[-off])
    assert len(out) == size
    return bytes(out)


def lz_literal_stream(data):
    out = bytearray([0x10, 0xFB]) + len(data).to_bytes(3, 'big')
    i = 0
    while len(data) - i >= 4:
        run = min(112, (len(data) - i) // 4 * 4)
        out.append(0xE0 + run // 4 - 1)
        out += data[i:i + run]
        i += run
    out.append(0xFC | (len(data) - i))
    out += data[i:]
    return bytes(out)


def stream_kind(d):
    if d[:2] == b'GM':
        return 4
    if len(d) >= 2 and d[1] == 0xFB:
        if d[0] in (0x10, 0x11, 0x90, 0x91):
            return 2
        if d[0] in (0x18, 0x1A, 0x1C, 0x28, 0x98, 0x9A, 0x9C, 0xA8):
            return 3
    return 0


def bits_of(code):
    code &= 127
    if code in RAW_S3TC:
        return 4 if code in (30, 96) else 8
    if code in (99, 104):
        return 16
    if code in (28, 108):
        return 12
    bpp = enc.CODES[code][0]
    return 16 if bpp == 15 else bpp


def indexed(code):
    return (code & 127) not in RAW_S3TC and (code & 127) not in (28, 99, 104, 108) and bits_of(code) <= 8


def level_bytes(code, w, h):
    c = code & 127
    if c in RAW_S3TC:
        return ((w + 3) // 4) * ((h + 3) // 4) * RAW_S3TC[c]
    if c in (28, 108):
        return w * h * 3 // 2
    if c in (99, 104):
        return (w + 1) // 2 * 4 * h
    return (w * bits_of(code) + 7) // 8 * h


def levels_of(flags, w):
    field = flags >> 20 & 15
    if field in (0, 15):
        return 1
    n = field + 1
    return 1 if w < 1 << (n - 1) else n


def chain(f, at):
    blocks = {}
    while at + 8 <= len(f):
        kind = f[at] & 127
        cls = 'image' if kind in IMAGE else 'palette' if kind in PALETTE else \
            {124: 'points', 111: 'comment', 105: 'attachment'}.get(kind)
        if cls and cls not in blocks:
            blocks[cls] = at
        nxt = le32(f, at + 4)
        if nxt == 0 or at + nxt + 8 > len(f):
            break
        at += nxt
    return blocks


def entries(f):
    out = []
    if f[:4] == b'FntF':
        at = 0
        while at + 8 <= len(f):
            magic, length = f[at:at + 4], le32(f, at + 4)
            if length < 8 or at + length > len(f):
                break
            if magic == b'ShpF':
                out.append(('', chain(f, at + 8)))
            elif magic == b'FntF':
                out.append(('', chain(f, at + le32(f, at + 48))))
            at += length
        return out
    count = be32(f, 8)
    at = 16
    for _ in range(count):
        offset = be32(f, at)
        end = f.index(b'\0', at + 8)
        out.append((f[at + 8:end].decode('latin-1'), chain(f, offset)))
        at = end + 1
    return out


def external(script, data, extra):
    with tempfile.NamedTemporaryFile(delete=False) as t:
        t.write(data)
    try:
        args = [sys.executable, os.path.join(HERE, script), t.name] + extra
        return bytes.fromhex(subprocess.run(args, capture_output=True, text=True, check=True).stdout.strip())
    finally:
        os.unlink(t.name)


def decode(code, kind, w, h, data):
    if (code & 127) in RAW_S3TC:  # raw blocks: the wrapper model with the code's kind
        kind, data = 3, bytes([{30: 0x28, 96: 0x18, 97: 0x1A, 98: 0x1C}[code & 127], 0xFB, 0, 0, 0, 0, 0, 0]) + data
    if kind == 3:
        return external('s3tc_model.py', data, [str(w), str(h)])
    if kind == 4:  # the padded picture: keep the visible part
        pixels, pw = external('gm_mpeg1.py', data, []), (w + 15) // 16 * 16
        return b''.join(pixels[y * pw * 4:y * pw * 4 + w * 4] for y in range(h))
    return bytes(enc.image(code, w, h, data))


def read(path):
    f = open(path, 'rb').read()
    images = []
    for name, blocks in entries(f):
        if 'image' not in blocks:
            continue
        at = blocks['image']
        code, flags = f[at], int.from_bytes(f[at + 1:at + 4], 'little')
        w, h = le32(f, at + 24), le32(f, at + 28)
        data = f[at + 32:]
        kind = stream_kind(data) if flags & 2 else 0
        if kind == 2:
            data, kind = lz_decode(data), 2
        pal = None
        if 'palette' in blocks:
            p = blocks['palette']
            count = le32(f, p + 24) or 256
            pal = enc.palette(f[p], int.from_bytes(f[p + 1:p + 4], 'little'), min(count, 256), f[p + 32:])[0]
        levels = levels_of(flags, w)
        wrapper = data[:8] if kind == 3 and (code & 127) not in RAW_S3TC else b''
        pos = len(wrapper)
        for j in range(levels):
            lw, lh = max(1, w >> j), max(1, h >> j)
            if wrapper:
                blk = 16 if wrapper[0] & 0x7F in (0x1A, 0x1C) else 8
                size = ((lw + 3) // 4) * ((lh + 3) // 4) * blk
            else:
                size = level_bytes(code, lw, lh)
            level = wrapper + data[pos:pos + size]
            pos += size
            pixels = decode(code, kind, lw, lh, level)
            label = (name if j == 0 else '%s_mm%02d' % (name, j)) or '-'
            if indexed(code) and pal is not None:
                pixels = b''.join(bytes(pal[i * 4:i * 4 + 4]) for i in pixels)
                text = pixels.hex()
            elif indexed(code):
                text = 'i:' + pixels.hex()
            else:
                text = pixels.hex()
            images.append('%s %d %d %d %d %s' % (label, lw, lh, code, kind, text))
    print('\n'.join(images))


def write(spec, out):
    ents = []
    for line in open(spec):
        p = line.split()
        if not p or p[0] != 'entry':
            continue
        name, code, w, h, levels, lz = p[1], int(p[2]), int(p[3]), int(p[4]), int(p[5]), int(p[6])
        data = bytes.fromhex(p[7])
        flags = 1 | ((levels - 1) << 20)
        if lz:
            data = lz_literal_stream(data)
            data += bytes(-len(data) % 16)
            flags |= 2
        image = bytearray(32)
        image[0] = code
        image[1:4] = flags.to_bytes(3, 'little')
        struct.pack_into('<IIiiII', image, 8, 32, len(data), 0, 0, w, h)
        blocks = [bytes(image) + data]
        if len(p) > 8:
            ptype, count, pdata = int(p[8]), int(p[9]), bytes.fromhex(p[10])
            pal = bytearray(32)
            pal[0] = ptype
            pal[1] = 1
            struct.pack_into('<IIiiII', pal, 8, 32, len(pdata), 0, 0, count, 1)
            blocks.append(bytes(pal) + pdata)
        ents.append((name, blocks, lz))
    directory = sum(len(n) + 9 for n, _, _ in ents)
    body = bytearray(16 + directory)
    records = bytearray()
    for name, blocks, lz in ents:
        ahead, align = (40, 16) if lz else (32, 16)
        filler = -(len(body) + ahead) % align
        body += (b'Buy QOLV' + bytes(filler))[:filler]
        first = len(body)
        padded = [b + bytes(-len(b) % 16) for b in blocks]
        for i, b in enumerate(padded):
            b = bytearray(b)
            struct.pack_into('<I', b, 4, len(b) if i + 1 < len(padded) else 0)
            body += b
        records += struct.pack('>II', first, sum(len(b) for b in padded)) + name.encode() + b'\0'
    body[16:16 + directory] = records
    body[0:16] = b'ShpF' + struct.pack('<I', len(body)) + struct.pack('>II', len(ents), directory + 24)
    open(out, 'wb').write(body)


if __name__ == '__main__':
    if sys.argv[1] == 'read':
        read(sys.argv[2])
    else:
        write(sys.argv[2], sys.argv[3])
