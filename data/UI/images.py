"""The program's interface images, drawn with Pillow: the list's scroll bar, the tooltip
frame, the web dialog's row image and the control manager's shared images. Each is a PNG
image resource (type 0x856DDBAC) of the interface image group. Drawing is deterministic:
the same script gives the same bytes.

    images.py FOLDER    writes every image as GROUP-INSTANCE.png into FOLDER
"""
import io
import os
import sys

from PIL import Image, ImageDraw

IMAGE_TYPE = 0x856DDBAC
IMAGE_GROUP = 0x499DB772

# The house colours.
NAVY = (26, 32, 107, 255)
BLUE = (124, 144, 255, 255)
LIGHT = (168, 180, 255, 255)
PALE = (218, 221, 255, 255)
WHITE = (255, 255, 255, 255)
GREY = (160, 160, 160, 255)
# Pixels of this colour are transparent where an image is drawn with the colour key.
KEY = (255, 0, 255, 255)

# Instances named by the main menu's layout (kListBoxScrollbarThumb, ...Container).
LIST_THUMB = 0x6B1A0001
LIST_TRACK = 0x6B1A0002
TOOLTIP_FRAME = 0x14416190
WEB_LIST_ROW = 0xAC76E159


def bevel(draw, box, fill, light, dark):
    left, top, right, bottom = box
    draw.rectangle(box, fill=fill)
    draw.line([(left, bottom), (left, top), (right, top)], fill=light)
    draw.line([(left + 1, bottom), (right, bottom), (right, top + 1)], fill=dark)


def canvas(width, height, colour=(0, 0, 0, 0)):
    image = Image.new("RGBA", (width, height), colour)
    return image, ImageDraw.Draw(image)


def list_thumb():
    image, draw = canvas(12, 32)
    bevel(draw, (0, 0, 11, 31), BLUE, WHITE, NAVY)
    for y in (12, 15, 18):
        draw.line([(3, y), (8, y)], fill=PALE)
    return image


def list_track():
    image, draw = canvas(12, 64)
    draw.rectangle((0, 0, 11, 63), fill=PALE)
    draw.line([(0, 0), (0, 63)], fill=LIGHT)
    draw.line([(11, 0), (11, 63)], fill=LIGHT)
    return image


def tooltip_frame():
    """The text bubble's frame: a 5 x 5 grid of 16-pixel cells. Columns 0, 1 and 3 of rows 0
    to 3 are the box (corners, edges, the title section in row 1 and the section below it
    in row 2); row 4 holds the tails pointing right (columns 2-3) and left (columns 0-1),
    column 4 the tails pointing down (rows 2-3) and up (rows 0-1). Magenta is see-through.
    Each tail reaches half a cell into the box, where it covers the box's edge."""
    cell = 16
    image, draw = canvas(5 * cell, 5 * cell, KEY)
    fill, lower = (255, 255, 225, 255), (250, 250, 236, 255)
    box = 4 * cell
    draw.rounded_rectangle((0, 0, box - 1, box - 1), radius=6, fill=fill, outline=NAVY)
    draw.rectangle((1, 2 * cell, box - 2, 3 * cell - 1), fill=lower)
    half = cell // 2

    def tail(points, cover, edges):
        draw.polygon(points, fill=fill)
        draw.rectangle(cover, fill=fill)
        for edge in edges:
            draw.line(edge, fill=NAVY)

    # Pointing right: the box is left of the anchor.
    x, y = 2 * cell, 4 * cell
    tail([(x, y + 3), (x + 2 * cell - 1, y + half), (x, y + cell - 4)], (x, y + 3, x + half, y + cell - 4),
         [((x + half, y + 3), (x + 2 * cell - 1, y + half)), ((x + half, y + cell - 4), (x + 2 * cell - 1, y + half))])
    # Pointing left: the box is right of the anchor.
    x = 0
    tail([(x + 2 * cell - 1, y + 3), (x, y + half), (x + 2 * cell - 1, y + cell - 4)],
         (x + 2 * cell - 1 - half, y + 3, x + 2 * cell - 1, y + cell - 4),
         [((x, y + half), (x + 2 * cell - 1 - half, y + 3)), ((x, y + half), (x + 2 * cell - 1 - half, y + cell - 4))])
    # Pointing down: the box is above the anchor.
    x, y = 4 * cell, 2 * cell
    tail([(x + 3, y), (x + half, y + 2 * cell - 1), (x + cell - 4, y)], (x + 3, y, x + cell - 4, y + half),
         [((x + 3, y + half), (x + half, y + 2 * cell - 1)), ((x + cell - 4, y + half), (x + half, y + 2 * cell - 1))])
    # Pointing up: the box is below the anchor.
    y = 0
    tail([(x + 3, y + 2 * cell - 1), (x + half, y), (x + cell - 4, y + 2 * cell - 1)],
         (x + 3, y + 2 * cell - 1 - half, x + cell - 4, y + 2 * cell - 1),
         [((x + half, y), (x + 3, y + 2 * cell - 1 - half)), ((x + half, y), (x + cell - 4, y + 2 * cell - 1 - half))])
    # Column 2 of the box rows is not used.
    draw.rectangle((2 * cell, 0, 3 * cell - 1, box - 1), fill=KEY)
    return image


