/*
 * Parses XML with Expat and passes its events to the client handlers that are set. Parse and
 * GetBuffer make a parser when there is none; Parse and ParseBuffer then count the piece against
 * the size limit, let Expat run the static callbacks, and have FinishPiece store an error or end
 * the document. A live mParser therefore means a document in progress; once it is freed, the error
 * getters answer from mError. mInParse keeps callbacks from feeding the parser that is calling
 * them. The module's director and the interface lookup of the handler base are here too.
 */
#include "framework/readers/KRXMLReader.h"
#include "framework/readers/KRXMLWriter.h"

#include <expat.h>

#include <string>

namespace {

// The header holds the parser as void*, which keeps expat.h out of the files that include it; this
// cast brings the type back.
XML_Parser AsParser(void* parser) { return static_cast<XML_Parser>(parser); }

// Expat puts this between namespace URI and local name: element b in namespace urn:a is reported
// as "urn:a@b". A name in no namespace comes without it.
constexpr char kNamespaceSeparator = '@';

}  // namespace

// The parser's callbacks: each forwards to the handler of its kind that is set when it
// runs, and does nothing without one.
struct cKRXMLReader::sCallbacks {
    // user is the pointer CreateParser gave to XML_SetUserData, so it must be a cKRXMLReader*
    // there for this cast to hold.
    static cKRXMLReader& Reader(void* user) { return *static_cast<cKRXMLReader*>(user); }

    static void StartElement(void* user, const XML_Char* name, const XML_Char** attributes) {
        cKRXMLReader& reader = Reader(user);
        if (!reader.mHandlers.content) return;
        // Counts strings, not pairs, up to the closing null. With one attribute written in the tag
        // and one defaulted by the DTD, count is 4 and specified is 2, as Expat also counts a pair
        // as two.
        int32_t count = 0;
        while (attributes[count]) ++count;
        const int32_t specified = XML_GetSpecifiedAttributeCount(AsParser(reader.mParser));
        reader.mHandlers.content->StartElement(name, attributes, count, specified);
    }
    static void EndElement(void* user, const XML_Char* name) {
        if (auto& handler = Reader(user).mHandlers.content) handler->EndElement(name);
    }
    static void Characters(void* user, const XML_Char* text, int length) {
        // The text is not zero-terminated, and Expat may deliver one run of text in several calls,
        // so a handler has to use the length and collect the parts.
        if (auto& handler = Reader(user).mHandlers.content) handler->Characters(text, length);
    }
    static void StartCDATA(void* user) {
        if (auto& handler = Reader(user).mHandlers.content) handler->StartCDATA();
    }
    static void EndCDATA(void* user) {
        if (auto& handler = Reader(user).mHandlers.content) handler->EndCDATA();
    }
    static void ProcessingInstruction(void* user, const XML_Char* target, const XML_Char* data) {
        if (auto& handler = Reader(user).mHandlers.processingInstruction) handler->ProcessingInstruction(target, data);
    }
    static void Comment(void* user, const XML_Char* text) {
        if (auto& handler = Reader(user).mHandlers.comment) handler->Comment(text);
    }
    static void DefaultText(void* user, const XML_Char* text, int length) {
        if (auto& handler = Reader(user).mHandlers.defaultText) handler->DefaultText(text, length);
    }
    static void UnparsedEntityDecl(void* user, const XML_Char* name, const XML_Char* base, const XML_Char* systemId,
                                   const XML_Char* publicId, const XML_Char* notation) {
        if (auto& handler = Reader(user).mHandlers.dtd)
            handler->UnparsedEntityDecl(name, base, systemId, publicId, notation);
    }
    static void StartDoctypeDecl(void* user, const XML_Char* name, const XML_Char* systemId,
                                 const XML_Char* publicId, int hasInternalSubset) {
        if (auto& handler = Reader(user).mHandlers.content)
            handler->StartDoctypeDecl(name, systemId, publicId, hasInternalSubset != 0);
    }
    // The parser reports every entity declaration here: internal general entities (those
    // with replacement text, handed on zero-terminated) go to the content handler, unparsed
    // ones (with a notation) to the DTD handler.
    static void EntityDecl(void* user, const XML_Char* name, int isParameterEntity, const XML_Char* value,
                           int valueLength, const XML_Char* base, const XML_Char* systemId, const XML_Char* publicId,
                           const XML_Char* notation) {
        cKRXMLReader& reader = Reader(user);
        // Declarations of the form <!ENTITY % name ...> are dropped; the handlers hear of general
        // entities only.
        if (isParameterEntity) return;
        if (notation) {
            UnparsedEntityDecl(user, name, base, systemId, publicId, notation);
            return;
        }
        // Expat passes a null value for an external entity, so such a declaration ends here
        // without a report.
        if (!value || !reader.mHandlers.content) return;
        // Expat's value has a length but no terminator. The copy supplies one and lives only until
        // the handler returns, so a handler that keeps the text must copy it.
        const std::string replacement(value, size_t(valueLength));
        reader.mHandlers.content->InternalEntityDecl(name, replacement.c_str());
    }
    // External entities are accepted and never loaded: nothing outside the document is
    // read, whatever it names.
    static int ExternalEntityRef(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        // A zero answer would make Expat stop with an external entity error. This one lets the
        // parse go on, with the reference adding no content.
        return XML_STATUS_OK;
    }
};

