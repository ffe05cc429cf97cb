/*
 * Turns a layout script into handler calls with a tokenizer and a state machine. Parse alternates
 * NextToken, which cuts the next token at mCursor, and Step, which acts on it according to mState;
 * the tokenizer reads mState too, since text runs exist only between tags. Step turns names into
 * numbers through the dictionary stack and holds each attribute back as pending until the next
 * word or ">" shows that it is complete. Flush then reports it, and EndTag closes the tag. The
 * variants made for attribute values are recycled from tag to tag by ClearAttributes and
 * MakeValue.
 */
#include "framework/readers/KRMarkupReader.h"

#include "framework/files/KRFile.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that end a word. The zero byte is one: the text being parsed ends with one (its
// end is its first zero byte), so a word scan stops there without a bounds check.
struct sWordStops {
    bool stops[256] = {};
    constexpr sWordStops() {
        // The cast in the index matters: where char is signed, bytes from 0x80 up would otherwise
        // index before the table.
        for (const char c : {'\0', ' ', '\t', '\n', '\r', '"', '<', '>', '='})
            stops[static_cast<unsigned char>(c)] = true;
    }
};
constexpr sWordStops kWordStops;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first c in [at, end), else end.
const char* FindByte(const char* at, const char* end, char c) {
    // An empty range makes memchr return null, so the answer is end here too.
    const void* found = std::memchr(at, c, size_t(end - at));
    return found ? static_cast<const char*>(found) : end;
}

// A word that begins with a digit as an unsigned 32-bit number: hexadecimal after "0x" or
// "0X", decimal otherwise, up to the first character that does not fit. False when the
// number does not fit in 32 bits: scripts are outside data, and a saturated or wrapped
// number would silently name another element, attribute or value.
bool WordNumber(std::string_view word, uint32_t& number) {
    // "0x1F" switches to base 16 and starts at index 2: 1, then 1 * 16 + 15 = 31. "12px" stops at
    // the "p" and gives 12.
    uint32_t base = 10;
    size_t at = 0;
    if (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        at = 2;
    }
    uint64_t value = 0;
    for (; at < word.size(); ++at) {
        const char c = word[at];
        // 16 stands for "not a digit": it is at least as large as either base, so the test below
        // ends the number. A letter such as "a" (10) ends a decimal number the same way.
        uint32_t digit = 16;
        if (IsDigit(c)) digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
        if (digit >= base) break;
        value = value * base + digit;
        // Tested after each digit, so value enters the next multiplication below 2^32 and the
        // 64-bit product cannot wrap. "4294967295" passes, "4294967296" does not.
        if (value > 0xFFFFFFFFull) return false;
    }
    number = uint32_t(value);
    return true;
}

// Replaces the five named entity references; every other reference stays as written.
void DecodeEntities(cKRString& text) {
    struct sEntity {
        std::string_view name;
        const char* replacement;  // zero-terminated
    };
    static constexpr sEntity kEntities[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}};
    constexpr uint32_t kLongestCompared = 8;
    uint32_t at = 0;
    while (at < text.Length()) {
        if (text[at] != '&') {
            ++at;
            continue;
        }
        const std::string_view rest = text.View().substr(at + 1);
        // The position counts from after the ampersand, so it equals the length of the name: 2 for
        // "&lt;".
        const size_t semicolon = rest.find(';');
        if (semicolon != std::string_view::npos && semicolon <= kLongestCompared) {
            for (const sEntity& entity : kEntities) {
                if (rest.substr(0, semicolon) != entity.name) continue;
                // The count covers the ampersand, the name and the semicolon: 2 + 2 = 4 for
                // "&lt;". The loop must end here, since rest still views the characters from
                // before the replacement.
                text.ReplaceChars(at, entity.replacement, uint32_t(semicolon) + 2);
                break;
            }
        }
        // Stepping over the replacement keeps it from being decoded again: "&amp;lt;" becomes
        // "&lt;" and not "<".
        ++at;  // after the replacement, or after the ampersand
    }
}

}  // namespace

// The first dictionary is the reader's own. SetNumber and its neighbours call back() without a
// check, so the stack must never be empty; PopDictionary keeps to that.
cKRMarkupReader::cKRMarkupReader() {
    mDictionaries.emplace_back(new cKRMarkupDictionary);
    mAttributes.reserve(8);
}

// ClearAttributes comes first because it may still move values into mSpares, whose references are
// released after it.
cKRMarkupReader::~cKRMarkupReader() {
    ClearAttributes();
    for (cKRVariant* spare : mSpares) spare->Release();
}

