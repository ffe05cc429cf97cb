// The font object's text operations: measuring, fitting, wrapping and drawing runs of
// text. The public operations take text in the font's encoding; each converts it once and
// works on the 16-bit characters.
#include "fonts/KRFont.h"
#include "buffers2d/IKRFontRenderer.h"
#include "framework/text/KRLineBreak.h"
#include "framework/text/KRTextEncoding.h"

#include <algorithm>
#include <string>

namespace {

constexpr char16_t kLineFeed = 0x0A;
constexpr char16_t kCarriageReturn = 0x0D;
constexpr char16_t kSpace = 0x20;
// The two modes differ only for a first word wider than the line: one lets it stick out whole, the
// other cuts it.
constexpr int32_t kBreakKeepWords = 1;
constexpr int32_t kBreakSplitWords = 2;
// FindWrapWidth searches between these two bounds, ends included, and gives no other width but 0.
constexpr int32_t kMinWrapWidth = 20;
constexpr int32_t kMaxWrapWidth = 4000;
// Layout widths from the width of "a" when the caller leaves them open (-1).
constexpr int32_t kPreferredWidthInA = 12;
constexpr int32_t kMaximumWidthInA = 32;
// Taken off the width of each line but the last in WrapText.
constexpr int32_t kWrapMargin = 8;
constexpr int32_t kEllipsisRoomInSuffixes = 4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// Tabs and the no-break space 0xA0 are not blanks here, so they are neither trimmed nor allowed to
// hang over a line's end.
bool IsBlank(char16_t c) { return c == kSpace || (c >= 0x2002 && c <= 0x200B); }

bool IsLineEnd(char16_t c) { return c == kLineFeed || c == kCarriageReturn; }

// Number of characters that must stay together at the start of the text. It is at least 1 for
// non-empty text, which is what keeps the loops that step by it moving.
uint32_t ClusterLength(const char16_t* text, uint32_t count) {
    if (count == 0) return 0;
    return KRIsThaiChar(text[0]) ? std::max(1u, KRThaiClusterLength(text, count)) : 1;
}

// Bytes per unit of an encoding.
size_t UnitSize(int32_t encoding) { return encoding == kKRFontEncodingUTF16 ? 2 : 1; }

// Units of a framework string that holds text of an encoding.
uint32_t StringUnits(const cIKRString& text, int32_t encoding) { return text.Length() / uint32_t(UnitSize(encoding)); }

// 5-6-5 channels of the low 16 bits of a colour.
struct Channels {
    // Signed, because ChoosePalette subtracts channels and the difference is negative when the
    // background is the brighter one.
    int32_t red, green, blue;
};

// Bits above the low 16 are ignored: 0xF800 gives 31, 0, 0 and opaque white gives 31, 63, 31.
Channels Split565(uint32_t colour) {
    return {int32_t((colour >> 11) & 0x1F), int32_t((colour >> 5) & 0x3F), int32_t(colour & 0x1F)};
}

// Nothing is masked, so red and blue must lie in 0 to 31 and green in 0 to 63, or they would spill
// into their neighbours.
uint32_t Compose565(const Channels& c) { return uint32_t((c.red << 11) | (c.green << 5) | c.blue); }

}  // namespace

// --- Measuring ---

int32_t cKRFont::AdvanceOf(uint32_t character) {
    const cKRGlyphEntry* glyph = GetGlyph(character);
    // A character without a glyph takes no room at all, not even the extra spacing.
    return glyph ? glyph->advance + mExtraCharSpacing : 0;
}

// Turns a count of characters into units of the font's encoding: 16-bit units for UTF-16, where a
// character counts as one, and bytes otherwise. The cap at length keeps the result inside the
// caller's text.
uint32_t cKRFont::CharsToUnits(const void* text, uint32_t length, uint32_t characters) {
    if (mTextEncoding == kKRFontEncodingUTF16) return std::min(characters, length);
    return std::min(KRCharsToBytes(text, characters, mTextEncoding), length);
}

