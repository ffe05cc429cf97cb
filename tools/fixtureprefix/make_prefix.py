#!/usr/bin/env python3
"""Makes a Windows prefix folder with the game installed, as the game's 32-bit installers
leave it in a 64-bit prefix: "system.reg" with the App Paths entries of the game and its
expansion packs and the game's own keys (under Wow6432Node), "user.reg" with the user's
shell folders, the drive links, the installation folders and the user-data folder.

The registry files are written here, independently of the program's own writer, in the
text format the prefix's registry server keeps.

    make_prefix.py PREFIX [options]

Options shape the registry for tests of the unusual cases (see --help); --content fills
the user-data folder with sample content (user_content.py).
"""
import argparse
import os
import sys

import user_content

BASE_EXE = "Zums2.exe"
MAKER = "Zeb Games"
APP_PATHS = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\"
WOW = "Software\\Wow6432Node\\"
PROGRAM_FILES = "C:\\Program Files (x86)"
# Products the generator knows by name; other pack names get a folder of their own.
PRODUCTS = {
    "Zums2.exe": "The Zums 2",
    "Zums2EP1.exe": "The Zums 2 University",
    "Zums2EP2.exe": "The Zums 2 Nightlife",
}
USER_DATA_FOLDERS = ["Downloads", "SavedZums", "Teleport", "Config", "Logs", "Neighborhoods",
                     "Collections", "Thumbnails", "Cameras"]
GAME_DATA_FOLDERS = ["NQData/Res/Text", "NQData/Res/Catalog", "NQData/Res/UI", "NQData/Sys",
                     "NQData/Res/Locale/English"]


def escape(text, also):
    """The format's escapes: backslash, the quote or brackets, controls, non-ASCII."""
    names = {7: "a", 8: "b", 9: "t", 10: "n", 11: "v", 12: "f", 13: "r", 27: "e"}
    units = text.encode("utf-16-le")
    units = [units[i] | units[i + 1] << 8 for i in range(0, len(units), 2)]
    out = []
    for i, u in enumerate(units):
        nxt = units[i + 1] if i + 1 < len(units) else None
        if u > 127:
            hexnext = nxt is not None and chr(nxt) in "0123456789abcdefABCDEF"
            out.append("\\x%04x" % u if hexnext else "\\x%x" % u)
        elif u < 32:
            if u in names:
                out.append("\\" + names[u])
            else:
                octnext = nxt is not None and chr(nxt) in "01234567"
                out.append("\\%03o" % u if octnext else "\\%o" % u)
        else:
            c = chr(u)
            if c == "\\" or c in also:
                out.append("\\")
            out.append(c)
    return "".join(out)


class Hive:
    def __init__(self, relative_to, win64):
        self.relative_to = relative_to
        self.win64 = win64
        self.keys = {}  # path -> list of (name, text form of the data)

    def set(self, key, name, data):
        values = self.keys.setdefault(key, [])
        values[:] = [v for v in values if v[0].lower() != name.lower()]
        values.append((name, data))

    def text(self):
        lines = ["WINE REGISTRY Version 2", ";; All keys relative to " + self.relative_to, ""]
        if self.win64:
            lines.append("#arch=win64")
        stamp = 1700000000
        for key in sorted(self.keys, key=str.lower):
            stamp += 1
            lines.append("")
            lines.append("[%s] %d" % (escape(key, "[]"), stamp))
            lines.append("#time=%x" % (stamp * 10000000 + 116444736000000000))
            for name, data in self.keys[key]:
                lines.append(("@" if name == "" else '"%s"' % escape(name, '"')) + "=" + data)
        return "\n".join(lines) + "\n"


def sz(text):
    return '"%s"' % escape(text, '"')


def dword(n):
    return "dword:%08x" % n


def hex_text(text):
    """A string written as bytes (as some installers leave it), with continued lines."""
    data = (text + "\0").encode("utf-16-le")
    out, line = "hex(1):", ""
    parts = ["%02x" % b for b in data]
    for i, p in enumerate(parts):
        line += p + ("," if i + 1 < len(parts) else "")
        if len(line) > 70 and i + 1 < len(parts):
            out += line + "\\\n  "
            line = ""
    return out + line


def host(prefix, program_path):
    """Host folder of a C: path inside the prefix."""
    assert program_path[:3].upper() == "C:\\"
    return os.path.join(prefix, "drive_c", *program_path[3:].split("\\"))


def product_name(exe):
    if exe in PRODUCTS:
        return PRODUCTS[exe]
    return "The Zums 2 " + os.path.splitext(exe)[0].replace("Zums2", "")


