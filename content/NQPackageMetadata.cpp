/*
 * Computes content checksums of packages, reads and writes their stored properties, and starts and
 * stops the metadata service. A checksum request first looks for a stored "crc" property and
 * computes over the records only when there is none. The computation sorts the record keys, feeds
 * each record's bytes into one register and gives out the words only after every check has passed.
 * Init finds the resource manager and user-data folder and loads the registries that the rest of
 * the class works on; Shutdown saves the user registry.
 */
#include "content/NQPackageMetadata.h"

#include "content/NQGameDirectories.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "framework/types/KRResKey.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kLogGroup = "NQPackageMetadata";
constexpr uint32_t kResourceManagerServiceID = 0x056B906E;
constexpr uint32_t kResourceManagerIID = 0x656B8EFC;
constexpr uint32_t kStackReadBufferBytes = 8192;
// Four pieces of eight hexadecimal digits: a full checksum text has 32 characters.
constexpr uint32_t kChecksumTextPieces = 4;
constexpr uint32_t kChecksumTextPieceLength = 8;

// Opens the properties resource and hands out its typed stream; null when the package
// has no properties resource.
struct sPropertiesReader {
    cKRAutoRef<cIKRDBRecord> record;
    cKRAutoRef<cIKRDBRecordStream> stream;

    // On success the record stays open until Close or the destructor. If the record offers no
    // typed stream it is aborted here, so a failed Open leaves nothing open.
    bool Open(cIKRDBSegment* segment, uint32_t access) {
        if (!segment->OpenRecord(kNQPackagePropertiesKey, record.Receive(), access)) return false;
        if (record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) return true;
        record->Abort();
        record.Reset();
        return false;
    }
    void Close() {
        // The stream goes first, as it belongs to the record closed next. Both pointers end up
        // null, so the destructor may run this again after an explicit Close.
        stream.Reset();
        if (record) record->Close();
        record.Reset();
    }
    ~sPropertiesReader() { Close(); }

    // The stored count, limited to the bytes that follow it: every stored pair takes at
    // least one byte, so a larger count is damage.
    uint32_t ReadCount() {
        uint32_t count = 0;
        if (!stream->ReadUint32(count)) return 0;
        // The position is already past the count, so this is what is left for the pairs. A count
        // of 1000 with 40 bytes left becomes 40, which bounds the loops and the allocation that
        // depend on it.
        const uint32_t remaining = stream->GetSize() - stream->GetPosition();
        if (count > remaining) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, 3, "properties count %u exceeds the %u bytes that follow it; reading %u\n", count,
                     remaining, remaining);
            count = remaining;
        }
        return count;
    }
};

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char folded = platform::FoldAscii(c);
    if (folded >= 'a' && folded <= 'f') return folded - 'a' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The order the checksum feeds records in: type, group, instance, unsigned. The high
// instance word only breaks ties, so the order never depends on the file's layout.
bool ChecksumOrder(const cKRResKey& a, const cKRResKey& b) {
    if (a.mType != b.mType) return a.mType < b.mType;
    if (a.mGroup != b.mGroup) return a.mGroup < b.mGroup;
    if (a.mInstance != b.mInstance) return a.mInstance < b.mInstance;
    return a.mHighInstance < b.mHighInstance;
}

}  // namespace

// Reads blanks, an optional sign, an optional "0x" and then digits up to the first other
// character; no digits give 0. The checksum parsers pass at most 8 characters, so the value cannot
// overflow there.
uint32_t NQParseHexWord(std::string_view piece) {
    size_t i = 0;
    while (i < piece.size() && IsBlank(piece[i])) ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
    // The prefix is skipped only when a digit follows it. "0x1F" gives 31, while "0xg" reads the
    // "0" and stops at the "x".
    if (i + 1 < piece.size() && piece[i] == '0' && platform::FoldAscii(piece[i + 1]) == 'x' &&
        i + 2 < piece.size() && HexDigitValue(piece[i + 2]) >= 0)
        i += 2;
    uint32_t value = 0;
    for (; i < piece.size() && HexDigitValue(piece[i]) >= 0; ++i) value = value * 16 + uint32_t(HexDigitValue(piece[i]));
    // The sign wraps modulo 2^32, so "-1" gives 0xFFFFFFFF.
    return negative ? uint32_t(0) - value : value;
}

void NQChecksumFromText(const cKRString& text, uint32_t words[4]) {
    const std::string_view view = text.View();
    // Cuts from the front, unlike NQParseManifestChecksum, which cuts from the end. "123456789"
    // gives 0x12345678, 0x9, 0, 0 here, so the two agree only on texts of full length.
    for (uint32_t k = 0; k < kChecksumTextPieces; ++k) {
        const size_t start = size_t(k) * kChecksumTextPieceLength;
        words[k] = start < view.size() ? NQParseHexWord(view.substr(start, kChecksumTextPieceLength)) : 0;
    }
}

