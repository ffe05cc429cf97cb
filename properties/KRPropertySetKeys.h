#pragma once
#include "properties/KRPropertySetSerializerInterface.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRAnyValueStream.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// What the two kinds of property set differ in when they are stored: the interface, the
// binary tag, the XML root name and how a key is written and read. The serializers are
// written once over these.

// Keys are names: u32 byte count and the bytes in the binary form, the name itself in XML.
struct sKRPropertyNameKeys {
    using tSet = cIKRPropertySet;
    using tKey = cKRString;
    // A key as the binary reader hands it over: a view of its bytes.
    using tKeyView = std::string_view;
    static constexpr uint32_t kTag = kKRPropertySetStringTag;
    static constexpr const char* kRootName = "cKRPropertySetString";
    // The fewest bytes a stored key takes.
    static constexpr uint32_t kMinKeyBytes = 4;

    static bool First(tSet& set, tKey& key, AnyValue*& value) { return set.First(&key, &value); }
    static bool Next(tSet& set, tKey& key, AnyValue*& value) { return set.Next(&key, &value); }
    static bool Set(tSet& set, const tKey& key, const AnyValue& value) { return set.SetProperty(key.View(), value); }
    static bool Set(tSet& set, tKeyView key, const AnyValue& value) { return set.SetProperty(key, value); }
    static AnyValue* Get(tSet& set, const tKey& key) { return set.GetProperty(key.View()); }
    static AnyValue* Get(tSet& set, tKeyView key) { return set.GetProperty(key); }
    static bool WriteKey(cIKROStream& out, const tKey& key) { return KRWriteCountedBytes(out, key.View()); }
    // A stored name ends at its first zero byte, if it has one. The view lies in scratch or
    // in the reader's bytes.
    template <class tReader>
    static bool ReadKey(tReader& in, std::string& scratch, tKeyView& key) {
        if (!in.ReadCountedBytes("property name length", scratch, key)) return false;
        key = key.substr(0, std::min(key.find('\0'), key.size()));
        return true;
    }
    static void KeyText(const tKey& key, cKRString& out) { out = key; }
    static void KeyFromText(const cKRString& text, tKey& key) { key = text; }
};

// Keys are 32-bit ids: a u32 in the binary form, "0x%08x" in XML.
struct sKRPropertyIdKeys {
    using tSet = cIKRPropertySetUint32;
    using tKey = uint32_t;
    using tKeyView = uint32_t;
    static constexpr uint32_t kTag = kKRPropertySetUint32Tag;
    static constexpr const char* kRootName = "cKRPropertySetUint32";
    static constexpr uint32_t kMinKeyBytes = 4;

    static bool First(tSet& set, tKey& key, AnyValue*& value) { return set.First(&key, &value); }
    static bool Next(tSet& set, tKey& key, AnyValue*& value) { return set.Next(&key, &value); }
    static bool Set(tSet& set, tKey key, const AnyValue& value) { return set.SetProperty(key, value); }
    static AnyValue* Get(tSet& set, tKey key) { return set.GetProperty(key); }
    static bool WriteKey(cIKROStream& out, tKey key);
    template <class tReader>
    static bool ReadKey(tReader& in, std::string&, tKeyView& key) {
        return in.ReadUint32("property id", key);
    }
    static void KeyText(tKey key, cKRString& out) { out.Sprintf("0x%08x", unsigned(key)); }
    // Hexadecimal, with or without "0x".
    static void KeyFromText(const cKRString& text, tKey& key);
};

// The set behind any of its interfaces, or null when the object is no set of that kind.
template <class Keys>
cKRAutoRef<typename Keys::tSet> KRQuerySet(cIKRUnknown* object) {
    cKRAutoRef<typename Keys::tSet> set;
    if (object) object->QueryInterface(Keys::tSet::kIID, set.ReceiveVoid());
    return set;
}
