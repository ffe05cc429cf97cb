#include "fonts/KRFaceMatch.h"

#include <gtest/gtest.h>

namespace {

using tNames = std::vector<std::string>;

TEST(FaceMatch, FaceListsAreLowerCasedTrimmedAndSplitOutsideQuotes) {
    EXPECT_EQ(KRSplitFaceList(""), tNames{});
    EXPECT_EQ(KRSplitFaceList("  \t "), tNames{});
    EXPECT_EQ(KRSplitFaceList(" Tahoma ,\tDejaVu Sans ,x"), (tNames{"tahoma", "dejavu sans", "x"}));
    EXPECT_EQ(KRSplitFaceList("\"Odd, Face\",B"), (tNames{"odd, face", "b"}));
    // Names beyond the limit are dropped, the first ones kept.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "f" + std::to_string(i) + ",";
    tNames split = KRSplitFaceList(many);
    ASSERT_EQ(split.size(), kKRMaxFaceListNames);
    EXPECT_EQ(split.front(), "f0");
    EXPECT_EQ(split.back(), "f31");
}

// One row: the request, the file, and the score it must get.
struct ScoreCase {
    const char* what;
    tNames names;
    int32_t pitch;
    uint32_t style;
    const char* fileFace;
    uint32_t fileStyle;
    int32_t filePitch;
    uint32_t score;
};

TEST(FaceMatch, ScoringTable) {
    const ScoreCase cases[] = {
        {"first name, same style", {"a", "b"}, 1, 0, "a", 0, 1, 0},
        {"later name", {"a", "b"}, 1, 0, "b", 0, 1, 2},
        {"unnamed face", {"a", "b"}, 1, 0, "c", 0, 1, 32},
        {"names given: pitch not considered", {"a"}, 2, 0, "a", 0, 1, 0},
        {"no names: pitch differs", {}, 2, 0, "c", 0, 1, 4},
        {"no names: same pitch", {}, 1, 0, "c", 0, 1, 0},
        {"regular file for a bold request (subset)", {"a"}, 1, 1, "a", 0, 1, 8},
        {"bold file for a regular request", {"a"}, 1, 0, "a", 1, 1, 16},
        {"bold file for an italic request", {"a"}, 1, 2, "a", 1, 1, 16},
        {"bold file for a bold italic request (subset)", {"a"}, 1, 3, "a", 1, 1, 8},
        {"underline and strike-out are not file styles", {"a"}, 1, 0x3D, "a", 1, 1, 0},
        {"later name with a style mismatch", {"a", "b"}, 1, 0, "b", 2, 1, 18},
        {"unnamed face of the right style", {"a"}, 1, 1, "c", 1, 1, 32},
        {"pitch and style add up", {}, 2, 1, "c", 2, 1, 20},
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(KRScoreFontFile(c.names, c.pitch, c.style, c.fileFace, c.fileStyle, c.filePitch), c.score) << c.what;
    // The named face with a style mismatch (16 at worst) stays below an unnamed face of
    // the right style (32), as the worst file of a list stays below the search's start.
    EXPECT_LT(uint32_t(kKRFaceScoreLaterName + kKRFaceScoreStyleOther), uint32_t(kKRFaceScoreUnnamed));
    EXPECT_LT(uint32_t(kKRFaceScoreUnnamed + kKRFaceScoreStyleOther), uint32_t(kKRFaceScoreNoMatch));
}

TEST(FaceMatch, AnAliasStandsInOnlyWhileTheAskedFaceIsAbsent) {
    const std::map<std::string, std::vector<std::string>> aliases = {
        {"DejaVu Sans", {"Tahoma", "Arial"}},
        {"Liberation Serif", {"Times New Roman"}},
    };
    tNames names = {"arial", "times new roman", "courier"};
    KRApplyFaceAliases(names, aliases, {"dejavu sans"});
    EXPECT_EQ(names, (tNames{"dejavu sans", "liberation serif", "courier"}));

    // Registered faces are asked for as they are.
    names = {"arial", "times new roman"};
    KRApplyFaceAliases(names, aliases, {"arial", "times new roman"});
    EXPECT_EQ(names, (tNames{"arial", "times new roman"}));
}

TEST(FaceMatch, AReplacedNameIsWhatLaterAliasesSee) {
    // Aliases are visited in key order: "b" maps "x" to "b", then "c" maps "b" to "c".
    const std::map<std::string, std::vector<std::string>> chain = {{"B", {"x"}}, {"C", {"b"}}};
    tNames names = {"x"};
    KRApplyFaceAliases(names, chain, {});
    EXPECT_EQ(names, tNames{"c"});
    // In the other key order the first alias no longer sees its name.
    const std::map<std::string, std::vector<std::string>> reversed = {{"A", {"b"}}, {"B", {"x"}}};
    names = {"x"};
    KRApplyFaceAliases(names, reversed, {});
    EXPECT_EQ(names, tNames{"b"});
}

}  // namespace