cKRXMLReader::cKRXMLReader() = default;

// Frees the parser of a document that was begun but never finished.
cKRXMLReader::~cKRXMLReader() { FreeParser(); }

cIKRUnknown* cKRXMLReader::Create() { return new cKRXMLReader; }

bool cKRXMLReader::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRXMLReader::kIID) return false;
    return KRAnswerInterface<cIKRXMLReader>(this, out);
}

bool cKRXMLReader::CreateParser() {
    // A parser that exists belongs to the document in progress, so the next piece continues it
    // with its encoding and name style unchanged.
    if (mParser) return true;
    // A content handler is required to begin a document. It may be cleared later, which is why the
    // callbacks test for it again.
    if (!mHandlers.content) return false;
    // Name style is fixed by which function creates the parser; SetPlainNames is refused during a
    // document for this reason.
    XML_Parser parser = mPlainNames ? XML_ParserCreate(mEncoding.CStr())
                                    : XML_ParserCreateNS(mEncoding.CStr(), kNamespaceSeparator);
    if (!parser) return false;
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, sCallbacks::StartElement, sCallbacks::EndElement);
    XML_SetCharacterDataHandler(parser, sCallbacks::Characters);
    XML_SetProcessingInstructionHandler(parser, sCallbacks::ProcessingInstruction);
    XML_SetCommentHandler(parser, sCallbacks::Comment);
    XML_SetCdataSectionHandler(parser, sCallbacks::StartCDATA, sCallbacks::EndCDATA);
    // The Expand variant keeps internal entity references expanded; XML_SetDefaultHandler would
    // turn that expansion off and pass the references to the default handler instead.
    XML_SetDefaultHandlerExpand(parser, sCallbacks::DefaultText);
    XML_SetUnparsedEntityDeclHandler(parser, sCallbacks::UnparsedEntityDecl);
    XML_SetStartDoctypeDeclHandler(parser, sCallbacks::StartDoctypeDecl);
    XML_SetEntityDeclHandler(parser, sCallbacks::EntityDecl);
    XML_SetExternalEntityRefHandler(parser, sCallbacks::ExternalEntityRef);
    // Parameter entities stay unparsed even for a DTD handler: they would pull in external
    // subsets named by downloaded documents.
    if (!XML_SetParamEntityParsing(parser, XML_PARAM_ENTITY_PARSING_NEVER)) {
        XML_ParserFree(parser);
        return false;
    }
    if (!mBase.IsEmpty()) XML_SetBase(parser, mBase.CStr());
    // Stored only after setup has succeeded, so a failure above leaves the reader idle and a later
    // call can try again.
    mParser = parser;
    mDocumentBytes = 0;
    return true;
}

