#pragma once
#include "framework/files/KRIniFile.h"
#include "framework/text/KRString.h"

#include <vector>

// An INI file with contexts: a lookup first tries the sections named context + "-" +
// section, in context order (the given context, then each ';'-separated item of the
// command-line switch "iniContext"), and only then the plain section. A value found in a
// context section has every "%GameDataDir%" (any case) replaced by the game's data folder.
class cNQContextIniFile : public cKRIniFile {
public:
    explicit cNQContextIniFile(const char* path, const char* context = nullptr);

    bool GetString(const cIKRString& section, const cIKRString& key, cIKRString& value) override;
    // The first context section that exists, else the plain section.
    bool EnumerateKeys(const cIKRString& section, tKRIniCallback callback, void* user) override;
    // True when any context section exists, else the plain section's answer.
    virtual bool SectionExists(const cIKRString& section);

    const std::vector<cKRString>& GetContexts() const { return mContexts; }

private:
    cKRString ContextSection(const cKRString& context, const cIKRString& section) const;

    std::vector<cKRString> mContexts;
};

// Replaces every "%GameDataDir%" (found without case) by folder. The search goes on after
// each inserted folder, so a folder that itself holds the token is inserted once.
void NQReplaceGameDataDir(cIKRString& value, const cIKRString& folder);
