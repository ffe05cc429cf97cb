/*
 * Opens a font file through the scaler, turns size and scale into a transform and line metrics,
 * and converts text to 16-bit units for glyph lookup. Settings can be made before opening: they
 * are stored, and Open applies them once the file is there. Two glyph caches, monochrome and grey,
 * are shared state, and settings that would make their contents stale empty them. Size is the
 * exception, since it is refused while either cache holds a glyph. Scaler errors go to the file
 * object, so the open state is asked again after such calls.
 */
#include "fonts/KRFont.h"

#include "fonts/KRFontRenderer.h"
#include "fonts/KRThaiShaper.h"
#include "fonts/scaler/ScalerRecord.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRTextEncoding.h"

#include <algorithm>
#include <cmath>

using namespace nKRScaler;

namespace {

// At 72 dots per inch a point equals a pixel, so sizes can go to the scaler as pixel counts.
constexpr int32_t kDotsPerInch = 72;
constexpr double kFixedOne = 65536.0;
constexpr float kMinGamma = 0.0f, kMaxGamma = 10.0f;
constexpr float kMinContrast = -1.0f, kMaxContrast = 1.0f;
constexpr float kMinScale = 0.01f, kMaxScale = 1000.0f;
constexpr float kMinSpacingScale = 0.1f, kMaxSpacingScale = 10.0f;
// Ascender, descender and line gap reach at most this many ems each; faces claiming more
// are damaged.
constexpr int32_t kMaxMetricEms = 4;
// Line heights of PostScript faces above this get one more pixel.
constexpr uint32_t kPostScriptTallLine = 28;
constexpr uint32_t kStyleRequestedBits = 0x3C;
constexpr uint32_t kStyleFileBits = 0x3;

// Sample characters a face needs to count as supporting a code page.
struct CodePageSamples {
    int32_t codePage;
    // A zero second sample means that one character decides.
    char16_t samples[2];
};

constexpr CodePageSamples kCodePageSamples[] = {
    {0, {0x0061, 0}},         {1252, {0x0061, 0}},      {874, {0x0E01, 0x0E2C}}, {932, {0x3061, 0x30A4}},
    {936, {0x70A7, 0x7535}},  {949, {0xC2B9, 0xC9D1}},  {950, {0x6F54, 0x70B5}}, {1250, {0x0142, 0}},
    {1251, {0x0401, 0}},      {1253, {0x0370, 0x0393}}, {1254, {0x011E, 0}},     {1255, {0x05D0, 0x05E2}},
    {1256, {0x0621, 0x0641}}, {1257, {0x0160, 0}},
};

}  // namespace

cKRFont::cKRFont() = default;

cKRFont::~cKRFont() {
    Close();
    // A renderer set on a font that never opened is still held.
    SetRenderer(nullptr);
}

cIKRUnknown* cKRFont::Create() { return new cKRFont; }

bool cKRFont::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRFont::kIID) return KRAnswerInterface<cIKRFont>(this, out);
    return false;
}

// --- Opening and closing ---

bool cKRFont::Open() {
    // An open font answers true without reloading, so a path set meanwhile takes effect only after
    // Close and another Open.
    if (mOpened || mPath.Length() == 0) return mOpened;
    if (!KRFileExists(mPath)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log("KRFont", 3, "no font file at \"%s\"\n", mPath.CStr());
        return false;
    }
    if (mFile.Open(mPath.CStr())) {
        // While the file was closed SetSize could only store the value; calling it again now sets
        // the transform and the metrics. Size 0 means none was chosen, and the step is skipped.
        if (mSize != 0 && !SetSize(mSize)) {
            mFile.Close();
            return false;
        }
        mFile.GetName(mFaceName, kKRFontNameFamily);
        // Underline, strike-out and the other requested bits survive, while bold and italic are
        // replaced by the file's: stored bits 0x5 with an italic file (0x2) give 0x4 | 0x2 = 0x6.
        mStyleBits = (mStyleBits & kStyleRequestedBits) | (mFile.GetStyleBits() & kStyleFileBits);
        mPitch = mFile.IsFixedPitch() ? kKRFontPitchFixed : kKRFontPitchVariable;
        int32_t error = 0;
        mReplacementGlyph = mFile.IsOpen() ? ScalerCharToGlyph(mFile.Scaler(), mReplacementCharacter, &error) : 0;
        if (error) {
            mFile.OnScalerError(error, "looking up the replacement character");
            mReplacementGlyph = 0;
        }
        // The open state is read after the scaler lookup above, whose error handling may have
        // changed it.
        mOpened = mFaceName.Length() != 0 && mFile.IsOpen();
        if (!mOpened) {
            cBQDebugMessage(8, __FILE__, __LINE__).Log("KRFont", 3, "the font \"%s\" has no face name\n", mPath.CStr());
            mFile.Close();
        }
    }
    // A renderer set before opening is kept; one is made only when there is none.
    if (mOpened && !mRenderer) {
        // Factory or fallback: a renderer class registered by id, else the built-in one.
        cIKRFontRenderer* renderer = nullptr;
        if (!KRCreateInstance(cKRFontRenderer::kCLSID, &renderer)) {
            renderer = new cKRFontRenderer;
            renderer->AddRef();
        }
        SetRenderer(renderer);
        // SetRenderer took its own reference, so the one from creation is given up here.
        renderer->Release();
    }
    RebuildCoverageTable();
    return mOpened;
}

