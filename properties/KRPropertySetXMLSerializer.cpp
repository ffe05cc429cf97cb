/*
 * Turns a property set into an XML document and back. Reading gathers the whole document in
 * memory, then parses it with this object as the content handler; the callbacks move mRead from
 * state to state and store each property as its end tag arrives, or, for string sets, member by
 * member. Writing walks the set into an XML writer and copies the finished bytes to the stream
 * last. The callbacks do nothing unless Read has set a target, so the parse must run inside Read.
 */
#include "properties/KRPropertySetXMLSerializer.h"

#include "properties/KRPropertySetIO.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRStream.h"
#include "framework/files/KRStreamBinary.h"
#include "framework/readers/KRXMLWriter.h"
#include "framework/text/KRAnyValueText.h"
#include "framework/text/KRNumberText.h"
#include "platform/AsciiCase.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRStringSetRecord.h"

#include <memory>

namespace {

constexpr const char* kKeyAttribute = "key";
constexpr const char* kTypeAttribute = "type";
constexpr const char* kMemberElement = "Element";

bool IsName(const char* name, const char* wanted) { return name && platform::EqualsNoCase(name, wanted); }

// Text the document can carry and the parser reads back as it was.
bool IsWritableText(std::string_view text) {
    return KRIsXMLText(text) && KRIsStrictUTF8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace

// A request for cIKRUnknown is answered through the serializer base, so the object shows one
// identity; ids other than these two go to the XML handler base.
template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRPropertySetSerializer::kIID)
        return KRAnswerInterface<cIKRPropertySetSerializer>(this, out);
    return cKRXMLHandlerBase::QueryInterface(iid, out);
}

// Keeps the problem for LastProblem, logs it and answers false, so a caller can return the call
// itself.
template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::Fail(const cKRString& problem) {
    mProblem = problem;
    KRLogPropertySetProblem(Name(), problem);
    return false;
}

// ---- reading -------------------------------------------------------------------------------

template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::Gather(cIKRIStream& in, std::string& document) {
    uint64_t left = cKRBinaryIStream::kUnknownRemaining;
    cKRAutoRef<cIKRDBRecord> record;
    // A record is read from its current position: size 100 at position 30 leaves 70 bytes. A
    // position at or past the end leaves 0, where a plain subtraction would wrap round.
    if (in.QueryInterface(cIKRDBRecord::kIID, record.ReceiveVoid()))
        left = record->GetSize() > record->GetPosition() ? record->GetSize() - record->GetPosition() : 0;
    else if (auto* binary = dynamic_cast<cKRBinaryIStream*>(&in))
        left = binary->GetBytesRemaining();
    const uint64_t limit = cKRXMLReader::kDefaultMaxDocumentBytes;
    if (left != cKRBinaryIStream::kUnknownRemaining) {
        // Refused before the resize, so an oversized length costs no allocation.
        if (left > limit) {
            cKRString problem;
            problem.Sprintf("a document of %llu bytes is above the limit of %llu", static_cast<unsigned long long>(left),
                            static_cast<unsigned long long>(limit));
            return Fail(problem);
        }
        document.resize(size_t(left));
        // With nothing left no read is made, and the empty document goes on to the parser.
        if (left && !in.ReadBytes(document.data(), uint32_t(left))) return Fail(cKRString("the document could not be read"));
        return true;
    }
    // A failed read counts as the end of the stream. The loop may take one byte more than the
    // limit, which is how a document of exactly the limit is told from a longer one.
    char byte = 0;
    while (document.size() <= limit && in.ReadBytes(&byte, 1)) document.push_back(byte);
    if (document.size() > limit) return Fail(cKRString("the document is above the size limit"));
    return true;
}

