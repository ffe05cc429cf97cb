#pragma once
#include "properties/KRPropertySetSerializer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRAnyValueText.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

// Sets, records and descriptions the property-set tests share.

template <class T>
cKRAutoRef<T> MakeObject() {
    cKRAutoRef<T> object(new T);
    return object;
}

template <class T>
cKRAutoRef<T> MakeSet() {
    cKRAutoRef<T> set;
    set.Adopt(static_cast<T*>(T::Create()));
    set->AddRef();
    return set;
}

// A record that reads and writes at one position, as a package's records do.
inline cKRAutoRef<cMemoryTestRecord> RecordOver(std::vector<uint8_t> bytes) {
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::move(bytes)));
    return record;
}

inline std::vector<uint8_t> BytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

inline std::vector<uint8_t> DataFile(const std::string& name) {
    std::ifstream in(std::string(KR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// "kind<TAB>text": the text form, or a set's members sorted and joined by '|'.
inline std::string Describe(const AnyValue& value) {
    std::string text;
    if (value.GetTypeId() == AnyStringSet::kTypeId) {
        std::vector<std::string> members;
        for (std::string_view m : static_cast<const AnyStringSet&>(value).Members()) members.emplace_back(m);
        std::sort(members.begin(), members.end());
        for (size_t i = 0; i < members.size(); ++i) text += (i ? "|" : "") + members[i];
    } else {
        cKRString out;
        KRAnyValueToText(value, out);
        text = out.ToStdString();
    }
    return std::string(value.GetTypeName()) + "\t" + text;
}

// One line per property, "key<TAB>kind<TAB>text", in enumeration order.
inline std::vector<std::string> Describe(cIKRPropertySet& set) {
    std::vector<std::string> lines;
    cKRString name;
    AnyValue* value = nullptr;
    for (bool more = set.First(&name, &value); more; more = set.Next(&name, &value))
        lines.push_back(name.ToStdString() + "\t" + Describe(*value));
    return lines;
}

inline std::vector<std::string> Describe(cIKRPropertySetUint32& set) {
    std::vector<std::string> lines;
    uint32_t id = 0;
    AnyValue* value = nullptr;
    cKRString key;
    for (bool more = set.First(&id, &value); more; more = set.Next(&id, &value))
        lines.push_back(std::string(set.KeyToString(id, key)) + "\t" + Describe(*value));
    return lines;
}

// A fresh framework with the XML module's classes, which the XML forms create.
class PropertySetFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        LinkDirectors({KRGetXMLReaderCOMDirector()});
    }
};