// Path, size, style bits and scales stay, so the font can be opened again. Emptying the caches
// also lets SetSize accept a new size afterwards.
bool cKRFont::Close() {
    if (!mOpened) return true;
    SetRenderer(nullptr);
    EmptyCaches();
    mCurrentPalette = nullptr;
    mPalettes.clear();
    mFile.Close();
    mOpened = false;
    return true;
}

// --- Settings ---

void cKRFont::GetFaceName(cIKRString& out) { out = mFaceName; }

bool cKRFont::HasStyleBits(uint32_t mask) { return (mStyleBits & mask) == mask; }

uint32_t cKRFont::GetStyle() { return mStyleBits; }

void cKRFont::SetStyleBits(uint32_t mask, bool on) {
    mask &= kStyleRequestedBits;
    mStyleBits = on ? (mStyleBits | mask) : (mStyleBits & ~mask);
}

int32_t cKRFont::GetPitch() { return mPitch; }

uint32_t cKRFont::GetSize() { return mSize; }

bool cKRFont::SetSize(uint32_t pixels) {
    // Cached images belong to the size they were rendered at, so one font never mixes two sizes.
    if (pixels == 0 || mMonochromeCache.HoldsGlyphs() || mGreyCache.HoldsGlyphs()) return false;
    mSize = std::min(pixels, kMaxSize);
    if (!mFile.IsOpen()) return true;
    return ApplyTransform() && ComputeMetrics();
}

// Sets the scaler's transform for the size and scales; false (with the reason logged)
// when the scaler refuses it.
bool cKRFont::ApplyTransform() {
    // The products are 16.16 pixels per em: size 20 at scale 1.5 gives 1.5 * 65536 * 20 = 1966080,
    // which is 30 pixels.
    const double x = std::trunc(double(mScaleX) * kFixedOne * mSize);
    const double y = std::trunc(double(mScaleY) * kFixedOne * mSize);
    // The scaler addresses at most kMaxPixelsPerEm; asking it for more would cost the file.
    const double limit = double(kMaxPixelsPerEm) * kFixedOne;
    // Must come before the casts to int32_t below: scale 1000 at size 2048 makes about 1.3e11, far
    // beyond that type.
    if (x > limit || y > limit) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRFont", 3, "size %u scaled by %g x %g is above %d pixels per em\n", mSize, double(mScaleX),
                 double(mScaleY), kMaxPixelsPerEm);
        return false;
    }
    // Only the diagonal is filled, so the transform stretches each axis on its own and never
    // slants or rotates.
    const int32_t matrix[4] = {int32_t(x), 0, 0, int32_t(y)};
    int32_t error = 0;
    SetScalerTransform(mFile.Scaler(), false, kDotsPerInch, kDotsPerInch, matrix, true, &error);
    if (error) {
        mFile.OnScalerError(error, "setting the size");
        return false;
    }
    return true;
}

