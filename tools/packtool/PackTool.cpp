// packtool: lists, creates and extracts packed resource files.
//
//   packtool [--verbose] list <package>                 header, index, holes, records and the directory
//   packtool [--verbose] create <package> <folder> [--no-compress] [--replace]
//   packtool [--verbose] extract <package> <folder>     every record, decompressed
//   packtool [--verbose] checksum <package>...          content checksum and version of each package
//   packtool [--verbose] pictures <package> <folder>    every image-buffer record as a PNG file
//   packtool [--verbose] textures <package> <folder>    every texture image's top level as a PNG file
//   packtool [--verbose] strings <package> <key>        the texts of a string set, by language
//   packtool [--verbose] describe <package>             the object records: functions, tables, constants, areas
//   packtool [--verbose] discover <folder>              the packages and folders of files found below a folder
//   packtool [--verbose] compact <package>              rewrites the package without its free space
//   packtool [--verbose] recover <package> <new package> copies the records of a package whose
//                                                       header sits behind other data into a new one
//   packtool [--verbose] item [--language N] <file>...  each content file as the content list shows it
//
// create adds the folder's records to the package (or makes it anew with --replace);
// a run that fails in any way leaves the package as it was. --verbose also shows the
// framework's debug lines.
//
// A package whose compressed-record directory is damaged is shown by list, which then
// names the damage and exits 2; when the directory's key is the damaged part, every other
// command refuses to open the package (exit code 2).
//
// Records in a folder are files named by their key in hexadecimal:
// TYPE-GROUP-INSTANCE[-HIGH][.extension], e.g. 53545223-7f000001-00000081.bin.

#include "content/INQPackageMetadata.h"
#include "app/items/KPAssetInfoReader.h"
#include "app/items/KPItemLabels.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "content/NQAreaPlacement.h"
#include "content/NQAreaRecord.h"
#include "content/NQBehaviorConstants.h"
#include "content/NQBehaviorFunction.h"
#include "content/NQInteraction.h"
#include "content/NQInteractionTable.h"
#include "content/NQPackageMetadata.h"
#include "framework/files/KRMemoryStream.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRDebugStream.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBPackedFormat.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRStringSetRecord.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: packtool [--verbose] list <package>\n"
                 "       packtool [--verbose] create <package> <folder> [--no-compress] [--replace]\n"
                 "       packtool [--verbose] extract <package> <folder>\n"
                 "       packtool [--verbose] checksum <package>...\n"
                 "       packtool [--verbose] pictures <package> <folder>\n"
                 "       packtool [--verbose] textures <package> <folder>\n"
                 "       packtool [--verbose] strings <package> TYPE-GROUP-INSTANCE[-HIGH]\n"
                 "       packtool [--verbose] describe <package>\n"
                 "       packtool [--verbose] discover <folder>\n"
                 "       packtool [--verbose] compact <package>\n"
                 "       packtool [--verbose] recover <package> <new package>\n"
                 "       packtool [--verbose] item [--language N] <file>...\n");
    return 1;
}

// The framework's debug lines (source file, line and program path) are for developers:
// they are dropped unless --verbose asks for them; the tool says what went wrong in its
// own words.
class DebugLines {
public:
    explicit DebugLines(bool show) {
        // A framework's output streams discard what they are given until set.
        KRSetFrameWork(&mFrameWork);
        if (show) {
            auto* standardError = new cKRDebugOStream;
            standardError->AddRef();
            for (int32_t kind : {0, 1}) mFrameWork.SetStream(kind, standardError);
            standardError->Release();
        }
    }
    ~DebugLines() { KRClearFrameWork(); }

private:
    cKRFrameWork mFrameWork;
};

cKRString ProgramPath(const std::string& hostPath) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(hostPath, error);
    return cKRString(platform::ProgramPathFromHostPath(error ? hostPath : absolute.string()));
}

