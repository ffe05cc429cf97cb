// Finding a header that does not sit at the start of its file: it is recognised by the
// recovery marker just before it and the magic that follows the marker.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kScanPiece = 512;

// Scans the open file from its start; every occurrence of the marker is tried.
int64_t ScanForMarker(cIKRFile& file) {
    const int64_t length = file.Length();
    if (length <= int64_t(kKRPackedRecoveryMarkerSize)) return -1;
    const auto& marker = kKRPackedRecoveryMarker;
    uint8_t piece[kScanPiece];
    int64_t position = 0;
    while (position < length) {
        if (file.SeekToPosition(position) != position) return -1;
        uint32_t count = kScanPiece;
        if (!file.ReadWithCount(piece, count) || count == 0) return -1;
        for (uint32_t at = 0; at + kKRPackedRecoveryMarkerSize <= count; ++at) {
            if (std::memcmp(piece + at, marker.data(), marker.size()) != 0) continue;
            const int64_t header = position + at + kKRPackedRecoveryMarkerSize;
            uint8_t magic[4];
            uint32_t got = sizeof magic;
            if (file.SeekToPosition(header) == header && file.ReadWithCount(magic, got) && got == sizeof magic &&
                KRReadLE32(magic) == kKRPackedMagic) {
                return header;
            }
        }
        if (count < kScanPiece) return -1;
        // Pieces overlap so that a marker across two of them is seen whole.
        position += kScanPiece - kKRPackedRecoveryMarkerSize;
    }
    return -1;
}

}  // namespace

int64_t cKRDBSegmentPackedFile::FindHeaderByMarker() {
    cKRAutoLock hold(SegmentLock());
    if (mFile->IsOpen()) return ScanForMarker(*mFile);
    mFile->SetPath(mPath);
    if (!mFile->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return -1;
    const int64_t found = ScanForMarker(*mFile);
    mFile->Close();
    return found;
}

int64_t KRDBSegmentPackedFileFindHeader(const cKRString& path, bool allowRecovery) {
    cKRFile file(path);
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return -1;
    uint8_t magic[4] = {};
    if (file.Read(magic, sizeof magic) && KRReadLE32(magic) == kKRPackedMagic) return 0;
    return allowRecovery ? ScanForMarker(file) : -1;
}
