#!/usr/bin/env python3
"""Runs the program twice under a virtual display through headless.py, once as it starts by
itself and once with extra program arguments, and compares the two pictures of its window
(xwd read-backs): they must be the same size and no pixel may differ by more than the
tolerance in any channel. Each run's output must also hold the lines given for it, which
say what the run was (which device drew, for instance), so that two runs that fell back to
the same path are not taken for a match.

    same_window.py --program PROGRAM --packtool PACKTOOL --out-dir FOLDER
                   [--input INPUT]... [--after-close COMMAND]... [--limit SECONDS]
                   [--expect-size WxH] [--tolerance N]
                   [--plain-line TEXT]... [--other-line TEXT]... -- OTHER-ARGUMENTS...

Exit status 0 when both runs succeeded, said what they should and their pictures match."""
import argparse
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# ImageMagick's convert, as headless.py uses it.
CONVERT = "/usr/bin/convert"


def run(args, png, extra):
    """One run of headless.py; its exit status and its printed output."""
    command = [sys.executable, os.path.join(HERE, "headless.py"), "--program", args.program, "--packtool",
               args.packtool, "--png", png, "--limit", str(args.limit)]
    if args.expect_size:
        command += ["--expect-size", args.expect_size]
    for text in args.input:
        command += ["--input", text]
    for text in args.after_close:
        command += ["--after-close", text]
    command += ["--"] + extra
    # headless.py bounds each of its own waits; this bound only catches a harness that hangs.
    result = subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=6 * args.limit + 120)
    return result.returncode, result.stdout + result.stderr


def picture(png):
    """The picture's width, height and its pixels as RGB bytes, row by row."""
    size = subprocess.run([CONVERT, "png:" + png, "-format", "%w %h", "info:"], capture_output=True, text=True,
                          check=True, timeout=30).stdout.split()
    width, height = int(size[0]), int(size[1])
    pixels = subprocess.run([CONVERT, "png:" + png, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                            timeout=60).stdout
    if len(pixels) != width * height * 3:
        raise ValueError("%s: %d bytes of pixels for %d x %d" % (png, len(pixels), width, height))
    return width, height, pixels


def differences(first, second, tolerance):
    """The number of pixels that differ by more than the tolerance and the first of them."""
    wa, ha, a = picture(first)
    wb, hb, b = picture(second)
    if (wa, ha) != (wb, hb):
        return None, "sizes differ: %d x %d and %d x %d" % (wa, ha, wb, hb)
    count, where = 0, None
    for index in range(0, len(a), 3):
        p, q = a[index:index + 3], b[index:index + 3]
        if p != q and max(abs(x - y) for x, y in zip(p, q)) > tolerance:
            count += 1
            if where is None:
                at = index // 3
                where = "first at %d,%d: %s against %s" % (at % wa, at // wa, tuple(p), tuple(q))
    return count, where


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--packtool", required=True)
    ap.add_argument("--out-dir", required=True, help="where the two pictures go")
    ap.add_argument("--input", action="append", default=[], help="as headless.py's --input, for both runs")
    ap.add_argument("--after-close", action="append", default=[], help="as headless.py's --after-close")
    ap.add_argument("--limit", type=int, default=120, help="limit of each wait, in seconds")
    ap.add_argument("--expect-size", help="WIDTHxHEIGHT both pictures must have")
    ap.add_argument("--tolerance", type=int, default=0, help="largest difference allowed in a channel")
    ap.add_argument("--plain-line", action="append", default=[], help="a line the plain run must print")
    ap.add_argument("--other-line", action="append", default=[], help="a line the other run must print")
    ap.add_argument("arguments", nargs="+", help="the other run's program arguments")
    args = ap.parse_args()

    os.makedirs(args.out_dir, exist_ok=True)
    runs = [("plain", [], args.plain_line), ("other", args.arguments, args.other_line)]
    pictures, ok = [], True
    for name, extra, lines in runs:
        png = os.path.join(args.out_dir, "window-%s.png" % name)
        if os.path.exists(png):
            os.remove(png)
        status, output = run(args, png, extra)
        pictures.append(png)
        missing = [line for line in lines if line not in output.splitlines()]
        if status != 0 or missing or not os.path.exists(png):
            sys.stdout.write("==== the %s run (status %d)\n%s\n" % (name, status, output))
            for line in missing:
                print("the %s run never printed: %s" % (name, line))
            ok = False
    if not ok:
        return 1
    count, where = differences(pictures[0], pictures[1], args.tolerance)
    if count is None:
        print(where)
        return 1
    print("%d pixels differ by more than %d%s" % (count, args.tolerance, "; " + where if where else ""))
    return 0 if count == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