bool NQComputeContentChecksum(cIKRDBSegment* segment, uint32_t words[4], std::string* problem) {
    if (!segment) return false;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    return NQComputeContentChecksumOfKeys(segment, std::move(keys), words, problem);
}

// Takes the keys by value because it sorts them. On failure words keeps what it held, as it is
// written only at the very end.
bool NQComputeContentChecksumOfKeys(cIKRDBSegment* segment, cKRResKeyList keys, uint32_t words[4],
                                    std::string* problem) {
    if (!segment) return false;
    auto fail = [&](std::string reason) {
        if (problem) *problem = std::move(reason);
        return false;
    };
    // The register depends on the order of the bytes, so the listing order must not reach it; the
    // same records listed differently give the same checksum.
    std::sort(keys.begin(), keys.end(), ChecksumOrder);

    sNQChecksumRegister reg;
    NQChecksumReset(reg);
    // Records that fit are read on the stack; a larger one into a buffer of its size. Each
    // record is read over the bytes, so they are not zeroed first.
    uint8_t stackBytes[kStackReadBufferBytes];
    std::unique_ptr<uint8_t[]> heapBytes;
    uint8_t* buffer = stackBytes;
    size_t capacity = sizeof stackBytes;
    // The records read whole here, whose compressed bytes the check below need not decode again.
    cKRResKeyList readWhole;
    readWhole.reserve(keys.size());
    for (const cKRResKey& key : keys) {
        const int32_t size = segment->GetRecordSize(key);
        // An empty record adds no bytes to the checksum. It is also left out of readWhole, so the
        // compressed-record check still covers it.
        if (size == 0) continue;
        // A listed record that cannot be read whole would give a checksum of other content.
        if (size < 0) return fail("record " + KRResKeyText(key) + " has no size");
        // The buffer only grows: after a 20000-byte record, later ones up to that size reuse the
        // same heap block.
        if (uint32_t(size) > capacity) {
            capacity = uint32_t(size);
            heapBytes = std::make_unique_for_overwrite<uint8_t[]>(capacity);
            buffer = heapBytes.get();
        }
        // Passed in as the capacity to use and checked afterwards as the number of bytes read; a
        // short read is a failure even when the call reports none.
        uint32_t count = uint32_t(size);
        const int32_t read = segment->ReadRecord(key, buffer, count);
        if (read < 0 || count != uint32_t(size)) {
            return fail("record " + KRResKeyText(key) + " cannot be read: " + std::to_string(read < 0 ? 0 : count) +
                        " of " + std::to_string(size) + " bytes");
        }
        NQChecksumUpdate(reg, buffer, count);
        readWhole.push_back(key);
    }
    // A directory entry of a packed file that names no record leaves the record it was
    // meant for read as stored: compressed bytes in place of the content.
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    // Only a segment that answers the packed-file interface gets this check; for others the reads
    // above are enough.
    if (segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid()) &&
        !packed->VerifyCompressedRecordsBesides(readWhole))
        return fail("the compressed records or their directory are damaged");
    NQChecksumToWords(reg, words);
    return true;
}

cNQPackageMetadata::cNQPackageMetadata() : cKRSystemService(kNQPackageMetadataServiceID, kNQPackageMetadataPriority) {}

cIKRUnknown* cNQPackageMetadata::Create() { return static_cast<cIKRSystemService*>(new cNQPackageMetadata); }

bool cNQPackageMetadata::QueryInterface(uint32_t iid, void** out) {
    if (iid == cINQPackageMetadata::kIID) {
        *out = static_cast<cINQPackageMetadata*>(this);
        AddRef();
        return true;
    }
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQPackageMetadata::Init() {
    // A second call returns at once, so registries already loaded, and unsaved changes in them,
    // are not replaced.
    if (mInitialised) return true;
    NQChecksumTable();
    // Stays null when the framework or the service is not available; the methods that use the
    // manager test for that.
    mResourceManager.Reset();
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(kResourceManagerServiceID, kResourceManagerIID, mResourceManager.ReceiveVoid());
    cKRString userData, folder;
    mUserDataFolder.clear();
    if (NQContentDirectoryPath(kNQDirIdUserData, userData) && KRGetDirectoryPart(userData, folder)) {
        // IsInUserDataFolder converts its path to '/' as well, so the two compare directly. If no
        // folder is found the member stays empty and no path counts as user data.
        KRSetPathSeparators(folder, '/');
        mUserDataFolder = folder.View();
    }
    LoadRegistries();
    mInitialised = true;
    return true;
}

bool cNQPackageMetadata::Shutdown() {
    if (!mInitialised) return true;
    // Saved while the registries are still loaded. A failed save does not stop the shutdown.
    SaveUserRegistry();
    mResourceManager.Reset();
    mInitialised = false;
    return true;
}

bool cNQPackageMetadata::UpdateChecksum(sNQChecksumRegister& reg, const void* data, uint32_t length, bool carryOn) {
    if (!carryOn) NQChecksumReset(reg);
    NQChecksumUpdate(reg, static_cast<const uint8_t*>(data), length);
    return true;
}

bool cNQPackageMetadata::GetContentChecksum(cIKRDBSegment* segment, uint32_t words[4]) {
    return ContentChecksum(segment, nullptr, words);
}

bool cNQPackageMetadata::GetContentChecksumOfKeys(cIKRDBSegment* segment, const cKRResKeyList& keys,
                                                  uint32_t words[4]) {
    return ContentChecksum(segment, &keys, words);
}

bool cNQPackageMetadata::ContentChecksum(cIKRDBSegment* segment, const cKRResKeyList* keys, uint32_t words[4]) {
    if (!segment) return false;
    cKRString stored;
    // A stored value is taken as it stands and not compared with the records, so changing records
    // without updating "crc" leaves the old checksum in force.
    if (GetPackageProperty(segment, "crc", stored)) {
        NQChecksumFromText(stored, words);
        return true;
    }
    mLastProblem.clear();
    // The key list is copied into the call, so the caller's list keeps its order although the
    // computation sorts its own.
    const bool computed = keys ? NQComputeContentChecksumOfKeys(segment, *keys, words, &mLastProblem)
                               : NQComputeContentChecksum(segment, words, &mLastProblem);
    if (computed) return true;
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 3, "no content checksum: %s\n", mLastProblem.c_str());
    return false;
}