int32_t cKRFont::Measure16(const char16_t* text, uint32_t count) {
    int32_t width = 0;
    // Only the first character of a cluster adds its advance, so the marks that belong to a Thai
    // base character do not widen the text.
    for (uint32_t i = 0; i < count; i += ClusterLength(text + i, count - i)) width += AdvanceOf(text[i]);
    return width;
}

// Drops blanks at the end only; line ends stay and are measured. The count that remains goes to
// kept, which may be null.
int32_t cKRFont::MeasureTrimmed16(const char16_t* text, uint32_t count, uint32_t* kept) {
    while (count > 0 && IsBlank(text[count - 1])) --count;
    if (kept) *kept = count;
    return Measure16(text, count);
}

int32_t cKRFont::GetCharWidth(const void* text, uint32_t length) {
    if (!mOpened || length == 0) return 0;
    const cKRGlyphEntry* glyph = GetGlyph(DecodeFirstChar(text, length, nullptr));
    // This is the width of the glyph's image, which differs from the advance that places the next
    // character.
    return glyph ? glyph->x1 - glyph->x0 : 0;
}

int32_t cKRFont::GetCharAdvance(const void* text, uint32_t length) {
    if (!mOpened || length == 0) return 0;
    return AdvanceOf(DecodeFirstChar(text, length, nullptr));
}

int32_t cKRFont::GetCharLeftBearing(const void* text, uint32_t length) {
    if (!mOpened || length == 0) return 0;
    const cKRGlyphEntry* glyph = GetGlyph(DecodeFirstChar(text, length, nullptr));
    return glyph ? glyph->left : 0;
}

int32_t cKRFont::MeasureText(const void* text, uint32_t length) {
    if (!mOpened || length == 0) return 0;
    const cConvertedText converted = ConvertText(text, length, 4, false);
    return Measure16(converted.chars, converted.count);
}

int32_t cKRFont::MeasureTrimmed(const void* text, uint32_t length, uint32_t* outLength) {
    if (outLength) *outLength = 0;
    if (!mOpened || length == 0) return 0;
    const cConvertedText converted = ConvertText(text, length, 3, false);
    uint32_t kept = 0;
    const int32_t width = MeasureTrimmed16(converted.chars, converted.count, &kept);
    // The count of kept characters refers to the converted text and is mapped back, so the caller
    // gets a length in its own encoding.
    if (outLength) *outLength = kept ? CharsToUnits(text, length, kept) : 0;
    return width;
}

// The rectangle starts at 0, 0 and is one cell high, not one line height as in GetTextRect.
int32_t cKRFont::GetTextExtent(const void* text, uint32_t length, cKRRect* out) {
    const int32_t width = MeasureText(text, length);
    if (out) *out = {0, 0, width, GetCellHeight()};
    return width;
}

// --- Fitting ---

