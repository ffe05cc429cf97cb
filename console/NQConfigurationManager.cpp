/*
 * Builds one record per graphics adapter, runs the configuration script on each, and moves option
 * values between those records and the shared property service. Configure drives it: it rebuilds
 * the records, works out which adapter was used last, runs the script per adapter, then restores
 * that adapter's saved options and writes the log. The Apply, Save and Set methods afterwards push
 * record state into the property service, where the next Configure reads it back. The option
 * getters and SetOptionValue work on the adapter chosen by SetConfigDevice. Without a property
 * service the records are still built, but nothing is saved or restored.
 */
#include "console/NQConfigurationManager.h"

#include "properties/KPPropertyService.h"
#include "console/NQConfigScript.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/device/KRGraphic4System.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* kLogGroup = "ConfigurationManager";
constexpr int32_t kLogLevelError = 2;
// Bit positions in the CPUID feature word in EDX: bit 23 reports MMX, bit 0 an FPU. BuildRecord
// tests both against processorFeatures.
constexpr uint32_t kProcessorMMXBit = 1u << 23;
constexpr uint32_t kProcessorFPUBit = 1u << 0;
// SaveActiveDevice writes this key and Configure compares it, so both must use the same text or
// saved options are no longer restored.
constexpr const char* kSoftwareRasterizerKey = "activeDeviceUseSoftwareRasterizer";

// Every entry of one set written into another, replacing values of other types.
void CopyInto(cIKRPropertySet& from, cIKRPropertySet& to) {
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value))
        NQStoreProperty(to, name.View(), *value);
}

// The device properties the adapter's option set can hold: booleans and 32-bit numbers
// (a signed value keeps its bits). Floats and texts have no place there.
void CopyIntoDeviceOptions(cIKRPropertySet& from, nKRGraphic4::cDeviceOptions& to) {
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value)) {
        const std::string key = name.ToStdString();
        switch (value->GetTypeId()) {
            case AnyBoolean::kTypeId: to.SetBool(key, static_cast<AnyBoolean*>(value)->Get()); break;
            case AnyUint32::kTypeId: to.SetUint(key, static_cast<AnyUint32*>(value)->Get()); break;
            // The cast wraps modulo 2^32, so -1 is stored as 4294967295.
            case AnySint32::kTypeId: to.SetUint(key, uint32_t(static_cast<AnySint32*>(value)->Get())); break;
            default: break;
        }
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length test keeps text[i] in range in the loop below. An empty prefix matches any text.
    if (text.size() < prefix.size()) return false;
    // The casts to unsigned char matter: std::tolower has undefined behaviour for negative values,
    // which a plain char above 127 can give.
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Adapts the framework's readers that fill a string. The reader's result is dropped, so one that
// fails without writing gives an empty text.
std::string Text(bool (*read)(cIKRString&, const char*)) {
    cKRString text;
    read(text, nullptr);
    return text.ToStdString();
}

}  // namespace

// Facts that can't be read keep their defaults, empty text or 0, so a partial result is normal and
// is not reported to the caller.
sNQMachineFacts NQReadMachineFacts() {
    sNQMachineFacts facts;
    facts.userName = Text(KRGetUserName);
    facts.computerName = Text(KRGetComputerName);
    cKRVersionInfo version;
    cKRString text;
    // One text buffer serves several reads. It is copied out only after a read succeeds, so a
    // failed read can't put an earlier fact into the wrong field.
    if (version.Load()) {
        if (version.GetFileDescription(text)) facts.appName = text.ToStdString();
        if (version.GetFileVersion(text)) facts.version = text.ToStdString();
    }
    if (KRGetSystemVersionText(text)) facts.osVersion = text.ToStdString();
    if (KRGetProcessorVendor(text)) facts.cpu = text.ToStdString();
    facts.cpuSpeed = float(KRGetProcessorSpeed());
    uint32_t total = 0, free = 0;
    if (KRGetMemoryStatus(total, free)) {
        facts.memory = float(total);
        facts.freeMemory = float(free);
    }
    facts.processorFeatures = KRGetProcessorFeatures();
    return facts;
}

