#pragma once
#include "content/INQPackFile.h"
#include "content/NQPackManifest.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRFile.h"

#include <map>
#include <string>
#include <vector>

class cNQPackFileReader final : public cKRUnknownOfMT<cINQPackFileReader> {
public:
    // Class factory: a new reader with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetInputPath(const cKRString& path) override;
    const cKRString& GetInputPath() override { return mInputPath; }
    bool SetLanguage(const cKRString& language) override;
    const cKRString& GetType() override { return mManifest.type; }
    bool GetFileCount(uint32_t& count) override;
    bool GetFileInfo(uint32_t index, cKRString& name, int32_t& length, cKRString& type, cKRString& description,
                     bool& hasChecksum, uint32_t checksum[4], cKRString& version) override;
    bool GetRequiredPackCount(uint32_t& count) override;
    bool GetRequiredPack(uint32_t index, cKRString& name) override;
    bool GetGameVersionCount(uint32_t& count) override;
    bool GetGameVersion(uint32_t index, cKRString& text) override;
    bool SetDestination(const cKRString& type, const cKRString& folder) override;
    bool ExtractAll() override;
    bool ExtractFile(uint32_t index, const cKRString& path) override;
    bool WriteHeader(const cKRString& path) override;

private:
    ~cNQPackFileReader() override;
    // Reads and parses the header once per input path.
    bool Parse();
    // The input stays open between operations; an extraction closes it, a later one reopens it.
    bool OpenInput();
    bool ReadManifest(std::string& manifest);
    // Copies count bytes from offset of the input into a new file at path.
    bool CopyOut(uint64_t offset, uint64_t count, const cKRString& path);
    bool Extract(const sNQPackFileRecord& record, const cKRString& path);

    cKRString mInputPath;
    cKRString mLanguage;
    cKRFile mInput;
    bool mParsed = false;
    uint32_t mHeaderSize = 0;
    std::map<std::string, cKRString> mDestinations;  // type -> folder, bytewise order
    std::vector<uint8_t> mBuffer;
    sNQPackManifest mManifest;
};

// Whether a manifest file name may be joined to a destination folder: a plain name, with
// no folder, drive, separator, or "." / ".." of its own.
bool NQIsSafePackFileName(std::string_view name);
