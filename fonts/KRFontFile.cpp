/*
 * Opens one font file through the scaler and answers questions about its names, style, pitch and
 * named glyphs. Open builds a chain in which each link needs the one before: memory handler,
 * reader, stream, font, scaler; Close takes it down from the other end. A scaler error in a later
 * query closes the whole file, so a query that calls the scaler twice checks IsOpen in between.
 * Failures during Open go through Fail, which keeps the reason in mError.
 */
#include "fonts/KRFontFile.h"

#include "fonts/KRFontFileReader.h"
#include "fonts/KRGlyphNameTable.h"
#include "fonts/scaler/FontKind.h"
#include "fonts/scaler/ScalerRecord.h"
#include "fonts/scaler/ScalerStream.h"
#include "fonts/scaler/Type1Input.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

using namespace nKRScaler;

namespace {

constexpr uint16_t kWindowsPlatform = 3;
constexpr uint16_t kUnicodeEncoding = 1;
constexpr uint16_t kSymbolEncoding = 0;
constexpr uint16_t kEnglishUS = 0x0409;
constexpr uint16_t kFullNameId = 4;
constexpr int32_t kWesternCodePage = 1252;

constexpr uint16_t kRenderFlagsHinted = 0x80;
constexpr uint16_t kRenderFlagsRounded = 0x01;

constexpr int16_t kMacStyleBold = 0x1;
constexpr int16_t kMacStyleItalic = 0x2;

// The font file's kind from the detected format; kKRFontKindNone for none we know.
int32_t KindOfFormat(int32_t format) {
    switch (format) {
    case kFontKindType1: return kKRFontKindType1;
    case kFontKindBareCff: return kKRFontKindCff;
    case kFontKindOpenTypeCff: return kKRFontKindOpenTypeCff;
    case kFontKindTrueType: return kKRFontKindTrueType;
    default: return kKRFontKindNone;
    }
}

// Position of the first "bold" or "italic" (whichever comes first, without case), or npos.
size_t StyleWordPosition(std::string_view name) {
    // npos is the largest size_t, so min gives the position of whichever word is present, and npos
    // only when both are missing.
    const std::string folded = platform::FoldedAscii(name);
    return std::min(folded.find("bold"), folded.find("italic"));
}

bool ContainsNoCase(std::string_view text, std::string_view word) {
    // Only text is folded, so word must be passed in lower case.
    return platform::FoldedAscii(text).find(word) != std::string::npos;
}

}  // namespace

cKRFontFile::cKRFontFile() = default;

cKRFontFile::~cKRFontFile() { Close(); }

// Close leaves mError alone, so the reason is still readable after the failed Open.
bool cKRFontFile::Fail(std::string reason) {
    mError = std::move(reason);
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRFont", 3, "%s\n", mError.c_str());
    Close();
    return false;
}

// Drops the pointers without releasing what they point to, so that a following Close makes no
// further scaler calls on them.
void cKRFontFile::ForgetScalerObjects() {
    mScaler = nullptr;
    mFont = nullptr;
    mStream = nullptr;
    mHandler = nullptr;
}

// The pointers are forgotten before Close, which then only resets the reader, the caches, the
// flags and the kind. Callers must treat mFont and mScaler as null afterwards.
void cKRFontFile::OnScalerError(int32_t error, const char* operation) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRFont", 3, "font scaler error %d in %s; the font file is closed\n", error, operation);
    ForgetScalerObjects();
    Close();
}