uint32_t cKRFont::FitChars(const void* text, uint32_t length, int32_t width, int32_t* outWidth) {
    if (outWidth) *outWidth = 0;
    if (!mOpened || length == 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(text);
    const size_t unitSize = UnitSize(mTextEncoding);
    uint32_t prefix = 0, previous = 0;
    int32_t measured = 0, previousWidth = 0;
    // Adds one source character at a time and measures the whole prefix again, so the cost grows
    // with the square of the fitted length. The last prefix is remembered for stepping back.
    while (prefix < length && measured < width) {
        previous = prefix;
        previousWidth = measured;
        // At least one unit is taken so that the loop ends even if no character length is found;
        // the cap below handles a character cut off by the end of the text.
        prefix += std::max(1u, KRCharByteLength(bytes + prefix * unitSize, length - prefix, mTextEncoding));
        prefix = std::min(prefix, length);
        measured = MeasureText(text, prefix);
    }
    // The last character went over the width and is taken back. With advances of 10 and a width of
    // 25 the loop stops at 30 and the result is 2 characters, 20 wide; a width of 20 is met
    // exactly and keeps both.
    if (measured > width) {
        prefix = previous;
        measured = previousWidth;
    }
    if (outWidth) *outWidth = measured;
    return prefix;
}

// Returns how many characters belong to the next line, counting the line end or the blanks that
// close it, so a caller can go on right behind them. A word is never split as long as at least one
// whole word fits.
uint32_t cKRFont::FitWords16(const char16_t* text, uint32_t count, int32_t width, int32_t breakMode,
                             const std::vector<int32_t>* sourceMap) {
    uint32_t taken = 0;
    int32_t total = 0;
    while (taken < count) {
        if (IsLineEnd(text[taken])) {
            ++taken;
            break;
        }
        const uint32_t unit = KRWordLength(text + taken, count - taken);
        // The word is tested without its blanks but added with them, so blanks may hang over the
        // edge. With advances of 10 and a width of 60, "abc de fg" takes "abc " for 40, then "de "
        // since 40 + 20 fits; the total of 70 then ends the line after 7 characters.
        if (total + MeasureTrimmed16(text + taken, unit, nullptr) > width) break;
        total += Measure16(text + taken, unit);
        taken += unit;
        if (total > width) break;
    }
    // Nothing was taken, so the first word alone is wider than the line and the break mode
    // decides.
    if (taken == 0) {
        if (breakMode == kBreakKeepWords) {
            // Whole units up to the first blank, line end or NUL: a unit carries the
            // blanks after its word, so the word ends where such a character is taken.
            auto endsWord = [](char16_t c) { return c == 0 || IsLineEnd(c) || IsBlank(c); };
            while (taken < count && !endsWord(text[taken])) {
                taken += KRWordLength(text + taken, count - taken);
                if (endsWord(text[taken - 1])) break;
            }
        } else if (breakMode == kBreakSplitWords) {
            // The first cluster is taken even if it is too wide, since a result of 0 would stop
            // callers in the middle of the text.
            taken = ClusterLength(text, count);
            while (taken < count) {
                const uint32_t next = taken + ClusterLength(text + taken, count - taken);
                // The part cut off stays narrower than the width, not equal to it: with advances
                // of 10 and a width of 50, a long word gives 4 characters.
                if (Measure16(text, next) >= width) break;
                taken = next;
            }
            // Characters that came from one source character stay together.
            if (sourceMap && !sourceMap->empty() && taken < count && (*sourceMap)[taken] == (*sourceMap)[taken - 1])
                ++taken;
        } else {
            // Under any other mode a first word that is too wide yields 0.
            return 0;
        }
    }
    // The blank after a word goes with it.
    if (taken > 1 && taken < count && !IsBlank(text[taken - 1]) && IsBlank(text[taken])) ++taken;
    return taken;
}

uint32_t cKRFont::FitWords(const void* text, uint32_t length, int32_t width, int32_t* outWidth, int32_t breakMode) {
    if (outWidth) *outWidth = 0;
    if (!mOpened || width == 0 || length == 0) return 0;
    const cConvertedText converted = ConvertText(text, length, 2, true);
    const std::u16string chars(converted.chars, converted.count);
    // The map is copied right after the conversion it belongs to, because MeasureText below
    // converts again.
    const std::vector<int32_t> sourceMap = mSourceMap;
    const uint32_t taken = FitWords16(chars.data(), uint32_t(chars.size()), width, breakMode, &sourceMap);
    // The split may fall at the very end, so a map that is not empty needs one entry beyond the
    // last character.
    const uint32_t sourceChars = sourceMap.empty() ? taken : uint32_t(sourceMap[taken]);
    const uint32_t units = CharsToUnits(text, length, sourceChars);
    // The blanks at the line's end are included here, so the reported width can be greater than
    // the one asked for.
    if (outWidth) *outWidth = MeasureText(text, units);
    return units;
}

int32_t cKRFont::CountLines(const void* text, uint32_t length, int32_t width, bool splitLongWords, bool* overflow) {
    if (overflow) *overflow = false;
    if (!mOpened) return 0;
    // FitWords takes nothing at width 0, which would end the count at once; a width of 1 still
    // moves forward word by word or cluster by cluster.
    if (width == 0) width = 1;
    const auto* bytes = static_cast<const uint8_t*>(text);
    const size_t unitSize = UnitSize(mTextEncoding);
    int32_t lines = 0;
    for (uint32_t position = 0; position < length;) {
        const void* rest = bytes + position * unitSize;
        const uint32_t taken =
            FitWords(rest, length - position, width, nullptr, splitLongWords ? kBreakSplitWords : kBreakKeepWords);
        if (taken == 0) break;
        // Measured without trailing blanks, so only a word that is itself too wide sets the flag,
        // not blanks hanging over the edge.
        if (overflow && MeasureTrimmed(rest, taken, nullptr) > width) *overflow = true;
        ++lines;
        position += taken;
    }
    return lines;
}

int32_t cKRFont::CountLinesSplit(const void* text, uint32_t length, int32_t width) {
    return CountLines(text, length, width, true, nullptr);
}

// Finds the smallest width at which the text, with its words kept whole, fills no more lines than
// the height holds. The binary search relies on a wider line never needing more lines. A height of
// 45 with lines of 20 allows 2 lines, and the first width tried is 2010.
int32_t cKRFont::FindWrapWidth(const void* text, uint32_t length, int32_t height) {
    const int32_t lineHeight = GetLineHeight();
    if (!mOpened || lineHeight <= 0) return 0;
    const int32_t allowed = height / lineHeight;
    int32_t low = kMinWrapWidth, high = kMaxWrapWidth;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        bool overflow = false;
        if (CountLines(text, length, mid, false, &overflow) > allowed || overflow) {
            low = mid + 1;
        } else {
            // High only moves to widths that passed, but the starting 4000 is untested, so the
            // search ends only once the last remaining width has been tried. If 4000 fails as
            // well, low passes high and the result is 0.
            if (low == high) return low;
            high = mid;
        }
    }
    return 0;
}

