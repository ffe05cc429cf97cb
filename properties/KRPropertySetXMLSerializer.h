#pragma once
#include "properties/KRPropertySetKeys.h"
#include "properties/KRPropertySetSerializerInterface.h"
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRXMLReader.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>

class cIKRXMLWriter;

// The XML form of a property set:
//   <cKRPropertySetString>   (or cKRPropertySetUint32)
//     <AnyUint32 key="name" type="0xeb61e4f7">42</AnyUint32>
//     <AnyStringSet key="name" type="0xad9a861e"><Element>member</Element>...</AnyStringSet>
//   </cKRPropertySetString>
// A property element is named by its kind's type name and holds the value's text form; the
// key of an id-keyed set is written "0x%08x". Names of elements and attributes are read
// without regard to case.
//
// Reading is a small state machine over the parser's callbacks (outside the set, inside the
// root, inside a property, inside a member). Its answers follow the stored files: a property
// without a usable "key" or "type" is skipped and its end tag ends the set, so later
// properties are ignored; Read answers whether the document is well-formed, whatever it
// holds. The state starts afresh at every Read.
//
// Writing builds the whole document with the framework's XML writer first and writes it to
// the stream only when every property could be written: a kind without a text form, or a
// text XML cannot carry (a control character, bytes that are not UTF-8), leaves the stream
// untouched. An empty set is written as an empty root, so a record never keeps older
// properties.
template <class Keys>
class cKRPropertySetXMLSerializer : public cKRXMLHandlerBase, public cIKRPropertySetSerializer {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRXMLHandlerBase::AddRef(); }
    uint32_t Release() override { return cKRXMLHandlerBase::Release(); }

    bool Read(cIKRIStream* in, cIKRUnknown* set) override;
    bool Write(cIKROStream* out, cIKRUnknown* set, bool binary) override;

    bool StartElement(const char* name, const char** attributes, int32_t count, int32_t specified) override;
    bool EndElement(const char* name) override;
    bool Characters(const char* text, int32_t length) override;

    const cKRString& LastProblem() const { return mProblem; }

protected:
    ~cKRPropertySetXMLSerializer() override = default;
    virtual const char* Name() const = 0;

private:
    enum class eState { Outside, InSet, InProperty, InMember };

    // The reading state of one document.
    struct sReadState {
        eState state = eState::Outside;
        cKRString keyText;
        typename Keys::tKey key{};  // the key of keyText, its buffer reused property after property
        cKRString gathered;
        uint32_t kind = 0;
        AnyStringSet* filling = nullptr;  // the stored set whose members are being read
        typename Keys::tSet* target = nullptr;
    };

    bool Fail(const cKRString& problem);
    void StartProperty(const char** attributes, int32_t count);
    void EndProperty();
    // The whole document from the stream: a record or a stream that knows its end in one
    // read, any other stream byte by byte.
    bool Gather(cIKRIStream& in, std::string& document);
    bool WriteDocument(typename Keys::tSet& set, cIKRXMLWriter& writer);

    sReadState mRead;
    cKRString mProblem;
};

class cKRPropertySetStringXMLSerializer final : public cKRPropertySetXMLSerializer<sKRPropertyNameKeys> {
private:
    const char* Name() const override { return "cKRPropertySetStringXMLSerializer"; }
};

class cKRPropertySetUint32XMLSerializer final : public cKRPropertySetXMLSerializer<sKRPropertyIdKeys> {
private:
    const char* Name() const override { return "cKRPropertySetUint32XMLSerializer"; }
};