bool NQAppControlsAntialiasing() { return true; }

cIKRUnknown* cNQConfigurationManager::Create() { return static_cast<cINQConfigurationManager*>(new cNQConfigurationManager); }

cNQConfigurationManager::cNQConfigurationManager() : mManagerProperties(NQNewPropertySet()) {}

cNQConfigurationManager::~cNQConfigurationManager() = default;

bool cNQConfigurationManager::QueryInterface(uint32_t iid, void** out) {
    // Only the two listed interface ids are answered. On refusal *out is left unwritten, so
    // callers must go by the result.
    if (!out || (iid != cIKRUnknown::kIID && iid != cINQConfigurationManager::kIID)) return false;
    return KRAnswerInterface<cINQConfigurationManager>(this, out);
}

bool cNQConfigurationManager::Init() {
    // The old reference goes first, so a failed lookup leaves mPropertyService empty rather than
    // stale. The other methods test for that before using it.
    mPropertyService.Reset();
    cKRServiceRef<cIKRPropertySet> service(cKPPropertyService::kServiceID);
    if (!service) return false;
    // Detach hands the reference held by the local service ref over to the member, which then owns
    // it.
    mPropertyService.Adopt(service.Detach());
    return true;
}

// Destroys the records, so pointers obtained from GetDeviceRecord dangle afterwards. Configure
// calls this too. The chosen option device, the manager properties and the overrides survive.
bool cNQConfigurationManager::Shutdown() {
    mPropertyService.Reset();
    mRecords.clear();
    return true;
}

cNQConfigDeviceRecord* cNQConfigurationManager::GetDeviceRecord(int32_t index) {
    // Null for -1 as well, which is what mLastDevice holds when no adapter was recognised. Callers
    // pass indexes unchecked and rely on this.
    return index >= 0 && size_t(index) < mRecords.size() ? mRecords[size_t(index)].get() : nullptr;
}

bool cNQConfigurationManager::IsDeviceConfigured(int32_t index) {
    const cNQConfigDeviceRecord* record = GetDeviceRecord(index);
    return record && record->resultCode == 0;
}

