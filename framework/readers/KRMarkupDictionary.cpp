#include "framework/readers/KRMarkupDictionary.h"

#include "platform/AsciiCase.h"

cIKRUnknown* cKRMarkupDictionary::Create() { return new cKRMarkupDictionary; }

bool cKRMarkupDictionary::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMarkupDictionary::kIID) return false;
    return KRAnswerInterface<cIKRMarkupDictionary>(this, out);
}

size_t cKRMarkupDictionary::sNoCaseHash::operator()(std::string_view name) const {
    // FNV-1a over the folded bytes.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(platform::FoldAscii(c))) * 0x100000001b3ull;
    return size_t(hash);
}

bool cKRMarkupDictionary::sNoCaseEqual::operator()(std::string_view a, std::string_view b) const {
    return platform::EqualsNoCase(a, b);
}

bool cKRMarkupDictionary::SetNumber(const char* name, uint32_t number) {
    cKRAutoRef<cKRVariant> value(new cKRVariant(number));
    return SetValue(name, value);
}

bool cKRMarkupDictionary::SetValue(const char* name, cIKRVariant* value) {
    if (!name || !value) return false;
    return mValues.emplace(cKRString(name), cKRAutoRef<cIKRVariant>(value)).second;
}

bool cKRMarkupDictionary::Remove(const char* name) {
    if (!name) return false;
    auto found = mValues.find(std::string_view(name));
    if (found == mValues.end()) return false;
    mValues.erase(found);
    return true;
}

bool cKRMarkupDictionary::Find(const char* name, cIKRVariant** out) {
    if (!name) return false;
    auto found = mValues.find(std::string_view(name));
    if (found == mValues.end()) return false;
    *out = found->second;
    (*out)->AddRef();
    return true;
}

bool cKRMarkupDictionary::Clear() {
    mValues.clear();
    return true;
}