def web_list_row():
    image, draw = canvas(16, 16)
    draw.ellipse((2, 2, 13, 13), fill=BLUE, outline=NAVY)
    draw.line([(5, 8), (7, 10), (11, 5)], fill=WHITE, width=2)
    return image


def button_states(width=64, height=24):
    """Four states side by side: normal, highlighted, pressed, disabled."""
    image, draw = canvas(width * 4, height)
    states = [(BLUE, WHITE, NAVY), (LIGHT, WHITE, NAVY), (NAVY, NAVY, WHITE), (PALE, WHITE, GREY)]
    for n, (fill, light, dark) in enumerate(states):
        bevel(draw, (n * width, 0, n * width + width - 1, height - 1), fill, light, dark)
    return image


def slider_track():
    image, draw = canvas(64, 8)
    bevel(draw, (0, 2, 63, 5), PALE, NAVY, WHITE)
    return image


def slider_thumb(vertical):
    image, draw = canvas(10, 18) if not vertical else canvas(18, 10)
    bevel(draw, (0, 0, image.width - 1, image.height - 1), BLUE, WHITE, NAVY)
    return image


def arrows(count, size=16):
    """Arrow buttons side by side: up, down (and left, right)."""
    image, draw = canvas(size * count, size)
    shapes = [[(8, 4), (12, 11), (4, 11)], [(4, 5), (12, 5), (8, 12)],
              [(4, 8), (11, 4), (11, 12)], [(5, 4), (12, 8), (5, 12)]]
    for n in range(count):
        bevel(draw, (n * size, 0, n * size + size - 1, size - 1), BLUE, WHITE, NAVY)
        draw.polygon([(x + n * size, y) for x, y in shapes[n]], fill=WHITE)
    return image


def scroll_bar(size=16):
    """Twelve frames side by side: across (left arrow, left pressed, thumb, track, right
    arrow, right pressed), then the same six upright with up and down arrows. Every pixel is
    opaque: the bar covers what lies under it."""
    image, draw = canvas(size * 12, size)
    arrow = {"left": [(4, 8), (11, 4), (11, 12)], "right": [(5, 4), (12, 8), (5, 12)],
             "up": [(8, 4), (12, 11), (4, 11)], "down": [(4, 5), (12, 5), (8, 12)]}
    for half, (start, end) in enumerate((("left", "right"), ("up", "down"))):
        for n, kind in enumerate((start, start, "thumb", "track", end, end)):
            x = (6 * half + n) * size
            box = (x, 0, x + size - 1, size - 1)
            if kind == "track":
                draw.rectangle(box, fill=PALE)
                edges = [(x, 0), (x, size - 1)] if half else [(x, 0), (x + size - 1, 0)]
                far = [(x + size - 1, 0), (x + size - 1, size - 1)] if half else [(x, size - 1), (x + size - 1, size - 1)]
                draw.line(edges, fill=LIGHT)
                draw.line(far, fill=LIGHT)
                continue
            pressed = n in (1, 5)
            bevel(draw, box, NAVY if pressed else BLUE, NAVY if pressed else WHITE, WHITE if pressed else NAVY)
            if kind == "thumb":
                for step in (-3, 0, 3):
                    if half:
                        draw.line([(x + 4, 8 + step), (x + 11, 8 + step)], fill=PALE)
                    else:
                        draw.line([(x + 8 + step, 4), (x + 8 + step, 11)], fill=PALE)
            else:
                draw.polygon([(x + px, py) for px, py in arrow[kind]], fill=WHITE)
    return image


