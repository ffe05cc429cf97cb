#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/readers/KRXMLHandlers.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <deque>

class cIKRString;

// Parses XML documents and passes what the parser reports to the client's handlers.
// A document may come in pieces; the last one carries the final flag. Documents from
// downloaded content are parsed safely: external entities are never loaded, parameter
// entities are never parsed, the parser's entity-amplification limits stay on, and a
// document larger than the size limit is refused.
class cIKRXMLReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6b6b01cd;

    // False for null data or length 0, and when no parser can be made (no content
    // handler); else whether the piece parsed without error.
    virtual bool Parse(const char* data, uint32_t length, bool final) = 0;
    // The parser's input buffer of length bytes (a parser is made when there is none).
    virtual void* GetBuffer(uint32_t length) = 0;
    // Parses length bytes the client put into GetBuffer's buffer.
    virtual bool ParseBuffer(uint32_t length, bool final) = 0;
    // The encoding every document is read in, whatever it declares ("UTF-8" at first).
    virtual bool SetEncoding(const cIKRString& encoding) = 0;
    // Names as written instead of "namespace URI@local name"; refused (false) while a
    // document is in progress.
    virtual bool SetPlainNames(bool plain) = 0;
    // Each answers whether a handler is now set; callbacks look the handler up as they run.
    virtual bool SetContentHandler(cIKRXMLContentHandler* handler) = 0;
    virtual bool SetSpareHandler(cIKRXMLSpareHandler* handler) = 0;
    virtual bool SetDTDHandler(cIKRXMLDTDHandler* handler) = 0;
    virtual bool SetCommentHandler(cIKRXMLCommentHandler* handler) = 0;
    virtual bool SetDefaultTextHandler(cIKRXMLDefaultTextHandler* handler) = 0;
    virtual bool SetProcessingInstructionHandler(cIKRXMLProcessingInstructionHandler* handler) = 0;
    // Saves the six current handlers; PopHandlers restores the last saved set.
    virtual void PushHandlers() = 0;
    virtual void PopHandlers() = 0;
    // The code of the last error (0 for none): the parser's own error numbers.
    virtual uint32_t GetErrorCode() = 0;
    // The message of an error code; false (out unchanged) for codes without one.
    virtual bool GetErrorString(cIKRString& out, uint32_t code) = 0;
    // The live position while a document is in progress, else where the last error was.
    virtual uint32_t GetLineNumber() = 0;
    virtual uint32_t GetColumnNumber() = 0;
    virtual uint32_t GetByteIndex() = 0;
    virtual uint32_t GetByteCount() = 0;
    virtual bool SetBase(const cIKRString& base) = 0;
    // Answers whether the base is not empty.
    virtual bool GetBase(cIKRString& out) = 0;
};

// The reader over Expat.
class cKRXMLReader final : public cKRUnknownOf<cIKRXMLReader> {
public:
    static constexpr uint32_t kCLSID = 0x6b6b01d1;
    // The code GetErrorCode answers for a document over the size limit.
    static constexpr uint32_t kErrorTooLarge = 0x10000;
    // Documents are records and manifests read whole into memory: far below this.
    static constexpr uint64_t kDefaultMaxDocumentBytes = 64ull << 20;

    cKRXMLReader();
    cKRXMLReader(const cKRXMLReader&) = delete;
    cKRXMLReader& operator=(const cKRXMLReader&) = delete;
    // Class factory (class id kCLSID): a new idle reader with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Parse(const char* data, uint32_t length, bool final) override;
    void* GetBuffer(uint32_t length) override;
    bool ParseBuffer(uint32_t length, bool final) override;
    bool SetEncoding(const cIKRString& encoding) override;
    bool SetPlainNames(bool plain) override;
    bool SetContentHandler(cIKRXMLContentHandler* handler) override;
    bool SetSpareHandler(cIKRXMLSpareHandler* handler) override;
    bool SetDTDHandler(cIKRXMLDTDHandler* handler) override;
    bool SetCommentHandler(cIKRXMLCommentHandler* handler) override;
    bool SetDefaultTextHandler(cIKRXMLDefaultTextHandler* handler) override;
    bool SetProcessingInstructionHandler(cIKRXMLProcessingInstructionHandler* handler) override;
    void PushHandlers() override;
    void PopHandlers() override;
    uint32_t GetErrorCode() override;
    bool GetErrorString(cIKRString& out, uint32_t code) override;
    uint32_t GetLineNumber() override;
    uint32_t GetColumnNumber() override;
    uint32_t GetByteIndex() override;
    uint32_t GetByteCount() override;
    bool SetBase(const cIKRString& base) override;
    bool GetBase(cIKRString& out) override;