// "type-group-instance[-high]" in hexadecimal, extension ignored.
bool ParseKeyName(const std::string& name, cKRResKey& key) {
    const std::string stem = name.substr(0, name.find('.'));
    uint32_t words[4] = {0, 0, 0, 0};
    size_t field = 0, at = 0;
    while (at <= stem.size() && field < 4) {
        const size_t end = std::min(stem.find('-', at), stem.size());
        const std::string part = stem.substr(at, end - at);
        if (part.empty() || part.size() > 8 || part.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            return false;
        }
        words[field++] = uint32_t(std::strtoul(part.c_str(), nullptr, 16));
        at = end + 1;
    }
    if (field < 3 || at <= stem.size()) return false;
    key = cKRResKey(words[0], words[1], words[2], words[3]);
    return true;
}

std::string KeyName(const cKRResKey& key) {
    char name[64];
    if (key.mHighInstance) {
        std::snprintf(name, sizeof name, "%08x-%08x-%08x-%08x.bin", unsigned(key.mType), unsigned(key.mGroup),
                      unsigned(key.mInstance), unsigned(key.mHighInstance));
    } else {
        std::snprintf(name, sizeof name, "%08x-%08x-%08x.bin", unsigned(key.mType), unsigned(key.mGroup),
                      unsigned(key.mInstance));
    }
    return name;
}

// showDamage: a package whose compressed-record directory has a damaged key is opened (to
// be shown) instead of refused.
cKRDBSegmentPackedFile* OpenPackage(const std::string& path, bool write, bool showDamage = false) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(ProgramPath(path));
    if (!write) segment->SetResetDamagedFile(0);
    segment->SetOpenDamagedDirectory(showDamage);
    if (segment->Open(true, write)) return segment;
    std::fprintf(stderr, "packtool: %s: cannot open: %s\n", path.c_str(),
                 *segment->GetLastProblem() ? segment->GetLastProblem() : "not a readable packed file");
    segment->Release();
    return nullptr;
}

// The index entries of the compressed-record directory's type: the directory, or damage.
void ListDirectoryEntries(const std::vector<cKRDBPackedEntry28>& entries) {
    for (const cKRDBPackedEntry28& e : entries) {
        if (e.mKey.mType != kKRPackedDirectoryType) continue;
        std::printf("  directory %08x %08x %08x %08x %10u %10u%s\n", unsigned(e.mKey.mType), unsigned(e.mKey.mGroup),
                    unsigned(e.mKey.mInstance), unsigned(e.mKey.mHighInstance), unsigned(e.mOffset),
                    unsigned(e.mStoredSize), KRCheckDirectoryTypeKey(e.mKey, nullptr) ? "" : " damaged key");
    }
}

// Shows the header, every index entry and the holes; a damaged compressed-record directory
// is shown, then named on the error stream with exit code 2.
int List(const std::string& path) {
    cKRDBSegmentPackedFile* segment = OpenPackage(path, false, true);
    if (!segment) return 2;
    const cKRDBPackedHeader& h = segment->GetHeader();
    cKRDBPackedStatistics statistics;
    segment->GetStatistics(statistics);
    std::printf("file: %s (%" PRIu64 " bytes)\n", path.c_str(), statistics.mFileLength);
    std::printf("header: version %u.%u, index version %u.%u, user values 0x%08x 0x%08x\n", unsigned(h.mMajorVersion),
                unsigned(h.mMinorVersion), unsigned(h.mIndexMajorVersion), unsigned(h.mIndexMinorVersion),
                unsigned(h.mUserValue1), unsigned(h.mUserValue2));
    std::printf("index: %u entries at %u (%u bytes), %s form\n", unsigned(h.mIndexCount), unsigned(h.mIndexOffset),
                unsigned(h.mIndexSize), segment->GetIndexForm());
    std::printf("holes: %u at %u (%u bytes)\n", unsigned(h.mHoleCount), unsigned(h.mHoleOffset), unsigned(h.mHoleSize));
    if (statistics.mDirectorySize) {
        std::printf("compressed-record directory: at %u (%u bytes)\n", unsigned(statistics.mDirectoryOffset),
                    unsigned(statistics.mDirectorySize));
    }
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    std::vector<cKRDBPackedEntry28> entries;
    segment->GetIndexEntries(entries);
    std::printf("records: %zu (%zu index entries)\n", keys.size(), entries.size());
    std::printf("  %-8s %-8s %-8s %-8s %10s %10s %10s\n", "type", "group", "instance", "high", "offset", "stored",
                "size");
    for (const cKRResKey& key : keys) {
        const int32_t size = segment->GetRecordSize(key);
        const bool compressed = segment->IsCompressed(key);
        std::printf("  %08x %08x %08x %08x %10d %10d %10d%s\n", unsigned(key.mType), unsigned(key.mGroup),
                    unsigned(key.mInstance), unsigned(key.mHighInstance), int(segment->GetRecordOffset(key)),
                    int(segment->GetStoredSize(key)), int(size), compressed ? " compressed" : "");
    }
    ListDirectoryEntries(entries);
    for (const auto& [offset, size] : statistics.mMainHoles) std::printf("  hole %10u %10u\n", offset, size);
    int result = 0;
    if (!segment->CheckCompressedDirectory()) {
        std::fprintf(stderr, "packtool: %s: %s\n", path.c_str(), segment->GetLastProblem());
        result = 2;
    }
    segment->Release();
    return result;
}

