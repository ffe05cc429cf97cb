/*
 * Reads XML property files into temporary property sets and copies the result into the
 * application's property service. ComputePaths settles the file locations, Load combines the
 * global and saved files or a list from the command line, and LoadLocalizedGlobals lays the
 * localized values on top. Since later copies overwrite earlier ones, the order of these calls
 * decides which value wins. The saved file passes two filters on its way, a revision check and a
 * set of permitted names kept in mSavedNames.
 */
#include "console/NQConfigPropertyHelper.h"

#include "properties/KPPropertyService.h"
#include "properties/KRPropertySetXMLSerializer.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileStream.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRTextFile.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRCommandLine.h"
#include "platform/Drives.h"

namespace {

constexpr const char* kRevisionKey = "propertyRevision";
constexpr const char* kLocalizedGlobalsName = "Config/globalProps.xml";

// The first path of the id that exists as a folder, or the empty text.
cKRString FirstExistingFolder(uint32_t id) {
    tNQPathList paths;
    NQGetDirectoryPathList(id, &paths);
    for (const cKRString& path : paths)
        if (KRDirectoryExists(path)) return path;
    return cKRString();
}

// Plain concatenation: the folder has to end in a separator already.
cKRString Join(const cKRString& folder, const char* name) {
    cKRString out(folder);
    out += name;
    return out;
}

bool HasSwitch(const char* name) {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    return line && line->HasSwitch(name);
}

bool GetSwitchValue(const char* name, cKRString& value) {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    return line && line->GetSwitchValue(name, value, true);
}

cKRAutoRef<cIKRPropertySet> NewSet() {
    cKRAutoRef<cIKRPropertySet> set;
    set.Adopt(static_cast<cIKRPropertySet*>(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create())));
    set->AddRef();
    return set;
}

// Every property of source set into target, a value of another type replacing the old one.
void CopyInto(cIKRPropertySet& target, cIKRPropertySet& source) {
    cKRString name;
    AnyValue* value = nullptr;
    // The walk runs over source while target changes, so the two have to be different sets.
    for (bool more = source.First(&name, &value); more; more = source.Next(&name, &value)) {
        if (!target.SetProperty(name.View(), *value)) {
            target.RemoveProperty(name.View());
            target.SetProperty(name.View(), *value);
        }
    }
}

}  // namespace

cNQConfigPropertyHelper::cNQConfigPropertyHelper(bool persistent)
    : mSaveEnabled(persistent), mLoadSavedEnabled(persistent) {
    cKRServiceRef<cIKRPropertySet> service(cKPPropertyService::kServiceID);
    // Detach gives up the service reference and Adopt takes it over, so the count stays balanced.
    // The service may be missing, which is why the load methods test mPropertyService before
    // copying.
    mPropertyService.Adopt(service.Detach());
}

cNQConfigPropertyHelper::~cNQConfigPropertyHelper() = default;

void cNQConfigPropertyHelper::ComputePaths() {
    const bool overridden = mOverrideFolder.Length() != 0;
    // If no configuration folder exists this is empty, and the paths below become bare file names.
    // The locale folder is treated differently: without one its path stays empty, which
    // LoadPropertyFile refuses.
    mConfigFolder = overridden ? mOverrideFolder : FirstExistingFolder(kNQDirConfig);
    mSavedNamesPath = Join(mConfigFolder, "savedProps.txt");
    mUserSavedNamesPath = Join(mConfigFolder, "userSavedProps.txt");
    mGlobalPropertyPath = Join(mConfigFolder, "globalProps.xml");

    cKRString userFolder = mOverrideFolder;
    if (!overridden) NQGetDirectoryPath(kNQDirUserConfig, &userFolder);
    mUserPropertyPath = Join(userFolder, "userProps.xml");

    const cKRString localeFolder = overridden ? mOverrideFolder : FirstExistingFolder(kNQDirLocale);
    mLocalizedGlobalPropertyPath = localeFolder.Length() ? Join(localeFolder, kLocalizedGlobalsName) : cKRString();
}

void cNQConfigPropertyHelper::Load() {
    // The switches can only clear the flags. A helper built with persistent false keeps both off
    // whatever the command line says.
    if (HasSwitch("propsNoSave") || HasSwitch("cardConfig")) mSaveEnabled = false;
    if (HasSwitch("propsNoLoad") || HasSwitch("cardConfig")) mLoadSavedEnabled = false;

    cKRAutoRef<cIKRPropertySet> loaded = NewSet();
    cKRString list;
    // A non-empty list replaces both the global and the saved file; an empty value falls back to
    // them.
    if (GetSwitchValue("propertyList", list) && list.Length() != 0) {
        LoadPropertyList(*loaded, list);
    } else {
        // The global file has to be loaded before the saved one, because LoadSavedProperties
        // compares revisions with what is already in the target set.
        LoadPropertyFile(*loaded, mGlobalPropertyPath);
        if (mLoadSavedEnabled) LoadSavedProperties(*loaded, mUserPropertyPath);
    }
    if (mPropertyService) CopyInto(*mPropertyService, *loaded);
}