// --- Layout ---

bool cKRFont::GetTextRect(const void* text, uint32_t length, cKRRect* rect, bool wrapped, bool fixedWidth) {
    if (!mOpened || !rect) return false;
    const int32_t h = GetLineHeight();
    if (length == 0) {
        rect->right = rect->left;
        rect->bottom = rect->top + h;
    } else if (!wrapped) {
        rect->right = rect->left + MeasureText(text, length);
        rect->bottom = rect->top + h;
    } else if (fixedWidth) {
        // The width is given and the height follows: three lines of height 20 put the bottom 60
        // below the top.
        rect->bottom = rect->top + h * CountLinesSplit(text, length, rect->right - rect->left);
    } else {
        // The height is given and the width follows; it becomes 0 when no width in the search
        // range will do.
        rect->right = rect->left + FindWrapWidth(text, length, rect->bottom - rect->top);
    }
    return true;
}

// Chooses a size for the text and sets right and bottom from the rectangle's left and top. Short
// text stays on one line, text somewhat over the preferred width is folded into two, and longer
// text gets more lines until one arrangement stays below the maximum width. If none does, the
// rectangle is emptied and the result is false.
bool cKRFont::LayoutText(const void* text, uint32_t length, cKRRect* rect, int32_t preferredWidth,
                         int32_t maximumWidth, int32_t maximumHeight) {
    if (!mOpened || !rect) return false;
    const int32_t h = GetLineHeight();
    maximumHeight = std::max(maximumHeight, h);
    if (preferredWidth == -1 || maximumWidth == -1) {
        const cKRGlyphEntry* a = GetGlyph('a');
        const int32_t widthOfA = a ? a->x1 - a->x0 : 0;
        if (preferredWidth == -1) preferredWidth = kPreferredWidthInA * widthOfA;
        if (maximumWidth == -1) maximumWidth = kMaximumWidthInA * widthOfA;
        // An open or too small maximum must end up above the preferred width. With "a" 8 wide, the
        // open values become 96 and 256; a preferred width of 300 then raises the maximum to 600.
        if (preferredWidth >= maximumWidth) maximumWidth = 2 * preferredWidth;
    }
    auto place = [&](int32_t width, int32_t height) {
        rect->right = rect->left + width;
        rect->bottom = rect->top + height;
        return true;
    };
    const cConvertedText converted = ConvertText(text, length, 0, false);
    const bool hasLineFeed = std::find(converted.chars, converted.chars + converted.count, kLineFeed) !=
                             converted.chars + converted.count;
    // Text with a line feed skips the single-line cases; the width of 1 makes the search below
    // start from the fewest lines.
    int32_t d = 1;
    if (!hasLineFeed) {
        d = MeasureText(text, length);
        if (d < preferredWidth) return place(d, h);
        // Two lines are preferred for text between one and two preferred widths. If that fails,
        // the text may still go on a single line below the maximum.
        if (d < 2 * preferredWidth) {
            const int32_t f = FindWrapWidth(text, length, 2 * h);
            if (f != 0 && f < maximumWidth && maximumHeight >= 2 * h) return place(f, 2 * h);
        }
        if (d < maximumWidth) return place(d, h);
    }
    // A maximum width of 0 or less fits nothing.
    if (maximumWidth > 0 && h > 0) {
        // Starts at the fewest lines the plain width allows: 700 wide with a maximum of 300 begins
        // at 700 / 300 + 1 = 3. Breaking at words may need more, hence the loop.
        for (int32_t lines = d / maximumWidth + 1; lines <= maximumHeight / h; ++lines) {
            const int32_t f = FindWrapWidth(text, length, lines * h);
            if (f != 0 && f < maximumWidth && maximumHeight >= lines * h) return place(f, lines * h);
        }
    }
    place(0, 0);
    return false;
}

