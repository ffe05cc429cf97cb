#!/usr/bin/env python3
"""Measures what a user with a large content folder waits for, against what the work costs,
in one run: the program's start to its first painted main-menu frame with the sample
content (the window's start) and its peak memory; then, for each count, that many more
content files and the time to the main menu against "packtool item" reading every item of
the same files in one process. The files are a mix as players collect them, made by the
fixture generator (content_mix.py): every kind of the sample content, each file distinct,
disabled and damaged files among them, nested folders and one package of about 20 MB.

Each program run starts on a virtual display of its own (xvfb-run), the time running from
just before it is started to its line "main menu painted"; the peak memory is its VmHWM
then. Every figure is the median of --repeat runs. Each count prints

    ratio loading N files: (menu - start) / packtool = X.XX

where below 1.3 meets the goal. A measurement, not a test: nothing here fails on time.

    loading_speed.py --program PROGRAM --packtool PACKTOOL [--counts 1000,5000] [--repeat N] [--limit SECONDS]
"""
import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "fixtureprefix"))
import content_mix  # noqa: E402
import headless  # noqa: E402

MARK = b"main menu painted\n"


def user_folder(env):
    users = glob.glob(os.path.join(env["WINEPREFIX"], "drive_c", "users", headless.PREFIX_USER, "Documents", "*",
                                   "The Zums 2"))
    if len(users) != 1:
        raise RuntimeError("the user-data folder is not in the prefix: %s" % users)
    return users[0]


def content_files(folder):
    """Every file below the three content folders (what packtool is given)."""
    files = []
    for sub in ("Downloads", "SavedZums", "Teleport"):
        for base, _, names in os.walk(os.path.join(folder, sub)):
            files += [os.path.join(base, name) for name in sorted(names)]
    return [path for path in files if os.path.isfile(path)]


def add_files(folder, pool, made, count):
    """The first count files of the mix in the content folders (each its own file: a link
    to the pool's copy, which nothing else links to)."""
    for sub in ("Downloads", "SavedZums", "Teleport"):
        mix = os.path.join(folder, sub, "Mix")
        if os.path.isdir(mix):
            shutil.rmtree(mix)
    for relative in made[:count]:
        target = os.path.join(folder, *relative.split("/"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.link(os.path.join(pool, *relative.split("/")), target)


def time_packtool(packtool, files, limit):
    start = time.monotonic()
    run = subprocess.run([packtool, "item"] + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         timeout=limit)
    took = time.monotonic() - start
    if run.returncode != 0:
        raise RuntimeError("packtool item exit %d" % run.returncode)
    return took


def peak_memory(pid):
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def time_program(program, env, limit):
    """Seconds from the start to the first painted main-menu frame, and the peak memory (MB)
    then; inside a virtual display (DISPLAY set)."""
    run_env = dict(env)
    run_env.pop("SDL_VIDEODRIVER", None)
    start = time.monotonic()
    process = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=run_env,
                               cwd=env["HOME"])
    try:
        deadline = start + limit
        for line in process.stdout:
            if line == MARK:
                return time.monotonic() - start, peak_memory(process.pid)
            if time.monotonic() > deadline:
                break
        raise RuntimeError("no main menu within %d s" % limit)
    finally:
        process.kill()
        process.wait(timeout=10)


def inner(args):
    env = dict(os.environ)
    took, memory = time_program(args.program, env, args.limit)
    print("%.3f %.1f" % (took, memory))
    return 0


def on_display(args, env):
    """The median time to the main menu and peak memory of --repeat runs."""
    command = ["xvfb-run", "-a", "-s", headless.SCREEN, sys.executable, os.path.abspath(__file__), "--inner",
               "--program", args.program, "--limit", str(args.limit)]
    runs = []
    for _ in range(args.repeat):
        out = subprocess.run(command, env=env, stdout=subprocess.PIPE, timeout=args.limit + 60, check=True)
        runs.append([float(word) for word in out.stdout.split()[-2:]])
    return statistics.median(run[0] for run in runs), statistics.median(run[1] for run in runs)


def median_packtool(args, files):
    return statistics.median(time_packtool(args.packtool, files, args.limit) for _ in range(args.repeat))


def outer(args):
    root = tempfile.mkdtemp(prefix="kp_loading_speed_")
    try:
        env = headless.world(root)
        headless.make_prefix(env, args.packtool)
        folder = user_folder(env)
        pool = os.path.join(root, "mix")
        made = content_mix.write(pool, args.packtool, max(args.counts))
        start, memory = on_display(args, env)
        print("start with the sample content (%d files): %.3f s to the main menu, peak memory %.1f MB"
              % (len(content_files(folder)), start, memory))
        for count in args.counts:
            add_files(folder, pool, made, count)
            files = content_files(folder)
            reference = median_packtool(args, files)
            menu, memory = on_display(args, env)
            print("%d more files (%d in all): main menu after %.3f s, packtool item %.3f s, peak memory %.1f MB"
                  % (count, len(files), menu, reference, memory))
            print("ratio loading %d files: (menu - start) / packtool = %.2f" % (count, (menu - start) / reference))
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", required=True)
    ap.add_argument("--packtool")
    ap.add_argument("--counts", default="1000,5000", type=lambda text: [int(n) for n in text.split(",")])
    ap.add_argument("--repeat", type=int, default=3, help="runs of each figure, whose median counts")
    ap.add_argument("--limit", type=int, default=300, help="limit of each run, in seconds")
    ap.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    args = ap.parse_args()
    args.program = os.path.abspath(args.program)
    if args.inner:
        return inner(args)
    args.packtool = os.path.abspath(args.packtool)
    return outer(args)


if __name__ == "__main__":
    sys.exit(main())
