#!/usr/bin/env python3
"""Builds the program's packages from their readable sources in data/:

- Res/Text/ukat.package: the labels of data/Text/Labels.txt as string tables;
- Res/Packages/KPUI.package: the layouts of data/UI/Layouts/ (type 0, layout group, instance =
  the id in the file name) and the images drawn by data/UI/images.py.

Every source is checked first (labels complete in every language, layouts well formed);
the records are written to a work folder and packed by the project's packtool. The output
is the same for the same sources.

    build_data.py --data DATA --packtool PACKTOOL --out KPDATA
"""
import argparse
import glob
import importlib.util
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import labels  # noqa: E402
import layouts  # noqa: E402

TEXT_PACKAGE = "Res/Text/ukat.package"
UI_PACKAGE = "Res/Packages/KPUI.package"
PACK_LIMIT = 300


def record_name(key):
    return "%08x-%08x-%08x.bin" % key[:3]


def load_images(data):
    spec = importlib.util.spec_from_file_location("kp_images", os.path.join(data, "UI", "images.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return {(module.IMAGE_TYPE, group, instance, 0): module.png(image)
            for (group, instance), image in module.images().items()}


def layout_records(data):
    records = {}
    for path in sorted(glob.glob(os.path.join(data, "UI", "Layouts", "*.layout"))):
        with open(path, "rb") as f:
            script = f.read()
        try:
            layouts.window_tree(script.decode("latin-1"))
        except layouts.LayoutError as error:
            raise SystemExit("%s: %s" % (path, error))
        records[(layouts.LAYOUT_TYPE, layouts.LAYOUT_GROUP, layouts.layout_id(path), 0)] = script
    return records


def label_records(data):
    try:
        table = labels.parse(os.path.join(data, "Text", "Labels.txt"))
    except labels.LabelError as error:
        raise SystemExit(str(error))
    gaps = labels.missing(table)
    if gaps:
        raise SystemExit("labels without a text: " + ", ".join("%s %s" % (labels.name(k), c) for k, c in gaps))
    return labels.records(table)


def pack(packtool, records, target, work):
    folder = os.path.join(work, os.path.basename(target))
    os.makedirs(folder)
    for key, body in records.items():
        with open(os.path.join(folder, record_name(key)), "wb") as f:
            f.write(body)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    result = subprocess.run([packtool, "create", target, folder, "--replace"], capture_output=True,
                            timeout=PACK_LIMIT)
    if result.returncode != 0:
        raise SystemExit("packtool create %s failed: %s" % (target, result.stderr.decode(errors="replace")))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--data", required=True)
    ap.add_argument("--packtool", required=True)
    ap.add_argument("--out", required=True, help="the data folder the program reads (KPData)")
    args = ap.parse_args()
    text = label_records(args.data)
    ui = layout_records(args.data)
    ui.update(load_images(args.data))
    with tempfile.TemporaryDirectory(prefix="kp_data_") as work:
        pack(args.packtool, text, os.path.join(args.out, TEXT_PACKAGE), work)
        pack(args.packtool, ui, os.path.join(args.out, UI_PACKAGE), work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
