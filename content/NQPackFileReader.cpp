/*
 * Reads a package made of a banner, a little-endian header size, an XML manifest and the packed
 * files' bytes, and copies those files to disk. The counting, lookup and extraction calls go
 * through Parse, which has ReadManifest check the header, lets an XML handler fill the manifest
 * and then keeps the result until the input path changes. Extract adds mHeaderSize to a manifest
 * offset to find a file's data, so it depends on a successful parse. ExtractAll also needs a
 * destination folder for the type of each listed file.
 */
#include "content/NQPackFileReader.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/readers/KRXMLReader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLogGroup = "NQPackFileReader";
// Bounds the memory one file copy needs, whatever length the manifest gives.
constexpr uint32_t kCopyChunkBytes = 1u << 20;

// Arguments are passed on unconverted, so callers cast 64-bit numbers to the type that %lld or
// %llu names.
template <class... Args>
void LogProblem(const char* format, Args... args) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, format, args...);
}

}  // namespace

// Dots are refused only as the whole name, so "a..b" passes. A colon could bring in a drive, and
// an embedded null would make C string functions see a shorter name than the one checked here.
bool NQIsSafePackFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

cIKRUnknown* cNQPackFileReader::Create() { return static_cast<cINQPackFileReader*>(new cNQPackFileReader); }

cNQPackFileReader::~cNQPackFileReader() {
    if (mInput.IsOpen()) mInput.Close();
}

bool cNQPackFileReader::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cINQPackFileReader::kIID)
        return KRAnswerInterface<cINQPackFileReader>(this, out);
    return false;
}

// Setting the same path again keeps the parsed manifest. The language and the destinations survive
// a change of path. An empty path is stored too; only the result tells the caller.
bool cNQPackFileReader::SetInputPath(const cKRString& path) {
    if (path.View() != mInputPath.View()) {
        // A new package: nothing of the last one may be read again.
        mParsed = false;
        if (mInput.IsOpen()) mInput.Close();
        mManifest = sNQPackManifest();
        mHeaderSize = 0;
    }
    mInputPath = path;
    mInput.SetPath(path);
    return !path.IsEmpty();
}

// Parse hands the language to the manifest handler, so a change after a successful parse has no
// effect until a different input path is set.
bool cNQPackFileReader::SetLanguage(const cKRString& language) {
    mLanguage = language;
    return !language.IsEmpty();
}

