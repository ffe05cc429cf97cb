/*
 * Collects the parts of a content pack in memory: its type, files, required packs and game
 * version. The setters and Add methods take one part at a time, and Write comes last, because the
 * manifest describes what has been gathered by then. File lengths are not passed in; they are
 * filled into the entries while the manifest is built.
 */
#pragma once
#include "content/INQPackFile.h"
#include "content/NQContentRegistry.h"
#include "framework/com/KRUnknownCounted.h"

#include <map>
#include <string>
#include <vector>

class cIKRXMLWriter;

class cNQPackFileWriter final : public cKRUnknownOfMT<cINQPackFileWriter> {
public:
    // Class factory: a new writer with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetOutputPath(const cKRString& path) override;
    const cKRString& GetOutputPath() override { return mOutputPath; }
    bool SetType(const cKRString& type) override;
    const cKRString& GetType() override { return mType; }
    bool AddFile(const cKRString& type, const cKRString& sourcePath, const uint32_t checksum[4],
                 const cKRString& version, const cKRString& description) override;
    bool AddLocaleText(const uint32_t checksum[4], const cKRString& language, const cKRString& text) override;
    bool AddRequiredPack(const cKRString& name) override;
    bool SetGameVersion(const cKRString& text) override;
    bool Write(bool overwrite) override;

private:
    struct sEntry {
        cKRString type;
        cKRString sourcePath;
        tNQChecksum checksum{};
        cKRString version;
        cKRString description;
        std::map<std::string, cKRString> localeTexts;  // bytewise order
        int32_t length = 0;  // measured when the manifest is built
    };

    // Private, so outside code can neither delete a writer nor place one on the stack; its
    // lifetime runs through the reference count.
    ~cNQPackFileWriter() override = default;
    // The manifest into the XML writer; measures every file's length.
    bool BuildManifest(cIKRXMLWriter* xml, std::vector<sEntry>& entries);

    cKRString mOutputPath;
    // Starts at the default, so a pack has a type even when SetType is not called.
    cKRString mType{kNQPackDefaultType};
    std::vector<sEntry> mEntries;
    std::vector<cKRString> mRequiredPacks;
    cKRString mGameVersion;
};
