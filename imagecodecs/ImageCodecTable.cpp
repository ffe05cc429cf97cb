/*
 * Holds the fixed table of image codecs and sends the Codec calls to the row that is currently
 * selected. A caller selects a row, directly or through one of the two searches, and then opens,
 * reads or writes and closes; the row must stay the same throughout, since a handle does not
 * decide which codec receives it. The selection is one process-wide variable, so the lock has to
 * be held over the whole sequence and not just inside the single calls. Memory and stream helpers
 * for the codecs follow the table.
 */
#include "framework/com/KRMemory.h"
#include "framework/files/KRFile.h"
#include "framework/threads/BQCriticalSection.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/ImageCodecDescriptors.h"
#include "imagecodecs/codecs/BmpCodec.h"
#include "imagecodecs/codecs/IntelJpegCodec.h"
#include "imagecodecs/codecs/JpegCodec.h"
#include "imagecodecs/codecs/PngCodec.h"
#include "imagecodecs/codecs/ShapeCodec.h"
#include "imagecodecs/codecs/TargaCodec.h"
#include "platform/AsciiCase.h"

#include <array>
#include <cstring>
#include <string>

namespace {

int32_t NullIdentify(cIKRFile*) { return 0; }
// Serves for Open and OpenWrite alike. It leaves the caller's handle untouched, so only the 0
// tells that nothing was opened.
int32_t NullOpen(CodecHandle**, cIKRFile*, uint32_t, uint32_t) { return 0; }
ImageInfo* NullGetInfo(CodecHandle*, int32_t) { return nullptr; }
int32_t NullRead(CodecHandle*, ImageInfo*, uint8_t*, int32_t) { return 0; }
int32_t NullClose(CodecHandle*) { return 0; }
int32_t NullWrite(CodecHandle*, ImageInfo*, const uint8_t*, int32_t) { return 0; }

// About takes no argument, so the row number is bound as a template parameter to give each row a
// plain function pointer of its own.
template <int32_t Row>
CodecDescriptor* AboutRow() {
    return MakeCodecDescriptor(Row);
}

// A row whose codec is described but not part of this build: it names its extensions,
// so that row numbers and the extension match stay as stored settings expect, and
// recognises, reads and writes nothing.
template <int32_t Row>
constexpr ImageCodec DescribedOnlyRow() {
    return {&AboutRow<Row>, &NullIdentify, &NullOpen, &NullGetInfo, &NullRead,
            &NullClose,     &NullOpen,     &NullWrite, &NullClose};
}

constexpr ImageCodec kNullRow = DescribedOnlyRow<kCodecRowNull>();

// 50 rows and the all-zero end.
const std::array<ImageCodec, kCodecRowCount + 1>& Table() {
    // Built once, on first use. The null row goes in everywhere first, so unassigned rows are
    // still callable, and the value-initialised element after row 49 keeps the null About at which
    // CodecCount stops.
    static const std::array<ImageCodec, kCodecRowCount + 1> sTable = [] {
        std::array<ImageCodec, kCodecRowCount + 1> table{};
        for (int32_t row = 0; row < kCodecRowCount; ++row) table[row] = kNullRow;
        table[kCodecRowShape] = ShapeCodecRow();
        table[kCodecRowJPEG] = JpegCodecRow();
        table[kCodecRowIntelJPEG] = IntelJpegCodecRow();
        table[kCodecRowPNG] = PngCodecRow();
        table[kCodecRowBMP] = BmpCodecRow();
        table[kCodecRowTarga] = TargaCodecRow();
        return table;
    }();
    return sTable;
}

// Index of the row that receives the Codec calls. SelectCodec keeps it inside the table, so
// Current can index without a check.
int32_t sCurrentCodec = 0;

const ImageCodec& Current() { return Table()[sCurrentCodec]; }

constexpr size_t kMaxExtensionKey = 1023;

}  // namespace

void* CodecAlloc(size_t size) { return KRMemoryAllocate(size); }

void* CodecAllocZero(size_t size) {
    void* block = KRMemoryAllocate(size);
    if (block) std::memset(block, 0, size);
    return block;
}

bool CodecFree(void* block) {
    KRMemoryFree(block);
    return true;
}

// It has to be recursive: the searches hold it while they call CodecAbout or CodecIdentify, which
// take it again.
cIBQLockable& CodecTableLock() {
    static cBQCriticalSection sLock;
    return sLock;
}

int32_t CodecCount() {
    int32_t count = 0;
    while (Table()[count].About) ++count;
    return count;
}

// An index outside the table selects the null row. That includes the choice values 50 to 52, which
// must be resolved by a search first.
void SelectCodec(int32_t index) { sCurrentCodec = (index < 0 || index >= CodecCount()) ? 0 : index; }

int32_t CurrentCodec() { return sCurrentCodec; }