bool cNQPackFileReader::OpenInput() {
    if (mInput.IsOpen() || mInput.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return true;
    LogProblem("package \"%s\" cannot be opened\n", mInputPath.CStr());
    return false;
}

bool cNQPackFileReader::ReadManifest(std::string& manifest) {
    if (!OpenInput()) return false;
    const int64_t fileSize = mInput.Length();
    char banner[kNQPackBannerSize];
    uint8_t sizeBytes[4];
    // The file may still be open from an earlier operation with its position elsewhere, hence the
    // seek before the banner is read.
    if (fileSize < int64_t(kNQPackFixedHeaderSize) || mInput.SeekToPosition(0) != 0 ||
        !mInput.Read(banner, kNQPackBannerSize) || !mInput.Read(sizeBytes, 4)) {
        LogProblem("package \"%s\": %lld bytes are too few for the %u-byte header\n", mInputPath.CStr(),
                   (long long)fileSize, kNQPackFixedHeaderSize);
        return false;
    }
    if (std::memcmp(banner, kNQPackBanner, kNQPackBannerSize) != 0) {
        LogProblem("package \"%s\" does not begin with the banner \"%s\"\n", mInputPath.CStr(), kNQPackBanner);
        return false;
    }
    const uint32_t headerSize = KRReadLE32(sizeBytes);
    // The stored size counts the banner and the size field as well as the manifest. The lower
    // bound keeps the subtraction below from wrapping around, and the upper one keeps a damaged
    // size from asking for more memory than the file could fill.
    if (headerSize < kNQPackFixedHeaderSize || int64_t(headerSize) > fileSize) {
        LogProblem("package \"%s\": header size %u lies outside %u..%lld\n", mInputPath.CStr(), headerSize,
                   kNQPackFixedHeaderSize, (long long)fileSize);
        return false;
    }
    manifest.resize(headerSize - kNQPackFixedHeaderSize);
    // A header of just the fixed size gives an empty manifest; that succeeds here, and Parse then
    // turns it down.
    if (!manifest.empty() && !mInput.Read(manifest.data(), uint32_t(manifest.size()))) {
        LogProblem("package \"%s\": the %zu-byte manifest cannot be read\n", mInputPath.CStr(), manifest.size());
        return false;
    }
    mHeaderSize = headerSize;
    return true;
}

bool cNQPackFileReader::Parse() {
    if (mParsed) return true;
    mManifest.files.clear();
    std::string text;
    if (!ReadManifest(text)) return false;

    cKRAutoRef<cIKRXMLReader> xml;
    if (!KRCreateInstance(cKRXMLReader::kCLSID, xml.Receive())) {
        LogProblem("no XML reader component is registered (class 0x%08x)\n", cKRXMLReader::kCLSID);
        return false;
    }
    // The handler fills a local manifest, which replaces the member only when the XML is
    // well-formed and lists a file. After a failure mParsed stays false, so the next call tries
    // again from the start.
    sNQPackManifest manifest;
    manifest.type = mManifest.type;
    cKRAutoRef<cNQPackManifestHandler> handler(new cNQPackManifestHandler(manifest, mLanguage));
    xml->SetPlainNames(true);
    xml->SetContentHandler(handler.Get());
    xml->SetSpareHandler(handler.Get());
    xml->SetDTDHandler(handler.Get());
    xml->SetCommentHandler(handler.Get());
    xml->SetDefaultTextHandler(handler.Get());
    xml->SetProcessingInstructionHandler(handler.Get());
    const bool parsed = !text.empty() && xml->Parse(text.data(), uint32_t(text.size()), true);
    // Detached after success and failure alike, because the handler works on the local manifest,
    // which ends with this call.
    xml->SetContentHandler(nullptr);
    xml->SetSpareHandler(nullptr);
    xml->SetDTDHandler(nullptr);
    xml->SetCommentHandler(nullptr);
    xml->SetDefaultTextHandler(nullptr);
    xml->SetProcessingInstructionHandler(nullptr);
    if (!parsed) {
        LogProblem("package \"%s\": the manifest is not well-formed XML (line %u)\n", mInputPath.CStr(),
                   xml->GetLineNumber());
        return false;
    }
    if (manifest.files.empty()) {
        LogProblem("package \"%s\": the manifest lists no \"PackagedFile\"\n", mInputPath.CStr());
        return false;
    }
    mManifest = std::move(manifest);
    mParsed = true;
    return true;
}

bool cNQPackFileReader::GetFileCount(uint32_t& count) {
    if (!Parse()) return false;
    count = uint32_t(mManifest.files.size());
    return true;
}

// On false the outputs are left untouched. The checksum array needs room for four words and is
// filled even when hasChecksum comes back false.
bool cNQPackFileReader::GetFileInfo(uint32_t index, cKRString& name, int32_t& length, cKRString& type,
                                    cKRString& description, bool& hasChecksum, uint32_t checksum[4],
                                    cKRString& version) {
    if (!Parse() || index >= mManifest.files.size()) return false;
    const sNQPackFileRecord& record = mManifest.files[index];
    name = record.name;
    length = record.length;
    type = record.type;
    description = record.description;
    hasChecksum = record.hasChecksum;
    std::copy(record.checksum.begin(), record.checksum.end(), checksum);
    version = record.version;
    return true;
}

bool cNQPackFileReader::GetRequiredPackCount(uint32_t& count) {
    if (!Parse()) return false;
    count = uint32_t(mManifest.requiredPacks.size());
    return true;
}

bool cNQPackFileReader::GetRequiredPack(uint32_t index, cKRString& name) {
    if (!Parse() || index >= mManifest.requiredPacks.size()) return false;
    name = mManifest.requiredPacks[index];
    return true;
}

bool cNQPackFileReader::GetGameVersionCount(uint32_t& count) {
    if (!Parse()) return false;
    count = uint32_t(mManifest.gameVersions.size());
    return true;
}

bool cNQPackFileReader::GetGameVersion(uint32_t index, cKRString& text) {
    if (!Parse() || index >= mManifest.gameVersions.size()) return false;
    text = mManifest.gameVersions[index];
    return true;
}

// The folder must exist already, as nothing here creates it. The map keeps the first folder given
// for a type; a later call for that type leaves it in place.
bool cNQPackFileReader::SetDestination(const cKRString& type, const cKRString& folder) {
    if (type.IsEmpty() || folder.IsEmpty()) return false;
    cKRPath path(folder);
    cKRString directory;
    path.GetDriveAndDirectory(directory);
    if (!KRDirectoryExists(directory)) return false;
    mDestinations.emplace(std::string(type.View()), directory);
    return true;
}

bool cNQPackFileReader::CopyOut(uint64_t offset, uint64_t count, const cKRString& path) {
    // A new file only: an existing one is never written over, and a failed copy leaves none.
    cKRFile out(path);
    if (!out.Open(kKRFileAccessWrite, kKRFileCreateNew, kKRFileShareRead)) {
        LogProblem("\"%s\" cannot be created\n", path.CStr());
        return false;
    }
    bool ok = mInput.SeekToPosition(int64_t(offset)) == int64_t(offset);
    mBuffer.resize(size_t(std::min<uint64_t>(count, kCopyChunkBytes)));
    // With 2,500,000 bytes the pieces are 1,048,576, 1,048,576 and 402,848. A count of 0 skips the
    // loop and leaves an empty file.
    for (uint64_t done = 0; ok && done < count;) {
        const uint32_t piece = uint32_t(std::min<uint64_t>(count - done, kCopyChunkBytes));
        ok = mInput.Read(mBuffer.data(), piece) && out.Write(mBuffer.data(), piece);
        done += piece;
    }
    // Close stands first so that it runs even after a failed copy, and its own failure counts as a
    // failed copy too.
    ok = out.Close() && ok;
    if (!ok) {
        // Reached only after the create-new open succeeded, so the file deleted is the one this
        // call made.
        KRDeleteFile(path);
        LogProblem("copying %llu bytes into \"%s\" failed\n", (unsigned long long)count, path.CStr());
    }
    return ok;
}

bool cNQPackFileReader::Extract(const sNQPackFileRecord& record, const cKRString& path) {
    // A file already at the path counts as extracted; its contents are not compared with the
    // package.
    if (KRFileExists(path)) return true;
    if (!OpenInput()) return false;
    // The data range must lie inside the package.
    const int64_t start = int64_t(mHeaderSize) + record.offset;
    // The sums are 64-bit, so two large 32-bit values cannot wrap past the test. With a header of
    // 500 bytes, offset 1000 and length 200, the data runs from 1500 to 1700, and the package must
    // be at least 1700 bytes long.
    if (record.offset < 0 || record.length < 0 || start + record.length > mInput.Length()) {
        LogProblem("\"%s\": offset %d and length %d lie outside the package's %lld data bytes\n",
                   record.name.CStr(), record.offset, record.length,
                   (long long)(mInput.Length() - int64_t(mHeaderSize)));
        return false;
    }
    return CopyOut(uint64_t(start), uint64_t(record.length), path);
}

bool cNQPackFileReader::ExtractAll() {
    if (!Parse()) return false;
    // The types and names of the whole manifest are checked before the first file is written, so a
    // refusal here leaves the disk unchanged.
    for (const sNQPackFileRecord& record : mManifest.files) {
        if (!mDestinations.count(std::string(record.type.View()))) {
            LogProblem("no destination folder for files of type \"%s\"\n", record.type.CStr());
            return false;
        }
        if (!NQIsSafePackFileName(record.name.View())) {
            LogProblem("the file name \"%s\" is refused: it is not a plain name\n", record.name.CStr());
            return false;
        }
    }
    bool ok = true;
    for (const sNQPackFileRecord& record : mManifest.files) {
        cKRString path = mDestinations[std::string(record.type.View())];
        // No separator is added, so the stored directory has to end with one.
        path += record.name;
        ok = Extract(record, path);
        // Files copied before the failing one stay on disk.
        if (!ok) break;
    }
    mInput.Close();
    return ok;
}

bool cNQPackFileReader::ExtractFile(uint32_t index, const cKRString& path) {
    if (!Parse() || index >= mManifest.files.size()) return false;
    const sNQPackFileRecord& record = mManifest.files[index];
    cKRPath target(path);
    // A path without a file name, or one that is not a full path, takes its name from the
    // manifest, and only then is that name checked. A full path with a name is used as the caller
    // gave it.
    if (target.GetName().IsEmpty() || !KRIsFullPath(path)) {
        if (!NQIsSafePackFileName(record.name.View())) {
            LogProblem("the file name \"%s\" is refused: it is not a plain name\n", record.name.CStr());
            return false;
        }
        target.SetNameAndExtension(record.name);
    }
    cKRString full;
    target.GetFullPath(full);
    return Extract(record, full);
}

// Copies the banner, the size and the manifest without the packed data. Parse must come first,
// since it sets mHeaderSize.
bool cNQPackFileReader::WriteHeader(const cKRString& path) {
    if (!Parse() || !OpenInput()) return false;
    cKRFile out;
    // The header goes into a temporary file that replaces the target only once it is written and
    // closed, so a failure leaves an existing target as it was.
    if (!KRCreateReplacementFile(path, out)) return false;
    cKRString temporary;
    out.GetPathCopy(temporary);
    bool ok = mInput.SeekToPosition(0) == 0;
    mBuffer.resize(mHeaderSize);
    ok = ok && mInput.Read(mBuffer.data(), mHeaderSize) && out.Write(mBuffer.data(), mHeaderSize);
    ok = out.Close() && ok;
    if (ok) ok = KRReplaceFile(temporary, path);
    if (!ok) KRDeleteFile(temporary);
    return ok;
}