bool cKRFont::ComputeMetrics() {
    const ScalerRecord* scaler = mFile.Scaler();
    if (!scaler) return false;
    // 16.16 values, each division truncating toward zero. Each is held to what the size can
    // need, so that a damaged face cannot make lines (and the box glyphs half a line high)
    // of any height.
    const int64_t limit = int64_t(kMaxMetricEms) * std::max(scaler->yPixelsPerEm, 1) * 65536;
    // At 20 pixels per em the limit is 80 pixels in either direction. The max with 1 above keeps
    // the limit positive, because clamp needs its lower bound not to exceed the upper one.
    auto bounded = [limit](int64_t value) { return std::clamp(value, -limit, limit); };
    const int64_t a = bounded(scaler->horizontal.ascender.y), d = bounded(scaler->horizontal.descender.y);
    const int64_t g = bounded(scaler->horizontal.lineGap.y);
    mLineGap = int32_t(g / 65536);
    // The line gap lies above the ascender, so the baseline counts from the line top through both.
    // They are added before truncating: a gap of 0.5 and an ascender of 15.5 give 16, not 15.
    mBaseline = int32_t((g + a) / 65536);
    mLineHeight = LineHeightOf(a, d, g, mFile.IsPostScriptKind());
    return true;
}

// The descender is negative below the baseline, so subtracting it adds height: ascender 18,
// descender -5 and gap 1 make 24 pixels. The result is at least 1, even for a face whose values
// cancel out.
uint32_t cKRFont::LineHeightOf(int64_t ascender, int64_t descender, int64_t lineGap, bool postScript) {
    int64_t height = (lineGap - descender + ascender) / 65536;
    if (height <= 0) height = 1;
    if (postScript) {
        ++height;
        // Tested after the first increment, so a PostScript height of 27 becomes 28 and stays
        // there, while 28 becomes 29 and then 30.
        if (height > kPostScriptTallLine) ++height;
    }
    return uint32_t(std::min<int64_t>(height, INT32_MAX));
}

uint32_t cKRFont::GetTextColor() { return mTextColor; }

uint32_t cKRFont::GetBackgroundColor() { return mBackgroundColor; }

void cKRFont::SetColors(uint32_t textColor, uint32_t backgroundColor) {
    mTextColor = textColor;
    mBackgroundColor = backgroundColor;
}

int32_t cKRFont::GetRenderMode() { return mRenderMode; }

void cKRFont::SetRenderMode(int32_t mode) {
    if (mode != 0) mRenderMode = mode;
}

float cKRFont::GetGamma() { return mGamma; }

void cKRFont::SetGamma(float gamma) {
    gamma = std::clamp(gamma, kMinGamma, kMaxGamma);
    // Returning early for an unchanged value spares the grey cache, which a rebuild empties.
    if (gamma == mGamma) return;
    mGamma = gamma;
    RebuildCoverageTable();
}

float cKRFont::GetContrast() { return mContrast; }

void cKRFont::SetContrast(float contrast) {
    contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
    if (contrast == mContrast) return;
    mContrast = contrast;
    RebuildCoverageTable();
}

// Maps each of the 256 coverage levels through the gamma curve and then the contrast curve.
// Monochrome glyphs have no grey levels, so their cache is left alone.
void cKRFont::RebuildCoverageTable() {
    mGreyCache.Empty();
    mCoverageTable.clear();
    // These settings describe the identity curve, for which the table stays empty; readers must
    // expect a size of 0 or 256.
    if (mGamma == 1.0f && mContrast == 0.0f) return;
    mCoverageTable.resize(256);
    // The exponent of the contrast curve: contrast 0 gives 1 (a straight line), contrast 1 gives
    // 10 (very steep), and contrast -1 gives 0, which flattens every level to one half, stored as
    // 127.
    const float steepness = std::pow(mContrast + 1.0f, 1.0f / std::log10(2.0f));
    for (int i = 0; i < 256; ++i) {
        float c = float(i) * 0.003921569f;
        if (mGamma != 1.0f) c = std::pow(c, mGamma);
        if (mContrast != 0.0f) {
            // Rounding can put level 255 slightly above 1, and the upper branch would then raise a
            // negative number to a fractional power, which yields NaN.
            c = std::min(c, 1.0f);
            // The two halves mirror each other and push levels away from the middle: with gamma 1
            // and contrast 1, level 64 falls to 0 and level 191 rises to 254.
            if (i <= 127)
                c = std::pow(2.0f * c, steepness) * 0.5f;
            else
                c = 1.0f - std::pow(2.0f * (1.0f - c), steepness) * 0.5f;
        }
        // The clamp has to precede the narrowing cast, since the lower branch can pass 1: gamma
        // 0.5 and contrast 1 take level 100 to about 4.7.
        mCoverageTable[size_t(i)] = uint8_t(std::clamp(c * 255.0f, 0.0f, 255.0f));
    }
}

