#pragma once
// One font file on disk connected to the font scaler: reads the file (also in its
// scrambled ".qvf" wrapping), detects the format, opens the scaler's records, and answers
// what the font library needs of the file: the face and style names and the style bits.
#include "framework/text/KRString.h"

#include <cstdint>
#include <memory>
#include <string>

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

    int32_t Kind() const { return mKind; }
    // Type 1 and CFF outlines (bare or in an sfnt).
    bool IsPostScriptKind() const { return mKind >= kKRFontKindType1; }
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

    nKRScaler::MemoryHandler* mHandler = nullptr;
    nKRScaler::ScalerFontRecord* mFont = nullptr;
    nKRScaler::ScalerRecord* mScaler = nullptr;
    std::unique_ptr<cKRFontFileReader> mReader;
    nKRScaler::InputStream* mStream = nullptr;
    uint16_t mRenderFlags = 0x000A;
    int32_t mKind = kKRFontKindNone;
    std::string mError;
};
