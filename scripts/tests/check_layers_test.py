#!/usr/bin/env python3
"""Plants each kind of fault scripts/check_layers.py guards against in a copy of the tree
and expects the check to refuse it, naming it; the untouched copy must pass. The copy holds
the README, the CMake files and the check itself as they are, and every other file of the
tree empty under its own name (the real tree's includes are the `layers` test's concern),
so each run of the check stays short. The copy's own scripts/check_layers.py is run: it
reads the copy as it reads the real tree."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
COPIED_SUFFIXES = {".h", ".hpp", ".cpp", ".c", ".inl", ".inc"}
KEPT = ("CMakeLists.txt", "README.md", "check_layers.py")


def copy_tree(to):
    for top in ROOT.iterdir():
        if top.is_dir() and not top.name.startswith((".", "build")):
            (to / top.name).mkdir()
    for path in ROOT.rglob("*"):
        rel = path.relative_to(ROOT)
        if not path.is_file() or rel.parts[0].startswith((".", "build")) or path.suffix not in COPIED_SUFFIXES | {".txt", ".md", ".py"}:
            continue
        (to / rel).parent.mkdir(parents=True, exist_ok=True)
        if path.name in KEPT:
            shutil.copyfile(path, to / rel)
        else:
            (to / rel).touch()


class CheckLayersRefusesFaults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.temp = tempfile.TemporaryDirectory()
        cls.tree = pathlib.Path(cls.temp.name)
        copy_tree(cls.tree)

    @classmethod
    def tearDownClass(cls):
        cls.temp.cleanup()

    def run_check(self):
        done = subprocess.run([sys.executable, str(self.tree / "scripts/check_layers.py")],
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout

    def plant(self, rel, text):
        """Writes a file of the copy (a new one or over an old one) until the case ends."""
        path = self.tree / rel
        old = path.read_text() if path.exists() else None
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        self.addCleanup(lambda: path.write_text(old) if old is not None else path.unlink())

    def edit(self, rel, old, new):
        text = (self.tree / rel).read_text()
        self.assertIn(old, text, f"the copy's {rel} no longer holds the text this case edits")
        self.plant(rel, text.replace(old, new, 1))

    def map_row(self, folder):
        for line in (self.tree / "README.md").read_text().splitlines():
            if line.startswith(f"| `{folder}/` |"):
                return line
        self.fail(f"README.md has no row for {folder}/")

    def assertRefused(self, *expected):
        code, out = self.run_check()
        self.assertEqual(code, 1, out)
        for text in expected:
            self.assertIn(text, out)

    def test_the_untouched_copy_passes(self):
        code, out = self.run_check()
        self.assertEqual(code, 0, out)
        self.assertIn("layers are clean", out)

    def test_include_sources_are_refused(self):
        # (planted file, its text, what the check must say)
        cases = [
            ("windows/PlantedRelative.cpp", '#include "../controls/KRWinBtn.h"\n',
             ['windows/PlantedRelative.cpp: includes "../controls/KRWinBtn.h" (controls/KRWinBtn.h) by a relative path that climbs',
              "from controls/, which windows does not build on"]),
            ("windows/layout/PlantedUp.cpp", '#include "controls/KRWinBtn.h"\n',
             ["windows/layout/PlantedUp.cpp: includes \"controls/KRWinBtn.h\" from controls/, which windows does not build on"]),
            ("resdb/tools/PlantedUp.h", '#include "graphics/device/KRGraphic4Device.h"\n',
             ["resdb/tools/PlantedUp.h: includes \"graphics/device/KRGraphic4Device.h\" from graphics/"]),
            ("framework/PlantedEpoll.cpp", "#include <sys/epoll.h>\n",
             ["framework/PlantedEpoll.cpp: includes <sys/epoll.h>, a system header"]),
            ("fonts/PlantedPng.cpp", "#include <png.h>\n",
             ["fonts/PlantedPng.cpp: includes <png.h>, a system header"]),
            ("content/net/PlantedFilesystem.cpp", "#include <filesystem>\n",
             ["content/net/PlantedFilesystem.cpp: includes <filesystem>, whose services only platform/ may use"]),
            ("animation/channels/PlantedUp.cpp", '#include "animation/controllers/AnimControllerBase.h"\n',
             ['animation/channels/PlantedUp.cpp: includes "animation/controllers/AnimControllerBase.h" from animation/controllers/, a room above animation/channels/']),
            ("animation/ik/PlantedUp.h", '#include "../nodes/IChoreoQueue.h"\n',
             ['animation/ik/PlantedUp.h: includes "../nodes/IChoreoQueue.h" from animation/nodes/, a room above animation/ik/']),
            ("animation/gestures/PlantedRoom.h", '#include "animation/common/NameId.h"\n',
             ["animation/gestures/: a room without a place in ROOM_ORDER"]),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel):
                self.plant(rel, text)
                self.assertRefused(*expected)
                self.doCleanups()

    def test_tests_and_declared_libraries_are_accepted(self):
        self.plant("windows/tests/PlantedTestUp.cpp", '#include "controls/KRWinBtn.h"\n#include <sys/epoll.h>\n')
        self.plant("animation/tests/PlantedTestUp.cpp", '#include "animation/system/AnimClassTable.h"\n')
        self.plant("animation/choreo/PlantedDown.cpp", '#include "animation/controllers/AnimControllerBase.h"\n#include "animation/common/NameId.h"\n')
        self.plant("imagecodecs/codecs/PlantedJpeg.cpp", "#include <jpeglib.h>\n#include <cstdio>\n#include <stdint.h>\n")
        code, out = self.run_check()
        self.assertEqual(code, 0, out)

    def test_map_faults_are_refused(self):
        scenegraph = self.map_row("scenegraph")
        row_end = scenegraph[scenegraph.rindex("|", 0, len(scenegraph) - 1):]
        cases = [
            ("the scenegraph row says less than its DEPENDS",
             lambda: self.edit("README.md", scenegraph, scenegraph.replace(row_end, "| resdb, math |")),
             ["the row of scenegraph/ lacks graphics/, which scenegraph's DEPENDS names"]),
            ("a DEPENDS grows without its row",
             lambda: self.edit("content/CMakeLists.txt", "DEPENDS resdb", "DEPENDS math resdb"),
             ["the row of content/ lacks math/, which content's DEPENDS names"]),
            ("a row names more than its DEPENDS",
             lambda: self.edit("README.md", self.map_row("math"), self.map_row("math").replace("| framework, platform |", "| resdb, framework, platform |")),
             ["the row of math/ names resdb/, which math's DEPENDS does not"]),
            ("a library has no row",
             lambda: self.edit("README.md", self.map_row("inspector") + "\n", ""),
             ["the folder map has no row for inspector/"]),
            ("a row names a folder that does not exist",
             lambda: self.edit("README.md", scenegraph, scenegraph + "\n| `meshes/` | meshes | math |"),
             ["the folder map names meshes/, which does not exist"]),
            ("rows out of layer order",
             lambda: self.edit("README.md", self.map_row("graphics") + "\n", scenegraph + "\n" + self.map_row("graphics") + "\n"),
             ["the row of scenegraph/ builds on graphics/, which comes later in the map"]),
            ("the subsystem list names a missing folder",
             lambda: self.edit("CMakeLists.txt", " animation ", " meshes materials animation "),
             ["KR_SUBSYSTEMS names meshes, which has no CMakeLists.txt"]),
            ("the subsystem list out of order",
             lambda: self.edit("CMakeLists.txt", "controls inspector", "inspector controls"),
             ["KR_SUBSYSTEMS names inspector before controls"]),
        ]
        for name, plant, expected in cases:
            with self.subTest(name):
                plant()
                self.assertRefused(*expected)
                self.doCleanups()


if __name__ == "__main__":
    unittest.main()