bool cNQPackageMetadata::GetPackageVersion(cIKRDBSegment* segment, cKRString& version) {
    if (!segment) return false;
    // A package without a version still succeeds, with "0", the same default a manifest record
    // starts with.
    if (!GetPackageProperty(segment, "version", version)) version = "0";
    return true;
}

// Names compare without regard to ASCII case and the first match wins. value is cleared first, so
// on failure it is empty rather than left over from the caller.
bool cNQPackageMetadata::GetPackageProperty(cIKRDBSegment* segment, const char* name, cKRString& value) {
    value.Clear();
    if (!segment || !name) return false;
    sPropertiesReader reader;
    if (!reader.Open(segment, kKRDBAccessRead)) return false;
    const uint32_t count = reader.ReadCount();
    cKRString pairName, pairValue;
    for (uint32_t i = 0; i < count; ++i) {
        // A pair past the end reads as empty strings, which match nothing.
        if (!reader.stream->ReadString(pairName)) pairName.Clear();
        if (!reader.stream->ReadString(pairValue)) pairValue.Clear();
        if (platform::EqualsNoCase(pairName.View(), name)) {
            value = pairValue;
            return true;
        }
    }
    return false;
}

// Replaces the whole set: pairs that are not in the argument are gone afterwards. To change one
// property, read them all, edit the list and write it back.
bool cNQPackageMetadata::SetPackageProperties(cIKRDBSegment* segment, const tNQPackageProperties& pairs) {
    if (!segment) return false;
    cKRAutoRef<cIKRDBRecord> record;
    // A packed file creates the record when it is missing.
    if (!segment->OpenRecord(kNQPackagePropertiesKey, record.Receive(), kKRDBAccessWrite)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "the properties resource cannot be opened for writing\n");
        return false;
    }
    cKRAutoRef<cIKRDBRecordStream> stream;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid())) {
        record->Abort();
        return false;
    }
    uint32_t stored = 0;
    // Pairs with an empty name or value are not stored. The count goes in front of them, so they
    // are counted beforehand with the same test the write loop uses; three pairs, one with an
    // empty value, store a count of 2.
    for (const auto& [name, value] : pairs)
        if (!name.IsEmpty() && !value.IsEmpty()) ++stored;
    // Cut to zero length first, so that a shorter set leaves no old bytes behind it. The && chain
    // stops at the first failure, and written then keeps the loop from writing more.
    bool written = stream->SetSize(0) && stream->SeekAbsolute(0) && stream->WriteUint32(stored);
    for (const auto& [name, value] : pairs)
        if (written && !name.IsEmpty() && !value.IsEmpty())
            written = stream->WriteString(name) && stream->WriteString(value);
    // Released before the record is closed or aborted.
    stream.Reset();
    if (!written) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "writing the properties resource failed\n");
        record->Abort();
        return false;
    }
    return record->Close();
}

bool cNQPackageMetadata::GetPackageProperties(cIKRDBSegment* segment, tNQPackageProperties& pairs) {
    if (!segment) return false;
    sPropertiesReader reader;
    if (!reader.Open(segment, kKRDBAccessRead)) return false;
    const uint32_t count = reader.ReadCount();
    // Drops what the caller had in pairs. The size is the limited count, and a pair that cannot be
    // read stays in the list with empty strings.
    pairs.assign(count, {});
    for (auto& [name, value] : pairs) {
        if (!reader.stream->ReadString(name)) name.Clear();
        if (!reader.stream->ReadString(value)) value.Clear();
    }
    return true;
}

