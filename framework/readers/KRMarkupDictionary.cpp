#include "framework/readers/KRMarkupDictionary.h"

#include "platform/AsciiCase.h"

cIKRUnknown* cKRMarkupDictionary::Create() { return new cKRMarkupDictionary; }

bool cKRMarkupDictionary::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMarkupDictionary::kIID) return false;
    return KRAnswerInterface<cIKRMarkupDictionary>(this, out);
}

// The runtime's case-insensitive comparison of two texts: A-Z fold, bytes compare unsigned.
bool cKRMarkupDictionary::sNoCaseLess::operator()(std::string_view a, std::string_view b) const {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const auto x = platform::FoldAscii(static_cast<unsigned char>(a[i]));
        const auto y = platform::FoldAscii(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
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