void cKRFont::GetPath(cIKRString& out) { out = mPath; }

void cKRFont::SetPath(const cIKRString& path) { mPath = path; }

bool cKRFont::GetTextEncoding(int32_t* out) {
    if (out) *out = mTextEncoding;
    return true;
}

bool cKRFont::SetTextEncoding(int32_t encoding) {
    if (encoding == kKRFontEncodingSystemAnsi) encoding = KRGetAnsiCodePage();
    if (encoding == kKRFontEncodingUTF8Alias) encoding = kKRFontEncodingUTF8;
    // Both aliases are resolved before storing, so the conversions below and GetTextEncoding deal
    // with the actual encoding.
    mTextEncoding = encoding;
    return true;
}

bool cKRFont::SupportsCodePage(int32_t codePage) {
    if (codePage == kKRFontEncodingUTF8 || codePage == kKRFontEncodingUTF16) return true;
    const auto* entry = std::find_if(std::begin(kCodePageSamples), std::end(kCodePageSamples),
                                     [&](const CodePageSamples& s) { return s.codePage == codePage; });
    // A code page without samples counts as supported. This answer and the one for the Unicode
    // encodings come before the open check, so a closed font gives them too.
    if (entry == std::end(kCodePageSamples)) return true;
    if (!mFile.IsOpen()) return false;
    for (char16_t sample : entry->samples) {
        if (!sample) continue;
        int32_t error = 0;
        const bool has = HasGlyph(mFile.Scaler(), sample, 0, &error);
        if (error) {
            mFile.OnScalerError(error, "looking up a character");
            return false;
        }
        if (!has) return false;
    }
    return true;
}

// Judges the value passed in, not this font's own pitch.
bool cKRFont::IsFixedPitchValue(int32_t pitch) { return pitch == kKRFontPitchFixed; }

bool cKRFont::HasGlyphs(const void* text, uint32_t length) {
    // Empty text passes even on a closed font; with any text a closed font fails.
    if (length == 0) return true;
    if (!mFile.IsOpen()) return false;
    // Shaping happens during conversion, so the characters looked up are the shaped ones and may
    // differ from those passed in.
    const cConvertedText converted = ConvertText(text, length, 0, false);
    for (uint32_t i = 0; i < converted.count; ++i) {
        int32_t error = 0;
        const bool has = HasGlyph(mFile.Scaler(), converted.chars[i], 0, &error);
        if (error) {
            mFile.OnScalerError(error, "looking up a character");
            return false;
        }
        if (!has) return false;
    }
    return true;
}

bool cKRFont::PreloadGlyphs(const void* text, uint32_t length) {
    if (!mOpened) return false;
    const cConvertedText converted = ConvertText(text, length, 0, false);
    for (uint32_t i = 0; i < converted.count; ++i) GetGlyph(converted.chars[i]);
    // Read again instead of answering true, so that a font closed while rendering is reported.
    return mOpened;
}

void cKRFont::GetScale(float* x, float* y) {
    if (x) *x = mScaleX;
    if (y) *y = mScaleY;
}

void cKRFont::SetScale(float x, float y) {
    x = std::clamp(x, kMinScale, kMaxScale);
    y = std::clamp(y, kMinScale, kMaxScale);
    if (x == mScaleX && y == mScaleY) return;
    mScaleX = x;
    mScaleY = y;
    // Cached images were rendered at the old scale. With the file closed the factors are just
    // stored, and Open uses them when it applies the size.
    EmptyCaches();
    if (mFile.IsOpen()) ApplyTransform();
}

void cKRFont::GetSpacingScale(float* factor, float* second) {
    if (factor) *factor = mSpacingScale;
    if (second) *second = 1.0f;
}

void cKRFont::SetSpacingScale(float factor) {
    factor = std::clamp(factor, kMinSpacingScale, kMaxSpacingScale);
    if (factor == mSpacingScale) return;
    mSpacingScale = factor;
    EmptyCaches();
}