def install_folder(exe):
    return PROGRAM_FILES + "\\" + MAKER + "\\" + product_name(exe)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("prefix", help="folder to make (created when missing)")
    ap.add_argument("--user", default="tester", help="profile name under C:\\users")
    ap.add_argument("--arch", choices=["win64", "win32"], default="win64")
    ap.add_argument("--no-game", action="store_true", help="a prefix without the game")
    ap.add_argument("--packs", default="Zums2EP1.exe",
                    help='"EPsInstalled" verbatim (comma-separated executables); "-" leaves it out')
    ap.add_argument("--without-entry", action="append", default=[], metavar="EXE",
                    help="leave out the App Paths entry of this executable")
    ap.add_argument("--not-installed", action="append", default=[], metavar="EXE",
                    help='this executable\'s entry has "Installed"=0')
    ap.add_argument("--drop-value", action="append", default=[], metavar="EXE:VALUE",
                    help="leave one value out of an App Paths entry ('@' for the default value)")
    ap.add_argument("--display-name", default="The Zums 2", help='"DisplayName" of the game key; "-" leaves it out')
    ap.add_argument("--language", default="1",
                    help='"Language" (the game\'s language number) of every game key\'s "1.0"; "-" leaves it out')
    ap.add_argument("--hex-path", action="store_true", help='write the base game\'s "Path" as hex(1) bytes')
    ap.add_argument("--region", help='"Region" (the edition code) of every product\'s game key')
    ap.add_argument("--content", metavar="PACKTOOL",
                    help="fill the user-data folder with sample content packed by this packtool; "
                         "its manifest goes to PREFIX/content-manifest.json")
    args = ap.parse_args()

    prefix = os.path.abspath(args.prefix)
    win64 = args.arch == "win64"
    program_files = PROGRAM_FILES if win64 else "C:\\Program Files"
    system = Hive("\\\\Machine", win64)
    user = Hive("\\\\User\\\\S-1-5-21-0-0-0-1000", win64)
    soft = WOW if win64 else "Software\\"

    # Keys the prefix itself keeps in the plain view.
    system.set("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", sz("C:\\Program Files"))
    system.set(APP_PATHS + "wordpad.exe", "", sz("C:\\Program Files\\Windows NT\\Accessories\\wordpad.exe"))
    if win64:
        system.set("Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir (x86)", sz(PROGRAM_FILES))

    drops = {}
    for item in args.drop_value:
        exe, _, value = item.partition(":")
        drops.setdefault(exe.lower(), set()).add("" if value == "@" else value.lower())

    packs = [] if args.packs == "-" else args.packs.split(",")
    executables = [] if args.no_game else [BASE_EXE] + [p for p in packs if p]
    folders = []
    for exe in executables:
        name = product_name(exe)
        folder = install_folder(exe).replace(PROGRAM_FILES, program_files)
        game_key = "Software\\" + MAKER + "\\" + name
        entry = soft + APP_PATHS[len("Software\\"):] + exe
        values = [("", sz(folder + "\\TZ\\Bin\\" + exe)),
                  ("Game Registry", sz(game_key)),
                  ("Installed", dword(0 if exe in args.not_installed else 1)),
                  ("Path", hex_text(folder) if (args.hex_path and exe == BASE_EXE) else sz(folder))]
        for value_name, data in values:
            if exe in args.without_entry:
                break
            if value_name.lower() not in drops.get(exe.lower(), set()):
                system.set(entry, value_name, data)
        key = soft + game_key[len("Software\\"):]
        system.set(key, "DisplayName", sz(name))
        system.set(key, "Version", sz("1.0.0.%d" % (len(folders) + 1)))
        if args.language != "-":
            system.set(key + "\\1.0", "Language", dword(int(args.language, 0)))
        if args.region is not None:
            system.set(key, "Region", sz(args.region))
        if exe == BASE_EXE:
            if args.display_name == "-":
                system.keys[key] = [v for v in system.keys[key] if v[0] != "DisplayName"]
            else:
                system.set(key, "DisplayName", sz(args.display_name))
            if args.packs != "-":
                system.set(key, "EPsInstalled", sz(args.packs))
        folders.append(folder)

    profile = "C:\\users\\" + args.user
    shell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders"
    for value_name, sub in [("Personal", "Documents"), ("AppData", "AppData\\Roaming"),
                            ("Local AppData", "AppData\\Local"), ("My Music", "Music"), ("Desktop", "Desktop")]:
        user.set(shell, value_name, sz(profile + "\\" + sub))
    system.set("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common Documents",
               sz("C:\\users\\Public\\Documents"))

    os.makedirs(os.path.join(prefix, "dosdevices"), exist_ok=True)
    os.makedirs(os.path.join(prefix, "drive_c", "windows", "Fonts"), exist_ok=True)
    for letter, target in (("c:", "../drive_c"), ("z:", "/")):
        link = os.path.join(prefix, "dosdevices", letter)
        if not os.path.islink(link):
            os.symlink(target, link)
    for folder in folders:
        for sub in GAME_DATA_FOLDERS + ["TZ/Bin"]:
            os.makedirs(os.path.join(host(prefix, folder), *sub.split("/")), exist_ok=True)
    for sub in ["Desktop", "Music", "AppData/Roaming", "AppData/Local"]:
        os.makedirs(os.path.join(host(prefix, profile), *sub.split("/")), exist_ok=True)
    os.makedirs(host(prefix, "C:\\users\\Public\\Documents"), exist_ok=True)
    if not args.no_game:
        user_data = host(prefix, profile + "\\Documents\\" + MAKER + "\\The Zums 2")
        for sub in USER_DATA_FOLDERS:
            os.makedirs(os.path.join(user_data, sub), exist_ok=True)
        if args.content:
            manifest = user_content.make_user_content(user_data, args.content)
            user_content.write_manifest(os.path.join(prefix, "content-manifest.json"), manifest)
    else:
        os.makedirs(host(prefix, profile + "\\Documents"), exist_ok=True)

    for name, hive in (("system.reg", system), ("user.reg", user)):
        with open(os.path.join(prefix, name), "w", encoding="ascii", newline="\n") as f:
            f.write(hive.text())
    return 0


if __name__ == "__main__":
    sys.exit(main())
