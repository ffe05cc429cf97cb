/*
 * Works out where the program, its data, its plug-ins and its removable media are, and keeps each
 * answer. Getters compute on first use: module paths come from the program's file, data and
 * plug-in directories from an ini file beside it or from defaults, and media paths from a search
 * of the drives that falls back to the installed directories. Known flags stop repeated work, so a
 * setter has to run before the getters whose results depend on it. Returned pointers refer to
 * member strings and should not be kept across a setter.
 */
#include "framework/files/KRAppDirectories.h"

#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRIniFile.h"
#include "framework/files/KRPath.h"
#include "framework/text/KRSystemShims.h"


namespace {

cKRString WithSeparator(const cIKRString& path) {
    cKRString out(path);
    if (out.IsEmpty() || !KRIsPathSeparator(out[out.Length() - 1])) out += '\\';
    return out;
}

}  // namespace

cKRDirectories::cKRDirectories() : cKRSystemService(kServiceID, kPriority) {}

bool cKRDirectories::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRDirectories::kIID) return KRAnswerInterface<cIKRDirectories>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRDirectories::ComputeModulePaths() {
    cKRString module;
    if (KRGetModuleFileName(module) == 0) return false;
    cKRString drive, directory;
    KRSplitPath(module, &drive, &directory, &mModuleName, &mModuleExtension);
    mModuleDriveRoot = drive;
    if (mModuleDriveRoot.IsEmpty() || !KRIsPathSeparator(mModuleDriveRoot[mModuleDriveRoot.Length() - 1]))
        mModuleDriveRoot += '\\';
    mModuleDirectory = drive;
    mModuleDirectory += directory;
    mModuleKnown = true;
    return true;
}

void cKRDirectories::EnsureModulePaths() {
    if (!mModuleKnown) ComputeModulePaths();
}

const char* cKRDirectories::GetModuleDriveRoot() {
    EnsureModulePaths();
    return mModuleDriveRoot.CStr();
}

const char* cKRDirectories::GetModuleDirectory() {
    EnsureModulePaths();
    return mModuleDirectory.CStr();
}

const char* cKRDirectories::GetModuleName() {
    EnsureModulePaths();
    return mModuleName.CStr();
}

const char* cKRDirectories::GetModuleExtension() {
    EnsureModulePaths();
    return mModuleExtension.CStr();
}

bool cKRDirectories::ReadDirectoryKey(const char* key, cKRString& out) {
    EnsureModulePaths();
    cKRString iniPath(mModuleDirectory);
    iniPath += mModuleName;
    iniPath += ".ini";
    cKRIniFile ini(iniPath);
    cKRString value;
    if (!ini.GetString(cKRString("Directories"), cKRString(key), value) || value.IsEmpty()) return false;
    // The module directory is the base for a relative value.
    return KRMakeFullPathRelative(out, value, &mModuleDirectory);
}

const char* cKRDirectories::GetDataDirectory() {
    if (!mDataKnown) {
        cKRString value;
        // ReadDirectoryKey has already ensured the module paths by the time the fallback is read.
        mDataDirectory = ReadDirectoryKey("Data", value) ? value : mModuleDirectory;
        mDataKnown = true;
    }
    return mDataDirectory.CStr();
}

const char* cKRDirectories::GetPlugInDirectory() {
    if (!mPlugInKnown) {
        cKRString value;
        if (ReadDirectoryKey("PlugIn", value)) {
            mPlugInDirectory = value;
        } else {
            // The default is a folder below the module directory, closed with a separator because
            // callers append file names directly.
            mPlugInDirectory = mModuleDirectory;
            mPlugInDirectory += mPlugInFolderName;
            mPlugInDirectory += '\\';
        }
        mPlugInKnown = true;
    }
    return mPlugInDirectory.CStr();
}

void cKRDirectories::EnsureMedia() {
    if (mMediaKnown) return;
    EnsureModulePaths();
    // These two calls are made for the members they fill; the returned pointers are not needed.
    GetDataDirectory();
    GetPlugInDirectory();
    FindMedia();
}

const char* cKRDirectories::GetMediaRoot() {
    EnsureMedia();
    return mMediaRoot.CStr();
}

const char* cKRDirectories::GetMediaAppDirectory() {
    EnsureMedia();
    return mMediaAppDirectory.CStr();
}

const char* cKRDirectories::GetMediaDataDirectory() {
    EnsureMedia();
    return mMediaDataDirectory.CStr();
}

const char* cKRDirectories::GetMediaPlugInDirectory() {
    EnsureMedia();
    return mMediaPlugInDirectory.CStr();
}