// Takes an extension, not a file name: one leading '+', '-' or '.' is skipped and the rest up to a
// space, control character or '?' becomes the key, so "png?x" gives ".png". A row's first
// extension scores 2 and a later one 1, with 2 more for the preferred flag. The winner stays
// selected; without a match that is row 0.
int32_t FindCodecByExtension(const char* text, int32_t* entryOut) {
    cKRAutoLock lock(CodecTableLock());
    if (entryOut) *entryOut = 0;
    const char* p = text ? text : "";
    if (*p == '+' || *p == '-' || *p == '.') ++p;
    // The cast keeps characters above 127 from counting as negative and thus as blanks. The
    // closing zero is caught here too.
    if (static_cast<unsigned char>(*p) <= 0x20) {
        SelectCodec(0);
        return 0;
    }
    std::string key = ".";
    while (key.size() <= kMaxExtensionKey && static_cast<unsigned char>(*p) > 0x20 && *p != '?') key += *p++;

    int32_t best = 0;
    int32_t chosen = 0;
    int32_t chosenEntry = 0;
    const int32_t count = CodecCount();
    // Extension slots form the outer loop, so the first slot of all rows is tried before any
    // second one. 4 is the highest possible score, so the search can stop there. For "jpg" the
    // JPEG row scores 2 + 2 and the Intel row after it is not reached.
    for (int32_t e = 0; e < 8 && best < 4; ++e) {
        for (int32_t r = 1; r < count && best < 4; ++r) {
            SelectCodec(r);
            CodecDescriptor* d = CodecAbout();
            if (!d) continue;
            const char* entry = d->extensions[e];
            // The length is capped at 8, the size of the field, in case an entry fills it without
            // a closing zero.
            if (platform::EqualsNoCase(std::string_view(entry, strnlen(entry, 8)), key)) {
                int32_t score = (e == 0 ? 2 : 1) + ((d->flags & kCodecFlagPreferredExtension) ? 2 : 0);
                if (score > best) {
                    best = score;
                    chosen = r;
                    chosenEntry = e;
                }
            }
            // CodecAbout hands out a new record on each call, so it is released before the next
            // row.
            CodecFree(d);
        }
    }
    SelectCodec(chosen);
    if (entryOut) *entryOut = chosenEntry;
    return chosen;
}

// Asks the rows from 1 up for a score, and leaves the winner selected so that a following
// CodecOpen goes to it. A score of 0 or less cannot win.
int32_t FindCodecByContent(cIKRFile* stream) {
    cKRAutoLock lock(CodecTableLock());
    int32_t best = 0;
    int32_t chosen = 0;
    for (int32_t r = 1; r < CodecCount(); ++r) {
        SelectCodec(r);
        int32_t score = CodecIdentify(stream);
        if (score > best) {
            best = score;
            chosen = r;
        }
    }
    SelectCodec(chosen);
    return chosen;
}

CodecDescriptor* CodecAbout() {
    cKRAutoLock lock(CodecTableLock());
    return Current().About();
}
int32_t CodecIdentify(cIKRFile* stream) {
    cKRAutoLock lock(CodecTableLock());
    return Current().Identify(stream);
}
int32_t CodecOpen(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode) {
    cKRAutoLock lock(CodecTableLock());
    return Current().Open(handle, stream, reserved, mode);
}
ImageInfo* CodecGetInfo(CodecHandle* handle, int32_t index) {
    cKRAutoLock lock(CodecTableLock());
    return Current().GetInfo(handle, index);
}
int32_t CodecRead(CodecHandle* handle, ImageInfo* info, uint8_t* pixels, int32_t pitch) {
    cKRAutoLock lock(CodecTableLock());
    // Any nonzero answer of the codec becomes 1, whereas CodecOpen passes the codec's value on
    // unchanged.
    return Current().Read(handle, info, pixels, pitch) != 0 ? 1 : 0;
}
int32_t CodecClose(CodecHandle* handle) {
    cKRAutoLock lock(CodecTableLock());
    return Current().Close(handle) != 0 ? 1 : 0;
}
int32_t CodecOpenWrite(CodecHandle** handle, cIKRFile* stream, uint32_t reserved, uint32_t mode) {
    cKRAutoLock lock(CodecTableLock());
    return Current().OpenWrite(handle, stream, reserved, mode);
}
int32_t CodecWrite(CodecHandle* handle, ImageInfo* info, const uint8_t* pixels, int32_t pitch) {
    cKRAutoLock lock(CodecTableLock());
    return Current().Write(handle, info, pixels, pitch) != 0 ? 1 : 0;
}
int32_t CodecCloseWrite(CodecHandle* handle) {
    cKRAutoLock lock(CodecTableLock());
    return Current().CloseWrite(handle) != 0 ? 1 : 0;
}

// On failed allocation the caller's handle is set to null as well. The stream is only noted in the
// record, and the other fields stay zero for the codec to fill.
int32_t CodecDefaultOpenWrite(CodecHandle** handle, cIKRFile* stream, uint32_t, uint32_t) {
    if (!handle) return 0;
    auto* h = CodecAllocCleared<CodecHandle>();
    *handle = h;
    if (!h) return 0;
    h->stream = stream;
    return 1;
}

// Frees the record alone; stream and codecPrivate are left as they are.
int32_t CodecDefaultFree(CodecHandle* handle) {
    if (!handle) return 0;
    CodecFree(handle);
    return 1;
}

int32_t StreamRead(cIKRFile* stream, void* buffer, int32_t count) {
    // A negative count must be refused before the conversion, which would turn -1 into 4294967295.
    if (count < 0 || !stream) return 0;
    // Goes in as the count wanted and comes back as the count read, so a short read returns less
    // than count. A failed read gives 0.
    uint32_t got = uint32_t(count);
    if (!stream->ReadWithCount(buffer, got)) return 0;
    return int32_t(got);
}

int32_t StreamWrite(cIKRFile* stream, const void* buffer, int32_t count) {
    if (count < 0 || !stream) return 0;
    uint32_t put = uint32_t(count);
    if (!stream->WriteWithCount(buffer, put)) return 0;
    return int32_t(put);
}

int32_t StreamSeek(cIKRFile* stream, int64_t position) {
    if (!stream) return 0;
    // Positions are 32 bits wide, as in StreamLength. Success means that the stream reports
    // exactly the position asked for.
    const int64_t low = int64_t(uint32_t(position));
    return stream->SeekToPosition(low) == low ? 1 : 0;
}

int64_t StreamLength(cIKRFile* stream) {
    if (!stream) return 0;
    return int64_t(uint32_t(stream->Length()));
}