    // The most bytes one document may have, over all its pieces.
    void SetMaxDocumentBytes(uint64_t bytes) { mMaxDocumentBytes = bytes; }

private:
    struct sHandlers {
        cKRAutoRef<cIKRXMLContentHandler> content;
        cKRAutoRef<cIKRXMLSpareHandler> spare;
        cKRAutoRef<cIKRXMLDTDHandler> dtd;
        cKRAutoRef<cIKRXMLDefaultTextHandler> defaultText;
        cKRAutoRef<cIKRXMLCommentHandler> comment;
        cKRAutoRef<cIKRXMLProcessingInstructionHandler> processingInstruction;
    };
    struct sErrorCache {
        uint32_t code = 0, line = 0, column = 0, byteIndex = 0, byteCount = 0;
    };
    struct sCallbacks;

    ~cKRXMLReader();
    bool CreateParser();
    void FreeParser();
    // Counts the piece against the size limit; false (with the error cached) when over it.
    bool AdmitBytes(uint32_t length);
    // Caches an error and ends the document after a piece; answers whether it parsed.
    bool FinishPiece(int status, bool final);

    std::deque<sHandlers> mHandlerStack;
    sHandlers mHandlers;
    void* mParser = nullptr;  // the Expat parser of the document in progress
    cKRString mBase;
    cKRString mEncoding{"UTF-8"};
    bool mPlainNames = false;
    bool mInParse = false;  // a piece is being parsed: nested parses are refused
    sErrorCache mError;
    uint64_t mDocumentBytes = 0;
    uint64_t mMaxDocumentBytes = kDefaultMaxDocumentBytes;
};

// The six handler interfaces in one object, every operation doing nothing: the default
// handler, and the base of handlers that override only the callbacks they want.
class cKRXMLHandlerBase : public cKRUnknownOf<cIKRXMLContentHandler, cIKRXMLSpareHandler, cIKRXMLDTDHandler, cIKRXMLDefaultTextHandler, cIKRXMLCommentHandler, cIKRXMLProcessingInstructionHandler> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    bool StartElement(const char*, const char**, int32_t, int32_t) override { return true; }
    bool EndElement(const char*) override { return true; }
    bool Characters(const char*, int32_t) override { return true; }
    bool StartCDATA() override { return true; }
    bool EndCDATA() override { return true; }
    bool InternalEntityDecl(const char*, const char*) override { return true; }
    bool StartDoctypeDecl(const char*, const char*, const char*, bool) override { return true; }
    bool UnparsedEntityDecl(const char*, const char*, const char*, const char*, const char*) override { return true; }
    bool DefaultText(const char*, int32_t) override { return true; }
    bool Comment(const char*) override { return true; }
    bool ProcessingInstruction(const char*, const char*) override { return true; }

protected:
    cKRXMLHandlerBase() = default;
    virtual ~cKRXMLHandlerBase() = default;
};

// The handler that does nothing, made by class id.
class cKRXMLDefaultHandler final : public cKRXMLHandlerBase {
public:
    static constexpr uint32_t kCLSID = 0x8b6b99ca;
    static cIKRUnknown* Create();

private:
    ~cKRXMLDefaultHandler() override = default;
};

// The XML module's director: registers the reader, the default handler and the writer.
class cKRXMLReaderCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xcb6b39f6;
    cKRXMLReaderCOMDirector();
};

// The module's director (built on first use, lives until process exit).
cKRXMLReaderCOMDirector* KRGetXMLReaderCOMDirector();
