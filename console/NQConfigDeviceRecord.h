#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nKRGraphic4 {
class cIDevice;
}

// One setting of an option: property assignments by type, applied in this order.
struct sNQConfigSetting {
    std::vector<std::pair<std::string, bool>> bools;
    std::vector<std::pair<std::string, uint32_t>> uints;
    std::vector<std::pair<std::string, int32_t>> sints;
    std::vector<std::pair<std::string, float>> floats;
};

// Writes every assignment of the setting into the set (a value of another type stored
// under the same name is replaced).
void NQApplyConfigSetting(const sNQConfigSetting& setting, cIKRPropertySet& set);

// Stores the value under the name, replacing a value of any type.
void NQStoreProperty(cIKRPropertySet& set, std::string_view name, const AnyValue& value);

struct sNQConfigOption {
    std::string name;
    uint32_t defaultValue = 0;
    uint32_t value = 0;
    std::vector<sNQConfigSetting> settings;

    // The setting a value selects, or null when the value indexes none.
    const sNQConfigSetting* Setting(uint32_t index) const {
        return index < settings.size() ? &settings[index] : nullptr;
    }
};

// The highest setting number a script may name: a number is an index into a list that
// grows to reach it, so it is bounded.
inline constexpr int32_t kNQMaxConfigSetting = 255;

// System texts and numbers of an adapter's record, by index; each name is also the
// configuration script's variable that carries it.
enum eNQConfigText : int32_t {
    kTextUserName, kTextAppName, kTextVersion, kTextOSVersion, kTextComputerName, kTextCPU,
    kTextAppDriverName, kTextAppDriverVersion, kTextMonitorName, kTextMonitorAspect, kTextDriverName,
    kTextDriverVersion, kTextCardName, kTextCardChipset, kTextSoundDriverName, kTextSoundCardName,
    kTextBuildType, kNQConfigTextCount
};
enum eNQConfigNumber : int32_t {
    kNumberCPUSpeed, kNumberDriverBuild, kNumberMemory, kNumberFreeMemory, kNumberScreenWidth,
    kNumberScreenHeight, kNumberScreenBPP, kNumberScreenRefresh, kNumberDeviceNumber, kNumberMonitorAspect,
    kNumberTextureMemory, kNumberTextureStages, kNumberVertexProgramMajor, kNumberVertexProgramMinor,
    kNumberPixelProgramMajor, kNumberPixelProgramMinor, kNQConfigNumberCount
};
extern const char* const kNQConfigTextNames[kNQConfigTextCount];
extern const char* const kNQConfigNumberNames[kNQConfigNumberCount];

// Capability bits of a record.
enum : uint32_t { kCapMMX = 1, kCapFPU = 2, kCapFixedFunctionHWTnL = 4, kCapAppControlledAA = 8 };
extern const char* const kNQConfigCapabilityNames[4];

// The configuration of one graphics adapter: its facts, what the configuration script
// recognised and chose, and the script's result.
class cNQConfigDeviceRecord {
public:
    static constexpr uint32_t kTag = 0x2bf06724;
    // The result code before a script sets "configParserErrorCode"; 0 means configured.
    static constexpr int32_t kNotConfigured = 1;

    cNQConfigDeviceRecord();
    cNQConfigDeviceRecord(const cNQConfigDeviceRecord&) = delete;
    cNQConfigDeviceRecord& operator=(const cNQConfigDeviceRecord&) = delete;

    // The first option of exactly that name (same bytes), or null.
    sNQConfigOption* FindOption(std::string_view name);
    // Each option's setting chosen by its value (or default) into the option properties,
    // then "option" + name and "activeDeviceNum" there. A value that indexes no setting
    // applies no setting.
    void ApplyOptions(bool defaults);

    uint32_t tag = kTag;
    std::vector<std::string> logLines;
    uint32_t capabilityBits = 0;
    std::array<std::string, kNQConfigTextCount> texts;
    std::array<float, kNQConfigNumberCount> numbers{};
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    bool cardFound = false;
    std::string matchedVendor;
    std::string cardVendor;
    std::string cardName;
    std::string driverVersionText;
    std::vector<sNQConfigOption> options;
    int32_t currentOption = -1;
    int32_t currentSetting = -1;
    cKRAutoRef<cIKRPropertySet> deviceProperties;
    cKRAutoRef<cIKRPropertySet> optionProperties;
    int32_t adapterNumber = -1;
    std::string identity;
    nKRGraphic4::cIDevice* device = nullptr;  // not counted: the graphics system owns it
    int32_t resultCode = kNotConfigured;
};

// A new empty name-keyed property set, held.
cKRAutoRef<cIKRPropertySet> NQNewPropertySet();

// "4:3", "5:4", "16:9" within 0.05 of the ratio, else "<<UNRECOGNIZED>>".
const char* NQAspectText(double aspect);
// Vendor and device ids from the ids text "Vendor: %04x, Device: %04x, ...": four
// hexadecimal characters at offsets 8 and 22 when the text is longer than 26 characters,
// else both 0.
void NQParseAdapterIds(std::string_view ids, uint32_t& vendor, uint32_t& device);
// The four numbers of a driver version text ("6.1.2.4520", trailing text allowed); false
// when fewer than four read.
bool NQReadDriverVersion(const char* text, int32_t parts[4]);
// "%d;%s;%04x;%04x;%d;%s" with every ';' of the card name made a blank.
std::string NQAdapterIdentity(int32_t adapter, std::string_view cardName, uint32_t vendor, uint32_t device,
                              int32_t driverBuild, std::string_view driverVersion);

// What an adapter of the machine offers to recognise the last-used one.
struct sNQAdapterFacts {
    std::string identity;
    std::string cardName;
};
// The adapter "activeDeviceNum" n and "activeDeviceList" name, or -1. The list comes from
// the user's editable file: a count of 0, n outside [0, count) or a record without its
// bounding ';' give no adapter.
int32_t NQFindLastUsedAdapter(int32_t n, std::string_view list, const std::vector<sNQAdapterFacts>& adapters);