cIKRUnknown* cKRMarkupReader::Create() { return new cKRMarkupReader; }

bool cKRMarkupReader::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRMarkupReader::kIID) return false;
    return KRAnswerInterface<cIKRMarkupReader>(this, out);
}

// Both tag interfaces are dropped before the new handler is asked, so one it does not answer
// cannot go on reaching the old handler. With a null handler a parse still runs, without calls.
bool cKRMarkupReader::SetHandler(cIKRMarkupDocumentHandler* handler) {
    mTagHandler.Reset();
    mCompleteHandler.Reset();
    mHandler = handler;
    if (handler) {
        handler->QueryInterface(cIKRMarkupElementHandler::kIID, mTagHandler.ReceiveVoid());
        handler->QueryInterface(cIKRMarkupElementSink::kIID, mCompleteHandler.ReceiveVoid());
    }
    return true;
}

bool cKRMarkupReader::SetUserObject(cIKRUnknown* object) {
    mUserObject = object;
    return true;
}

// This and the next three act on the top dictionary alone, while LookUp searches the whole stack:
// removing a name here can uncover a binding of it further down.
bool cKRMarkupReader::SetNumber(const char* name, uint32_t number) {
    return mDictionaries.back()->SetNumber(name, number);
}
bool cKRMarkupReader::SetValue(const char* name, cIKRVariant* value) {
    return mDictionaries.back()->SetValue(name, value);
}
bool cKRMarkupReader::Remove(const char* name) { return mDictionaries.back()->Remove(name); }
bool cKRMarkupReader::Clear() { return mDictionaries.back()->Clear(); }

bool cKRMarkupReader::PushDictionary(cIKRMarkupDictionary* dictionary) {
    if (!dictionary) return false;
    mDictionaries.emplace_back(dictionary);
    return true;
}

bool cKRMarkupReader::PopDictionary() {
    if (mDictionaries.size() < 2) return false;
    mDictionaries.pop_back();
    return true;
}

bool cKRMarkupReader::ParseText(const cIKRString& text) { return Parse(text.CStr()); }

