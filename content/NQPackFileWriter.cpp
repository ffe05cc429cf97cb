/*
 * Collects files, texts and pack names in memory and writes them as one package: banner,
 * little-endian header size, XML manifest, then the files' bytes back to back. The Add and Set
 * calls only record values; sources are measured and read during Write. There BuildManifest fixes
 * each file's length and offset, and CopySource then delivers exactly those bytes, so both must go
 * through the entries in the same order.
 */
#include "content/NQPackFileWriter.h"

#include "content/NQContentChecksum.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/readers/KRXMLWriter.h"

#include <cstdio>
#include <limits>

namespace {

constexpr const char* kLogGroup = "NQPackFileWriter";
// Files are copied through a buffer of at most this many bytes.
constexpr uint32_t kCopyChunkBytes = 1u << 20;

// Formats used here take a string first and then at most two %lld numbers, in that order.
void LogProblem(const char* format, const char* a, long long b = 0, long long c = 0) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, format, a, b, c);
}

bool Element(cIKRXMLWriter* xml, const char* name, const cKRString& text) {
    return xml->StartElement(name) && xml->Text(text) && xml->EndElement(name);
}

bool Element(cIKRXMLWriter* xml, const char* name, const char* text) { return Element(xml, name, cKRString(text)); }

std::string Decimal(int64_t value) { return std::to_string(value); }

bool SameChecksum(const tNQChecksum& a, const uint32_t b[4]) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Copies exactly length bytes of the source into out: the manifest promised that many.
bool CopySource(const cKRString& sourcePath, int64_t length, cKRFile& out, std::vector<uint8_t>& buffer) {
    cKRFile source(sourcePath);
    if (!source.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) {
        LogProblem("source \"%s\" cannot be opened\n", sourcePath.CStr());
        return false;
    }
    // The length was recorded when the manifest was built, and the source may have changed since.
    // One that has grown is cut at the recorded length, because extra bytes would shift the files
    // after it away from their offsets.
    if (source.Length() < length) {
        LogProblem("source \"%s\" has shrunk to %lld bytes from %lld\n", sourcePath.CStr(), source.Length(), length);
        return false;
    }
    // The caller's buffer is reused from file to file. A length of 0 skips the loop and succeeds
    // with nothing written.
    buffer.resize(std::min<int64_t>(length, kCopyChunkBytes));
    for (int64_t done = 0; done < length;) {
        const uint32_t piece = uint32_t(std::min<int64_t>(length - done, kCopyChunkBytes));
        if (!source.Read(buffer.data(), piece) || !out.Write(buffer.data(), piece)) {
            LogProblem("copying \"%s\" failed at byte %lld\n", sourcePath.CStr(), done);
            return false;
        }
        done += piece;
    }
    return true;
}

}  // namespace

cIKRUnknown* cNQPackFileWriter::Create() { return static_cast<cINQPackFileWriter*>(new cNQPackFileWriter); }

bool cNQPackFileWriter::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cINQPackFileWriter::kIID)
        return KRAnswerInterface<cINQPackFileWriter>(this, out);
    return false;
}

// A path with no extension, or with a bare dot, gets the package extension; another extension is
// kept. Storing the full path keeps the output in place if the working directory changes before
// Write.
bool cNQPackFileWriter::SetOutputPath(const cKRString& path) {
    cKRPath parts(path);
    if (parts.GetExtension().IsEmpty() || parts.GetExtension().View() == ".")
        parts.SetExtension(cKRString(kNQPackExtension), false);
    parts.GetFullPath(mOutputPath);
    return !mOutputPath.IsEmpty();
}

bool cNQPackFileWriter::SetType(const cKRString& type) {
    mType = type;
    return true;
}

// Only the path is kept, so the source must still exist when Write runs. The checksum is recorded
// as given and not compared with the file's contents.
bool cNQPackFileWriter::AddFile(const cKRString& type, const cKRString& sourcePath, const uint32_t checksum[4],
                                const cKRString& version, const cKRString& description) {
    if (type.IsEmpty() || sourcePath.IsEmpty() || !KRFileExists(sourcePath) ||
        KRCheckFileAttributes(sourcePath, kKRFileAttrDirectory))
        return false;
    sEntry entry;
    entry.type = type;
    entry.sourcePath = sourcePath;
    entry.checksum = NQChecksumOf(checksum);
    entry.version = version;
    entry.description = description;
    mEntries.push_back(std::move(entry));
    return true;
}

// Entries are found by checksum, so AddFile has to come first. When two entries share a checksum,
// the earlier one gets the text. A second text for the same language replaces the first.
bool cNQPackFileWriter::AddLocaleText(const uint32_t checksum[4], const cKRString& language, const cKRString& text) {
    for (sEntry& entry : mEntries) {
        if (!SameChecksum(entry.checksum, checksum)) continue;
        entry.localeTexts[std::string(language.View())] = text;
        return true;
    }
    return false;
}

bool cNQPackFileWriter::AddRequiredPack(const cKRString& name) {
    if (name.IsEmpty()) return false;
    mRequiredPacks.push_back(name);
    return true;
}

bool cNQPackFileWriter::SetGameVersion(const cKRString& text) {
    if (text.IsEmpty()) return false;
    mGameVersion = text;
    return true;
}

