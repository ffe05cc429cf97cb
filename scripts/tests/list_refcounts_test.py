#!/usr/bin/env python3
"""Runs scripts/list_refcounts.py over a small tree of its own: a hand-written count is
counted, one marked as counted by hand on purpose is listed apart with its reason, and a
marker that is not right above the definition marks nothing."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]

HAND_WRITTEN = """uint32_t cPlain::Release() {
    const uint32_t count = --mRefCount;
    if (count == 0) delete this;
    return count;
}
"""
MARKED = """// A first line of the reason's comment block.
// Counted by hand: the count shares its word with a flag.
uint32_t cMarked::Release() {
    const uint32_t before = mWord.fetch_sub(1);
    if (before == 1) delete this;
    return before - 1;
}
"""
MARKED_TEMPLATE = """// Counted by hand: below the shared counts.
template <class I>
uint32_t cShader<I>::Release() {
    const uint32_t count = --mRefCount;
    if (count == 0) delete this;
    return count;
}
"""
MARKER_TOO_FAR = """// Counted by hand: a blank line parts this from the definition.

uint32_t cFar::Release() {
    const uint32_t count = --mRefCount;
    if (count == 0) delete this;
    return count;
}
"""
SHARED_COUNT = """uint32_t cHandler::Release() {
    KRGetCOMDirector()->Release();
    return cKRUnknownOf::Release();
}
"""


class ListRefcountsSortsMarkedBodies(unittest.TestCase):
    def test_marked_bodies_are_listed_apart_and_not_counted(self):
        with tempfile.TemporaryDirectory() as temp:
            tree = pathlib.Path(temp)
            (tree / "scripts").mkdir()
            shutil.copyfile(ROOT / "scripts/list_refcounts.py", tree / "scripts/list_refcounts.py")
            sources = {"lib/Plain.cpp": HAND_WRITTEN, "lib/Marked.cpp": MARKED, "lib/sub/Shader.cpp": MARKED_TEMPLATE,
                       "lib/Far.cpp": MARKER_TOO_FAR, "lib/Handler.cpp": SHARED_COUNT}
            for rel, text in sources.items():
                (tree / rel).parent.mkdir(parents=True, exist_ok=True)
                (tree / rel).write_text(text)
            subprocess.run(["git", "init", "-q"], cwd=tree, check=True)
            subprocess.run(["git", "add", "."], cwd=tree, check=True)
            done = subprocess.run([sys.executable, str(tree / "scripts/list_refcounts.py"), "--list"], cwd=tree,
                                  capture_output=True, text=True, check=True)
        lines = done.stdout.splitlines()
        self.assertIn("   2  lib", lines, done.stdout)
        self.assertIn("   2  in all", lines, done.stdout)
        self.assertTrue(any(l.startswith("lib/Plain.cpp:1: ") for l in lines), done.stdout)
        self.assertTrue(any(l.startswith("lib/Far.cpp:3: ") for l in lines), done.stdout)
        self.assertIn("   2  counted by hand on purpose:", lines, done.stdout)
        self.assertIn("      lib/Marked.cpp:3: the count shares its word with a flag.", lines, done.stdout)
        self.assertIn("      lib/sub/Shader.cpp:3: below the shared counts.", lines, done.stdout)
        self.assertNotIn("Handler", done.stdout)


if __name__ == "__main__":
    unittest.main()