bool cKRDirectories::FindMedia() {
    bool found = false;
    tKRNameList roots;
    std::vector<uint32_t> types;
    if (KRGetDriveList(roots, types)) {
        for (size_t i = 0; i < roots.size() && !found; ++i) {
            char letter = roots[i].IsEmpty() ? 0 : roots[i][0];
            // A CD-ROM drive is tried whatever its letter. A removable one must also compare
            // greater than 'b', which passes over a: and b:.
            bool media = types[i] == kKRDriveCdRom || (types[i] == kKRDriveRemovable && letter > 'b');
            if (!media) continue;
            // Must be set before CheckMedia, which reads the candidate from this member. The loop
            // ends at the first drive that passes.
            mMediaRoot = roots[i];
            found = CheckMedia();
        }
    }
    // Rejected candidates may have left their root behind, so the fallback overwrites all four
    // media members with the installed paths.
    if (!found) {
        EnsureModulePaths();
        mMediaRoot = mModuleDriveRoot;
        mMediaAppDirectory = mModuleDirectory;
        mMediaDataDirectory = GetDataDirectory();
        mMediaPlugInDirectory = GetPlugInDirectory();
    }
    // Set after a failed search as well, so the drives are not scanned again at each getter call.
    mMediaKnown = true;
    return found;
}

// Decides whether the drive in mMediaRoot is the right medium, by one of three methods: an ini
// file on it, a volume label and marker file, or a search for the program's own file. The ini
// method has precedence and its failure does not lead on to the others.
bool cKRDirectories::CheckMedia() {
    if (mMediaRoot.IsEmpty()) return false;
    cKRString root = WithSeparator(mMediaRoot);
    if (mUseMediaIni) {
        cKRString iniPath(root);
        iniPath += "Velmor.ini";
        cIKRFrameWork* framework = KRGetFrameWork();
        cIKRApp* app = framework ? framework->GetApp() : nullptr;
        const char* appName = app ? app->GetName() : nullptr;
        // The section is named after the running application, so without a framework, an
        // application or a name there is nothing to look up.
        if (!KRFileExists(iniPath) || !appName || !*appName) return false;
        cKRIniFile ini(iniPath);
        cKRString section(appName), value;
        auto take = [&](const char* key, cKRString& target) {
            if (!ini.GetString(section, cKRString(key), value)) return;
            target = root;
            target += value;
        };
        take("App", mMediaAppDirectory);
        take("Data", mMediaDataDirectory);
        take("PlugIn", mMediaPlugInDirectory);
        return true;
    }
    if (!mSearchMedia) return false;
    if (!mMediaLabel.IsEmpty() || !mMediaMarker.IsEmpty()) {
        if (!mMediaLabel.IsEmpty()) {
            cKRString label;
            // The label is compared first, so a drive with the wrong label is rejected before the
            // marker file is looked for.
            if (!KRGetVolumeName(root, label) || !label.IsEqualString(mMediaLabel, false)) return false;
        }
        if (!mMediaMarker.IsEmpty()) {
            cKRString marker(root);
            marker += mMediaMarker;
            if (!KRFileExists(marker)) return false;
            cKRString directory;
            KRGetDirectoryPart(marker, directory);
            // The folder holding the marker serves as application, data and plug-in directory
            // alike.
            mMediaAppDirectory = directory;
            mMediaDataDirectory = directory;
            mMediaPlugInDirectory = directory;
        }
        return true;
    }
    EnsureModulePaths();
    cKRDirectoryList list;
    // The name and extension together give the program's file name, the only one the list should
    // collect.
    cKRString filter(mModuleName);
    filter += mModuleExtension;
    list.SetFilter(filter, false);
    tKRNameList found;
    list.CollectFiles(root, found, true);
    if (found.empty()) return false;
    cKRString directory;
    // With several copies on the medium the first one found decides. Only the application
    // directory comes from there; data and plug-ins keep their usual directories.
    KRGetDirectoryPart(found.front(), directory);
    mMediaAppDirectory = directory;
    mMediaDataDirectory = GetDataDirectory();
    mMediaPlugInDirectory = GetPlugInDirectory();
    return true;
}

bool cKRDirectories::SetModuleDirectory(const cIKRString& path) {
    mModuleDirectory.Copy(path);
    if (!KRDirectoryExists(path)) return false;
    // The drive root, name and extension still come from the program's file.
    if (!mModuleKnown) {
        // ComputeModulePaths overwrites the module directory along with the other parts, so the
        // new path is saved here and put back afterwards.
        cKRString kept(mModuleDirectory);
        ComputeModulePaths();
        mModuleDirectory = kept;
    }
    mModuleKnown = true;
    return true;
}

bool cKRDirectories::SetDataDirectory(const cIKRString& path) {
    mDataDirectory.Copy(path);
    if (!KRDirectoryExists(path)) return false;
    // From here on GetDataDirectory returns this path and no longer reads the ini file.
    mDataKnown = true;
    return true;
}

bool cKRDirectories::SetPlugInDirectory(const cIKRString& path) {
    mPlugInDirectory.Copy(path);
    if (!KRDirectoryExists(path)) return false;
    // Likewise keeps GetPlugInDirectory from replacing the path with the ini value or the default
    // folder.
    mPlugInKnown = true;
    return true;
}
