/*
 * Builds an XML document by appending to mText, with mOpen as the stack of elements not yet ended.
 * StartDocument comes first; a start tag stays without its '>' until content, a child or the end
 * arrives, and Attribute works only during that time. Calls that would break the document are
 * refused before the text changes. GetData hands out mText's own buffer, so its pointer holds only
 * until the next writing call.
 */
#include "framework/readers/KRXMLWriter.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr const char* kIndent = "  ";

// Plain ASCII ranges, so the bytes of a multi-byte UTF-8 letter are refused.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Markup characters as references; in attribute values also quotes and the white space a
// parser would otherwise normalise away.
void AppendEscaped(std::string& out, std::string_view text, bool attribute) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            // A parser turns a raw carriage return into a line feed, in text as in attributes, so
            // it becomes a reference in both.
            case '\r': out += "&#13;"; break;
            case '"': attribute ? out += "&quot;" : out += c; break;
            case '\t': attribute ? out += "&#9;" : out += c; break;
            case '\n': attribute ? out += "&#10;" : out += c; break;
            default: out += c;
        }
    }
}

}  // namespace

bool KRIsXMLText(std::string_view text) {
    for (char c : text) {
        // Unsigned, or bytes from 0x80 up could be negative and fail the test below as control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (u == 0x7f) return false;
    }
    return true;
}

bool KRIsXMLName(const char* name) {
    if (!name || !IsNameStart(*name)) return false;
    for (const char* p = name; *p; ++p)
        if (!IsNameChar(*p)) return false;
    return true;
}

cIKRUnknown* cKRXMLWriter::Create() { return static_cast<cIKRXMLWriter*>(new cKRXMLWriter); }

bool cKRXMLWriter::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRXMLWriter::kIID) return KRAnswerInterface<cIKRXMLWriter>(this, out);
    if (iid == cIKRXMLWriterOutput::kIID) return KRAnswerInterface<cIKRXMLWriterOutput>(this, out);
    return false;
}

void cKRXMLWriter::CloseStartTag() {
    if (!mStartTagOpen) return;
    mText += '>';
    mStartTagOpen = false;
}

void cKRXMLWriter::NewLine(size_t depth) {
    mText += '\n';
    for (size_t i = 0; i < depth; ++i) mText += kIndent;
}

bool cKRXMLWriter::BeginContent() {
    if (mOpen.empty()) return false;
    CloseStartTag();
    // Set for empty text too: the element then gets a full end tag instead of "/>", and no more
    // indentation.
    mOpen.back().hasText = true;
    return true;
}

bool cKRXMLWriter::StartDocument() {
    mText = kDeclaration;
    mOpen.clear();
    mStartTagOpen = false;
    mStarted = true;
    return true;
}

bool cKRXMLWriter::StartElement(const char* name) {
    // One root element per document.
    if (!mStarted || !KRIsXMLName(name) || (mOpen.empty() && mText.size() > std::string_view(kDeclaration).size()))
        return false;
    CloseStartTag();
    if (!mOpen.empty()) {
        mOpen.back().hasChildren = true;
        // Indentation only where it cannot become part of an element's text.
        if (!mOpen.back().hasText) NewLine(mOpen.size());
    }
    mText += '<';
    mText += name;
    mOpen.push_back({name});
    mStartTagOpen = true;
    return true;
}

bool cKRXMLWriter::EndElement(const char* name) {
    if (mOpen.empty() || !name || mOpen.back().name != name) return false;
    // Copied, because pop_back destroys the entry. After the pop mOpen.size() is this element's
    // own depth, which puts its end tag under its start tag.
    const sOpenElement element = mOpen.back();
    mOpen.pop_back();
    if (mStartTagOpen) {
        mText += "/>";
        mStartTagOpen = false;
    } else {
        if (element.hasChildren && !element.hasText) NewLine(mOpen.size());
        mText += "</";
        mText += element.name;
        mText += '>';
    }
    if (mOpen.empty()) mText += '\n';
    return true;
}

bool cKRXMLWriter::Attribute(const char* name, const char* value) {
    if (!mStartTagOpen || !KRIsXMLName(name) || !value || !KRIsXMLText(value)) return false;
    mText += ' ';
    mText += name;
    mText += "=\"";
    AppendEscaped(mText, value, true);
    mText += '"';
    return true;
}

bool cKRXMLWriter::Text(const cIKRString& text) {
    const std::string_view view(text.Data(), text.Length());
    // The text is checked first, so refused text leaves the start tag open for further attributes.
    if (!KRIsXMLText(view) || !BeginContent()) return false;
    AppendEscaped(mText, view, false);
    return true;
}

bool cKRXMLWriter::TextBlock(const cIKRString& text) {
    std::string_view view(text.Data(), text.Length());
    if (!KRIsXMLText(view) || !BeginContent()) return false;
    if (view.empty()) return true;
    // "]]>" cannot stand inside a section: it is split between two sections. A carriage
    // return would be read back as a line feed, so it is written as a reference between
    // sections.
    mText += "<![CDATA[";
    for (size_t i = 0; i < view.size(); ++i) {
        if (view[i] == '\r') {
            mText += "]]>&#13;<![CDATA[";
        } else if (view.substr(i, 3) == "]]>") {
            // "a]]>b" becomes two sections, holding "a]]" and ">b"; i then moves past the other
            // two characters.
            mText += "]]]]><![CDATA[>";
            i += 2;
        } else {
            mText += view[i];
        }
    }
    mText += "]]>";
    return true;
}