// Stores every record file into the open segment; false (after saying why) on the first
// that cannot be stored.
bool StoreRecords(cKRDBSegmentPackedFile* segment, const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        cKRResKey key;
        if (!ParseKeyName(file.filename().string(), key)) {
            std::fprintf(stderr, "packtool: skipping %s: not named TYPE-GROUP-INSTANCE[-HIGH]\n", file.c_str());
            continue;
        }
        std::error_code error;
        const bool empty = std::filesystem::file_size(file, error) == 0 && !error;
        const bool ok = empty ? segment->WriteRecord(key, nullptr, 0) : segment->ImportFile(key, ProgramPath(file.string()));
        if (!ok) {
            std::fprintf(stderr, "packtool: %s: cannot store%s%s\n", file.c_str(), *segment->GetLastProblem() ? ": " : "",
                         segment->GetLastProblem());
            return false;
        }
    }
    return true;
}

// Fills the package being built at temporary (a copy of the old package, or empty).
bool Fill(const std::string& path, const cKRString& temporary, const std::vector<std::filesystem::path>& files,
          bool compress) {
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    segment->Init();
    segment->SetPath(temporary);
    segment->SetResetDamagedFile(0);
    if (!segment->Open(true, true)) {
        std::fprintf(stderr, "packtool: %s: cannot open: %s\n", path.c_str(),
                     *segment->GetLastProblem() ? segment->GetLastProblem() : "not a writable packed file");
        segment->Release();
        return false;
    }
    segment->SetCompressAll(compress);
    bool ok = StoreRecords(segment, files);
    if (ok && !segment->Close()) {
        std::fprintf(stderr, "packtool: %s: cannot write the package\n", path.c_str());
        ok = false;
    }
    segment->Release();
    return ok;
}

// A run is all or nothing: the package is built beside the old one (from a copy of it
// unless replacing) and moved over it only when complete, so a failure, a full disk or
// a kill leaves the old package as it was.
int Create(const std::string& path, const std::string& folder, bool compress, bool replace) {
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error) {
        std::fprintf(stderr, "packtool: %s: %s\n", folder.c_str(), error.message().c_str());
        return 2;
    }
    std::sort(files.begin(), files.end());
    const cKRString target = ProgramPath(path);
    cKRFile scratch;
    if (!KRCreateReplacementFile(target, scratch)) {
        std::fprintf(stderr, "packtool: %s: cannot make a new file beside it\n", path.c_str());
        return 2;
    }
    const cKRString temporary(*scratch.GetPath());
    scratch.Close();
    bool ok = true;
    if (!replace && KRFileExists(target) && !KRCopyFile(target, temporary, true)) {
        std::fprintf(stderr, "packtool: %s: cannot copy the package to update it\n", path.c_str());
        ok = false;
    }
    ok = ok && Fill(path, temporary, files, compress);
    if (ok && !KRReplaceFile(temporary, target)) {
        std::fprintf(stderr, "packtool: %s: cannot replace the package\n", path.c_str());
        ok = false;
    }
    if (!ok) {
        KRDeleteFile(temporary);
        std::fprintf(stderr, "packtool: %s: left unchanged\n", path.c_str());
        return 2;
    }
    return 0;
}