void cKRXMLReader::FreeParser() {
    // Must not run while Expat is inside a parse call on this parser. The callers below reach it
    // before the parser is given the piece or after it has returned.
    if (mParser) XML_ParserFree(AsParser(mParser));
    mParser = nullptr;
    mDocumentBytes = 0;
}

bool cKRXMLReader::AdmitBytes(uint32_t length) {
    // The sum is 64-bit and runs over all pieces of the document. With a limit of 100, pieces of
    // 60 and 40 bytes pass, and one more byte makes 101 and is refused.
    mDocumentBytes += length;
    if (mDocumentBytes <= mMaxDocumentBytes) return true;
    XML_Parser parser = AsParser(mParser);
    // Expat has not seen the refused piece, so the position is where the earlier pieces ended. It
    // has to be read before FreeParser, which destroys it.
    mError = {kErrorTooLarge, uint32_t(XML_GetCurrentLineNumber(parser)), uint32_t(XML_GetCurrentColumnNumber(parser)),
              uint32_t(XML_GetCurrentByteIndex(parser)), 0};
    FreeParser();
    return false;
}

bool cKRXMLReader::FinishPiece(int status, bool final) {
    XML_Parser parser = AsParser(mParser);
    const XML_Error code = XML_GetErrorCode(parser);
    if (code != XML_ERROR_NONE || status != XML_STATUS_OK) {
        // A failed status without an error code is stored as out of memory, so that a failure does
        // not read as code 0.
        mError = {uint32_t(code == XML_ERROR_NONE ? XML_ERROR_NO_MEMORY : code),
                  uint32_t(XML_GetCurrentLineNumber(parser)), uint32_t(XML_GetCurrentColumnNumber(parser)),
                  uint32_t(XML_GetCurrentByteIndex(parser)), uint32_t(XML_GetCurrentByteCount(parser))};
        FreeParser();
        return false;
    }
    // Without the final flag the parser stays, and with it the open elements and position that the
    // next piece needs.
    if (final) FreeParser();
    return true;
}

namespace {

// Marks a parse in progress for its scope.
class cParseScope {
public:
    // The destructor clears the flag instead of restoring an earlier value. That is enough because
    // both users refuse to start when the flag is already set.
    explicit cParseScope(bool& flag) : mFlag(flag) { mFlag = true; }
    ~cParseScope() { mFlag = false; }
    cParseScope(const cParseScope&) = delete;
    cParseScope& operator=(const cParseScope&) = delete;

private:
    bool& mFlag;
};

}  // namespace

bool cKRXMLReader::Parse(const char* data, uint32_t length, bool final) {
    // The mInParse test stops a callback from parsing on the same reader: the inner call could end
    // in FreeParser while the outer XML_Parse is still using the parser.
    if (!data || length == 0 || mInParse) return false;
    cParseScope scope(mInParse);
    if (!CreateParser()) return false;
    if (!AdmitBytes(length)) return false;
    // The parser takes an int length; a piece beyond that is fed in parts.
    constexpr uint32_t kMaxPiece = 1u << 30;
    int status = XML_STATUS_OK;
    while (status == XML_STATUS_OK) {
        // A length of 3 GiB goes in as three parts of 1 GiB: at the third, piece equals length, so
        // last is true and no empty part follows. Only that part carries the caller's final flag.
        const uint32_t piece = length < kMaxPiece ? length : kMaxPiece;
        const bool last = piece == length;
        status = XML_Parse(AsParser(mParser), data, int(piece), last && final);
        if (last) break;
        data += piece;
        length -= piece;
    }
    return FinishPiece(status, final);
}

void* cKRXMLReader::GetBuffer(uint32_t length) {
    // This may begin a document by making its parser. The bytes are not counted against the size
    // limit until ParseBuffer is called.
    if (length > uint32_t(INT32_MAX) || mInParse || !CreateParser()) return nullptr;
    return XML_GetBuffer(AsParser(mParser), int(length));
}

