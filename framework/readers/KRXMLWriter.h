#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <string>
#include <vector>

// Builds one XML document in memory, element by element. Attribute values and text are
// escaped; an operation that would make the document malformed (an attribute after the
// element's content, an end that does not match the open element, a character XML does
// not allow) answers false and writes nothing.
class cIKRXMLWriter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8c0f3d0d;

    // Starts a new document with the XML declaration; what was written before is dropped.
    virtual bool StartDocument() = 0;
    virtual bool StartElement(const char* name) = 0;
    // Ends the innermost open element, which must have this name.
    virtual bool EndElement(const char* name) = 0;
    // Right after the start of its element, before any content.
    virtual bool Attribute(const char* name, const char* value) = 0;
    // Text inside the open element, escaped.
    virtual bool Text(const cIKRString& text) = 0;
    // Longer free text (descriptions): kept verbatim in CDATA sections.
    virtual bool TextBlock(const cIKRString& text) = 0;
};

// The finished text of a writer.
class cIKRXMLWriterOutput : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xed50b6ac;
    virtual const char* GetData() = 0;
    virtual uint32_t GetLength() = 0;
};

class cKRXMLWriter final : public cKRUnknownOf<cIKRXMLWriter, cIKRXMLWriterOutput> {
public:
    static constexpr uint32_t kCLSID = 0xed50b6ac;
    // Class factory: a new writer with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool StartDocument() override;
    bool StartElement(const char* name) override;
    bool EndElement(const char* name) override;
    bool Attribute(const char* name, const char* value) override;
    bool Text(const cIKRString& text) override;
    bool TextBlock(const cIKRString& text) override;

    const char* GetData() override { return mText.data(); }
    uint32_t GetLength() override { return uint32_t(mText.size()); }

private:
    struct sOpenElement {
        std::string name;
        bool hasChildren = false;
        bool hasText = false;
    };

    ~cKRXMLWriter() = default;
    // Ends a start tag still waiting for attributes.
    void CloseStartTag();
    void NewLine(size_t depth);
    bool BeginContent();

    bool mStarted = false;
    bool mStartTagOpen = false;
    std::vector<sOpenElement> mOpen;
    std::string mText;
};

// Whether the text may stand in an XML 1.0 document: no control character other than tab,
// line feed and carriage return.
bool KRIsXMLText(std::string_view text);
// A name of letters, digits, '_', '-', '.', ':' that does not start with a digit, '-' or '.'.
bool KRIsXMLName(const char* name);