bool cKRFontFile::Open(const char* path) {
    // Opening again is allowed: the previous file is released first, which also puts the render
    // flags back to their base value.
    Close();
    mError.clear();
    int32_t error = 0;
    mHandler = CreateMemoryHandler(&error);
    if (!mHandler) return Fail("cannot create the font scaler's memory handler (error " + std::to_string(error) + ")");

    mReader = std::make_unique<cKRFontFileReader>();
    std::string reason;
    if (!mReader->Open(path, reason)) return Fail(reason);
    mStream = OpenCallbackStream(mHandler, mReader.get(), &cKRFontFileReader::ReadCallback, mReader->ContentLength(),
                                 &error);
    if (error) {
        ForgetScalerObjects();
        return Fail("cannot read the font file \"" + std::string(path) + "\" (scaler error " + std::to_string(error) +
                    ")");
    }

    const int32_t format = DetectFontKind(mStream);
    // The result carries either a format or an error code; values from kErrNoMemoryHandler upwards
    // are errors.
    if (format >= kErrNoMemoryHandler) {
        ForgetScalerObjects();
        return Fail("cannot read the font file \"" + std::string(path) + "\" (scaler error " +
                    std::to_string(format) + ")");
    }
    mKind = KindOfFormat(format);
    // No scaler call has failed here, so the objects are kept and Close inside Fail releases them
    // normally.
    if (mKind == kKRFontKindNone) return Fail("\"" + std::string(path) + "\" is not a font file of a known format");
    // Must come before OpenScalerFont, because it replaces mStream. It has already called Fail
    // when it returns false.
    if (mKind == kKRFontKindType1 && !OpenType1Segments(path)) return false;

    mFont = OpenScalerFont(mHandler, format, 0, mStream, &error);
    if (error) {
        ForgetScalerObjects();
        return Fail("cannot open the font \"" + std::string(path) + "\" (scaler error " + std::to_string(error) + ")");
    }
    mScaler = CreateScaler(mHandler, mFont, &error);
    if (error) {
        ForgetScalerObjects();
        return Fail("cannot create a scaler for \"" + std::string(path) + "\" (scaler error " +
                    std::to_string(error) + ")");
    }
    // The Windows Unicode character map, and grey levels 0..255.
    mFont->wantedPlatform = kWindowsPlatform;
    mFont->wantedEncoding = kUnicodeEncoding;
    mScaler->expandGrey = true;
    const bool hinted = mKind == kKRFontKindTrueType || mKind == kKRFontKindOpenTypeCff;
    // Added to the base 0x000A set by Close: TrueType and OpenType CFF files get 0x8A, Type 1 and
    // bare CFF files 0x0B.
    mRenderFlags = uint16_t(mRenderFlags | (hinted ? kRenderFlagsHinted : kRenderFlagsRounded));
    return true;
}

// The scaler reads a Type 1 file without the headers of its PFB segments: the whole file
// is read, the payloads are joined, and the scaler reads them from memory.
bool cKRFontFile::OpenType1Segments(const char* path) {
    const int64_t length = mReader->ContentLength();
    mPfbData.resize(size_t(length));
    if (!mReader->Read(mPfbData.data(), 0, length))
        return Fail("cannot read the Type 1 font \"" + std::string(path) + "\"");
    int64_t kept = length;
    int32_t error = 0;
    // Works in place: kept goes in as the file length and comes out as the length of the joined
    // payloads.
    if (!RemovePfbSegments(mPfbData.data(), &kept, &error))
        return Fail("\"" + std::string(path) + "\" is a Type 1 font without valid PFB segments (scaler error " +
                    std::to_string(error) + ")");
    mPfbData.resize(size_t(kept));
    CloseStream(mStream, &error);
    mStream = nullptr;
    // The stream reads straight from mPfbData, so the vector must not be resized or cleared while
    // the stream is open.
    if (!error) mStream = OpenMemoryStream(mHandler, mPfbData.data(), kept, &error);
    if (error) {
        ForgetScalerObjects();
        return Fail("cannot read the Type 1 font \"" + std::string(path) + "\" (scaler error " +
                    std::to_string(error) + ")");
    }
    return true;
}

// Release runs in reverse order of creation, and the first error skips the remaining scaler calls.
// The reader and mPfbData go only after the stream that reads from them. Calling it on a closed
// file is harmless, since every pointer is tested.
void cKRFontFile::Close() {
    int32_t error = 0;
    if (mScaler) DestroyScaler(mScaler, &error);
    if (!error && mFont) CloseScalerFont(mFont, &error);
    if (!error && mStream) CloseStream(mStream, &error);
    if (mReader) mReader->Close();
    mReader.reset();
    if (!error && mHandler) DestroyMemoryHandler(mHandler);
    ForgetScalerObjects();
    mGlyphNameCache.clear();
    mPfbData.clear();
    mPfbData.shrink_to_fit();
    mRenderFlags = 0x000A;
    mKind = kKRFontKindNone;
}