// Shortens the text in place so that it fits with the suffix behind it, and leaves text that
// already fits untouched. The wrapped form goes to WrapText, which calls back here with wrapped
// off for its last line, so the recursion ends there.
bool cKRFont::EllipsizeText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect, bool wrapped) {
    if (wrapped) return WrapText(text, suffix, rect);
    if (!mOpened) return false;
    const int32_t w = rect.right - rect.left;
    const uint32_t units = StringUnits(text, mTextEncoding);
    if (FitChars(text.Data(), units, w, nullptr) >= units) return true;
    const int32_t suffixWidth = MeasureText(suffix.Data(), StringUnits(suffix, mTextEncoding));
    // There is no room for text beside the suffix, so the string becomes empty instead of holding
    // the suffix alone. A negative width ends here too.
    if (suffixWidth >= w) {
        text.AssignChars(nullptr, 0);
        return true;
    }
    // With advances of 10, a width of 100 and a suffix 30 wide, 7 characters stay and fill the
    // width exactly with the suffix.
    uint32_t kept = FitChars(text.Data(), units, w - suffixWidth, nullptr);
    const size_t unitSize = UnitSize(mTextEncoding);
    auto unitAt = [&](uint32_t i) {
        const auto* b = reinterpret_cast<const uint8_t*>(text.Data()) + i * unitSize;
        // Units are put together from bytes, low byte first, because the string offers its
        // contents as plain characters.
        return unitSize == 2 ? char16_t(b[0] | (b[1] << 8)) : char16_t(b[0]);
    };
    while (kept > 0 && unitAt(kept - 1) == kSpace) --kept;
    // The string's length is in bytes, so the units kept are multiplied by their size.
    text.Resize(uint32_t(kept * unitSize));
    text.AppendString(suffix);
    return true;
}

