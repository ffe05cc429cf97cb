#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"

#include <set>

// Fills the application's property set at start-up from XML property files: the global
// file, then the player's saved file (only the names the two name lists allow, and only
// when its "propertyRevision" matches), or instead the files the switch "propertyList"
// names; finally the localized global file. Order of use: ComputePaths, Load,
// LoadLocalizedGlobals. A property in several files ends with the last file's value.
class cNQConfigPropertyHelper {
public:
    // persistent sets both the save and the load-saved flag; the application passes false.
    explicit cNQConfigPropertyHelper(bool persistent);
    cNQConfigPropertyHelper(const cNQConfigPropertyHelper&) = delete;
    cNQConfigPropertyHelper& operator=(const cNQConfigPropertyHelper&) = delete;
    ~cNQConfigPropertyHelper();

    void ComputePaths();
    // Reads the command-line switches and loads the files into the property service.
    void Load();
    // The localized global file, without its "propertyRevision", over the service's values.
    void LoadLocalizedGlobals();

    // Replaces the configuration, user configuration and locale folders alike (tests and
    // tools; nothing in the program sets it).
    void SetOverrideFolder(const char* folder) { mOverrideFolder = folder; }

    bool IsSaveEnabled() const { return mSaveEnabled; }
    bool IsLoadSavedEnabled() const { return mLoadSavedEnabled; }
    const cKRString& GetConfigFolder() const { return mConfigFolder; }
    const cKRString& GetGlobalPropertyPath() const { return mGlobalPropertyPath; }
    const cKRString& GetUserPropertyPath() const { return mUserPropertyPath; }
    const cKRString& GetLocalizedGlobalPropertyPath() const { return mLocalizedGlobalPropertyPath; }

    // False unless the file exists; otherwise the XML serializer's answer, with the
    // properties read copied into target when it succeeds.
    static bool LoadPropertyFile(cIKRPropertySet& target, const cKRString& path);
    // Each ';'-separated field (empty ones skipped) in order, relative ones from the
    // configuration folder; failures are ignored.
    void LoadPropertyList(cIKRPropertySet& target, const cKRString& list);
    // True when the file was read and its revision accepted.
    bool LoadSavedProperties(cIKRPropertySet& target, const cKRString& path);

private:
    // Names compare without regard to ASCII case.
    struct sNameLess {
        bool operator()(const cKRString& a, const cKRString& b) const { return a.CompareString(b, false) < 0; }
    };
    using tNameSet = std::set<cKRString, sNameLess>;

    // Adds every name of the file: lines trimmed, blank and '#' lines skipped.
    static void ReadNameList(const cKRString& path, tNameSet& names, bool empty);
    // The path made full: a host absolute path in its drive form, a relative one under the
    // configuration folder.
    cKRString ResolveListPath(const cKRString& field) const;

    bool mSaveEnabled;
    bool mLoadSavedEnabled;
    tNameSet mSavedNames;
    cKRAutoRef<cIKRPropertySet> mPropertyService;
    cKRString mSavedNamesPath;
    cKRString mUserSavedNamesPath;
    cKRString mUserPropertyPath;
    cKRString mGlobalPropertyPath;
    cKRString mLocalizedGlobalPropertyPath;
    cKRString mConfigFolder;
    cKRString mOverrideFolder;
};

// Removes the listener from every property of the application's property service it
// watches; true (also when there is no service).
class cIKRMessageTarget2;
bool NQRemovePropertyListener(cIKRMessageTarget2* listener);
