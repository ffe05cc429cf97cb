#pragma once
#include <cstddef>
#include <cstdint>

class cIKRFile;
class cIBQLockable;

// The codec interface: every codec is one row of nine operations in a fixed table. Codecs
// touch their data only through the stream callbacks below and pass pixels as rows of
// 32-bit pixels (bytes blue, green, red, alpha) or of 8-bit palette indices.

// A four-character code with the first character in the highest byte.
constexpr uint32_t KRFourCC(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t kCodecInterfaceVersion = 345;
constexpr uint32_t kCodecInfoVersionFactory = 343;  // records filled by the image factory
constexpr uint32_t kCodecDescriptorSize = 256;
constexpr uint32_t kCodecHandleSize = 24;  // the stored size field; pointers make the record larger
constexpr uint32_t kImageInfoSize = 10864;
// Capability bit that raises a codec's priority in the extension match.
constexpr uint32_t kCodecFlagPreferredExtension = 2;
// Largest image, in pixels, any codec or the factory accepts: headers come from strangers
// and size the work buffers.
constexpr uint64_t kImageMaxPixels = uint64_t(1) << 28;

// Rows of the codec table and the choices that are not rows.
enum : int32_t {
    kCodecRowNull = 0,
    kCodecRowShape = 1,
    kCodecRowJPEG = 2,
    kCodecRowIntelJPEG = 3,
    kCodecRowPNG = 4,
    kCodecRowBMP = 5,
    kCodecRowTarga = 6,
    kCodecRowCount = 50,
    kCodecChooseByContent = 50,
    kCodecChooseByExtension = 51,
    kCodecChooseByExtensionThenContent = 52,
};

struct CodecDescriptor {
    uint32_t code;
    uint32_t recordSize;
    uint32_t version;
    uint32_t flags;
    uint32_t flags2;
    uint32_t quality;
    uint32_t typeCode;
    uint32_t typeCode2;
    uint8_t reserved[28];
    char extensions[8][8];
    char author[32];
    char versionText[8];
    char shortName[8];
    char displayName[16];
    char longName[68];
};
static_assert(sizeof(CodecDescriptor) == kCodecDescriptorSize);

struct CodecHandle {
    uint32_t code;
    uint32_t recordSize;
    uint32_t imageCount;
    uint32_t reserved;
    cIKRFile* stream;
    void* codecPrivate;
};

struct ImageInfo {
    uint32_t code;
    uint32_t recordSize;
    uint32_t version;
    uint32_t codecWord0;
    int32_t width;
    int32_t height;
    uint32_t rowDepth;
    uint32_t fileDepth;
    uint32_t firstPaletteIndex;
    uint32_t paletteCount;
    uint8_t palette[256][4];  // blue, green, red, alpha
    uint32_t formatVariant;
    uint32_t packed;
    uint32_t quality;
    uint32_t dataSize;
    uint32_t alphaBits;
    uint32_t redBits;
    uint32_t greenBits;
    uint32_t blueBits;
    uint32_t codecWord1;
    uint32_t codecWord2;
    int32_t xOrigin;
    int32_t yOrigin;
    uint32_t codecWord3;
    char text[512];
    char comment[9216];
    float resolution;  // dots per inch; 0 means not given
    uint8_t reservedTail[16];
};
static_assert(sizeof(ImageInfo) == kImageInfoSize);

struct ImageCodec {
    CodecDescriptor* (*About)();
    int32_t (*Identify)(cIKRFile* stream);
    int32_t (*Open)(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode);
    ImageInfo* (*GetInfo)(CodecHandle* handle, int32_t index);
    int32_t (*Read)(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch);
    int32_t (*Close)(CodecHandle* handle);
    int32_t (*OpenWrite)(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode);
    int32_t (*Write)(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch);
    int32_t (*CloseWrite)(CodecHandle* handle);
};

// Memory of descriptors, handles, infos and codec work buffers. CodecAlloc answers null
// when no memory can be had; CodecFree of null does nothing and answers true.
void* CodecAlloc(size_t size);
void* CodecAllocZero(size_t size);
bool CodecFree(void* block);
// A cleared record of the type from CodecAlloc, or null.
template <typename T>
T* CodecAllocCleared() {
    return static_cast<T*>(CodecAllocZero(sizeof(T)));
}

// The process-wide recursive lock around the table and every codec call.
cIBQLockable& CodecTableLock();

// Table services; callers hold the lock around them.
int32_t CodecCount();
void SelectCodec(int32_t index);
int32_t CurrentCodec();
int32_t FindCodecByExtension(const char* text, int32_t* entryOut);
// The row scoring highest for the stream (earlier rows win ties), 0 when none scores.
// Takes the lock itself.
int32_t FindCodecByContent(cIKRFile* stream);

CodecDescriptor* CodecAbout();
int32_t CodecIdentify(cIKRFile* stream);
int32_t CodecOpen(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode);
ImageInfo* CodecGetInfo(CodecHandle* handle, int32_t index);
int32_t CodecRead(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch);
int32_t CodecClose(CodecHandle* handle);
int32_t CodecOpenWrite(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode);
int32_t CodecWrite(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch);
int32_t CodecCloseWrite(CodecHandle* handle);

// Shared default operations.
int32_t CodecDefaultOpenWrite(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode);
int32_t CodecDefaultFree(CodecHandle* handle);

// Stream callbacks: the only way codecs touch a stream.
int32_t StreamRead(cIKRFile* stream, void* buffer, int32_t count);
int32_t StreamWrite(cIKRFile* stream, const void* buffer, int32_t count);
int32_t StreamSeek(cIKRFile* stream, int64_t position);
int64_t StreamLength(cIKRFile* stream);
