/*
 * Holds the helpers around one adapter's configuration record: it turns script options into
 * properties, picks apart id and version texts, and builds and recognises adapter identities. An
 * identity is a text of fields split by ';', and the search for the last-used adapter relies on
 * that layout when it cuts a saved list into records. Property writes go through one store
 * function, so a value can change its type from one run to the next.
 */
#include "console/NQConfigDeviceRecord.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Indexed by eNQConfigText, so the order must follow the enum. A name left out would shift the
// later ones and leave a null pointer at the end.
const char* const kNQConfigTextNames[kNQConfigTextCount] = {
    "userName",       "appName",        "version",         "osVersion",   "computerName",  "CPU",
    "appDriverName",  "appDriverVersion", "monitorName",   "monitorAspectString", "driverName",
    "driverVersion",  "cardNameText",   "cardChipset",     "soundDriverName", "soundCardName", "buildType"};

const char* const kNQConfigNumberNames[kNQConfigNumberCount] = {
    "cpuSpeed",      "driverBuild",  "memory",        "freeMemory",   "screenWidth",  "screenHeight",
    "screenBPP",     "screenRefresh", "deviceNumber", "monitorAspect", "textureMemory", "textureStages",
    "maxVertexProgramVersionHWMajor", "maxVertexProgramVersionHWMinor", "maxPixelProgramVersionMajor",
    "maxPixelProgramVersionMinor"};

// The name at index i belongs to capability bit 1 << i, so index 2 goes with
// kCapFixedFunctionHWTnL, which is 4.
const char* const kNQConfigCapabilityNames[4] = {"MMX", "FPU", "fixedFunctionHWTnL", "appControlledAA"};

// The old value is removed only after a refused store. The result of the second store is not
// reported to the caller.
void NQStoreProperty(cIKRPropertySet& set, std::string_view name, const AnyValue& value) {
    if (set.SetProperty(name, value)) return;
    set.RemoveProperty(name);
    set.SetProperty(name, value);
}

// A name present in several lists ends with the value from the last of them: floats win over
// sints, sints over uints, uints over bools.
void NQApplyConfigSetting(const sNQConfigSetting& setting, cIKRPropertySet& set) {
    for (const auto& [name, value] : setting.bools) NQStoreProperty(set, name, AnyBoolean(value));
    for (const auto& [name, value] : setting.uints) NQStoreProperty(set, name, AnyUint32(value));
    for (const auto& [name, value] : setting.sints) NQStoreProperty(set, name, AnySint32(value));
    for (const auto& [name, value] : setting.floats) NQStoreProperty(set, name, AnyFloat32(value));
}

cKRAutoRef<cIKRPropertySet> NQNewPropertySet() {
    cKRAutoRef<cIKRPropertySet> set;
    set.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
    set->AddRef();
    return set;
}

// Both sets exist from construction on, which is why ApplyOptions can dereference optionProperties
// without a check.
cNQConfigDeviceRecord::cNQConfigDeviceRecord()
    : deviceProperties(NQNewPropertySet()), optionProperties(NQNewPropertySet()) {}

// The pointer leads into the options vector, so adding or removing options can invalidate it.
sNQConfigOption* cNQConfigDeviceRecord::FindOption(std::string_view name) {
    for (sNQConfigOption& option : options)
        if (option.name == name) return &option;
    return nullptr;
}

// Settings go in by option order, so a later option overrides an earlier one on a shared property.
// The set is not emptied first, so properties that the new choice does not mention keep their
// earlier values.
void cNQConfigDeviceRecord::ApplyOptions(bool defaults) {
    for (const sNQConfigOption& option : options) {
        if (const sNQConfigSetting* setting = option.Setting(defaults ? option.defaultValue : option.value))
            NQApplyConfigSetting(*setting, *optionProperties);
    }
    // This second pass runs after all settings, so no setting can overwrite the recorded choice.
    // With value 2 and default 1, a call with defaults true applies settings[1] and records 1.
    for (const sNQConfigOption& option : options)
        NQStoreProperty(*optionProperties, "option" + option.name,
                        AnyUint32(defaults ? option.defaultValue : option.value));
    NQStoreProperty(*optionProperties, "activeDeviceNum", AnySint32(adapterNumber));
}

const char* NQAspectText(double aspect) {
    struct sAspect {
        double ratio;
        const char* text;
    };
    // The order matters because the first two ranges overlap: 1.29 lies within 0.05 of both
    // 1.3333334 and 1.25 and gives "4:3".
    static const sAspect kKnown[] = {{1.3333334, "4:3"}, {1.25, "5:4"}, {1.7777778, "16:9"}};
    constexpr double kTolerance = 0.05;
    for (const sAspect& known : kKnown)
        if (std::fabs(aspect - known.ratio) <= kTolerance) return known.text;
    return "<<UNRECOGNIZED>>";
}

