// Shell shortcut (".lnk") files, read by the program itself: the target is the local base
// path of the link information (with its common suffix), else the relative path of the
// string data resolved against the shortcut's own directory. Every offset and count comes
// from a file of unknown origin and is checked against the bytes that are there.
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRByteOrder.h"

#include "framework/files/KRPath.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/AsciiCase.h"
#include "platform/FileIO.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kHeaderSize = 0x4C;
constexpr size_t kLinkClassIdAt = 0x04;
constexpr size_t kLinkFlagsAt = 0x14;
constexpr uint8_t kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHasTargetIdList = 0x1;
constexpr uint32_t kHasLinkInfo = 0x2;
constexpr uint32_t kHasName = 0x4;
constexpr uint32_t kHasRelativePath = 0x8;
constexpr uint32_t kHasWorkingDir = 0x10;
constexpr uint32_t kHasArguments = 0x20;
constexpr uint32_t kHasIconLocation = 0x40;
constexpr uint32_t kIsUnicode = 0x80;
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint64_t kMaxShortcutFile = 1 << 20;

struct Reader {
    const uint8_t* data;
    size_t size;

    bool U16(size_t at, uint32_t& out) const {
        if (at > size || size - at < 2) return false;
        out = KRReadLE16(data + at);
        return true;
    }
    bool U32(size_t at, uint32_t& out) const {
        if (at > size || size - at < 4) return false;
        out = KRReadLE32(data + at);
        return true;
    }
};

// A zero-terminated (count SIZE_MAX) or counted string of 16-bit units or of code-page
// bytes, converted to UTF-8; false when it runs past limit.
bool ReadString(const Reader& r, size_t at, size_t limit, size_t count, bool wide, std::string& out) {
    limit = std::min(limit, r.size);
    size_t unit = wide ? 2 : 1;
    size_t units = 0;
    if (count == SIZE_MAX) {
        for (;; ++units) {
            size_t p = at + units * unit;
            if (p + unit > limit) return false;
            if (r.data[p] == 0 && (!wide || r.data[p + 1] == 0)) break;
        }
    } else {
        if (at > limit || (limit - at) / unit < count) return false;
        units = count;
    }
    if (units > 0xFFFF) return false;
    cKRString text;
    if (wide) {
        // Units are copied out first: the file's bytes need not be aligned for 16-bit reads.
        std::u16string units16(units, u'\0');
        for (size_t i = 0; i < units; ++i)
            units16[i] = char16_t(r.data[at + 2 * i] | r.data[at + 2 * i + 1] << 8);
        uint32_t length = 0;
        for (char16_t u : units16) length += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        text = KRUTF16ToUTF8(units16);
        if (text.Length() != length) return false;  // stopped at an invalid sequence
    } else {
        uint32_t consumed = KRConvertBufferToUTF8String(r.data + at, static_cast<uint32_t>(units), 1252, text);
        if (consumed != units) return false;
    }
    out.assign(text.View());
    return true;
}

// The link information block: its fields at their offsets from the block's start. The
// Unicode offsets exist only when the block's header is at least kLinkInfoUnicodeHeader
// bytes long.
constexpr size_t kLinkInfoHeaderSizeAt = 0x04;
constexpr size_t kLinkInfoFlagsAt = 0x08;
constexpr size_t kLinkInfoLocalBasePathAt = 0x10;
constexpr size_t kLinkInfoCommonSuffixAt = 0x18;
constexpr size_t kLinkInfoLocalBasePathUnicodeAt = 0x1C;
constexpr size_t kLinkInfoCommonSuffixUnicodeAt = 0x20;
constexpr uint32_t kLinkInfoMinimumSize = 0x1C;
constexpr uint32_t kLinkInfoUnicodeHeader = 0x24;

struct LinkInfo {
    uint32_t headerSize = 0;
    uint32_t flags = 0;
    bool unicode = false;       // the path offsets below are of the Unicode strings
    uint32_t localBasePath = 0;  // offsets from the block's start; 0: absent
    uint32_t commonSuffix = 0;
};

// Reads the fields of the link information block of length bytes at start.
bool ReadLinkInfo(const Reader& r, size_t start, uint32_t length, LinkInfo& info) {
    if (length < kLinkInfoMinimumSize || !r.U32(start + kLinkInfoHeaderSizeAt, info.headerSize) ||
        !r.U32(start + kLinkInfoFlagsAt, info.flags))
        return false;
    info.unicode = info.headerSize >= kLinkInfoUnicodeHeader && info.headerSize <= length;
    if (info.unicode) {
        return r.U32(start + kLinkInfoLocalBasePathUnicodeAt, info.localBasePath) &&
               r.U32(start + kLinkInfoCommonSuffixUnicodeAt, info.commonSuffix);
    }
    return r.U32(start + kLinkInfoLocalBasePathAt, info.localBasePath) &&
           r.U32(start + kLinkInfoCommonSuffixAt, info.commonSuffix);
}

