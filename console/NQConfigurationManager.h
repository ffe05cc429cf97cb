#pragma once
#include "console/INQConfigurationManager.h"
#include "console/NQConfigDeviceRecord.h"
#include "console/NQConfigLog.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The machine's facts every adapter's record carries.
struct sNQMachineFacts {
    std::string userName;
    std::string appName;
    std::string version;
    std::string osVersion;
    std::string computerName;
    std::string cpu;
    float cpuSpeed = 0;
    float memory = 0;
    float freeMemory = 0;
    uint32_t processorFeatures = 0;  // CPUID EDX bits
};
// The running machine's facts, from the framework's machine information.
sNQMachineFacts NQReadMachineFacts();

// The bit the vendor control panel answers for the record's "appControlledAA": with no
// control-panel library on this system the application controls anti-aliasing.
bool NQAppControlsAntialiasing();

class cNQConfigurationManager final : public cKRUnknownOf<cINQConfigurationManager> {
public:
    static constexpr uint32_t kCLSID = 0x0a1d8285;
    static cIKRUnknown* Create();

    cNQConfigurationManager();
    cNQConfigurationManager(const cNQConfigurationManager&) = delete;
    cNQConfigurationManager& operator=(const cNQConfigurationManager&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    bool Configure() override;
    bool IsDeviceConfigured(int32_t index) override;
    bool GetLogUploadSettings(cIKRString& server, cIKRString& folder, cIKRString& file) override;
    void ApplyDeviceSettings(int32_t index) override;
    void ApplyDeviceDefaults(int32_t index) override;
    int32_t GetLastDeviceIndex() override { return mLastDevice; }
    void SaveActiveDevice(nKRGraphic4::cIDevice* device) override;
    void SetConfigDevice(int32_t index) override { mOptionDevice = index; }
    void SetOptionValue(const char* name, uint32_t value) override;
    void GetOptionValue(const char* name, uint32_t* out) override;
    bool GetOptionSettingProperty(const char* option, const char* property, AnyValue& out) override;
    void GetOptionDefault(const char* name, uint32_t* out) override;
    void SetPropertySource(cIKRPropertySet* set) override;
    void ReadSourceProperty(const char* name, AnyValue& out) override;

    // Tests and tools: a script path and logs folder instead of the configuration and logs
    // folders, fixed machine facts and a fixed log time.
    void SetScriptPath(const char* path) { mScriptOverride = path; }
    void SetLogsFolder(const char* folder) { mLogsFolderOverride = folder; }
    void SetMachineFacts(const sNQMachineFacts& facts) { mFactsOverride = facts; }
    void SetLogTime(const sNQLogTime& time) { mTimeOverride = time; }

    uint32_t GetDeviceRecordCount() const { return uint32_t(mRecords.size()); }
    // Null outside the records.
    cNQConfigDeviceRecord* GetDeviceRecord(int32_t index);
    const cKRString& GetLogFilePath() const { return mLogFilePath; }
    cIKRPropertySet* GetManagerProperties() { return mManagerProperties.Get(); }

private:
    ~cNQConfigurationManager() override;

    void BuildRecord(int32_t index, nKRGraphic4::cIDevice* device, const sNQMachineFacts& facts);
    void RunScript(cNQConfigDeviceRecord& record, const cKRString& script, const std::string& cardConfig);
    void FindLastDevice();
    void TakeSavedOptionValues(cNQConfigDeviceRecord& record, cIKRPropertySet& from);
    std::string BuildActiveDeviceList() const;

    // The configuration log, written after every Configure.
    void WriteLog();

    cKRString mLogFilePath;
    cKRAutoRef<cIKRPropertySet> mManagerProperties;
    cKRAutoRef<cIKRPropertySet> mPropertyService;
    cKRAutoRef<cIKRPropertySet> mPropertySource;
    std::vector<std::unique_ptr<cNQConfigDeviceRecord>> mRecords;
    int32_t mLastDevice = -1;
    int32_t mOptionDevice = 0;

    std::optional<cKRString> mScriptOverride;
    std::optional<cKRString> mLogsFolderOverride;
    std::optional<sNQMachineFacts> mFactsOverride;
    std::optional<sNQLogTime> mTimeOverride;
};