namespace {

// Four characters read as hexadecimal; what follows the first non-digit is ignored.
uint32_t HexField(std::string_view text, size_t offset) {
    // strtoul needs a terminated string, which a view does not promise, hence the copy. A field
    // with no leading hexadecimal digit gives 0.
    const std::string field(text.substr(offset, 4));
    return uint32_t(std::strtoul(field.c_str(), nullptr, 16));
}

}  // namespace

void NQParseAdapterIds(std::string_view ids, uint32_t& vendor, uint32_t& device) {
    constexpr size_t kShortestIds = 26, kVendorOffset = 8, kDeviceOffset = 22;
    vendor = device = 0;
    // The device field covers offsets 22 to 25, so this check keeps both reads inside the text.
    if (ids.size() <= kShortestIds) return;
    vendor = HexField(ids, kVendorOffset);
    device = HexField(ids, kDeviceOffset);
}

bool NQReadDriverVersion(const char* text, int32_t parts[4]) {
    int values[4] = {};
    if (!text || std::sscanf(text, "%d.%d.%d.%d", &values[0], &values[1], &values[2], &values[3]) != 4) return false;
    // The caller's array is written only once all four numbers have been read; on failure it keeps
    // its old contents.
    for (int i = 0; i < 4; ++i) parts[i] = values[i];
    return true;
}

// A ';' inside the card name would add a field and upset the separator count in
// NQFindLastUsedAdapter. Adapter 0, card "Card;X", ids 0x1a and 0x2b, build 7 and version "6.1"
// give "0;Card X;001a;002b;7;6.1".
std::string NQAdapterIdentity(int32_t adapter, std::string_view cardName, uint32_t vendor, uint32_t device,
                              int32_t driverBuild, std::string_view driverVersion) {
    std::string name(cardName);
    for (char& c : name)
        if (c == ';') c = ' ';
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%04x;%04x;%d;", vendor, device, driverBuild);
    return std::to_string(adapter) + ";" + name + ";" + numbers + std::string(driverVersion);
}

namespace {

// Position of the ';' with the 0-based ordinal, or npos.
size_t NthSeparator(std::string_view list, int64_t ordinal) {
    size_t at = std::string_view::npos;
    for (int64_t i = 0; i <= ordinal; ++i) {
        at = list.find(';', at == std::string_view::npos ? 0 : at + 1);
        if (at == std::string_view::npos) return at;
    }
    return at;
}

}  // namespace

int32_t NQFindLastUsedAdapter(int32_t n, std::string_view list, const std::vector<sNQAdapterFacts>& adapters) {
    const std::string text(list);
    int count = 0;
    if (std::sscanf(text.c_str(), "%d", &count) != 1 || count <= 0) return -1;
    if (n < 0 || n >= count) return -1;
    int64_t separators = 0;
    for (char c : list) separators += c == ';';
    // One ';' follows the count and each record ends with its own, so the rest divide evenly. Two
    // records of six fields make 13 separators and per = 12 / 2 = 6: record 0 lies between
    // separators 0 and 6, record 1 between 6 and 12.
    const int64_t per = (separators - 1) / count;
    if (per <= 0) return -1;
    const size_t begin = NthSeparator(list, per * n);
    const size_t end = begin == std::string_view::npos ? begin : NthSeparator(list, per * (n + 1));
    if (end == std::string_view::npos) return -1;
    const std::string_view record = list.substr(begin + 1, end - begin - 1);

    const int32_t adapterCount = int32_t(adapters.size());
    for (int32_t i = 0; i < adapterCount; ++i)
        if (adapters[size_t(i)].identity == record) return i;

    // The identity changed (a new driver, say): the recorded adapter number and card name.
    const size_t firstEnd = record.find(';');
    const std::string first(record.substr(0, firstEnd));
    const long g = std::strtol(first.c_str(), nullptr, 10);
    std::string_view name;
    if (firstEnd != std::string_view::npos) {
        name = record.substr(firstEnd + 1);
        name = name.substr(0, name.find(';'));
    }
    const bool gValid = g >= 0 && g < adapterCount;
    // The recorded number is tried before the search by name, so that with two cards of the same
    // name at 0 and 1, a record for 1 still gives 1.
    if (gValid && adapters[size_t(g)].cardName == name) return int32_t(g);
    for (int32_t i = 0; i < adapterCount; ++i)
        if (adapters[size_t(i)].cardName == name) return i;
    // No adapter bears the name any more; the recorded number still serves if such an adapter
    // exists.
    return gValid ? int32_t(g) : -1;
}
