/*
 * Checks the name hashing and the left/right renaming of bones. Ids are compared with a fixed
 * table and with a thousand names hashed by a Python script, so the C++ code is held against a
 * second implementation.
 */
#include "animation/common/NameId.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(NameIdTest, BoneNamesGiveTheirKnownIds) {
    const struct {
        const char* name;
        uint32_t id;
    } cases[] = {{"head", 0x42cd1793},       {"Head", 0x42cd1793},   {"HEAD", 0x42cd1793},
                 {"neck", 0x1a9f50fd},       {"root_rot", 0x6c918d88}, {"cinecam", 0x7af75043},
                 {"root_trans", 0xe6e97a71}, {"spine0", 0xe446cac7}, {"spine1", 0xe087d770},
                 {"spine2", 0xedc4f1a9},     {"", 0},                {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(NameToIdNoCase(c.name), c.id) << (c.name ? c.name : "(null)");
}

TEST(NameIdTest, RandomNamesMatchCrcmod) {
    const std::string out = RunSourceScript("animation/tests/anim_names.py", {"11"});
    ASSERT_FALSE(out.empty()) << "anim_names.py failed (python3-crcmod missing?)";
    std::istringstream lines(out);
    std::string hex;
    uint32_t expected = 0;
    int count = 0;
    // Each line holds a name as hex bytes, then its id in hex: "6162" stands for "ab". The loop
    // ends at the first line that does not parse, which the count after it would reveal.
    while (lines >> hex >> std::hex >> expected) {
        std::string name;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) name += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        EXPECT_EQ(NameToIdNoCase(name.c_str()), expected) << hex;
        ++count;
    }
    EXPECT_EQ(count, 1000);
}

TEST(NameIdTest, MirroringSwapsOnlyTheLowerCaseSidePrefixes) {
    const struct {
        const char* name;
        const char* mirrored;
    } cases[] = {{"l_x", "r_x"}, {"r_x", "l_x"}, {"l_", "r_"},   {"L_x", "L_x"}, {"R_arm", "R_arm"},
                 {"l", "l"},     {"", ""},       {"lx_", "lx_"}, {nullptr, ""}};
    for (const auto& c : cases) {
        // The old content shows that the output is overwritten even when the name is null or
        // empty.
        std::string out = "stale";
        MirrorSideName(c.name, out);
        EXPECT_EQ(out, c.mirrored) << (c.name ? c.name : "(null)");
    }
}

}  // namespace