bool LocalPathFromLinkInfo(const Reader& r, size_t start, uint32_t length, std::string& target) {
    const size_t limit = start + length;
    LinkInfo info;
    if (!ReadLinkInfo(r, start, length, info) || !(info.flags & kVolumeIdAndLocalBasePath)) return false;
    std::string base, suffix;
    if (info.localBasePath >= length ||
        !ReadString(r, start + info.localBasePath, limit, SIZE_MAX, info.unicode, base))
        return false;
    if (info.commonSuffix != 0 &&
        (info.commonSuffix >= length ||
         !ReadString(r, start + info.commonSuffix, limit, SIZE_MAX, info.unicode, suffix)))
        return false;
    if (base.empty()) return false;
    target = base;
    if (!suffix.empty()) {
        if (!KRIsPathSeparator(target.back())) target += '\\';
        target += suffix;
    }
    return true;
}

}  // namespace

bool KRParseShortcut(const uint8_t* data, size_t size, std::string_view relativeBase, std::string& target) {
    Reader r{data, size};
    uint32_t headerSize = 0, flags = 0;
    if (!r.U32(0, headerSize) || headerSize != kHeaderSize || size < kHeaderSize) return false;
    if (std::memcmp(data + kLinkClassIdAt, kLinkClassId, sizeof kLinkClassId) != 0) return false;
    r.U32(kLinkFlagsAt, flags);
    size_t pos = kHeaderSize;
    if (flags & kHasTargetIdList) {
        uint32_t listSize = 0;
        if (!r.U16(pos, listSize)) return false;
        pos += 2 + size_t(listSize);
        if (pos > size) return false;
    }
    if (flags & kHasLinkInfo) {
        uint32_t infoSize = 0;
        if (!r.U32(pos, infoSize) || infoSize < 4 || infoSize > size - pos) return false;
        if (LocalPathFromLinkInfo(r, pos, infoSize, target)) return true;
        pos += infoSize;
    }
    const uint32_t order[] = {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation};
    bool unicode = (flags & kIsUnicode) != 0;
    for (uint32_t bit : order) {
        if (!(flags & bit)) continue;
        uint32_t count = 0;
        if (!r.U16(pos, count)) return false;
        pos += 2;
        size_t bytes = size_t(count) * (unicode ? 2 : 1);
        if (bytes > size - pos) return false;
        if (bit == kHasRelativePath) {
            std::string relative;
            bool ok = ReadString(r, pos, pos + bytes, count, unicode, relative);
            if (!ok || relative.empty()) return false;
            char joined[kKRMaxFullPath];
            std::string root(relativeBase);
            if (!KRNormalizePath(joined, relative.c_str(), sizeof joined, root.c_str())) return false;
            target = joined;
            return true;
        }
        pos += bytes;
    }
    return false;
}

int32_t KRResolveShortcutTarget(const char* path, std::string& target) {
    target.clear();
    if (!path) return 0;
    std::string_view p(path);
    size_t dot = p.rfind('.');
    if (dot == std::string_view::npos || p.size() - dot != 4) return 0;
    if (!platform::EqualsNoCase(p.substr(dot), ".lnk")) return 0;

    // Only a regular file is read: the open never waits (a FIFO named "*.lnk" would
    // otherwise block it until a writer comes).
    platform::FileHandle file;
    uint32_t error = 0;
    if (!file.Open(p, platform::kAccessRead, platform::kShareRead | platform::kShareWrite, platform::kOpenExisting, error))
        return -1;
    if (!file.IsRegularFile()) return -1;
    int64_t fileSize = file.Size();
    if (fileSize < int64_t(kHeaderSize) || uint64_t(fileSize) > kMaxShortcutFile) return -1;
    std::vector<uint8_t> bytes(static_cast<size_t>(fileSize));
    if (file.Read(bytes.data(), bytes.size()) != fileSize) return -1;

    cKRString directory;
    KRGetDirectoryPart(cKRString(path), directory);
    if (!KRParseShortcut(bytes.data(), bytes.size(), directory.View(), target) || target.empty() ||
        target.size() >= size_t(INT32_MAX)) {
        target.clear();
        return -1;
    }
    return static_cast<int32_t>(target.size() + 1);
}

int32_t KRResolveShortcut(const char* path, char* buffer, uint32_t size) {
    std::string target;
    const int32_t needed = KRResolveShortcutTarget(path, target);
    if (needed <= 0 || !buffer || size == 0) return needed;
    // A target that does not fit is never handed out cut short: a shorter path names
    // another file.
    if (uint32_t(needed) > size) {
        buffer[0] = 0;
        return needed;
    }
    std::memcpy(buffer, target.data(), target.size());
    buffer[target.size()] = 0;
    return needed;
}

bool KRResolveShortcutWide(std::u16string_view path, std::u16string& out) {
    cKRString narrow = KRUTF16ToUTF8(path);
    std::string target;
    if (KRResolveShortcutTarget(narrow.CStr(), target) <= 0) return false;
    out = KRUTF8ToUTF16(target);
    return !out.empty();
}