// Cuts the text to the lines that fit the rectangle's height. No line breaks are inserted: full
// lines are copied as they are, and only the last is shortened. A rectangle lower than one line
// leaves the text empty.
bool cKRFont::WrapText(cIKRString& text, const cIKRString& suffix, const cKRRect& rect) {
    if (!mOpened) return false;
    const int32_t h = GetLineHeight();
    const int32_t w = rect.right - rect.left;
    const int32_t maxLines = h > 0 ? (rect.bottom - rect.top) / h : 0;
    const size_t unitSize = UnitSize(mTextEncoding);
    const uint32_t units = StringUnits(text, mTextEncoding);
    const int32_t suffixWidth = MeasureText(suffix.Data(), StringUnits(suffix, mTextEncoding));
    cKRString kept;
    uint32_t position = 0;
    for (int32_t line = 0; line < maxLines && position < units; ++line) {
        const char* rest = text.Data() + position * unitSize;
        if (line == maxLines - 1) {
            // The last line takes the rest of the text, shortened with the suffix.
            cKRString last(rest, uint32_t((units - position) * unitSize));
            // With a width of 200 and a suffix 12 wide, the last line gets 200 - 48 = 152. A
            // suffix wide enough to use up the whole width leaves this line empty.
            EllipsizeText(last, suffix, cKRRect{0, 0, w - kEllipsisRoomInSuffixes * suffixWidth, h}, false);
            kept.AppendString(last);
            break;
        }
        const uint32_t taken = FitWords(rest, units - position, w - kWrapMargin, nullptr, kBreakSplitWords);
        if (taken == 0) break;
        kept.AppendChars(rest, uint32_t(taken * unitSize));
        position += taken;
    }
    text = kept;
    return true;
}

// --- Drawing ---

bool cKRFont::BeginPass(cITovBuffer* target, bool* began) {
    *began = false;
    // Without a target, or inside a pass that is already open, there is nothing to begin. Since
    // began stays false, EndPass will then leave the outer pass alone.
    if (!target || mDrawingDepth != 0) return true;
    if (!mRenderer || !mRenderer->BeginDraw(this, target, RendererMode())) return false;
    ++mDrawingDepth;
    *began = true;
    return true;
}

// Must receive the flag BeginPass set, so that only the call that opened the pass closes it.
void cKRFont::EndPass(cITovBuffer* target, bool began) {
    if (!began) return;
    if (mRenderer) mRenderer->EndDraw(this, target, RendererMode());
    --mDrawingDepth;
}

// Lets several draws share one renderer pass. Calls nest by count, and only the outermost pair
// reaches the renderer: after two begins, the second end closes the pass. Each successful call
// needs its EndDrawing.
bool cKRFont::BeginDrawing(cITovBuffer* target) {
    if (!mOpened) return false;
    if (mDrawingDepth++ == 0 && mRenderer) mRenderer->BeginDraw(this, target, RendererMode());
    return true;
}

bool cKRFont::EndDrawing(cITovBuffer* target) {
    if (!mOpened || mDrawingDepth == 0) return false;
    if (--mDrawingDepth == 0 && mRenderer) mRenderer->EndDraw(this, target, RendererMode());
    return true;
}

