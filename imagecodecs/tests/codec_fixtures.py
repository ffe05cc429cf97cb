#!/usr/bin/python3
"""Fixtures and reference decodes for the Targa, BMP and JPEG codec tests.

    codec_fixtures.py make <kind> <file>     writes one fixture (kinds: see MAKERS)
    codec_fixtures.py decode <tool> <file>   prints "width height rgba-hex" as the tool decodes it
    codec_fixtures.py bands <file>           prints Pillow's mode and band count of a file

Fixtures are written by ImageMagick, Pillow and cjpeg from one source picture made here;
the few layouts no tool writes (a 108-byte BMP header, top-down rows, 4-bit runs, position
jumps, bitfields after a 40-byte header) are derived from tool output or put together byte
by byte below. The decoders are ImageMagick ("magick"), Pillow ("pil") and djpeg ("djpeg",
the same library the codec uses). Pillow 9.4 misreads position jumps and 4-bit absolute
runs of odd length, so run-length fixtures are checked against ImageMagick.
"""
import io
import os
import struct
import subprocess
import sys
import tempfile

CONVERT = '/usr/bin/convert'
CJPEG = '/usr/bin/cjpeg'
DJPEG = '/usr/bin/djpeg'
WIDTH, HEIGHT = 23, 17


def source_pixels():
    """RGBA rows: runs of one colour per row on the left (for the run-length coders),
    gradients and varied alpha on the right."""
    px = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if x < 9:
                px += bytes([y * 15, 200 - y * 10, (y * 37) & 255, 255 if y % 3 else 128])
            else:
                px += bytes([x * 11, y * 13, (x * y) & 255, (x * 7 + y * 5) & 255])
    return bytes(px)


def pam(alpha=True):
    px = source_pixels()
    if not alpha:
        px = b''.join(px[i:i + 3] for i in range(0, len(px), 4))
    kind, depth = (b'RGB_ALPHA', 4) if alpha else (b'RGB', 3)
    return b'P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n' % (
        WIDTH, HEIGHT, depth, kind) + px


def pillow_image(alpha=True):
    from PIL import Image
    image = Image.frombytes('RGBA', (WIDTH, HEIGHT), source_pixels())
    return image if alpha else image.convert('RGB')


def magick(out, *args, alpha=True):
    """The source picture through convert; the last argument names the output with its format."""
    with tempfile.NamedTemporaryFile(suffix='.pam') as src:
        src.write(pam(alpha))
        src.flush()
        subprocess.run([CONVERT, src.name, *args], check=True)


def cjpeg(out, *args):
    with tempfile.NamedTemporaryFile(suffix='.ppm') as src:
        px = source_pixels()
        rgb = b''.join(px[i:i + 3] for i in range(0, len(px), 4))
        src.write(b'P6\n%d %d\n255\n' % (WIDTH, HEIGHT) + rgb)
        src.flush()
        subprocess.run([CJPEG, *args, '-outfile', out, src.name], check=True)


def bmp_v4_from_v5(out):
    """ImageMagick writes 124-byte headers; the 108-byte one is the same less its tail."""
    magick(out + '.v5', 'BMP:' + out + '.v5')
    data = open(out + '.v5', 'rb').read()
    os.remove(out + '.v5')
    offset = struct.unpack('<I', data[10:14])[0]
    body = data[:14] + struct.pack('<I', 108) + data[18:14 + 108] + data[14 + 124:]
    body = body[:2] + struct.pack('<I', len(body)) + body[6:10] + struct.pack('<I', offset - 16) + body[14:]
    open(out, 'wb').write(body)


def bmp_top_down(out):
    """A 24-bit file with its rows turned over and a negative height."""
    magick(out, 'BMP3:' + out, alpha=False)
    data = bytearray(open(out, 'rb').read())
    offset = struct.unpack('<I', data[10:14])[0]
    stride = (WIDTH * 3 + 3) // 4 * 4
    rows = [data[offset + y * stride:offset + (y + 1) * stride] for y in range(HEIGHT)]
    data[offset:] = b''.join(reversed(rows))
    data[22:26] = struct.pack('<i', -HEIGHT)
    open(out, 'wb').write(bytes(data))


