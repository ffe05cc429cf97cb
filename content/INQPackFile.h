#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>

// Content packages (".Zums2Pack"): a banner, the header size, an XML manifest and then the
// packaged files' bytes back to back. Each class id also serves as its interface id.
inline constexpr uint32_t kNQPackFileWriterCLSID = 0xAD50AC22;
inline constexpr uint32_t kNQPackFileReaderCLSID = 0x2D524D58;

inline constexpr char kNQPackBanner[] = "Zums2 Packager 1.0";
inline constexpr uint32_t kNQPackBannerSize = sizeof kNQPackBanner - 1;
// Banner and the u32 header size.
inline constexpr uint32_t kNQPackFixedHeaderSize = kNQPackBannerSize + 4;
static_assert(kNQPackFixedHeaderSize == 22);
inline constexpr const char* kNQPackExtension = ".Zums2Pack";
inline constexpr const char* kNQPackDefaultType = "assets";

// Collects files with their checksums and descriptions and writes one package.
class cINQPackFileWriter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = kNQPackFileWriterCLSID;

    // ".Zums2Pack" is added when the path has no extension.
    virtual bool SetOutputPath(const cKRString& path) = 0;
    virtual const cKRString& GetOutputPath() = 0;
    virtual bool SetType(const cKRString& type) = 0;
    virtual const cKRString& GetType() = 0;
    // False for an empty type or a source file that does not exist.
    virtual bool AddFile(const cKRString& type, const cKRString& sourcePath, const uint32_t checksum[4],
                         const cKRString& version, const cKRString& description) = 0;
    // Sets the text for the first file with this checksum; false when none has it.
    virtual bool AddLocaleText(const uint32_t checksum[4], const cKRString& language, const cKRString& text) = 0;
    virtual bool AddRequiredPack(const cKRString& name) = 0;
    virtual bool SetGameVersion(const cKRString& text) = 0;
    // Writes the package; without overwrite an existing file is left alone and false.
    virtual bool Write(bool overwrite) = 0;
};

// Reads a package's manifest and extracts its files into folders chosen per file type.
class cINQPackFileReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = kNQPackFileReaderCLSID;

    virtual bool SetInputPath(const cKRString& path) = 0;
    virtual const cKRString& GetInputPath() = 0;
    // The language whose "LocaleText" replaces a file's description; set before queries.
    virtual bool SetLanguage(const cKRString& language) = 0;
    virtual const cKRString& GetType() = 0;
    virtual bool GetFileCount(uint32_t& count) = 0;
    virtual bool GetFileInfo(uint32_t index, cKRString& name, int32_t& length, cKRString& type,
                             cKRString& description, bool& hasChecksum, uint32_t checksum[4], cKRString& version) = 0;
    virtual bool GetRequiredPackCount(uint32_t& count) = 0;
    virtual bool GetRequiredPack(uint32_t index, cKRString& name) = 0;
    virtual bool GetGameVersionCount(uint32_t& count) = 0;
    virtual bool GetGameVersion(uint32_t index, cKRString& text) = 0;
    // The folder of an existing directory for files of the type; the first one given stays.
    virtual bool SetDestination(const cKRString& type, const cKRString& folder) = 0;
    virtual bool ExtractAll() = 0;
    // A path without a file name (or not fully qualified) takes the file's own name.
    virtual bool ExtractFile(uint32_t index, const cKRString& path) = 0;
    // Writes the banner, header size and manifest as a file of their own.
    virtual bool WriteHeader(const cKRString& path) = 0;
};