// Fills in the length of each entry as it goes, which the copying in Write relies on.
bool cNQPackFileWriter::BuildManifest(cIKRXMLWriter* xml, std::vector<sEntry>& entries) {
    if (!xml->StartDocument() || !xml->StartElement("Zums2Package") || !xml->Attribute("type", mType.CStr()))
        return false;
    if (!mRequiredPacks.empty()) {
        if (!xml->StartElement("RequiredPacks")) return false;
        for (const cKRString& pack : mRequiredPacks) Element(xml, "ContentPack", pack);
        if (!xml->EndElement("RequiredPacks")) return false;
    }
    if (!mGameVersion.IsEmpty()) Element(xml, "GameVersion", mGameVersion);

    // Lengths and offsets are signed 32-bit numbers in the format.
    int64_t offset = 0;
    for (sEntry& entry : entries) {
        const int64_t length = KRGetFileSize(entry.sourcePath);
        // Subtracting from the limit keeps the running total within 32 bits: at offset
        // 2,147,483,000 a file of 647 bytes still fits and one of 648 is refused. A negative size
        // is refused as well.
        if (length < 0 || length > std::numeric_limits<int32_t>::max() - offset) {
            LogProblem("source \"%s\" (%lld bytes) does not fit the package's 32-bit offsets at offset %lld\n",
                       entry.sourcePath.CStr(), length, offset);
            return false;
        }
        entry.length = int32_t(length);
        cKRString name;
        KRGetFileName(entry.sourcePath, name, true);
        char crc[33];
        uint32_t words[4] = {entry.checksum[0], entry.checksum[1], entry.checksum[2], entry.checksum[3]};
        NQChecksumWordsToText(words, crc);
        bool ok = xml->StartElement("PackagedFile") && Element(xml, "Name", name) &&
                  Element(xml, "Length", Decimal(length).c_str()) && Element(xml, "Type", entry.type) &&
                  xml->StartElement("Identifiers") && Element(xml, "Crc", crc) &&
                  Element(xml, "Version", entry.version) && xml->EndElement("Identifiers") &&
                  Element(xml, "Offset", Decimal(offset).c_str()) && xml->StartElement("Description") &&
                  xml->TextBlock(entry.description) && xml->EndElement("Description");
        for (const auto& [language, text] : entry.localeTexts)
            ok = ok && xml->StartElement("LocaleText") && xml->Attribute("language", language.c_str()) &&
                 xml->TextBlock(text) && xml->EndElement("LocaleText");
        // Once a step fails, ok keeps the remaining locale texts from being written, and the
        // failure is logged once for the source.
        if (!ok || !xml->EndElement("PackagedFile")) {
            LogProblem("the manifest entry of \"%s\" cannot be written as XML\n", entry.sourcePath.CStr());
            return false;
        }
        // Offsets count from the end of the header, so the manifest's own length does not affect
        // them: files of 100 and 250 bytes get offsets 0 and 100.
        offset += length;
    }
    return xml->EndElement("Zums2Package");
}

bool cNQPackFileWriter::Write(bool overwrite) {
    cKRAutoRef<cIKRXMLWriter> xml;
    if (!KRCreateInstance(cKRXMLWriter::kCLSID, xml.Receive())) {
        LogProblem("no XML writer component (class %s) is registered\n", "0xED50B6AC");
        return false;
    }
    // Lengths are filled in on a copy, so mEntries stays as the callers built it and a later Write
    // measures the sources again.
    std::vector<sEntry> entries = mEntries;
    cKRAutoRef<cIKRXMLWriterOutput> output;
    if (!BuildManifest(xml.Get(), entries) || !xml->QueryInterface(cIKRXMLWriterOutput::kIID, output.ReceiveVoid()))
        return false;
    // Summed in 64 bits, so that a header too large for its 4-byte size field is noticed instead
    // of being cut down.
    const uint64_t headerSize = uint64_t(kNQPackFixedHeaderSize) + output->GetLength();
    if (headerSize > std::numeric_limits<uint32_t>::max()) return false;
    // Checked before a temporary file is created. An output path that is still empty also ends
    // here.
    if (mOutputPath.IsEmpty() || (!overwrite && KRFileExists(mOutputPath))) {
        LogProblem("output \"%s\" exists and may not be replaced\n", mOutputPath.CStr());
        return false;
    }

    // The package is complete before it takes the output's place.
    cKRFile out;
    if (!KRCreateReplacementFile(mOutputPath, out)) {
        LogProblem("no new file can be made beside \"%s\"\n", mOutputPath.CStr());
        return false;
    }
    uint8_t sizeBytes[4];
    // The size includes the banner and these four bytes, so it is also the position of the first
    // packed byte.
    KRWriteLE32(sizeBytes, uint32_t(headerSize));
    bool ok = out.Write(kNQPackBanner, kNQPackBannerSize) && out.Write(sizeBytes, 4) &&
              out.Write(output->GetData(), output->GetLength());
    std::vector<uint8_t> buffer;
    for (const sEntry& entry : entries)
        if (ok) ok = CopySource(entry.sourcePath, entry.length, out, buffer);
    cKRString temporary;
    out.GetPathCopy(temporary);
    ok = out.Close() && ok;
    // Looks again because the output may have appeared while the sources were being copied.
    if (ok && !overwrite && KRFileExists(mOutputPath)) ok = false;
    // The swap comes after the close, so a failed close keeps an incomplete package from replacing
    // the output.
    if (ok) ok = KRReplaceFile(temporary, mOutputPath);
    if (!ok) KRDeleteFile(temporary);
    return ok;
}