template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::Read(cIKRIStream* in, cIKRUnknown* setObject) {
    mProblem.Clear();
    mRead = sReadState();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!in || !set) return Fail(cKRString("no stream or no set of this kind"));
    cKRAutoRef<cIKRXMLReader> reader;
    if (!KRCreateInstance(cKRXMLReader::kCLSID, reader.Receive())) {
        cKRString problem;
        problem.Sprintf("no XML reader component (class 0x%08x)", unsigned(cKRXMLReader::kCLSID));
        return Fail(problem);
    }
    if (!reader->SetPlainNames(true) || !reader->SetContentHandler(this))
        return Fail(cKRString("the XML reader took no handler"));
    std::string document;
    // Gather has already reported its failure, so Fail is not called a second time.
    if (!Gather(*in, document)) return false;
    // The target is a plain pointer; the local set reference keeps the object alive while the
    // callbacks use it.
    mRead.target = set.Get();
    const bool wellFormed = reader->Parse(document.data(), uint32_t(document.size()), true);
    // Cleared on success and failure alike, so no pointer into the set outlasts this call.
    mRead = sReadState();
    if (!wellFormed) {
        cKRString problem, reason;
        if (document.empty()) {
            problem = "the document is empty";
        } else {
            reader->GetErrorString(reason, reader->GetErrorCode());
            problem.Sprintf("not well-formed XML at line %u: %s", unsigned(reader->GetLineNumber()), reason.CStr());
        }
        return Fail(problem);
    }
    return true;
}

// Takes the key and kind from the attributes and opens the property. The element's own name is not
// looked at; the kind comes from "type" alone.
template <class Keys>
void cKRPropertySetXMLSerializer<Keys>::StartProperty(const char** attributes, int32_t count) {
    mRead.keyText.Clear();
    mRead.kind = 0;
    // Names and values alternate, and count covers both: two attributes give a count of 4 and are
    // visited at 0 and 2.
    for (int32_t i = 0; i + 1 < count; i += 2) {
        if (IsName(attributes[i], kKeyAttribute))
            mRead.keyText = attributes[i + 1];
        else if (IsName(attributes[i], kTypeAttribute))
            mRead.kind = KRHexToUint32(attributes[i + 1]);
    }
    // The state stays InSet here, which is why the next end tag leaves the set.
    if (mRead.keyText.IsEmpty() || mRead.kind == 0) return;
    mRead.state = eState::InProperty;
    mRead.gathered.Clear();
    if (mRead.kind != AnyStringSet::kTypeId) return;
    Keys::KeyFromText(mRead.keyText, mRead.key);
    // An empty set is stored first and then filled in place, so a property without members still
    // reaches the target.
    Keys::Set(*mRead.target, mRead.key, AnyStringSet());
    AnyValue* stored = Keys::Get(*mRead.target, mRead.key);
    // The type check guards the cast. If it fails, filling stays null and the member elements are
    // passed over.
    if (stored && stored->GetTypeId() == AnyStringSet::kTypeId) mRead.filling = static_cast<AnyStringSet*>(stored);
}

// Closes the property. A string set already holds its members, so only the pointer is dropped,
// before later properties change the target; other kinds are converted from the gathered text now.
template <class Keys>
void cKRPropertySetXMLSerializer<Keys>::EndProperty() {
    mRead.state = eState::InSet;
    if (mRead.kind == AnyStringSet::kTypeId) {
        mRead.filling = nullptr;
        return;
    }
    Keys::KeyFromText(mRead.keyText, mRead.key);
    // The outcome is not looked at, so a text that gives no value does not stop the reading.
    KRAnyValueFromText(mRead.kind, mRead.gathered.View(),
                       [&](const AnyValue& value) { Keys::Set(*mRead.target, mRead.key, value); });
}

// Answers true on every path, so content that is not understood never ends the parse.
template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::StartElement(const char* name, const char** attributes, int32_t count,
                                                     int32_t) {
    if (!mRead.target) return true;
    switch (mRead.state) {
        case eState::Outside:
            // Under a root of another name the state stays Outside, and a well-formed document
            // then reads successfully without setting anything.
            if (IsName(name, Keys::kRootName)) mRead.state = eState::InSet;
            break;
        case eState::InSet:
            StartProperty(attributes, count);
            break;
        case eState::InProperty:
            if (mRead.filling && IsName(name, kMemberElement)) {
                // Drops what was gathered between members, such as line breaks and indentation, so
                // it does not become part of this one.
                mRead.gathered.Clear();
                mRead.state = eState::InMember;
            }
            break;
        case eState::InMember:
            break;
    }
    return true;
}

// Each end tag steps one state outward. For a set holding one member "a", the member's end adds
// "a" and returns to InProperty, the property's end returns to InSet, and the root's end to
// Outside.
template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::EndElement(const char* name) {
    if (!mRead.target) return true;
    switch (mRead.state) {
        case eState::Outside:
            break;
        case eState::InSet:
            mRead.state = eState::Outside;
            break;
        case eState::InProperty:
            EndProperty();
            break;
        case eState::InMember:
            mRead.state = eState::InProperty;
            if (mRead.filling && IsName(name, kMemberElement)) mRead.filling->Add(mRead.gathered.View());
            break;
    }
    return true;
}