void cNQConfigPropertyHelper::LoadLocalizedGlobals() {
    cKRAutoRef<cIKRPropertySet> loaded = NewSet();
    LoadPropertyFile(*loaded, mLocalizedGlobalPropertyPath);
    // Dropping the revision keeps the one that Load put into the service from being overwritten by
    // the localized file's.
    loaded->RemoveProperty(kRevisionKey);
    if (mPropertyService) CopyInto(*mPropertyService, *loaded);
}

bool cNQConfigPropertyHelper::LoadPropertyFile(cIKRPropertySet& target, const cKRString& path) {
    if (path.Length() == 0 || !KRFileExists(path) || KRDirectoryExists(path)) return false;
    cKRFileIStream stream(path, true);
    if (stream.HasFailed()) return false;
    cKRAutoRef<cKRPropertySetStringXMLSerializer> serializer(new cKRPropertySetStringXMLSerializer);
    // Reading into a separate set means a file that fails halfway leaves nothing of itself in
    // target.
    cKRAutoRef<cIKRPropertySet> loaded = NewSet();
    const bool read = serializer->Read(&stream, loaded.Get());
    if (read) CopyInto(target, *loaded);
    return read;
}

cKRString cNQConfigPropertyHelper::ResolveListPath(const cKRString& field) const {
    // A host absolute path names its file as it stands, not a file under the folder.
    if (field.View().front() == '/') return cKRString(platform::ProgramPathFromHostPath(field.View()));
    if (KRIsFullPath(field)) return field;
    cKRString out(mConfigFolder);
    out += field;
    return out;
}

void cNQConfigPropertyHelper::LoadPropertyList(cIKRPropertySet& target, const cKRString& list) {
    std::string_view rest = list.View();
    while (!rest.empty()) {
        // For "a.xml;;b.xml" the fields are "a.xml", an empty one and "b.xml". At the last field
        // find answers npos, so substr takes the remainder and rest becomes empty, which ends the
        // loop.
        const size_t end = rest.find(';');
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (field.empty()) continue;
        LoadPropertyFile(target, ResolveListPath(cKRString(field)));
    }
}

bool cNQConfigPropertyHelper::LoadSavedProperties(cIKRPropertySet& target, const cKRString& path) {
    cKRAutoRef<cIKRPropertySet> saved = NewSet();
    if (!LoadPropertyFile(*saved, path)) return false;

    AnyUint32 wanted(0);
    // The check applies only when target carries a revision. With 3 in target, a saved file with
    // 2, or with no readable revision, is rejected whole; with none in target, any saved file is
    // accepted.
    if (target.HasProperty(kRevisionKey)) {
        AnyUint32 found(0);
        if (!target.GetPropertyValue(kRevisionKey, wanted) || !saved->GetPropertyValue(kRevisionKey, found) ||
            found.Get() != wanted.Get())
            return false;
    }

    // The lists are read on first use and kept for later calls. The first read clears the set and
    // the second adds to it, so the permitted names are the union of both files.
    if (mSavedNames.empty()) {
        ReadNameList(mSavedNamesPath, mSavedNames, true);
        ReadNameList(mUserSavedNamesPath, mSavedNames, false);
    }
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = saved->First(&name, &value); more; more = saved->Next(&name, &value)) {
        if (!mSavedNames.count(name)) continue;
        if (!target.SetProperty(name.View(), *value)) {
            target.RemoveProperty(name.View());
            target.SetProperty(name.View(), *value);
        }
    }
    return true;
}

void cNQConfigPropertyHelper::ReadNameList(const cKRString& path, tNameSet& names, bool empty) {
    if (empty) names.clear();
    cKRTextFile file(path);
    // A list that can't be opened adds no names, and with no names from either list no saved
    // property gets through.
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return;
    cKRString line;
    // The number also advances for blank and '#' lines, so a logged problem gives the line's real
    // position. An exception costs only its own line; reading goes on with the next.
    for (int32_t number = 1; file.ReadLine(line); ++number) {
        try {
            line.Trim();
            if (line.Length() == 0 || line.View().front() == '#') continue;
            names.insert(line);
        } catch (const cIKRExceptionBase& error) {
            cBQDebugMessage(8, "NQConfigPropertyHelper", __LINE__)
                .Log("KRLogConfig", 2, "problem parsing log setting %s at line %d, in file %s, error %s", line.CStr(),
                     number, path.CStr(), error.GetMessage());
        }
    }
    file.Close();
}

bool NQRemovePropertyListener(cIKRMessageTarget2* listener) {
    cKRServiceRef<cIKPPropertyService> service(cKPPropertyService::kServiceID);
    if (service) service->RemoveListenerFromAll(listener);
    return true;
}