bool cKRXMLReader::ParseBuffer(uint32_t length, bool final) {
    // No parser is made here, so GetBuffer has to come first. Unlike Parse, a length of 0 is let
    // through, which allows a final call that brings no more bytes.
    if (!mParser || length > uint32_t(INT32_MAX) || mInParse) return false;
    cParseScope scope(mInParse);
    if (!AdmitBytes(length)) return false;
    return FinishPiece(XML_ParseBuffer(AsParser(mParser), int(length), final), final);
}

bool cKRXMLReader::SetEncoding(const cIKRString& encoding) {
    mEncoding = encoding;
    // Expat accepts a new encoding only before it has parsed anything, for instance right after
    // GetBuffer made the parser. Later in a document, the stored value takes effect with the next
    // parser.
    if (mParser) XML_SetEncoding(AsParser(mParser), mEncoding.CStr());
    return true;
}

bool cKRXMLReader::SetPlainNames(bool plain) {
    if (mParser) return false;
    mPlainNames = plain;
    return true;
}

bool cKRXMLReader::SetContentHandler(cIKRXMLContentHandler* handler) {
    // Null clears the handler. Its events are then dropped for the rest of the document, and no
    // new document can begin until one is set.
    mHandlers.content = handler;
    return handler != nullptr;
}
bool cKRXMLReader::SetSpareHandler(cIKRXMLSpareHandler* handler) {
    mHandlers.spare = handler;
    return handler != nullptr;
}
bool cKRXMLReader::SetDTDHandler(cIKRXMLDTDHandler* handler) {
    mHandlers.dtd = handler;
    return handler != nullptr;
}
bool cKRXMLReader::SetCommentHandler(cIKRXMLCommentHandler* handler) {
    mHandlers.comment = handler;
    return handler != nullptr;
}
bool cKRXMLReader::SetDefaultTextHandler(cIKRXMLDefaultTextHandler* handler) {
    mHandlers.defaultText = handler;
    return handler != nullptr;
}
bool cKRXMLReader::SetProcessingInstructionHandler(cIKRXMLProcessingInstructionHandler* handler) {
    mHandlers.processingInstruction = handler;
    return handler != nullptr;
}

// Saves a copy, so the current handlers stay active until they are replaced.
void cKRXMLReader::PushHandlers() { mHandlerStack.push_back(mHandlers); }

// Popping more often than pushing is a programming error; it leaves the handlers as they are.
void cKRXMLReader::PopHandlers() {
    if (mHandlerStack.empty()) return;
    // Taken into a local first because pop_back destroys the stored set. Slots that were empty
    // when saved are set back to null, which removes handlers added since.
    sHandlers saved = std::move(mHandlerStack.back());
    mHandlerStack.pop_back();
    SetContentHandler(saved.content);
    SetSpareHandler(saved.spare);
    SetDTDHandler(saved.dtd);
    SetDefaultTextHandler(saved.defaultText);
    SetCommentHandler(saved.comment);
    SetProcessingInstructionHandler(saved.processingInstruction);
}

// Every error the parser can report is answered, the entity-amplification limit among
// them, so that a refused document never reads as "no error".
uint32_t cKRXMLReader::GetErrorCode() {
    // With a live parser the answer comes from Expat and refreshes the cache. After a mismatched
    // tag, say, FinishPiece has already stored the code and freed the parser, so the stored value
    // is answered.
    if (mParser) mError.code = uint32_t(XML_GetErrorCode(AsParser(mParser)));
    return mError.code;
}

bool cKRXMLReader::GetErrorString(cIKRString& out, uint32_t code) {
    // Tested first because this code is the reader's own and Expat has no text for it. With the
    // default limit the message names 67108864 bytes, which is 64 << 20.
    if (code == kErrorTooLarge) {
        cKRString text;
        text.Sprintf("document larger than the limit of %llu bytes", static_cast<unsigned long long>(mMaxDocumentBytes));
        out.AssignChars(text.Data(), text.Length());
        return true;
    }
    if (code == 0) return false;
    const XML_LChar* text = XML_ErrorString(static_cast<XML_Error>(code));
    // Expat answers null for numbers outside its error list; out is then left as it was.
    if (!text) return false;
    out.AssignCString(text);
    return true;
}