template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::Characters(const char* text, int32_t length) {
    // A parser may deliver one text in several calls, so pieces are appended: "4" and then "2"
    // become "42". Text directly under the root is ignored.
    if (mRead.target && length > 0 && (mRead.state == eState::InProperty || mRead.state == eState::InMember))
        mRead.gathered.AppendChars(text, uint32_t(length));
    return true;
}

// ---- writing -------------------------------------------------------------------------------

template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::WriteDocument(typename Keys::tSet& set, cIKRXMLWriter& writer) {
    if (!writer.StartDocument() || !writer.StartElement(Keys::kRootName))
        return Fail(cKRString("the XML writer refused the root"));
    typename Keys::tKey key{};
    AnyValue* value = nullptr;
    cKRString keyText, typeText, text, problem;
    for (bool more = Keys::First(set, key, value); more; more = Keys::Next(set, key, value)) {
        Keys::KeyText(key, keyText);
        typeText.Sprintf("0x%08x", unsigned(value->GetTypeId()));
        const bool isSet = value->GetTypeId() == AnyStringSet::kTypeId;
        // String sets skip the text conversion, as their members become child elements below.
        if (!isSet && !KRAnyValueToText(*value, text)) {
            problem.Sprintf("property %s: kind 0x%08x (%s) has no text form", keyText.CStr(),
                            unsigned(value->GetTypeId()), value->GetTypeName());
            return Fail(problem);
        }
        const char* element = value->GetTypeName();
        // The chain stops at its first failure, and the key is tested before the element is
        // opened.
        bool written = IsWritableText(keyText.View()) && writer.StartElement(element) &&
                       writer.Attribute(kKeyAttribute, keyText.CStr()) &&
                       writer.Attribute(kTypeAttribute, typeText.CStr());
        if (isSet) {
            for (std::string_view member : static_cast<AnyStringSet*>(value)->Members()) {
                text = member;
                // Once one member fails, written stays false and the remaining members are not
                // sent to the writer.
                written = written && IsWritableText(member) && writer.StartElement(kMemberElement) &&
                          writer.Text(text) && writer.EndElement(kMemberElement);
            }
        } else {
            written = written && IsWritableText(text.View()) && writer.Text(text);
        }
        // The end tag needs the same name the element was opened with, hence the shared element
        // pointer.
        if (!written || !writer.EndElement(element)) {
            problem.Sprintf("property %s: its name or text cannot stand in an XML document (control characters "
                            "or bytes that are not UTF-8)",
                            keyText.CStr());
            return Fail(problem);
        }
    }
    if (!writer.EndElement(Keys::kRootName)) return Fail(cKRString("the XML writer refused the end of the root"));
    return true;
}

template <class Keys>
bool cKRPropertySetXMLSerializer<Keys>::Write(cIKROStream* out, cIKRUnknown* setObject, bool) {
    mProblem.Clear();
    cKRAutoRef<typename Keys::tSet> set = KRQuerySet<Keys>(setObject);
    if (!out || !set) return Fail(cKRString("no stream or no set of this kind"));
    cKRAutoRef<cIKRXMLWriter> writer;
    cKRAutoRef<cIKRXMLWriterOutput> output;
    // Both interfaces belong to one object: the document goes in through writer, and its bytes
    // come out through output.
    if (!KRCreateInstance(cKRXMLWriter::kCLSID, writer.Receive()) ||
        !writer->QueryInterface(cIKRXMLWriterOutput::kIID, output.ReceiveVoid())) {
        cKRString problem;
        problem.Sprintf("no XML writer component (class 0x%08x)", unsigned(cKRXMLWriter::kCLSID));
        return Fail(problem);
    }
    if (!WriteDocument(*set, *writer)) return false;
    cKRString problem;
    // The bytes are passed straight from the output, so writer and output must stay alive until
    // this call returns.
    if (!KRWriteStoredSet(*out, output->GetData(), output->GetLength(), problem)) return Fail(problem);
    return true;
}

// The template bodies are in this file, so a further key type needs its own instantiation here.
template class cKRPropertySetXMLSerializer<sKRPropertyNameKeys>;
template class cKRPropertySetXMLSerializer<sKRPropertyIdKeys>;