def drop_down_background():
    """Nine parts of 8 pixels around a plain middle."""
    image, draw = canvas(24, 24)
    bevel(draw, (0, 0, 23, 23), WHITE, NAVY, LIGHT)
    return image


def browser_button(symbol):
    image, draw = canvas(20, 20)
    bevel(draw, (0, 0, 19, 19), BLUE, WHITE, NAVY)
    if symbol == "up":
        draw.polygon([(10, 4), (15, 11), (5, 11)], fill=WHITE)
        draw.rectangle((8, 11, 12, 15), fill=WHITE)
    else:
        draw.rectangle((4, 6, 15, 14), outline=WHITE)
        draw.line([(4, 6), (8, 4), (12, 6)], fill=WHITE)
    return image


def file_icons():
    """Seven icons of 18 x 17 in one strip on the colour key: folder, open folder, up,
    drive, file, package, disabled package."""
    image, draw = canvas(18 * 7, 17, KEY)
    for n in range(7):
        x = n * 18
        if n in (0, 1, 3):
            draw.rectangle((x + 1, 4, x + 16, 14), fill=(240, 200, 80, 255), outline=NAVY)
            draw.rectangle((x + 1, 2, x + 7, 4), fill=(240, 200, 80, 255), outline=NAVY)
            if n == 1:
                draw.polygon([(x + 3, 14), (x + 6, 7), (x + 17, 7), (x + 14, 14)], fill=(250, 225, 130, 255),
                             outline=NAVY)
            if n == 3:
                draw.rectangle((x + 4, 9, x + 13, 12), fill=GREY)
        elif n == 2:
            draw.polygon([(x + 9, 2), (x + 15, 9), (x + 3, 9)], fill=NAVY)
            draw.rectangle((x + 7, 9, x + 11, 15), fill=NAVY)
        else:
            fill = WHITE if n == 4 else (BLUE if n == 5 else GREY)
            draw.polygon([(x + 3, 1), (x + 11, 1), (x + 15, 5), (x + 15, 16), (x + 3, 16)], fill=fill, outline=NAVY)
            draw.line([(x + 11, 1), (x + 11, 5), (x + 15, 5)], fill=NAVY)
    return image


def images():
    """{(group, instance): Pillow image} of every interface image."""
    return {
        (IMAGE_GROUP, LIST_THUMB): list_thumb(),
        (IMAGE_GROUP, LIST_TRACK): list_track(),
        (IMAGE_GROUP, TOOLTIP_FRAME): tooltip_frame(),
        (IMAGE_GROUP, WEB_LIST_ROW): web_list_row(),
        # The control manager's shared images.
        (IMAGE_GROUP, 0xE8963EF1): button_states(),            # button
        (IMAGE_GROUP, 0xA8963EF3): slider_track(),             # slider track
        (IMAGE_GROUP, 0xC8963EF6): slider_thumb(False),        # slider thumb
        (IMAGE_GROUP, 0x88963EC1): slider_thumb(True),         # vertical slider thumb
        (IMAGE_GROUP, 0xA8963EC4): slider_track().rotate(90, expand=True),  # vertical slider track
        (IMAGE_GROUP, 0xE8963EC7): scroll_bar(),               # scroll bar: arrows, thumb, track
        (IMAGE_GROUP, 0x68963ED6): arrows(2),                  # spinner
        (IMAGE_GROUP, 0xE8963EE5): drop_down_background(),     # drop-down background
        (IMAGE_GROUP, 0x683DB4E5): browser_button("up"),       # file browser: up a folder
        (IMAGE_GROUP, 0x683DB4E6): browser_button("drives"),   # file browser: drives
        (IMAGE_GROUP, 0x68963ED8): browser_button("drives"),   # file browser: drive list
        (IMAGE_GROUP, 0xA8963EEA): file_icons(),               # file browser icons
    }


def png(image):
    out = io.BytesIO()
    image.save(out, "PNG", optimize=False, compress_level=9)
    return out.getvalue()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for (group, instance), image in sorted(images().items()):
        with open(os.path.join(folder, "%08X-%08X.png" % (group, instance)), "wb") as f:
            f.write(png(image))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