int Extract(const std::string& path, const std::string& folder) {
    cKRDBSegmentPackedFile* segment = OpenPackage(path, false);
    if (!segment) return 2;
    // Without a sound directory some record would be written as its compressed bytes.
    if (!segment->CheckCompressedDirectory()) {
        std::fprintf(stderr, "packtool: %s: %s\n", path.c_str(), segment->GetLastProblem());
        segment->Release();
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    int result = 0;
    for (const cKRResKey& key : keys) {
        const std::string target = (std::filesystem::path(folder) / KeyName(key)).string();
        if (!segment->ExportRecord(key, ProgramPath(target))) {
            std::fprintf(stderr, "packtool: %s: cannot extract %s%s%s\n", path.c_str(), KeyName(key).c_str(),
                         *segment->GetLastProblem() ? ": " : "", segment->GetLastProblem());
            result = 2;
        }
    }
    segment->Release();
    return result;
}

// A framework whose component system knows the pixel buffer and image classes, for the
// commands that decode pictures (and, with the XML reader added, read items); gone with
// the object.
class cPictureFrameWork {
public:
    cPictureFrameWork() {
        KRSetFrameWork(mFrameWork);
        mFrameWork->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRImageCOMDirector());
    }
    ~cPictureFrameWork() {
        if (KRGetFrameWork()) KRFrameWorkShutdown();
        delete mFrameWork;
    }

private:
    cKRFrameWork* mFrameWork = new cKRFrameWork;
};

// Decodes one image-buffer record (any codec, chosen by content) and saves it as PNG.
bool ExportPicture(cIKRImageFactory* factory, cKRDBSegmentPackedFile* segment, const cKRResKey& key,
                   const std::string& target) {
    cIKRDBRecord* record = nullptr;
    if (!segment->OpenRecord(key, &record, kKRDBAccessRead) || !record) return false;
    cKRAutoRef<cIKRDBRecordStream> stream;
    cKRAutoRef<cITovBuffer> buffer;
    bool ok = record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid()) &&
              KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) &&
              factory->LoadFromRecord(stream.Get(), kCodecChooseByContent, buffer.Get(), kTovFormatA8R8G8B8);
    stream.Reset();
    segment->CloseRecord(record);
    record->Release();
    return ok && factory->SaveToFile(ProgramPath(target).CStr(), buffer.Get(), 100);
}

using tPNGExporter = bool (*)(cIKRImageFactory*, cKRDBSegmentPackedFile*, const cKRResKey&, const std::string&);

// Saves every record of one type in the package as "<key>.png" in the folder and lists
// the names; `failure` says what could not be done to a record that fails.
int ExportRecordsAsPNG(const std::string& path, const std::string& folder, uint32_t type, tPNGExporter exporter,
                       const char* failure) {
    cKRAutoRef<cIKRImageFactory> factory;
    if (!KRCreateInstance(cIKRImageFactory::kCLSID, factory.Receive())) return 2;
    cKRDBSegmentPackedFile* segment = OpenPackage(path, false);
    if (!segment) return 2;
    // Without a sound directory some record would be written as its compressed bytes.
    if (!segment->CheckCompressedDirectory()) {
        std::fprintf(stderr, "packtool: %s: %s\n", path.c_str(), segment->GetLastProblem());
        segment->Release();
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    int result = 0;
    for (const cKRResKey& key : keys) {
        if (key.mType != type) continue;
        std::string name = KeyName(key);
        name.replace(name.size() - 4, 4, ".png");
        const std::string target = (std::filesystem::path(folder) / name).string();
        if (exporter(factory.Get(), segment, key, target)) {
            std::printf("%s\n", name.c_str());
        } else {
            std::fprintf(stderr, "packtool: %s: cannot %s %s\n", path.c_str(), failure, KeyName(key).c_str());
            result = 2;
        }
    }
    segment->Release();
    return result;
}

int Pictures(const std::string& path, const std::string& folder) {
    cPictureFrameWork framework;
    return ExportRecordsAsPNG(path, folder, kKRImageResourceType, &ExportPicture, "decode the picture");
}

// Reads one texture record as the item preview does (through the persist reader, with
// the package as its segment), and saves level 0 of its first face, turned into 32-bit
// ARGB by the surface converter, as PNG. A texture whose external level is missing is
// saved as the missing-texture picture.
bool ExportTexture(cIKRImageFactory* factory, cKRDBSegmentPackedFile* segment, const cKRResKey& key,
                   const std::string& target) {
    cKRAutoRef<cIKRDBRecord> record;
    if (!segment->OpenRecord(key, record.Receive(), kKRDBAccessRead) || !record) return false;
    cKRAutoRef<cImageData> image(new cImageData);
    image->SetKey(key);
    cKRAutoRef<cKRSceneGraphResourceFactory> reader;
    reader.Adopt(cKRSceneGraphResourceFactory::Get());
    const bool read = reader->ReadResource(image.Get(), record);
    segment->CloseRecord(record);
    cKRAutoRef<cIImageData> copy;
    if (!read || !image->Clone(copy.Receive()) || !copy->GetLevelPixels(0)) return false;
    const uint32_t width = copy->GetLevelWidth(0), height = copy->GetLevelHeight(0);
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) ||
        !buffer->Init(int32_t(width), int32_t(height), kTovFormatA8R8G8B8, 32) || !buffer->Lock(kTovLockWrite))
        return false;
    cKRAutoRef<nKRGraphic4::cMemorySurface> source(new nKRGraphic4::cMemorySurface(
        copy->GetLevelPixels(0), copy->GetPixelFormat(), width, height, int32_t(copy->GetLevelPitch(0))));
    cKRAutoRef<nKRGraphic4::cMemorySurface> destination(new nKRGraphic4::cMemorySurface(
        buffer->GetData(), SGImagePixelFormat(kSGImageARGB32), width, height, buffer->GetPitch()));
    const bool converted = nKRGraphic4::GetSurfaceConverter()->Copy(source, destination);
    buffer->Unlock(kTovLockWrite);
    return converted && factory->SaveToFile(ProgramPath(target).CStr(), buffer.Get(), 100);
}