// A null device still gets a record with the machine facts, so a record's position in mRecords
// stays equal to its adapter number.
void cNQConfigurationManager::BuildRecord(int32_t index, nKRGraphic4::cIDevice* device, const sNQMachineFacts& facts) {
    auto record = std::make_unique<cNQConfigDeviceRecord>();
    record->adapterNumber = index;
    record->device = device;
    auto& texts = record->texts;
    auto& numbers = record->numbers;
    texts[kTextUserName] = facts.userName;
    texts[kTextAppName] = facts.appName;
    texts[kTextVersion] = facts.version;
    texts[kTextOSVersion] = facts.osVersion;
    texts[kTextComputerName] = facts.computerName;
    texts[kTextCPU] = facts.cpu;
    numbers[kNumberCPUSpeed] = facts.cpuSpeed;
    numbers[kNumberMemory] = facts.memory;
    numbers[kNumberFreeMemory] = facts.freeMemory;
    numbers[kNumberDeviceNumber] = float(index);
    if (facts.processorFeatures & kProcessorMMXBit) record->capabilityBits |= kCapMMX;
    if (facts.processorFeatures & kProcessorFPUBit) record->capabilityBits |= kCapFPU;

    if (nKRGraphic4::cIDeviceCaps* caps = device ? device->GetCaps() : nullptr) {
        nKRGraphic4::sDisplayMode mode;
        caps->GetDisplayMode(&mode);
        numbers[kNumberScreenWidth] = float(mode.width);
        numbers[kNumberScreenHeight] = float(mode.height);
        // A mode without a format is recorded as 0 bits per pixel.
        numbers[kNumberScreenBPP] = mode.format ? float(mode.format->GetBitsPerPixel()) : 0.0f;
        numbers[kNumberScreenRefresh] = float(mode.refreshRate);
        if (caps->GetFlag(nKRGraphic4::kFlagHWFixedFunction)) record->capabilityBits |= kCapFixedFunctionHWTnL;
        // Multiplies by 2^-20, so a limit of 268435456 is recorded as 256.
        numbers[kNumberTextureMemory] = float(std::ldexp(double(caps->GetLimit(nKRGraphic4::kLimitVideoMemory)), -20));
        numbers[kNumberTextureStages] = float(caps->GetLimit(nKRGraphic4::kLimitTextureBlendStages));
        numbers[kNumberVertexProgramMajor] = float(caps->GetLimit(nKRGraphic4::kLimitHWVertexShaderMajor));
        numbers[kNumberVertexProgramMinor] = float(caps->GetLimit(nKRGraphic4::kLimitHWVertexShaderMinor));
        numbers[kNumberPixelProgramMajor] = float(caps->GetLimit(nKRGraphic4::kLimitPixelShaderMajor));
        numbers[kNumberPixelProgramMinor] = float(caps->GetLimit(nKRGraphic4::kLimitPixelShaderMinor));
        // The outputs point straight at the record's texts, so GetDriverInfo fills them in place.
        // The driver build, the adapter ids and the identity below are derived from those texts
        // and must come after this call.
        nKRGraphic4::sDriverInfoOutputs outputs;
        outputs.name = &texts[kTextAppDriverName];
        outputs.version = &texts[kTextAppDriverVersion];
        outputs.file = &texts[kTextDriverName];
        outputs.driverVersion = &texts[kTextDriverVersion];
        outputs.description = &texts[kTextCardName];
        outputs.ids = &texts[kTextCardChipset];
        caps->GetDriverInfo(outputs);
    }
    // Stays 0 when the adapter has no display information; the aspect number and its text are both
    // set from it either way.
    double aspect = 0.0;
    if (nKRGraphic4::cIDisplayDeviceInfo* display = device ? device->GetDisplayDeviceInfo() : nullptr) {
        texts[kTextMonitorName] = display->GetDeviceName();
        aspect = display->GetAspectRatio();
    }
    numbers[kNumberMonitorAspect] = float(aspect);
    texts[kTextMonitorAspect] = NQAspectText(aspect);
    int32_t driver[4] = {};
    // The last of the four version parts is the build number: parts 6, 14, 10 and 9999 give 9999.
    // The number is left alone when the text can't be read as a version.
    if (NQReadDriverVersion(texts[kTextDriverVersion].c_str(), driver)) numbers[kNumberDriverBuild] = float(driver[3]);
    if (NQAppControlsAntialiasing()) record->capabilityBits |= kCapAppControlledAA;
    texts[kTextSoundDriverName] = "Unknown";
    texts[kTextSoundCardName] = "Unknown";
    texts[kTextBuildType] = "ReleaseSRT";

    NQParseAdapterIds(texts[kTextCardChipset], record->vendorId, record->deviceId);
    record->driverVersionText = texts[kTextDriverVersion];
    // The identity goes into the saved device list and is compared on a later run, so changing
    // what it is made of makes adapters saved earlier unrecognisable.
    record->identity = NQAdapterIdentity(index, texts[kTextCardName], record->vendorId, record->deviceId,
                                         int32_t(numbers[kNumberDriverBuild]), record->driverVersionText);
    // The move empties the local pointer, so nothing may use record after this.
    mRecords.push_back(std::move(record));
}

// Needs the complete set of records, and must run before the scripts because RunScript compares
// each adapter with mLastDevice. The result stays -1 unless both the saved number and the saved
// list can be read.
void cNQConfigurationManager::FindLastDevice() {
    mLastDevice = -1;
    if (!mPropertyService) return;
    AnySint32 number(0);
    AnyString list;
    if (!mPropertyService->GetPropertyValue("activeDeviceNum", number)) return;
    if (!mPropertyService->GetPropertyValue("activeDeviceList", list)) return;
    std::vector<sNQAdapterFacts> adapters;
    // Kept in record order, so a position in this list is also an index into mRecords.
    for (const auto& record : mRecords) adapters.push_back({record->identity, record->texts[kTextCardName]});
    mLastDevice = NQFindLastUsedAdapter(number.Get(), list.Text().View(), adapters);
}

