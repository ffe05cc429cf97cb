"""Resizes a raw RGBA picture with a reference: Pillow's BICUBIC or ImageMagick's Catrom.

usage: resample_reference.py pil|magick in.rgba width height out.rgba new_width new_height
"""
import subprocess
import sys

from PIL import Image


def main():
    tool, source, width, height, target, new_width, new_height = sys.argv[1:8]
    width, height, new_width, new_height = int(width), int(height), int(new_width), int(new_height)
    if tool == "pil":
        with open(source, "rb") as f:
            picture = Image.frombytes("RGBA", (width, height), f.read())
        with open(target, "wb") as f:
            f.write(picture.resize((new_width, new_height), Image.BICUBIC).tobytes())
    elif tool == "magick":
        subprocess.run(["/usr/bin/convert", "-size", f"{width}x{height}", "-depth", "8", f"rgba:{source}",
                        "-filter", "Catrom", "-resize", f"{new_width}x{new_height}!", "-depth", "8",
                        f"rgba:{target}"], check=True, timeout=60)
    else:
        sys.exit(f"unknown tool {tool}")


main()