int Textures(const std::string& path, const std::string& folder) {
    cPictureFrameWork framework;
    KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
    KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
    return ExportRecordsAsPNG(path, folder, cImageData::kCLSID, &ExportTexture, "read the texture");
}

// Control characters shown as escapes, so one text stays one line.
std::string Printable(const cKRString& text) {
    std::string out;
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", unsigned(byte));
            out += escape;
        } else {
            out += char(byte);
        }
    }
    return out;
}

// One line per text: "language entry: text", then the default language's comments; the
// record's name first. A damaged record prints what was read before the fault, then why.
int Strings(const std::string& path, const std::string& keyName) {
    cKRResKey key;
    if (!ParseKeyName(keyName, key)) {
        std::fprintf(stderr, "packtool: %s: not a key of the form TYPE-GROUP-INSTANCE[-HIGH]\n", keyName.c_str());
        return 1;
    }
    cKRDBSegmentPackedFile* segment = OpenPackage(path, false);
    if (!segment) return 2;
    std::vector<uint8_t> bytes;
    uint32_t read = 0;
    const int32_t size = segment->ReadRecord(key, nullptr, read);
    read = size > 0 ? uint32_t(size) : 0;
    bytes.resize(read);
    const bool found = size >= 0 && segment->ReadRecord(key, bytes.data(), read) >= 0 && read == bytes.size();
    segment->Release();
    if (!found) {
        std::fprintf(stderr, "packtool: %s: no record %s\n", path.c_str(), keyName.c_str());
        return 2;
    }
    cKRString name, problem;
    size_t body = 0;
    if (!KRSplitStringSetRecord(bytes.data(), bytes.size(), name, body, problem)) {
        std::fprintf(stderr, "packtool: %s: %s: %s\n", path.c_str(), keyName.c_str(), problem.CStr());
        return 2;
    }
    std::printf("name: %s\n", name.CStr());
    int result = 0;
    const auto show = [&](int language, bool comments) {
        std::vector<cKRString> texts;
        problem = "";
        const eKRStringSetRead outcome =
            KRReadStringSetTexts(bytes.data() + body, bytes.size() - body, language, comments, texts, problem);
        for (size_t i = 0; i < texts.size(); ++i)
            std::printf("%s %d %zu: %s\n", comments ? "comment" : "language", language, i + 1, Printable(texts[i]).c_str());
        if (outcome == eKRStringSetRead::Damaged && result == 0) {
            std::fprintf(stderr, "packtool: %s: %s: %s\n", path.c_str(), keyName.c_str(), problem.CStr());
            result = 2;
        }
    };
    for (int language = 0; language < kKRStringSetLanguageCount; ++language) show(language, false);
    show(0, true);
    return result;
}