// Makes the palette for a colour pair current, from a list ordered by latest use. A palette is
// recognised by its first and last entries, which hold background and foreground unchanged, all 32
// bits of them.
void cKRFont::ChoosePalette(uint32_t foreground, uint32_t background) {
    const auto matches = [&](const cPalette& p) { return p[kPaletteEntries - 1] == foreground && p[0] == background; };
    if (mCurrentPalette && matches(*mCurrentPalette)) return;
    for (auto it = mPalettes.begin(); it != mPalettes.end(); ++it) {
        if (!matches(*it)) continue;
        // Splicing moves the list node without copying it, so the palette keeps its address.
        mPalettes.splice(mPalettes.begin(), mPalettes, it);
        mCurrentPalette = &mPalettes.front();
        return;
    }
    cPalette palette;
    // The channels of the 16-bit 5-6-5 screen colour, graded in 15 steps of 8 entries.
    const Channels fg = Split565(foreground), bg = Split565(background);
    std::fill(palette.begin(), palette.begin() + 8, background);
    for (int32_t k = 0; k < 15; ++k) {
        // For a red of 31 over 0, step 8 gives 31 * 8 / 16 = 15 and fills entries 72 to 79.
        const Channels mix{bg.red + (fg.red - bg.red) * k / 16, bg.green + (fg.green - bg.green) * k / 16,
                           bg.blue + (fg.blue - bg.blue) * k / 16};
        std::fill(palette.begin() + 8 + 8 * k, palette.begin() + 16 + 8 * k, Compose565(mix));
    }
    std::fill(palette.begin() + 120, palette.end(), foreground);
    // The entry dropped is the one unused for longest. It may be the current palette, so the
    // pointer has to be set again before anyone reads it.
    if (mPalettes.size() >= kMaxCachedPalettes) mPalettes.pop_back();
    mPalettes.push_front(palette);
    mCurrentPalette = &mPalettes.front();
}

// Works in two passes: the first places the glyphs and moves the pen, the second fills in where
// their pixels are. The pen moves for clipped and empty glyphs too, so its end position does not
// depend on the clip.
bool cKRFont::DrawRun16(cITovBuffer* target, const char16_t* text, uint32_t count, uint32_t colour,
                        const cKRRect* clip, cKRTextPen& pen) {
    mPlacements.clear();
    mPlacementGlyphs.clear();
    for (uint32_t i = 0; i < count; ++i) {
        // A missing character is drawn as the replacement character; if that has no glyph either,
        // it is skipped and the pen stays.
        const cKRGlyphEntry* glyph = GetGlyph(text[i]);
        if (!glyph) glyph = GetGlyph(mReplacementCharacter);
        if (!glyph) continue;
        const int32_t width = glyph->x1 - glyph->x0, height = glyph->y1 - glyph->y0;
        if (width > 0 && height > 0) {
            cKRGlyphPlacement p;
            p.left = pen.x + glyph->left;
            p.top = pen.y + glyph->top + mExtraLineSpacing;
            p.right = p.left + width;
            p.bottom = p.top + height;
            p.width = width;
            p.height = height;
            p.character = int32_t(text[i]);
            // Edges are exclusive: a glyph whose right edge equals the clip's left is left out.
            const bool visible = !clip || (p.left < clip->right && p.top < clip->bottom && clip->left < p.right &&
                                           clip->top < p.bottom);
            if (visible) {
                mPlacements.push_back(p);
                // Kept in step with the placements, index by index. The entries are read again
                // after further GetGlyph calls, so their addresses must survive those.
                mPlacementGlyphs.push_back(glyph);
            }
        }
        pen.x += glyph->advance + mExtraCharSpacing;
    }
    // Fetching glyphs may have moved the strip: resolve the pointers only now.
    const cKRGlyphCache* cache = GetGlyphCache();
    for (size_t i = 0; i < mPlacements.size(); ++i) {
        mPlacements[i].source = cache->At(uint32_t(mPlacementGlyphs[i]->x0), uint32_t(mPlacementGlyphs[i]->y0));
        mPlacements[i].sourcePitch = int32_t(cache->Pitch());
    }
    // Without a target the run still moves the pen, so it can serve for positioning alone.
    if (!target || mPlacements.empty() || !mRenderer) return true;
    const bool palette = mRenderMode == kKRFontRenderPalette && mCurrentPalette;
    // The same argument points to a whole palette or to a single colour, and the mode passed along
    // tells the renderer how to read it.
    return mRenderer->DrawGlyphs(this, target, mPlacements.data(), uint32_t(mPlacements.size()), RendererMode(),
                                 palette ? mCurrentPalette->data() : &colour, clip);
}