def bmp_file(bit_count, compression, palette, pixel_data, header_tail=b'', masks=b''):
    """A 40-byte-header file around given pixel bytes."""
    table = b''.join(bytes([b, g, r, 0]) for (r, g, b) in palette)
    offset = 14 + 40 + len(masks) + len(table)
    info = struct.pack('<IiiHHIIiiII', 40, WIDTH, HEIGHT, 1, bit_count, compression, len(pixel_data), 2835,
                       2835, len(palette), 0)
    return (b'BM' + struct.pack('<IHHI', offset + len(pixel_data), 0, 0, offset) + info + masks + table +
            pixel_data)


PALETTE16 = [(i * 16, 255 - i * 16, (i * 40) & 255) for i in range(16)]


def bmp_rle4(out):
    """Runs of alternating nibbles, absolute runs of odd lengths, line ends and the end."""
    data = bytearray()
    for y in range(HEIGHT):
        if y == HEIGHT - 1:
            data += bytes([0, 1])  # the last row is left to the end-of-bitmap escape
            break
        data += bytes([7, (y & 15) << 4 | ((y + 3) & 15)])  # 7 pixels of two colours
        data += bytes([0, 5, 0x12, 0x34, (y & 15) << 4, 0])  # absolute run of 5, padded
        data += bytes([0, 6, 0x56, 0x78, 0x9A, 0])  # absolute run of 6, padded
        data += bytes([5, 0x9A])  # 5 more: 23 in all
        data += bytes([0, 0])
    open(out, 'wb').write(bmp_file(4, 2, PALETTE16, bytes(data)))


def bmp_rle8_jumps(out):
    """Runs, absolute runs and position jumps inside the picture."""
    palette = [((i * 7) & 255, (i * 13) & 255, 255 - i) for i in range(40)]
    data = bytearray([5, 3, 0, 4, 10, 11, 12, 13, 0, 2, 6, 2, 3, 20])  # row 0: run, absolute, jump 6 right 2 up
    data += bytes([0, 0])  # rest of row 2 stays index 0
    data += bytes([23, 30, 0, 0])  # row 3 full
    data += bytes([0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 4, 7, 0, 0])  # row 4: absolute 3, jump, run
    data += bytes([0, 1])
    open(out, 'wb').write(bmp_file(8, 1, palette, bytes(data)))


def bmp_40_bitfields(out):
    """16-bit 5-6-5 pixels with their masks after a 40-byte header."""
    src = source_pixels()
    stride = (WIDTH * 2 + 3) // 4 * 4
    data = bytearray()
    for y in reversed(range(HEIGHT)):
        row = bytearray()
        for x in range(WIDTH):
            r, g, b = src[(y * WIDTH + x) * 4:(y * WIDTH + x) * 4 + 3]
            row += struct.pack('<H', (r >> 3) << 11 | (g >> 2) << 5 | b >> 3)
        data += row + bytes(stride - len(row))
    masks = struct.pack('<III', 0xF800, 0x07E0, 0x001F)
    open(out, 'wb').write(bmp_file(16, 3, [], bytes(data), masks=masks))