void cNQConfigurationManager::RunScript(cNQConfigDeviceRecord& record, const cKRString& script,
                                        const std::string& cardConfig) {
    sNQConfigScriptInputs inputs;
    inputs.cardConfig = cardConfig;
    // Adapter numbers start at 0, so with mLastDevice at -1 no adapter counts as last used.
    inputs.isLastUsed = record.adapterNumber == mLastDevice;
    // Catching here confines a script error to its own adapter: it is logged and Configure goes on
    // with the next record.
    try {
        NQRunConfigScript(record, script.CStr(), inputs);
    } catch (const cIKRExceptionBase& error) {
        cBQDebugMessage(8, "NQConfigurationManager", __LINE__)
            .Log(kLogGroup, kLogLevelError, "Problem parsing config file for device num: %d, %s\n",
                 record.adapterNumber, error.GetMessage());
    }
    AnyUint32 code(0);
    // The outcome is read from a property in the record, not from the exception. Without that
    // property resultCode keeps the value it already had.
    if (record.deviceProperties->GetPropertyValue("configParserErrorCode", code)) record.resultCode = int32_t(code.Get());
    if (record.resultCode != 0) {
        cBQDebugMessage(8, "NQConfigurationManager", __LINE__).Log(kLogGroup, kLogLevelError, "Problem parsing config file");
    } else {
        // Defaults are captured right after the script, before Configure takes the user's saved
        // values; later they would record the user's choice as the default.
        for (sNQConfigOption& option : record.options) option.defaultValue = option.value;
        record.ApplyOptions(false);
        // Only a successful script reaches the adapter's own option set; after an error code those
        // options are left as they were.
        if (nKRGraphic4::cIDeviceCaps* caps = record.device ? record.device->GetCaps() : nullptr)
            CopyIntoDeviceOptions(*record.deviceProperties, *caps->GetOptions());
    }
    // Runs after success and failure alike.
    if (record.device) record.device->ReleaseDeviceResources();
}

// Reads back what SetOptionValue stored: "option" plus the name, as an unsigned number. A key
// "optionShadow" looks up the option "Shadow". Entries of other types, unknown options and values
// out of range are skipped, leaving the script's value.
void cNQConfigurationManager::TakeSavedOptionValues(cNQConfigDeviceRecord& record, cIKRPropertySet& from) {
    constexpr std::string_view kPrefix = "option";
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = from.First(&name, &value); more; more = from.Next(&name, &value)) {
        if (value->GetTypeId() != AnyUint32::kTypeId || !StartsWithNoCase(name.View(), kPrefix)) continue;
        sNQConfigOption* option = record.FindOption(name.View().substr(kPrefix.size()));
        const uint32_t saved = static_cast<AnyUint32*>(value)->Get();
        // The user's file may name any number; only one that selects a setting is taken.
        if (option && saved < option->settings.size()) option->value = saved;
    }
}

