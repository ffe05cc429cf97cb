"""The picture a sample texture must give in the program's preview, made without the
program: the texture's top level as the sample content writes it, block-compressed levels
decoded by Pillow's own decoder, then resized by Pillow's bicubic filter (the same cubic
kernel, a = -0.5) to the preview's size.

A see-through texture is resized as RGBA (Pillow weighs the colours by their alpha, that
is, premultiplied) and then laid over the picture window's fill by alpha (Pillow's
alpha_composite): the program blends over the fill before it resizes, which gives the same
picture, the resize being linear with weights summing to one.

The program weighs its taps at 16 phases between source pixels, Pillow at the exact
position, so the two differ a little where the picture changes sharply; callers state
their bound.
"""
import io
import os
import struct
import sys

from PIL import Image

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtureprefix"))
import user_content  # noqa: E402

# Surface description flags of a block-compressed picture file: caps, height, width,
# pixel format, linear size; its pixel format names a four-character code; its caps a texture.
DDS_FLAGS = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
DDS_FOURCC, DDS_TEXTURE = 0x4, 0x1000
FOURCC = {user_content.DXT1: b"DXT1", user_content.DXT5: b"DXT5"}


def decoded_block_level(data, fmt, width, height):
    """One block-compressed level decoded by Pillow, as RGBA."""
    header = struct.pack("<7I", 124, DDS_FLAGS, height, width, len(data), 0, 0) + bytes(44)
    header += struct.pack("<2I4s5I", 32, DDS_FOURCC, FOURCC[fmt], 0, 0, 0, 0, 0)
    header += struct.pack("<5I", DDS_TEXTURE, 0, 0, 0, 0)
    with Image.open(io.BytesIO(b"DDS " + header + data)) as picture:
        return picture.convert("RGBA")


def top_level(fmt, width, height, seed, pattern=None):
    """The top level of user_content.texture(name, fmt, width, height, seed, pattern), as RGBA."""
    rows = user_content.PATTERNS[pattern](width, height, seed) if pattern else user_content.picture(width, height, seed)
    if fmt == user_content.ARGB32:
        pixels = bytes(channel for row in rows for (b, g, r, a) in row for channel in (r, g, b, a))
        return Image.frombytes("RGBA", (width, height), pixels)
    return decoded_block_level(user_content.encode_level(rows, fmt), fmt, width, height)


def preview(fmt, width, height, seed, size):
    """The texture resized to the preview's size (width, height), as RGB; for opaque textures."""
    return top_level(fmt, width, height, seed).resize(size, Image.BICUBIC).convert("RGB")


def preview_over(picture, size, fill):
    """The texture of a manifest picture entry resized to the preview's size (width, height)
    and laid over the fill (red, green, blue) by its alpha, as RGB."""
    resized = top_level(picture["format"], picture["width"], picture["height"], picture["seed"],
                        picture.get("pattern")).resize(size, Image.BICUBIC)
    return Image.alpha_composite(Image.new("RGBA", size, fill + (255,)), resized).convert("RGB")
