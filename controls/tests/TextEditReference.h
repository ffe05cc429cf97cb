#pragma once
// What a focused one-line text edit shows, built without our drawing code: pixman fills for
// the background, the selection band, the outline and the caret, FreeType's glyphs for the
// text; and the comparison of a picture of the screen with it.
#include "controls/IKRWinTextEdit.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace editpicture {

constexpr uint32_t kBackground = 0xff203020;
constexpr uint32_t kInk = 0xff000000, kSelectedInk = 0xffffffff;
constexpr uint32_t kSelection = 0xff3060c0, kCaret = 0xffc02020, kOutline = 0xff108010;

// The colours the reference is drawn in.
inline void ApplyColours(cIKRWinTextEdit* edit) {
    edit->SetColor(0, kInk);
    edit->SetColor(4, kSelectedInk);
    edit->SetColor(6, kCaret);
    edit->SetColor(7, kSelection);
    edit->SetColor(8, kOutline);
}

// An opaque, outlined edit on the screen showing one line of text with [from, to) selected
// and the caret at to.
struct sLine {
    cKRRect area;
    int32_t gutter = 0;      // the text's left inset
    int32_t baseline = 0;    // below the area's top
    int32_t lineHeight = 0;
    int32_t caretWidth = 1;
    std::string text;
    size_t from = 0, to = 0;
};

// The line both edit pictures show: "of" selected within a line of text.
inline sLine SelectionSample() {
    sLine line;
    line.area = {20, 20, 360, 80};
    line.text = "Sphinx of quartz";
    line.from = 7;
    line.to = 9;
    return line;
}

// The caret bar the reference draws: one pixel below the area's top, a line high.
inline cKRRect CaretBar(const sLine& line, ctrltest::FreeTypeFace& ft) {
    const int32_t x = line.area.left + line.gutter + ft.Width(line.text.substr(0, line.to));
    return {x, line.area.top + 1, x + line.caretWidth, line.area.top + 1 + line.lineHeight};
}

struct sOutcome {
    int32_t wrongFill = 0;  // pixels that are neither the reference's fill nor text ink
    int32_t differing = 0;  // ink pixels that only one of FreeType and the screen has
    int32_t bound = 0;      // the allowance for the two scan converters' differences
    size_t black = 0, white = 0;  // FreeType's ink outside and inside the selection
};

// Compares a width x height screen (pixel(x, y) answers its 0x..RRGGBB) with the reference.
template <class Pixel>
sOutcome Compare(const sLine& line, ctrltest::FreeTypeFace& ft, int32_t width, int32_t height, Pixel pixel) {
    const cKRRect& area = line.area;
    const int32_t left = area.left + line.gutter, baseline = area.top + line.baseline;
    const std::string before = line.text.substr(0, line.from);
    const std::string selected = line.text.substr(line.from, line.to - line.from);
    const int32_t bandLeft = left + ft.Width(before), bandRight = bandLeft + ft.Width(selected);
    controltest::PixmanPicture reference(width, height);
    reference.Fill(kBackground, {0, 0, width, height});
    reference.Fill(0xffffffff, area);
    reference.Fill(kSelection, {bandLeft, area.top, bandRight, area.top + line.lineHeight});
    reference.Fill(kOutline, {area.left, area.top, area.right, area.top + 1});
    reference.Fill(kOutline, {area.left, area.bottom - 1, area.right, area.bottom});
    reference.Fill(kOutline, {area.left, area.top, area.left + 1, area.bottom});
    reference.Fill(kOutline, {area.right - 1, area.top, area.right, area.bottom});
    reference.Fill(kCaret, CaretBar(line, ft));

    // FreeType's ink: black outside the band, white inside it.
    sOutcome outcome;
    ctrltest::PixelSet black, white = ctrltest::FreeTypeInk(ft, selected, bandLeft, baseline, &outcome.bound);
    for (const auto& p : ctrltest::FreeTypeInk(ft, line.text, left, baseline, &outcome.bound))
        if (p.first < bandLeft || p.first >= bandRight) black.insert(p);

    ctrltest::PixelSet ourBlack, ourWhite;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t shown = pixel(x, y) | 0xff000000u;
            const uint32_t expected = reference.At(x, y) | 0xff000000u;
            if (shown == kInk && expected != kInk)
                ourBlack.insert({x, y});
            else if (shown == kSelectedInk && expected == kSelection)
                ourWhite.insert({x, y});
            else if (shown != expected)
                ++outcome.wrongFill;
        }
    for (const auto& p : black) outcome.differing += !ourBlack.count(p);
    for (const auto& p : white) outcome.differing += !ourWhite.count(p);
    for (const auto& p : ourBlack) outcome.differing += !black.count(p);
    for (const auto& p : ourWhite) outcome.differing += !white.count(p);
    outcome.black = black.size();
    outcome.white = white.size();
    return outcome;
}

// Ink may only fall where text is, within the scan converters' allowance; every other pixel
// is the reference's.
inline void ExpectMatches(const sOutcome& outcome, const char* what) {
    EXPECT_EQ(outcome.wrongFill, 0) << what;
    EXPECT_GT(outcome.black, 100u) << what;
    EXPECT_GT(outcome.white, 20u) << what;
    EXPECT_LE(outcome.differing, outcome.bound) << what;
    std::printf("%s: %d of %zu ink pixels differ from FreeType (bound %d)\n", what, outcome.differing,
                outcome.black + outcome.white, outcome.bound);
}

}  // namespace editpicture
