#pragma once
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRString.h"

#include <cstdint>

// Where the program lives and where its data and plug-ins are. Each value is worked out
// on first use and then kept until a setter replaces it. Getters return the characters of
// the stored text; directories end in a separator.
class cIKRDirectories : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xe0203660;

    // The module's drive and a backslash ("Z:\").
    virtual const char* GetModuleDriveRoot() = 0;
    virtual const char* GetModuleDirectory() = 0;
    // The module's file name without, and its extension with, the '.'.
    virtual const char* GetModuleName() = 0;
    virtual const char* GetModuleExtension() = 0;
    // Key "Data" of section "Directories" in <module directory><module name>.ini, made
    // absolute against the module directory; the module directory when it is not set.
    virtual const char* GetDataDirectory() = 0;
    // Key "PlugIn" likewise; the module directory and the plug-in folder name otherwise.
    virtual const char* GetPlugInDirectory() = 0;
    // The application's files on a CD-ROM or removable drive. The host offers no such
    // drives, so these are the module's own locations.
    virtual const char* GetMediaRoot() = 0;
    virtual const char* GetMediaAppDirectory() = 0;
    virtual const char* GetMediaDataDirectory() = 0;
    virtual const char* GetMediaPlugInDirectory() = 0;
    // Searches the CD-ROM and removable drives (not a: and b:); false when none passes.
    virtual bool FindMedia() = 0;
    virtual void SetUseMediaIni(bool use) = 0;
    virtual void SetSearchMedia(bool search) = 0;
    virtual void SetMediaVolumeLabel(const cIKRString& label) = 0;
    // A path relative to a media root that must exist there.
    virtual void SetMediaMarkerFile(const cIKRString& path) = 0;
    // Store the path unchanged; true (and the value counts as known) when it names an
    // existing directory.
    virtual bool SetModuleDirectory(const cIKRString& path) = 0;
    virtual bool SetDataDirectory(const cIKRString& path) = 0;
    virtual bool SetPlugInDirectory(const cIKRString& path) = 0;
    virtual void GetPlugInFolderName(cIKRString& out) = 0;
    virtual void SetPlugInFolderName(const cIKRString& name) = 0;

protected:
    ~cIKRDirectories() override = default;
};

// The application directories service.
class cKRDirectories : public cKRSystemService, public cIKRDirectories {
public:
    static constexpr uint32_t kServiceID = 0x2073215d;
    static constexpr int32_t kPriority = 2000000;

    cKRDirectories();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Splits the program's file path into drive root, directory, name and extension.
    virtual bool ComputeModulePaths();
    // Tests the media root for the application's files (see the media flags).
    virtual bool CheckMedia();

    const char* GetModuleDriveRoot() override;
    const char* GetModuleDirectory() override;
    const char* GetModuleName() override;
    const char* GetModuleExtension() override;
    const char* GetDataDirectory() override;
    const char* GetPlugInDirectory() override;
    const char* GetMediaRoot() override;
    const char* GetMediaAppDirectory() override;
    const char* GetMediaDataDirectory() override;
    const char* GetMediaPlugInDirectory() override;
    bool FindMedia() override;
    void SetUseMediaIni(bool use) override { mUseMediaIni = use; }
    void SetSearchMedia(bool search) override { mSearchMedia = search; }
    void SetMediaVolumeLabel(const cIKRString& label) override { mMediaLabel.Copy(label); }
    void SetMediaMarkerFile(const cIKRString& path) override { mMediaMarker.Copy(path); }
    bool SetModuleDirectory(const cIKRString& path) override;
    bool SetDataDirectory(const cIKRString& path) override;
    bool SetPlugInDirectory(const cIKRString& path) override;
    void GetPlugInFolderName(cIKRString& out) override { out.Copy(mPlugInFolderName); }
    void SetPlugInFolderName(const cIKRString& name) override { mPlugInFolderName.Copy(name); }

protected:
    ~cKRDirectories() override = default;

private:
    void EnsureModulePaths();
    // The value of key in section "Directories" of the module's INI file, made absolute.
    bool ReadDirectoryKey(const char* key, cKRString& out);
    void EnsureMedia();

    bool mDataKnown = false;
    bool mPlugInKnown = false;
    bool mModuleKnown = false;
    cKRString mModuleDriveRoot;
    cKRString mModuleDirectory;
    cKRString mModuleName;
    cKRString mModuleExtension;
    cKRString mDataDirectory;
    cKRString mPlugInDirectory;
    cKRString mPlugInFolderName{"Plugins"};
    bool mMediaKnown = false;
    cKRString mMediaRoot;
    cKRString mMediaAppDirectory;
    cKRString mMediaDataDirectory;
    cKRString mMediaPlugInDirectory;
    cKRString mMediaLabel;
    cKRString mMediaMarker;
    bool mUseMediaIni = false;
    bool mSearchMedia = false;
};

// KRGetDirectories() (framework/com/KRServiceLookups.h) finds the service and keeps it.