bool cKRMarkupReader::ParseFile(const char* path) {
    cKRFile file(path);
    if (!file.Exists() || !file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    const int64_t length = file.Length();
    // The upper limit also keeps the length well inside the 32 bits that Read is given.
    if (length <= 0 || length > kMaxFileBytes) return false;
    // The extra zero byte is the terminator that Parse measures the text by and that word scans
    // stop at.
    std::vector<char> buffer(size_t(length) + 1, 0);
    if (!file.Read(buffer.data(), uint32_t(length))) return false;
    file.Close();
    return Parse(buffer.data());
}

// Token views point into text itself, so the caller must keep it alive and unchanged until this
// returns, callbacks included.
bool cKRMarkupReader::Parse(const char* text) {
    if (mState != kIdle) return false;  // a nested parse from a callback
    mCursor = text;
    mEnd = text + std::strlen(text);
    mState = kContent;
    mTagOpen = false;
    if (mHandler) mHandler->StartDocument(this);
    // One token whose text buffer every token reuses: a script has a token every few bytes.
    sToken token;
    // The end of the text stops the loop in whatever state it finds. A script that ends inside a
    // tag therefore still counts as ok, but that tag gets no EndTag or TagComplete call.
    while (mState != kError) {
        NextToken(token);
        if (token.kind == kTokenEnd) break;
        Step(token);
    }
    mCursor = nullptr;
    mEnd = nullptr;
    ClearAttributes();
    const bool ok = mState != kError;
    if (mHandler) mHandler->EndDocument(this, ok);
    // Idle only after EndDocument has returned, so a parse started from that callback is refused
    // as well.
    mState = kIdle;
    return ok;
}

const cKRString& cKRMarkupReader::sToken::Text() {
    // The flag saves a second copy and keeps text from being assigned from a view of itself.
    if (!viewIsText) {
        text.AssignChars(view.data(), uint32_t(view.size()));
        view = text.View();
        viewIsText = true;
    }
    return text;
}

// The script <a b="1">hi gives open, word a, word b, equals, quoted text 1, close, text hi, end.
// Views are taken without copying, except for quoted strings that contain an ampersand.
void cKRMarkupReader::NextToken(sToken& token) {
    token.kind = kTokenEnd;
    token.quoted = false;
    token.viewIsText = false;
    token.view = {};
    const char* at = mCursor;
    // Between tags everything up to the next "<" is one text token, blanks included; blanks are
    // dropped only inside tags.
    if (mState == kContent && at < mEnd && *at != '<') {
        const char* end = FindByte(at, mEnd, '<');
        token.kind = kTokenText;
        token.view = std::string_view(at, size_t(end - at));
        mCursor = end;
        return;
    }
    while (at < mEnd && IsBlank(*at)) ++at;
    if (at == mEnd) {
        mCursor = at;
        return;
    }
    switch (*at) {
        case '"': {
            if (at + 1 == mEnd) break;  // a closing quote at the very end counts as the end
            const char* begin = at + 1;
            const char* end = FindByte(begin, mEnd, '"');
            token.kind = kTokenText;
            token.quoted = true;
            token.view = std::string_view(begin, size_t(end - begin));
            if (FindByte(begin, end, '&') != end) {
                token.Text();
                DecodeEntities(token.text);
                // Decoding changes the string, so the view taken before it no longer fits.
                token.view = token.text.View();
            }
            // Without a closing quote the string runs to the end of the text, and the cursor must
            // stay at mEnd instead of passing it.
            mCursor = end < mEnd ? end + 1 : end;
            return;
        }
        case '<': token.kind = kTokenOpen; mCursor = at + 1; return;
        case '>': token.kind = kTokenClose; mCursor = at + 1; return;
        case '=': token.kind = kTokenEquals; mCursor = at + 1; return;
        default: {
            // The word has at least one character: blanks were skipped above and the other stop
            // bytes have their own cases.
            const char* end = at;
            while (!kWordStops.stops[static_cast<unsigned char>(*end)]) ++end;
            token.kind = kTokenWord;
            token.view = std::string_view(at, size_t(end - at));
            mCursor = end;
            return;
        }
    }
    mCursor = at;
}

// For <t a=1 b> with known names: word a becomes pending, "=" and 1 give it a value, word b
// flushes a and becomes pending itself, and ">" flushes b without a value before it ends the tag.
void cKRMarkupReader::Step(sToken& token) {
    uint32_t number = 0;
    switch (mState) {
        case kContent:
            if (token.kind == kTokenText && !token.quoted) {
                if (mHandler) mHandler->Text(this, token.Text());
            } else {
                mState = token.kind == kTokenOpen ? kTagOpen : kError;
            }
            break;
        case kTagOpen:
            if (token.kind == kTokenWord) {
                // "/" does not end a word, so "</b>" arrives here as a tag named "/b", which needs
                // a binding of its own or is skipped.
                if (Resolve(token.view, number)) {
                    mTag = number;
                    mTagOpen = true;
                    if (mTagHandler) mTagHandler->StartTag(this, number);
                    // The previous known tag's attributes are kept until here.
                    ClearAttributes();
                    mState = kInTag;
                } else {
                    mState = kSkippedTag;
                }
            } else {
                mState = token.kind == kTokenClose ? kContent : kError;
            }
            break;
        case kInTag:
        case kAfterAttribute:
            if (token.kind == kTokenWord) {
                Flush();
                if (Resolve(token.view, number)) {
                    mPendingNumber = number;
                    mAttributePending = true;
                    mState = kAfterAttribute;
                } else {
                    mState = kAfterUnknownAttribute;
                }
            } else if (token.kind == kTokenClose) {
                // Flushing before EndTag puts the last attribute into the list that TagComplete
                // receives.
                Flush();
                EndTag();
                mState = kContent;
            } else if (token.kind == kTokenEquals && mState == kAfterAttribute) {
                mState = kAfterEquals;
            } else {
                mState = kError;
            }
            break;
        case kAfterEquals:
            if (token.kind == kTokenText || token.kind == kTokenWord) {
                mPendingValue = AttributeValue(token);
                mState = kInTag;
            } else {
                mState = kError;
            }
            break;
        case kSkippedTag:
            // A ">" inside quotes does not end the skipped tag, since the tokenizer delivers the
            // quoted string as one token.
            if (token.kind == kTokenClose) mState = kContent;
            break;
        case kAfterUnknownAttribute:
            if (token.kind == kTokenWord) {
                // No Flush is needed in this state: the word that led to it has already flushed
                // what was pending.
                if (Resolve(token.view, number)) {
                    mPendingNumber = number;
                    mAttributePending = true;
                    mState = kAfterAttribute;
                }
            } else if (token.kind == kTokenClose) {
                EndTag();
                mState = kContent;
            } else {
                mState = token.kind == kTokenEquals ? kAfterUnknownEquals : kError;
            }
            break;
        case kAfterUnknownEquals:
            mState = (token.kind == kTokenText || token.kind == kTokenWord) ? kInTag : kError;
            break;
        default: mState = kError; break;
    }
}

cIKRVariant* cKRMarkupReader::LookUp(std::string_view word) {
    const uint64_t hash = KRMarkupNameHash(word);  // once for the whole stack
    for (auto dictionary = mDictionaries.rbegin(); dictionary != mDictionaries.rend(); ++dictionary)
        if (cIKRVariant* value = (*dictionary)->Lookup(word, hash)) return value;
    return nullptr;
}

// A binding goes before the digits: a bound name whose value is not an unsigned 32-bit number
// fails at once, without trying lower dictionaries or reading the word as a number.
bool cKRMarkupReader::Resolve(std::string_view name, uint32_t& number) {
    if (cIKRVariant* value = LookUp(name)) {
        if (value->GetType() != kKRVariantUint32) return false;
        number = value->GetUint32();
        return true;
    }
    if (name.empty() || !IsDigit(name[0])) return false;
    return WordNumber(name, number);
}

// An unquoted word yields the bound variant itself, else a number if it begins with a digit and
// fits, else a string. So 12 is a number, "12" in quotes a string, and 4294967296 a string as
// well.
cKRAutoRef<cIKRVariant> cKRMarkupReader::AttributeValue(sToken& token) {
    if (!token.quoted)
        if (cIKRVariant* found = LookUp(token.view)) return cKRAutoRef<cIKRVariant>(found);
    cKRAutoRef<cIKRVariant> value = MakeValue();
    // The cast holds because MakeValue hands out nothing but cKRVariant objects.
    auto* made = static_cast<cKRVariant*>(value.Get());
    uint32_t number = 0;
    if (!token.quoted && !token.view.empty() && IsDigit(token.view[0]) && WordNumber(token.view, number))
        made->SetUint32(number);
    else
        made->SetString(token.Text());  // too large for a number: kept as written
    return value;
}

void cKRMarkupReader::Flush() {
    if (!mAttributePending) return;
    mAttributes.push_back({mPendingNumber, mPendingValue});
    if (mTagHandler) mTagHandler->Attribute(this, mPendingNumber, mPendingValue);
    // Without this reset, a following attribute that has no "=" would inherit this value.
    mPendingValue.Reset();
    mAttributePending = false;
}

void cKRMarkupReader::EndTag() {
    if (!mTagOpen) return;
    if (mTagHandler) mTagHandler->EndTag(this, mTag);
    // The list is the reader's own and is emptied for the next known tag, so a sink must copy what
    // it wants to keep.
    if (mCompleteHandler) mCompleteHandler->TagComplete(this, mTag, mAttributes);
    mTagOpen = false;
}

// mMade holds plain pointers that are kept alive by mAttributes and mPendingValue, so the
// references must be taken before those two are cleared.
void cKRMarkupReader::ClearAttributes() {
    // Each made value is held here across the clearing; one that nobody else holds then
    // (the handlers kept no reference) becomes a spare.
    for (cKRVariant* made : mMade) made->AddRef();
    mAttributes.clear();
    mPendingValue.Reset();
    mAttributePending = false;
    for (cKRVariant* made : mMade) {
        // A count of 1 is the reference just taken. If a tag made 40 values, the handlers kept 3
        // and there were no spares yet, 32 become spares and 5 are freed.
        if (made->GetRefCount() == 1 && mSpares.size() < kMaxSpares) {
            made->Clear();  // a spare keeps no text
            // The reference goes into mSpares with the pointer, hence no Release on this branch.
            mSpares.push_back(made);
        } else {
            made->Release();
        }
    }
    mMade.clear();
}

cKRAutoRef<cIKRVariant> cKRMarkupReader::MakeValue() {
    cKRAutoRef<cIKRVariant> value;
    cKRVariant* made = nullptr;
    if (!mSpares.empty()) {
        made = mSpares.back();
        mSpares.pop_back();
        // Plain assignment would add a second reference, and the value could then never be seen
        // with a count of 1 and reused.
        value.Adopt(made);  // the spare's reference
    } else {
        made = new cKRVariant;
        value = made;
    }
    mMade.push_back(made);
    return value;
}

// ---- director --------------------------------------------------------------------------

cKRMarkupReaderCOMDirector::cKRMarkupReaderCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRMarkupReader::kCLSID, cKRMarkupReader::Create);
    AddClass(cKRMarkupDictionary::kCLSID, cKRMarkupDictionary::Create);
}

cKRMarkupReaderCOMDirector* KRGetMarkupReaderCOMDirector() {
    // Created on the first call and never deleted, so the pointer stays usable during program
    // shutdown.
    static cKRMarkupReaderCOMDirector* const sDirector = new cKRMarkupReaderCOMDirector;
    return sDirector;
}
