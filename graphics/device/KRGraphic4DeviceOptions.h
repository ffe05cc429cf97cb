#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace nKRGraphic4 {

// A device's option set: typed values by name, written by the graphics configuration
// and read by the capabilities object and the layer's other readers. A key read with
// another type than it was written with, or absent, answers the reader's default.
class cDeviceOptions {
public:
    void SetBool(const std::string& key, bool value) { mValues[key] = {kBool, value ? 1u : 0u}; }
    void SetUint(const std::string& key, uint32_t value) { mValues[key] = {kUint, value}; }
    bool GetBool(const std::string& key, bool defaultValue) const { return Get(key, kBool, defaultValue) != 0; }
    uint32_t GetUint(const std::string& key, uint32_t defaultValue) const { return Get(key, kUint, defaultValue); }
    bool Has(const std::string& key) const { return mValues.count(key) != 0; }
    void Clear() { mValues.clear(); }

private:
    enum eType : uint8_t { kBool, kUint };
    struct sValue {
        eType type;
        uint32_t value;
    };
    uint32_t Get(const std::string& key, eType type, uint32_t defaultValue) const {
        auto it = mValues.find(key);
        return it != mValues.end() && it->second.type == type ? it->second.value : defaultValue;
    }

    std::map<std::string, sValue> mValues;
};

}  // namespace nKRGraphic4