// The whole record in memory; false (with a message) when it cannot be read.
bool ReadWholeRecord(cKRDBSegmentPackedFile* segment, const cKRResKey& key, cKRMemoryStream* out) {
    uint32_t read = 0;
    const int32_t size = segment->ReadRecord(key, nullptr, read);
    std::vector<uint8_t> bytes(size > 0 ? size_t(size) : 0);
    read = uint32_t(bytes.size());
    if (size < 0 || segment->ReadRecord(key, bytes.data(), read) < 0 || read != bytes.size()) return false;
    out->WriteBytes(bytes.data(), read);
    return true;
}

// One line per object record of the kinds the item description reads (behavior
// functions, interaction tables, constants, area placements), with what it holds.
int Describe(const std::string& path) {
    cKRDBSegmentPackedFile* segment = OpenPackage(path, false);
    if (!segment) return 2;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    int result = 0;
    for (const cKRResKey& key : keys) {
        const uint32_t type = key.mType;
        if (type != kNQBehaviorFunctionType && type != kNQInteractionTableType && type != kNQBehaviorConstantsType &&
            type != kNQAreaPlacementType)
            continue;
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        const std::string name = KeyName(key).substr(0, KeyName(key).size() - 4);
        bool ok = ReadWholeRecord(segment, key, stream.Get());
        if (ok && type == kNQBehaviorFunctionType) {
            cKRAutoRef<cNQBehaviorFunction> function(new cNQBehaviorFunction);
            ok = function->Read(stream->GetIStream());
            std::printf("%s function \"%s\": format %d, %d instructions\n", name.c_str(),
                        Printable(function->GetNameRef()).c_str(), int(function->GetFormat()),
                        int(function->GetInstructionCount()));
        } else if (ok && type == kNQInteractionTableType) {
            cKRAutoRef<cNQInteractionTable> table(new cNQInteractionTable(0));
            char field[64] = {};
            stream->ReadBytes(field, sizeof field);
            ok = table->ReadBody(stream->GetIStream());
            std::printf("%s interaction table \"%s\": %d interactions\n", name.c_str(),
                        Printable(table->GetNameRef()).c_str(), int(table->GetInteractionCount()));
            for (int32_t i = 0; i < table->GetInteractionCount(); ++i) {
                const cNQInteraction* interaction = table->GetInteraction(i);
                std::printf("  interaction %d: check tree %d, action tree %d\n", int(interaction->GetIndex()),
                            int(interaction->GetCheckTree()), int(interaction->GetActionTree()));
            }
        } else if (ok && type == kNQBehaviorConstantsType) {
            cKRAutoRef<cNQBehaviorConstants> constants(new cNQBehaviorConstants);
            ok = constants->Read(stream->GetIStream());
            std::printf("%s constants \"%s\": %d values\n", name.c_str(), Printable(constants->GetNameRef()).c_str(),
                        int(constants->GetCount()));
        } else if (ok) {
            cKRAutoRef<cNQAreaPlacement> placement(new cNQAreaPlacement);
            ok = placement->Read(stream->GetIStream());
            uint32_t width = 0, height = 0;
            placement->GetSize(width, height);
            std::printf("%s area \"%s\" (%s): %u x %u\n", name.c_str(), Printable(placement->GetAreaName()).c_str(),
                        Printable(placement->GetArea()->GetDescriptionRef()).c_str(), unsigned(width),
                        unsigned(height));
        }
        if (!ok) {
            std::fprintf(stderr, "packtool: %s: %s: damaged record\n", path.c_str(), name.c_str());
            result = 2;
        }
    }
    segment->Release();
    return result;
}