bool cKRFont::DrawText(cITovBuffer* target, int32_t x, int32_t y, const void* text, uint32_t length, uint32_t colour,
                       uint32_t background, const cKRRect* clip, cKRTextPen* pen) {
    if (!mOpened) return false;
    if (length == 0) return true;
    const cConvertedText converted = ConvertText(text, length, 1, false);
    // The font's own colour is resolved before the palette is chosen from it.
    if (colour == kKRFontOwnColor) colour = mTextColor;
    if (mRenderMode == kKRFontRenderPalette) {
        // An open background becomes 0, or white when the text colour is itself 0, so that the two
        // ends of the palette differ.
        if (background == kKRFontOwnColor) background = colour != 0 ? 0 : kOpaqueWhite;
        ChoosePalette(colour, background);
    }
    bool began = false;
    if (!BeginPass(target, &began)) return false;
    // A given pen overrides x and y and receives the position after the last character, so
    // successive runs can be joined.
    cKRTextPen position = pen ? *pen : cKRTextPen{x, y};
    DrawRun16(target, converted.chars, converted.count, colour, clip, position);
    if (pen) *pen = position;
    EndPass(target, began);
    return true;
}

bool cKRFont::DrawTextInRect(cITovBuffer* target, const cKRRect& rect, const void* text, uint32_t length,
                             int32_t alignment, uint32_t colour, uint32_t background, const cKRRect* clip,
                             cKRTextPen* pen) {
    if (!mOpened) return false;
    if (length == 0) return true;
    const cConvertedText converted = ConvertText(text, length, 0, false);
    const std::u16string chars(converted.chars, converted.count);
    const int32_t savedEncoding = mTextEncoding;
    // The lines below work on the converted copy, so the font counts as UTF-16 until the end. Each
    // way out from here has to restore the saved encoding.
    mTextEncoding = kKRFontEncodingUTF16;
    bool began = false;
    if (!BeginPass(target, &began)) {
        mTextEncoding = savedEncoding;
        return false;
    }
    const int32_t width = rect.right - rect.left;
    // The pen's x serves as the start only for alignments other than 0, 1 and 2, which set their
    // own.
    const int32_t startX = (pen && pen->x != rect.left) ? pen->x : rect.left;
    cKRTextPen lastPen = pen ? *pen : cKRTextPen{};
    const uint32_t count = uint32_t(chars.size());
    uint32_t position = 0;
    // A line is drawn if it starts above the bottom: in a height of 50 with lines of 20 they start
    // at 0, 20 and 40, and the third reaches 60 unless the clip cuts it.
    for (int32_t y = rect.top; width > 0 && y < rect.bottom && position < count; y += GetLineHeight()) {
        const char16_t* line = chars.data() + position;
        const uint32_t taken = FitWords16(line, count - position, width, kBreakSplitWords, nullptr);
        if (taken == 0) break;
        uint32_t drawn = taken;
        while (drawn > 0 && (IsLineEnd(line[drawn - 1]) || IsBlank(line[drawn - 1]))) --drawn;
        const int32_t lineWidth = Measure16(line, drawn);
        int32_t x = startX;
        if (alignment == 0) x = rect.left;
        else if (alignment == 1) x = rect.left + (width / 2 - lineWidth / 2);
        else if (alignment == 2) x = rect.right - lineWidth;
        if (drawn > 0 && target) {
            cKRTextPen linePen{x, y};
            const uint32_t lineColour = colour == kKRFontOwnColor ? mTextColor : colour;
            if (mRenderMode == kKRFontRenderPalette)
                ChoosePalette(lineColour, background == kKRFontOwnColor ? (lineColour != 0 ? 0 : kOpaqueWhite)
                                                                        : background);
            DrawRun16(target, line, drawn, lineColour, clip, linePen);
            // Lines without visible text do not get here, so the caller's pen ends behind the last
            // line that was drawn.
            lastPen = linePen;
        }
        position += taken;
    }
    if (pen) *pen = lastPen;
    EndPass(target, began);
    mTextEncoding = savedEncoding;
    return true;
}