void cKRFont::GetSpacing(int32_t* character, int32_t* line) {
    if (character) *character = mExtraCharSpacing;
    if (line) *line = mExtraLineSpacing;
}

// Spacing is added outside the glyph entries, so unlike the spacing scale it leaves the caches
// filled.
void cKRFont::SetSpacing(int32_t character, int32_t line) {
    mExtraCharSpacing = character;
    mExtraLineSpacing = line;
}

int32_t cKRFont::GetLineHeight() { return int32_t(mLineHeight) + mExtraLineSpacing; }

int32_t cKRFont::GetCellHeight() { return int32_t(mLineHeight); }

// Extra line spacing goes above the text, so it cancels out in GetDescent: line height 24,
// baseline 19 and 3 extra give 27 - 22 = 5, the same as without it.
int32_t cKRFont::GetBaseline() { return mBaseline + mExtraLineSpacing; }

int32_t cKRFont::GetDescent() { return GetLineHeight() - GetBaseline(); }

cIKRFontRenderer* cKRFont::GetRenderer() { return mRenderer; }

// Setting the current renderer again does nothing, which keeps Attach and Detach paired. The new
// one is referenced and stored before the old one is detached, so a call back into the font from
// Detach already sees the replacement. Null just lets go of the old one.
void cKRFont::SetRenderer(cIKRFontRenderer* renderer) {
    if (renderer == mRenderer) return;
    if (renderer) {
        renderer->AddRef();
        renderer->Attach(this);
    }
    cIKRFontRenderer* old = mRenderer;
    mRenderer = renderer;
    if (old) {
        old->Detach(this);
        old->Release();
    }
}

void cKRFont::EmptyCaches() {
    mMonochromeCache.Empty();
    mGreyCache.Empty();
}

// SetRenderMode stores any nonzero value, so whatever is neither palette nor blended is treated as
// monochrome here.
int32_t cKRFont::RendererMode() const {
    return (mRenderMode == kKRFontRenderPalette || mRenderMode == kKRFontRenderBlended) ? mRenderMode
                                                                                        : kKRFontRenderMonochrome;
}

// --- Text conversion ---

uint32_t cKRFont::DecodeFirstChar(const void* text, uint32_t length, uint32_t* bytesTaken) {
    uint32_t taken = length;
    // The variable taken goes in as the units available and comes back as the units used. With
    // length 0 the text is not touched and both answers are 0.
    const char16_t c = length ? KRDecodeChar(text, taken, mTextEncoding) : 0;
    if (bytesTaken) *bytesTaken = length ? taken : 0;
    return c;
}

// The result is a view, not a copy: it points into the caller's text or into the chosen buffer,
// and the next conversion with the same index overwrites the latter. Callers that need several
// texts at once must use different indexes from 0 to 4.
cKRFont::cConvertedText cKRFont::ConvertText(const void* text, uint32_t length, int32_t bufferIndex, bool wantSourceMap) {
    KR_ASSERT(bufferIndex >= 0 && bufferIndex < 5);
    // Cleared ahead of every return, so a text that needs no shaping does not inherit the map of
    // an earlier one.
    if (wantSourceMap) mSourceMap.clear();
    if (!text || length == 0) return {};
    std::u16string& buffer = mConversion[size_t(bufferIndex)];
    if (mTextEncoding == kKRFontEncodingUTF16) {
        const auto* units = static_cast<const char16_t*>(text);
        if (!KRThaiNeedsShaping(units, length)) return {units, length};
        // Shaping edits its buffer, so the caller's text has to be copied first.
        buffer.assign(units, length);
    } else {
        // A byte gives at most two 16-bit units in any encoding.
        buffer.resize(size_t(length) * 2 + 2);
        // Passed in as the capacity and returned as the units written, to which the buffer is then
        // cut: 10 bytes reserve 22 units.
        uint32_t written = uint32_t(buffer.size());
        KRConvertText(text, length, mTextEncoding, buffer.data(), written, kKRFontEncodingUTF16);
        buffer.resize(written);
        if (!KRThaiNeedsShaping(buffer.data(), written)) return {buffer.data(), written};
    }
    KRThaiShape(buffer, wantSourceMap ? &mSourceMap : nullptr);
    // The size is read after shaping, which may have changed the length.
    return {buffer.data(), uint32_t(buffer.size())};
}