// The compacted file takes the package's place in one step once complete; a compaction
// that fails drops its own changes, so the package keeps its records as they were.
int Compact(const std::string& path) {
    cKRDBSegmentPackedFile* segment = OpenPackage(path, true);
    if (!segment) return 2;
    segment->SetOptions(kKRPackedDefaultOptions & ~kKRPackedOptionAutoCompact);
    std::error_code error;
    const uint64_t before = std::filesystem::file_size(path, error);
    const bool ok = segment->Compact();
    if (!ok) {
        std::fprintf(stderr, "packtool: %s: %s; left as it was\n", path.c_str(),
                     *segment->GetLastProblem() ? segment->GetLastProblem() : "cannot compact");
        segment->RevertChanges();
    }
    const bool closed = segment->Close();
    segment->Release();
    if (!ok || !closed) return 2;
    std::printf("%s: %" PRIu64 " -> %" PRIu64 " bytes\n", path.c_str(), before,
                uint64_t(std::filesystem::file_size(path, error)));
    return 0;
}

// The records of a readable package (its header found behind other data when need be) go
// into a new package built beside the target, which it replaces only when complete.
int Recover(const std::string& path, const std::string& newPath) {
    cKRDBSegmentPackedFile* source = OpenPackage(path, false);
    if (!source) return 2;
    const cKRString target = ProgramPath(newPath);
    cKRFile scratch;
    if (!KRCreateReplacementFile(target, scratch)) {
        std::fprintf(stderr, "packtool: %s: cannot make a new file beside it\n", newPath.c_str());
        source->Release();
        return 2;
    }
    const cKRString temporary(*scratch.GetPath());
    scratch.Close();
    cKRResKeyList keys;
    const uint32_t wanted = source->GetRecordKeys(&keys, nullptr);
    const int32_t copied = source->TransferRecordsWithFile(temporary, nullptr, false, true);
    source->Release();
    bool ok = copied >= 0 && uint32_t(copied) == wanted;
    if (!ok) std::fprintf(stderr, "packtool: %s: %d of %u records copied\n", path.c_str(), int(copied), unsigned(wanted));
    if (ok && !KRReplaceFile(temporary, target)) {
        std::fprintf(stderr, "packtool: %s: cannot replace the package\n", newPath.c_str());
        ok = false;
    }
    if (!ok) {
        KRDeleteFile(temporary);
        return 2;
    }
    std::printf("%s: %u records\n", newPath.c_str(), unsigned(wanted));
    return 0;
}

// One line per content file, its fields separated by tabs: the file, kind, sub-kind, kind
// label, display name, checksum ("-" for none), enabled status, web-checkable (0 or 1) and
// description, line ends escaped. Labels show as {table,index}; texts of the package come
// in the language given (the locale's number, 1 English). A file that is not read says why
// on the error stream.
int Item(std::vector<std::string> arguments) {
    uint32_t language = 1;
    if (arguments.size() >= 2 && arguments[0] == "--language") {
        char* end = nullptr;
        const unsigned long number = std::strtoul(arguments[1].c_str(), &end, 10);
        if (end == arguments[1].c_str() || *end || number < 1 || number > 44) {
            std::fprintf(stderr, "packtool: --language %s: not a language number (1 to 44)\n", arguments[1].c_str());
            return 1;
        }
        language = uint32_t(number);
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty()) return Usage();
    // Property sets in their XML form need the XML reader component.
    cPictureFrameWork framework;
    KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
    cKPItemLabelTokens labels(language);
    cKPAssetInfoReader reader(labels, nullptr, nullptr);
    for (const std::string& path : arguments) {
        sKPItemRecord record;
        std::string reason;
        if (!reader.ReadAssetInfo(ProgramPath(path).ToStdString(), record, &reason)) {
            std::fprintf(stderr, "packtool: %s: not read: %s\n", path.c_str(), reason.c_str());
            continue;
        }
        const auto text = [](const std::string& value) { return Printable(cKRString(std::string_view(value))); };
        std::printf("%s\t%d\t%u\t%s\t%s\t%s\t%s\t%d\t%s\n", path.c_str(), int(record.kind), unsigned(record.subKind),
                    text(record.kindLabel).c_str(), text(record.displayName).c_str(),
                    record.checksumText.empty() ? "-" : record.checksumText.c_str(), text(record.enabledStatus).c_str(),
                    record.webCheckable ? 1 : 0, text(record.description).c_str());
    }
    return 0;
}

}  // namespace