MAKERS = {
    'tga-rgba-rle': lambda out: magick(out, '-compress', 'RLE', 'TGA:' + out),
    'tga-rgb-plain': lambda out: magick(out, 'TGA:' + out, alpha=False),
    'tga-rgba-top-down': lambda out: pillow_image().save(out, 'TGA', orientation=1),
    'tga-rgba-rle-top-down': lambda out: pillow_image().save(out, 'TGA', orientation=1, rle=True),
    'tga-palette-rle': lambda out: magick(out, '-type', 'Palette', '-compress', 'RLE', 'TGA:' + out, alpha=False),
    'tga-grey': lambda out: magick(out, '-colorspace', 'gray', 'TGA:' + out, alpha=False),
    'bmp-core': lambda out: magick(out, 'BMP2:' + out, alpha=False),
    'bmp-core-palette': lambda out: magick(out, '-colors', '12', 'BMP2:' + out, alpha=False),
    'bmp-40': lambda out: magick(out, 'BMP3:' + out, alpha=False),
    'bmp-40-4bit': lambda out: magick(out, '-colors', '12', 'BMP3:' + out, alpha=False),
    'bmp-40-1bit': lambda out: magick(out, '-colors', '2', 'BMP3:' + out, alpha=False),
    'bmp-pil-8bit': lambda out: pillow_image(False).quantize(50).save(out, 'BMP'),
    'bmp-rle8': lambda out: magick(out, '-type', 'Palette', '-compress', 'RLE', 'BMP3:' + out, alpha=False),
    'bmp-v5-argb': lambda out: magick(out, 'BMP:' + out),
    'bmp-v4-argb': bmp_v4_from_v5,
    'bmp-v5-565': lambda out: magick(out, '-define', 'bmp:subtype=RGB565', 'BMP:' + out, alpha=False),
    'bmp-top-down': bmp_top_down,
    'bmp-rle4': bmp_rle4,
    'bmp-rle8-jumps': bmp_rle8_jumps,
    'bmp-40-bitfields': bmp_40_bitfields,
    'jpeg-cjpeg': lambda out: cjpeg(out, '-quality', '85'),
    'jpeg-cjpeg-grey': lambda out: cjpeg(out, '-grayscale', '-quality', '90'),
    'jpeg-cjpeg-progressive': lambda out: cjpeg(out, '-progressive', '-quality', '75'),
    'jpeg-pil': lambda out: pillow_image(False).save(out, 'JPEG', quality=90, dpi=(150, 150)),
}


def decode(tool, path):
    if tool in ('magick', 'magick-lenient'):
        # ImageMagick keeps a Targa file's row order as an orientation tag; applying it
        # gives the picture the file's descriptor describes.
        # The lenient form takes the picture of a file that ends its data before the last
        # row (ImageMagick decodes it but calls the early end an error).
        run = subprocess.run([CONVERT, path, '-auto-orient', '-depth', '8', 'RGBA:-'], capture_output=True)
        if run.returncode != 0 and tool == 'magick':
            sys.exit(run.stderr.decode())
        raw = run.stdout
        size = subprocess.run([CONVERT, path, '-format', '%w %h\n', 'info:'], capture_output=True,
                              text=True).stdout.split()
        return int(size[0]), int(size[1]), raw
    if tool == 'pil':
        from PIL import Image
        image = Image.open(path)
        image.load()
        return image.size[0], image.size[1], image.convert('RGBA').tobytes()
    if tool == 'djpeg':
        out = subprocess.run([DJPEG, '-pnm', path], check=True, capture_output=True).stdout
        stream = io.BytesIO(out)
        magic = stream.readline().strip()
        fields = []
        while len(fields) < 3:
            line = stream.readline()
            if not line.startswith(b'#'):
                fields += line.split()
        width, height = int(fields[0]), int(fields[1])
        body = stream.read()
        channels = 1 if magic == b'P5' else 3
        rgba = bytearray()
        for i in range(width * height):
            sample = body[i * channels:(i + 1) * channels]
            rgba += (sample * 3 if channels == 1 else sample) + b'\xff'
        return width, height, bytes(rgba)
    sys.exit('unknown decoder ' + tool)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == 'make' and sys.argv[2] in MAKERS:
        MAKERS[sys.argv[2]](sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == 'decode':
        width, height, rgba = decode(sys.argv[2], sys.argv[3])
        print(width, height, rgba.hex())
    elif len(sys.argv) == 3 and sys.argv[1] == 'bands':
        from PIL import Image
        image = Image.open(sys.argv[2])
        image.load()
        print(image.mode, len(image.getbands()))
    else:
        sys.exit(__doc__)


if __name__ == '__main__':
    main()