uint32_t cKRXMLReader::GetLineNumber() {
    // Expat counts lines from 1 but columns from 0. A line of 0 therefore means that nothing has
    // been stored yet.
    if (mParser) mError.line = uint32_t(XML_GetCurrentLineNumber(AsParser(mParser)));
    return mError.line;
}

uint32_t cKRXMLReader::GetColumnNumber() {
    if (mParser) mError.column = uint32_t(XML_GetCurrentColumnNumber(AsParser(mParser)));
    return mError.column;
}

uint32_t cKRXMLReader::GetByteIndex() {
    // Expat answers -1 when it has no current event, as before the first piece; the cast turns
    // that into 0xFFFFFFFF.
    if (mParser) mError.byteIndex = uint32_t(XML_GetCurrentByteIndex(AsParser(mParser)));
    return mError.byteIndex;
}

uint32_t cKRXMLReader::GetByteCount() {
    // This is the size of the current event in the input; Expat gives 0 for an event that comes
    // from an internal entity.
    if (mParser) mError.byteCount = uint32_t(XML_GetCurrentByteCount(AsParser(mParser)));
    return mError.byteCount;
}

bool cKRXMLReader::SetBase(const cIKRString& base) {
    // Kept apart from the parser so that it outlives the document: CreateParser hands it to each
    // new parser unless it is empty.
    mBase = base;
    if (mParser) return XML_SetBase(AsParser(mParser), mBase.CStr()) == XML_STATUS_OK;
    return true;
}

bool cKRXMLReader::GetBase(cIKRString& out) {
    if (mParser) {
        const XML_Char* base = XML_GetBase(AsParser(mParser));
        // The live parser's base replaces the stored one, with null becoming empty text, so the
        // answer stays the same after the parser is freed.
        mBase = base ? base : "";
    }
    out.AssignChars(mBase.Data(), mBase.Length());
    return out.Length() != 0;
}

// ---- default handler -------------------------------------------------------------------

cIKRUnknown* cKRXMLDefaultHandler::Create() { return static_cast<cIKRXMLContentHandler*>(new cKRXMLDefaultHandler); }

bool cKRXMLHandlerBase::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cIKRUnknown::kIID:
        // The object has a cIKRUnknown base through each handler interface. Answering the plain
        // one through the content handler gives a single, constant identity, and Create above
        // picks the same path.
        case cIKRXMLContentHandler::kIID: return KRAnswerInterface<cIKRXMLContentHandler>(this, out);
        case cIKRXMLSpareHandler::kIID: return KRAnswerInterface<cIKRXMLSpareHandler>(this, out);
        case cIKRXMLDTDHandler::kIID: return KRAnswerInterface<cIKRXMLDTDHandler>(this, out);
        case cIKRXMLDefaultTextHandler::kIID: return KRAnswerInterface<cIKRXMLDefaultTextHandler>(this, out);
        case cIKRXMLCommentHandler::kIID: return KRAnswerInterface<cIKRXMLCommentHandler>(this, out);
        case cIKRXMLProcessingInstructionHandler::kIID:
            return KRAnswerInterface<cIKRXMLProcessingInstructionHandler>(this, out);
        default: return false;
    }
}

// ---- director --------------------------------------------------------------------------

cKRXMLReaderCOMDirector::cKRXMLReaderCOMDirector() : cKRCOMDirector(kDirectorID) {
    // Registers each class id with its factory, so clients can create these objects by id without
    // knowing the classes.
    AddClass(cKRXMLReader::kCLSID, cKRXMLReader::Create);
    AddClass(cKRXMLDefaultHandler::kCLSID, cKRXMLDefaultHandler::Create);
    AddClass(cKRXMLWriter::kCLSID, cKRXMLWriter::Create);
}

cKRXMLReaderCOMDirector* KRGetXMLReaderCOMDirector() {
    // The static is initialised once, even if several threads call first together. It is never
    // deleted, so code running during process exit can still use it.
    static cKRXMLReaderCOMDirector* const sDirector = new cKRXMLReaderCOMDirector;
    return sDirector;
}
