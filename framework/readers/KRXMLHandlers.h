#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The handler interfaces of the XML reader. Every operation answers bool, which the reader
// ignores; all text is UTF-8 and zero-terminated unless a byte length is passed.

// Elements, text, CDATA sections and the declarations clients care about.
class cIKRXMLContentHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b6b9c9b;

    // attributes: name, value, name, value, ..., null. attributeCount strings precede the
    // null; the first specifiedCount of them come from the document, not DTD defaults.
    // Names are "namespace URI@local name" unless the reader reports plain names.
    virtual bool StartElement(const char* name, const char** attributes, int32_t attributeCount,
                              int32_t specifiedCount) = 0;
    virtual bool EndElement(const char* name) = 0;
    virtual bool Characters(const char* text, int32_t length) = 0;
    virtual bool StartCDATA() = 0;
    virtual bool EndCDATA() = 0;
    virtual bool InternalEntityDecl(const char* name, const char* replacement) = 0;
    virtual bool StartDoctypeDecl(const char* name, const char* systemId, const char* publicId,
                                  bool hasInternalSubset) = 0;
};

// Kept, saved and restored with the other handlers; the reader never calls it.
class cIKRXMLSpareHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b6b9c9f;
};

class cIKRXMLDTDHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4b6b9ca3;
    virtual bool UnparsedEntityDecl(const char* name, const char* base, const char* systemId,
                                    const char* publicId, const char* notation) = 0;
};

// Every piece of the document no other callback reports (internal entities expanded).
class cIKRXMLDefaultTextHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6b6b9ca6;
    virtual bool DefaultText(const char* text, int32_t length) = 0;
};

class cIKRXMLCommentHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6b6b9ca9;
    virtual bool Comment(const char* text) = 0;
};

class cIKRXMLProcessingInstructionHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6b6b9cad;
    virtual bool ProcessingInstruction(const char* target, const char* data) = 0;
};