// One line per package: its 32-digit content checksum, its version and its path.
int Checksum(const std::vector<std::string>& paths) {
    cKRAutoRef<cNQPackageMetadata> metadata(new cNQPackageMetadata);
    int result = 0;
    for (const std::string& path : paths) {
        cKRDBSegmentPackedFile* segment = OpenPackage(path, false);
        if (!segment) {
            result = 2;
            continue;
        }
        uint32_t words[4];
        char text[33];
        cKRString version;
        if (!metadata->GetContentChecksum(segment, words)) {
            std::fprintf(stderr, "packtool: %s: no content checksum: %s%s%s\n", path.c_str(),
                         metadata->GetLastProblem().c_str(), *segment->GetLastProblem() ? ": " : "",
                         segment->GetLastProblem());
            segment->Release();
            result = 2;
            continue;
        }
        metadata->GetPackageVersion(segment, version);
        NQChecksumWordsToText(words, text);
        std::printf("%s  version %s  %s\n", text, version.CStr(), path.c_str());
        segment->Release();
    }
    return result;
}

// What the game resource manager's discovery registers below a folder (packages and
// ".files" and resource folders, as a scan of the game's folders finds them), one line
// each: record count and path relative to the folder, in path order.
int Discover(const std::string& folder) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::fprintf(stderr, "packtool: %s: not a folder\n", folder.c_str());
        return 1;
    }
    cKRAutoRef<cNQPersistSystem> manager;
    manager.Adopt(cNQPersistSystem::Make());
    manager->Init();
    manager->AddPackageFolder(ProgramPath(folder), nullptr);
    const std::string root = std::filesystem::absolute(folder).lexically_normal().string();
    std::vector<std::pair<std::string, uint32_t>> found;
    for (cIKRDBSegment* segment : manager->GetRegisteredSegments()) {
        cKRString path;
        std::string host;
        segment->GetPath(path);
        if (!platform::HostPathFromProgramPath(path.View(), host)) host = path.ToStdString();
        std::string relative = std::filesystem::path(host).lexically_relative(root).generic_string();
        if (relative.empty() || relative == ".") relative = host;
        if (host.ends_with("/") && !relative.ends_with("/")) relative += "/";
        found.emplace_back(relative, segment->GetRecordCount(nullptr));
    }
    std::sort(found.begin(), found.end());
    uint64_t records = 0;
    for (const auto& [relative, count] : found) {
        std::printf("%8u  %s\n", count, relative.c_str());
        records += count;
    }
    std::printf("%zu found, %llu records\n", found.size(), static_cast<unsigned long long>(records));
    manager->RemoveAllSegments();
    manager->Shutdown();
    return 0;
}

int main(int argc, char** argv) {
    bool verbose = false;
    if (argc > 1 && std::strcmp(argv[1], "--verbose") == 0) {
        verbose = true;
        --argc;
        ++argv;
    }
    if (argc < 3) return Usage();
    DebugLines debugLines(verbose);
    const std::string command = argv[1];
    if (command == "list" && argc == 3) return List(argv[2]);
    if (command == "extract" && argc == 4) return Extract(argv[2], argv[3]);
    if (command == "pictures" && argc == 4) return Pictures(argv[2], argv[3]);
    if (command == "textures" && argc == 4) return Textures(argv[2], argv[3]);
    if (command == "strings" && argc == 4) return Strings(argv[2], argv[3]);
    if (command == "describe" && argc == 3) return Describe(argv[2]);
    if (command == "discover" && argc == 3) return Discover(argv[2]);
    if (command == "compact" && argc == 3) return Compact(argv[2]);
    if (command == "recover" && argc == 4) return Recover(argv[2], argv[3]);
    if (command == "item") return Item(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "checksum") return Checksum(std::vector<std::string>(argv + 2, argv + argc));
    if (command == "create" && argc >= 4) {
        bool compress = true, replace = false;
        for (int i = 4; i < argc; ++i) {
            if (std::strcmp(argv[i], "--no-compress") == 0) {
                compress = false;
            } else if (std::strcmp(argv[i], "--replace") == 0) {
                replace = true;
            } else {
                return Usage();
            }
        }
        return Create(argv[2], argv[3], compress, replace);
    }
    return Usage();
}