bool cNQConfigurationManager::Configure() {
    // Starting from an empty state makes repeated calls possible without duplicate records. The
    // result of Init is not needed, since later steps check mPropertyService themselves.
    Shutdown();
    Init();
    // Read once and shared, so all records of one run carry identical machine facts.
    const sNQMachineFacts facts = mFactsOverride ? *mFactsOverride : NQReadMachineFacts();
    cKRServiceRef<nKRGraphic4::cISystem> system(nKRGraphic4::kSystemServiceID);
    // Without a graphics system the count is 0: no records are built and no log is written, yet
    // Configure still returns true.
    const int32_t count = system ? system->GetDeviceCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        nKRGraphic4::cIDevice* device = system->GetDevice(i);
        BuildRecord(i, device, facts);
        if (device) device->ReleaseDeviceResources();
    }
    FindLastDevice();
    // The path may be empty when no script exists. It is passed on regardless, and the resulting
    // error is logged for each adapter.
    const cKRString script = mScriptOverride ? *mScriptOverride : NQFindConfigScript();
    const std::string cardConfig = NQCardConfigVariable();
    for (const auto& record : mRecords) RunScript(*record, script, cardConfig);

    // This test also guards the index below, because it is false for -1 and for an adapter whose
    // script failed.
    if (IsDeviceConfigured(mLastDevice) && mPropertyService) {
        cNQConfigDeviceRecord& record = *mRecords[size_t(mLastDevice)];
        AnyBoolean configured(true), saved(true);
        record.deviceProperties->GetPropertyValue(kSoftwareRasterizerKey, configured);
        // Saved options are taken only if the rasterizer choice was saved and equals the record's
        // current one. A saved true against a configured false keeps the script's values.
        if (mPropertyService->GetPropertyValue(kSoftwareRasterizerKey, saved) && saved.Get() == configured.Get()) {
            TakeSavedOptionValues(record, *mPropertyService);
            record.ApplyOptions(false);
        }
    }
    // Comes last so that the log shows the option values after the saved ones were taken.
    WriteLog();
    return true;
}

// The count comes first and a semicolon follows each entry: two adapters with identities A and B
// give "2;A;B;". FindLastDevice passes this text to the matching step on the next run.
std::string cNQConfigurationManager::BuildActiveDeviceList() const {
    std::string list = std::to_string(mRecords.size()) + ";";
    for (const auto& record : mRecords) list += record->identity + ";";
    return list;
}

void cNQConfigurationManager::SaveActiveDevice(nKRGraphic4::cIDevice* device) {
    if (!mPropertyService) return;
    for (const auto& record : mRecords) {
        if (record->device != device) continue;
        NQStoreProperty(*mPropertyService, "activeDeviceNum", AnySint32(record->adapterNumber));
        nKRGraphic4::cIDeviceCaps* caps = device ? device->GetCaps() : nullptr;
        // Software rasterizing is assumed when the device has no caps or its options lack the key.
        const bool software = caps ? caps->GetOptions()->GetBool(kSoftwareRasterizerKey, true) : true;
        NQStoreProperty(*mPropertyService, kSoftwareRasterizerKey, AnyBoolean(software));
        break;
    }
    // Written even when no record matches the device; in that case the saved number and rasterizer
    // choice stay unchanged.
    NQStoreProperty(*mPropertyService, "activeDeviceList", AnyString(BuildActiveDeviceList()));
}

void cNQConfigurationManager::ApplyDeviceSettings(int32_t index) {
    cNQConfigDeviceRecord* record = GetDeviceRecord(index);
    if (!record || !mPropertyService) return;
    // If the script failed, the device properties are withheld and only the option properties
    // below are copied.
    if (record->resultCode == 0) {
        record->ApplyOptions(false);
        CopyInto(*record->deviceProperties, *mPropertyService);
    }
    CopyInto(*record->optionProperties, *mPropertyService);
}

// Unlike ApplyDeviceSettings, this copies only the option properties, so device properties already
// in the service stay as they are.
void cNQConfigurationManager::ApplyDeviceDefaults(int32_t index) {
    cNQConfigDeviceRecord* record = GetDeviceRecord(index);
    if (!record || !mPropertyService) return;
    if (record->resultCode == 0) record->ApplyOptions(true);
    CopyInto(*record->optionProperties, *mPropertyService);
}

