#pragma once
// One font file on disk connected to the font scaler: reads the file (also in its
// scrambled ".qvf" wrapping), detects the format, opens the scaler's records, and answers
// what the font library needs of the file: the face and style names and the style bits.
#include "framework/text/KRString.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace nKRScaler {
struct MemoryHandler;
struct InputStream;
struct ScalerFontRecord;
struct ScalerRecord;
}  // namespace nKRScaler

class cKRFontFileReader;

// Kinds of an opened font file.
enum : int32_t {
    kKRFontKindNone = 0,
    kKRFontKindTrueType = 1,
    kKRFontKindType1 = 2,
    kKRFontKindCff = 3,
    kKRFontKindOpenTypeCff = 4,
};

// Which name GetName reads.
enum : int32_t {
    kKRFontNameFamily = 1,
    kKRFontNameStyle = 2,
};

class cKRFontFile {
public:
    cKRFontFile();
    ~cKRFontFile();
    cKRFontFile(const cKRFontFile&) = delete;
    cKRFontFile& operator=(const cKRFontFile&) = delete;

    // Closes, then opens the file at path. False (and closed) for an unreadable file, a
    // damaged wrapper, an unknown format, a malformed Type 1 file or any scaler error;
    // GetError tells why.
    bool Open(const char* path);
    // Ends the scaler record, font record, stream, reader and memory handler, in this order.
    void Close();
    bool IsOpen() const { return mScaler != nullptr; }
    // Why the last Open failed (empty after a success).
    const std::string& GetError() const { return mError; }

    // which = kKRFontNameFamily: the family name with the style words ("bold", "italic")
    // cut off; kKRFontNameStyle: the style words. True when the name is not empty.
    bool GetName(cIKRString& out, int32_t which);
    // Bit 0 bold, bit 1 italic, from the head table and the style name.
    uint32_t GetStyleBits();
    // Whether the scaler reports a fixed-pitch face.
    bool IsFixedPitch() const;
    // The glyph index of a character that a Type 1 or CFF face knows only by glyph name
    // (its standard PostScript name, else "uniXXXX"); 0 when none. Found indices are kept.
    uint32_t GlyphForName(uint16_t character);

    int32_t Kind() const { return mKind; }
    // Type 1 and CFF outlines (bare or in an sfnt).
    bool IsPostScriptKind() const { return mKind >= kKRFontKindType1; }
    // Type 1 and bare CFF faces map character codes through their own encodings, so they
    // know characters beyond ASCII only by glyph name; OpenType faces have a Unicode map.
    bool KnowsCharactersByName() const { return mKind == kKRFontKindType1 || mKind == kKRFontKindCff; }
    uint16_t RenderFlags() const { return mRenderFlags; }
    // The open scaler record (null when closed).
    nKRScaler::ScalerRecord* Scaler() { return mScaler; }
    // Records a scaler error code: the scaler has destroyed its memory handler, so only
    // Close remains meaningful.
    void OnScalerError(int32_t error, const char* operation);

private:
    bool Fail(std::string reason);
    // Forgets the scaler objects after an error destroyed their memory handler.
    void ForgetScalerObjects();
    bool ReadName(cKRString& out, uint16_t nameId);
    // Replaces the file stream of a Type 1 file by a memory stream over its segments' payloads.
    bool OpenType1Segments(const char* path);
    uint32_t GlyphOfName(const char* name);

    nKRScaler::MemoryHandler* mHandler = nullptr;
    nKRScaler::ScalerFontRecord* mFont = nullptr;
    nKRScaler::ScalerRecord* mScaler = nullptr;
    std::unique_ptr<cKRFontFileReader> mReader;
    nKRScaler::InputStream* mStream = nullptr;
    std::vector<uint8_t> mPfbData;  // a Type 1 file without its segment headers
    std::map<uint16_t, uint32_t> mGlyphNameCache;
    uint16_t mRenderFlags = 0x000A;
    int32_t mKind = kKRFontKindNone;
    std::string mError;
};