// One attempt of a name: the name of the id in the language, with the current wanted
// encoding, converted to UTF-8.
bool cKRFontFile::ReadName(cKRString& out, uint16_t nameId) {
    static constexpr uint16_t kLanguages[] = {kEnglishUS, 0};
    static constexpr uint16_t kEncodings[] = {kUnicodeEncoding, kSymbolEncoding};
    const uint16_t savedEncoding = mFont->wantedEncoding;
    bool found = false;
    // Up to four attempts, the first hit winning: US English with the Unicode then the symbol
    // encoding, then language 0 with the same two.
    for (uint16_t language : kLanguages) {
        for (uint16_t encoding : kEncodings) {
            mFont->wantedEncoding = encoding;
            int32_t error = 0;
            GetFontNames(mScaler, language, nameId, &error);
            if (error) {
                OnScalerError(error, "reading a name");
                // The wanted encoding is not restored here because OnScalerError has already set
                // mFont to null.
                return false;
            }
            if (mScaler->name16) {
                std::u16string wide;
                // name16 ends with a zero unit and has no separate length.
                for (const uint16_t* p = mScaler->name16; *p; ++p) wide.push_back(char16_t(*p));
                out = KRUTF16ToUTF8(wide);
                found = true;
            } else if (mScaler->name8) {
                // A name that does not convert whole keeps what converted.
                KRConvertStringToUTF8(cKRString(mScaler->name8), kWesternCodePage, out);
                found = true;
            }
            if (found) break;
        }
        if (found) break;
    }
    mFont->wantedEncoding = savedEncoding;
    return found;
}

bool cKRFontFile::GetName(cIKRString& out, int32_t which) {
    out.AssignChars(nullptr, 0);
    if (!IsOpen()) return false;
    cKRString name;
    // Falls back to the full name when the requested one is absent. The second IsOpen check
    // matters because a scaler error in the first read closes the file.
    if (!ReadName(name, uint16_t(which)) && IsOpen()) ReadName(name, kFullNameId);
    std::string text(name.CStr(), name.Length());
    // Family and style are both cut from the name at its first style word: "Sample Bold Italic"
    // gives the family "Sample", trimmed, and the style "Bold Italic". Without a style word the
    // family is the whole text and the style is empty.
    const size_t style = StyleWordPosition(text);
    if (which == kKRFontNameFamily) {
        if (style != std::string::npos) text.resize(style);
    } else if (which == kKRFontNameStyle) {
        text.erase(0, style == std::string::npos ? text.size() : style);
    }
    cKRString trimmed(text);
    trimmed.Trim();
    out = trimmed;
    return out.Length() != 0;
}

// Bit 0x1 is bold and 0x2 italic. The header flags and the words in the style name are combined,
// so either source is enough. The header is read first because GetName can close the file.
uint32_t cKRFontFile::GetStyleBits() {
    if (!IsOpen()) return 0;
    uint32_t bits = 0;
    if (const HeadTable* head = mFont->head) {
        if (head->macStyle & kMacStyleBold) bits |= 0x1;
        if (head->macStyle & kMacStyleItalic) bits |= 0x2;
    }
    cKRString style;
    GetName(style, kKRFontNameStyle);
    const std::string_view text(style.CStr(), style.Length());
    if (ContainsNoCase(text, "italic")) bits |= 0x2;
    if (ContainsNoCase(text, "bold")) bits |= 0x1;
    return bits;
}

bool cKRFontFile::IsFixedPitch() const { return mScaler && mScaler->fixedPitch != 0; }

// Two steps: name to character code, then code to glyph index. Zero means not found, while an
// error in either step also closes the file.
uint32_t cKRFontFile::GlyphOfName(const char* name) {
    int32_t error = 0;
    const uint32_t code = ScalerGlyphByName(mScaler, name, &error);
    if (!error && code != 0) {
        const uint16_t glyph = ScalerCharToGlyph(mScaler, code, &error);
        if (!error) return glyph;
    }
    if (error) OnScalerError(error, "looking up a glyph name");
    return 0;
}

uint32_t cKRFontFile::GlyphForName(uint16_t character) {
    if (!IsOpen()) return 0;
    if (const auto cached = mGlyphNameCache.find(character); cached != mGlyphNameCache.end()) return cached->second;
    uint32_t glyph = 0;
    if (const char* name = KRGlyphNameOf(character)) glyph = GlyphOfName(name);
    // The first lookup may have closed the file on an error, so IsOpen is tested again before the
    // second name is tried.
    if (glyph == 0 && IsOpen()) {
        // Exactly fits "uni", four hex digits and the terminator; a 16-bit character never needs
        // more digits. 0x20AC becomes "uni20AC".
        char uniName[8];
        std::snprintf(uniName, sizeof uniName, "uni%04X", unsigned(character));
        glyph = GlyphOfName(uniName);
    }
    // Misses are not cached and are looked up again on the next call. After an error glyph is 0,
    // so nothing enters the cache that Close has just emptied.
    if (glyph != 0) mGlyphNameCache.emplace(character, glyph);
    return glyph;
}