void cNQConfigurationManager::SetOptionValue(const char* name, uint32_t value) {
    cNQConfigDeviceRecord* record = GetDeviceRecord(mOptionDevice);
    if (!record || !name) return;
    const std::string key = std::string("option") + name;
    for (sNQConfigOption& option : record->options) {
        // Widening to 64 bits keeps the sum from wrapping: 4294967295 + 1 would be 0 in 32 bits
        // and pass the test. With three settings, values 0 to 2 are accepted.
        if (option.name != name || uint64_t(value) + 1 > option.settings.size()) continue;
        option.value = value;
        // The chosen number is stored for the next Configure, while the chosen setting's own
        // properties are applied further down, so both the choice and its effect reach the
        // service.
        if (mPropertyService) NQStoreProperty(*mPropertyService, key, AnyUint32(value));
        NQStoreProperty(*record->deviceProperties, key, AnyUint32(value));
        NQApplyConfigSetting(option.settings[value], *mManagerProperties);
        if (mPropertyService) NQApplyConfigSetting(option.settings[value], *mPropertyService);
    }
}

// Gives 0 for an unknown name, a missing record or an option without settings, so 0 alone doesn't
// prove that the first setting is selected.
void cNQConfigurationManager::GetOptionValue(const char* name, uint32_t* out) {
    if (!out) return;
    *out = 0;
    cNQConfigDeviceRecord* record = GetDeviceRecord(mOptionDevice);
    if (!record || !name) return;
    for (const sNQConfigOption& option : record->options) {
        if (option.name != name || option.settings.empty()) continue;
        *out = option.value;
        return;
    }
}

void cNQConfigurationManager::GetOptionDefault(const char* name, uint32_t* out) {
    if (!out) return;
    *out = 0;
    cNQConfigDeviceRecord* record = GetDeviceRecord(mOptionDevice);
    if (!record || !name) return;
    for (const sNQConfigOption& option : record->options) {
        if (option.name != name || option.settings.empty()) continue;
        *out = option.defaultValue;
        return;
    }
}

bool cNQConfigurationManager::GetOptionSettingProperty(const char* option, const char* property, AnyValue& out) {
    cNQConfigDeviceRecord* record = GetDeviceRecord(mOptionDevice);
    const sNQConfigOption* found = record && option ? record->FindOption(option) : nullptr;
    const sNQConfigSetting* setting = found ? found->Setting(found->value) : nullptr;
    if (!setting || !property) return false;
    // The setting is applied to a throwaway set, so its properties can be queried without changing
    // the record, the manager properties or the service.
    cKRAutoRef<cIKRPropertySet> temporary = NQNewPropertySet();
    NQApplyConfigSetting(*setting, *temporary);
    return temporary->GetPropertyValue(property, out);
}

void cNQConfigurationManager::SetPropertySource(cIKRPropertySet* set) {
    mPropertySource = set;
}

void cNQConfigurationManager::ReadSourceProperty(const char* name, AnyValue& out) {
    // With no source or no name, out keeps the caller's value, so callers can preload a default.
    if (mPropertySource && name) mPropertySource->GetPropertyValue(name, out);
}

void cNQConfigurationManager::WriteLog() {
    // The empty test also protects front() below, which supplies the computer name for the file
    // path.
    if (!NQConfigLogEnabled() || mRecords.empty()) return;
    cKRString folder;
    if (mLogsFolderOverride) {
        folder = *mLogsFolderOverride;
    } else if (!NQGetDirectoryPath(kNQDirLogs, &folder)) {
        return;
    }
    mLogFilePath = NQConfigLogPath(folder, mRecords.front()->texts[kTextComputerName]);
    // Borrowed pointers: mRecords keeps ownership and must not change until the writer is done.
    std::vector<cNQConfigDeviceRecord*> records;
    for (const auto& record : mRecords) records.push_back(record.get());
    cNQConfigLogWriter writer;
    writer.Write(mLogFilePath, records, mPropertyService.Get(), mTimeOverride ? *mTimeOverride : NQLocalLogTime());
}

// Relies on the path set by WriteLog, which is still empty if no log path has been worked out yet.
bool cNQConfigurationManager::GetLogUploadSettings(cIKRString& server, cIKRString& folder, cIKRString& file) {
    return NQGetLogUploadSettings(mLogFilePath, server, folder, file);
}
