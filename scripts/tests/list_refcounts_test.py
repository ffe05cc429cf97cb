#!/usr/bin/env python3
"""Runs scripts/list_refcounts.py over trees of its own: every form of a hand-written count
is listed and refused, a body that forwards to a base passes, one marked as counted by hand
on purpose is listed apart with its reason, and a marker that is not right above the
definition marks nothing. Then a hand-written count planted in a copy of the real tree is
refused, naming the planted file. The copy's own scripts/list_refcounts.py is run: it reads
the copy as it reads the real tree."""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".inl"}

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

# (file, text, the definition's line, or None when the text holds no hand-written count)
FORMS = [
    ("lib/InlineIncrement.h", "class cA : public cIA {\n    uint32_t AddRef() override { return ++mRefCount; }\n};\n", 2),
    ("lib/Constant.h", "struct cB : cIB {\n    unsigned long Release() override { return 1; }\n};\n", 2),
    ("lib/CountType.cpp", "std::uint32_t cC::AddRef() noexcept { return mCount.Add(); }\n", 1),
    ("lib/SharedHelper.cpp", "uint32_t\ncD::Release()\n{\n    if (!KRDropShareableReference(this, mRefCount, mShared)) return mRefCount;\n    delete this;\n    return 0;\n}\n", 2),
    ("lib/CompareExchange.cpp", "uint32_t cE::Release() {\n    uint32_t c = mRefCount.load();\n    while (c >= 2)\n        if (mRefCount.compare_exchange_weak(c, c - 1)) return c - 1;\n    delete this;\n    return 0;\n}\n", 1),
    ("lib/Trailing.h", "struct cF : cIF {\n    auto AddRef() -> uint32_t override { return mRefs += 1; }\n};\n", 2),
    ("lib/VoidRelease.h", "struct sBuffer {\n    void Release() { if (mCount.Drop() == 0) delete this; }\n};\n", 2),
    ("lib/ForwardsToBase.h", "class cG : public cBase, public cIG {\n    uint32_t AddRef() override { return cBase::AddRef(); }\n    uint32_t Release() override { return cBase::Release(); }\n};\n", None),
    ("lib/ForwardsToOwner.h", "class cH : public cIH {\n    uint32_t AddRef() override { return mOwner->AddRef(); }\n    uint32_t Release() override { return mOuter ? mOuter->Release() : Counted::Release(); }\n};\n", None),
    ("lib/Handle.cpp", "void cHandle::Release() {\n    if (mIndex == kEmpty) return;\n    GetRegistry()->ReleaseIndex(mIndex);\n    mIndex = kEmpty;\n}\n", None),
    ("lib/Callers.cpp", "void Use(cIA* a) {\n    a->AddRef();\n    if (a) a->Release();\n    // uint32_t Release() { return ++mRefCount; } in a comment\n}\n", None),
    ("lib/tests/FakeCount.h", "struct cFake : cIA {\n    uint32_t AddRef() override { return ++mRefCount; }\n};\n", None),
    ("framework/com/KRUnknownCounted.h", "struct cBase : cIA {\n    uint32_t AddRef() override { return mRefCount.Add(); }\n};\n", None),
]


def run_lister(tree):
    shutil.copyfile(ROOT / "scripts/list_refcounts.py", tree / "scripts/list_refcounts.py")
    return subprocess.run([sys.executable, str(tree / "scripts/list_refcounts.py"), "--list"], cwd=tree,
                          capture_output=True, text=True, timeout=300)


def write_tree(tree, sources):
    (tree / "scripts").mkdir(exist_ok=True)
    for rel, text in sources.items():
        (tree / rel).parent.mkdir(parents=True, exist_ok=True)
        (tree / rel).write_text(text)


class ListRefcountsSortsMarkedBodies(unittest.TestCase):
    def test_marked_bodies_are_listed_apart_and_not_counted(self):
        with tempfile.TemporaryDirectory() as temp:
            tree = pathlib.Path(temp)
            write_tree(tree, {"lib/Plain.cpp": HAND_WRITTEN, "lib/Marked.cpp": MARKED, "lib/sub/Shader.cpp": MARKED_TEMPLATE,
                              "lib/Far.cpp": MARKER_TOO_FAR, "lib/Handler.cpp": SHARED_COUNT})
            done = run_lister(tree)
        self.assertEqual(done.returncode, 1, done.stdout)
        lines = done.stdout.splitlines()
        self.assertIn("   2  lib", lines, done.stdout)
        self.assertIn("   2  in all", lines, done.stdout)
        self.assertTrue(any(l.startswith("lib/Plain.cpp:1: ") for l in lines), done.stdout)
        self.assertTrue(any(l.startswith("lib/Far.cpp:3: ") for l in lines), done.stdout)
        self.assertIn("   2  counted by hand on purpose:", lines, done.stdout)
        self.assertIn("      lib/Marked.cpp:3: the count shares its word with a flag.", lines, done.stdout)
        self.assertIn("      lib/sub/Shader.cpp:3: below the shared counts.", lines, done.stdout)
        self.assertNotIn("Handler", done.stdout)

    def test_every_form_of_a_hand_written_count_is_refused(self):
        for rel, text, line in FORMS:
            with self.subTest(rel), tempfile.TemporaryDirectory() as temp:
                tree = pathlib.Path(temp)
                write_tree(tree, {rel: text})
                done = run_lister(tree)
                if line is None:
                    self.assertEqual(done.returncode, 0, done.stdout)
                    self.assertIn("reference counts are clean", done.stdout)
                else:
                    self.assertEqual(done.returncode, 1, done.stdout)
                    self.assertTrue(done.stdout.startswith(f"{rel}:{line}: "), done.stdout)
                    self.assertIn("   1  in all", done.stdout.splitlines())


class ListRefcountsRefusesAPlantedCount(unittest.TestCase):
    def test_a_count_planted_in_a_copy_of_the_tree_is_refused(self):
        with tempfile.TemporaryDirectory() as temp:
            tree = pathlib.Path(temp)
            for path in ROOT.rglob("*"):
                rel = path.relative_to(ROOT)
                if rel.parts[0].startswith((".", "build")) or not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                    continue
                (tree / rel).parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, tree / rel)
            (tree / "scripts").mkdir(exist_ok=True)
            before = run_lister(tree)
            write_tree(tree, {"scenegraph/nodes/PlantedCount.h":
                              "class cPlanted : public cIPlanted {\n    uint32_t AddRef() override { return ++mRefCount; }\n};\n"})
            after = run_lister(tree)
        self.assertEqual(after.returncode, 1, after.stdout)
        self.assertIn("scenegraph/nodes/PlantedCount.h:2: return ++mRefCount;", after.stdout.splitlines())
        listed = lambda out: {l for l in out.splitlines() if re.match(r"\S+:\d+: ", l)}
        self.assertEqual(listed(after.stdout) - listed(before.stdout), {"scenegraph/nodes/PlantedCount.h:2: return ++mRefCount;"})


if __name__ == "__main__":
    unittest.main()
