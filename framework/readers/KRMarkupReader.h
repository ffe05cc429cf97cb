#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRSTLAllocator.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/readers/KRMarkupDictionary.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

class cIKRMarkupReader;

// One attribute of a tag: its number and its value (none for an attribute without "=").
struct sKRMarkupAttribute {
    uint32_t number = 0;
    cKRAutoRef<cIKRVariant> value;
};
using tKRMarkupAttributeList = std::vector<sKRMarkupAttribute, cKRSTLAllocator<sKRMarkupAttribute>>;

// The client's handler; it may also answer the two tag interfaces below. Answers are ignored.
class cIKRMarkupDocumentHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a2bdeb8;
    virtual bool StartDocument(cIKRMarkupReader* reader) = 0;
    // ok is false when the parse ended in error.
    virtual bool EndDocument(cIKRMarkupReader* reader, bool ok) = 0;
    virtual bool Text(cIKRMarkupReader* reader, const cKRString& text) = 0;
};

class cIKRMarkupElementHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a2bdeb9;
    virtual bool StartTag(cIKRMarkupReader* reader, uint32_t tag) = 0;
    // At the tag's ">".
    virtual bool EndTag(cIKRMarkupReader* reader, uint32_t tag) = 0;
    virtual bool Attribute(cIKRMarkupReader* reader, uint32_t attribute, cIKRVariant* value) = 0;
};

class cIKRMarkupElementSink : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a2bdeba;
    // Right after EndTag, with the tag's attributes in document order.
    virtual bool TagComplete(cIKRMarkupReader* reader, uint32_t tag, const tKRMarkupAttributeList& attributes) = 0;
};

// Reads the small tag language of layout scripts: text, tags between "<" and ">", and
// attributes written as name, "=" and a word or a quoted value. Tag and attribute names
// become numbers through a stack of dictionaries; unknown tags and attributes are skipped.
class cIKRMarkupReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5a2c1570;

    // Replaces the document handler (and the tag interfaces it answers).
    virtual bool SetHandler(cIKRMarkupDocumentHandler* handler) = 0;
    // An object kept for the client (referenced), never used by the reader.
    virtual bool SetUserObject(cIKRUnknown* object) = 0;
    virtual cIKRUnknown* GetUserObject() = 0;
    // Parses the text up to its first zero byte; false when the parse ended in error or
    // another parse is in progress.
    virtual bool ParseText(const cIKRString& text) = 0;
    // Reads the whole file and parses it; false when it is missing, empty or too large.
    virtual bool ParseFile(const char* path) = 0;
    // The top dictionary's operations.
    virtual bool SetNumber(const char* name, uint32_t number) = 0;
    virtual bool SetValue(const char* name, cIKRVariant* value) = 0;
    virtual bool Remove(const char* name) = 0;
    virtual bool Clear() = 0;
    // Puts a dictionary (referenced) on top; its names hide the same names below.
    virtual bool PushDictionary(cIKRMarkupDictionary* dictionary) = 0;
    // Removes the top dictionary; false when only one is left.
    virtual bool PopDictionary() = 0;
};

class cKRMarkupReader final : public cKRUnknownOf<cIKRMarkupReader> {
public:
    static constexpr uint32_t kCLSID = 0xba2e7953;
    // Largest file ParseFile reads into memory.
    static constexpr int64_t kMaxFileBytes = 64ll << 20;
    // Spare value variants kept between tags.
    static constexpr size_t kMaxSpares = 32;

    cKRMarkupReader();
    cKRMarkupReader(const cKRMarkupReader&) = delete;
    cKRMarkupReader& operator=(const cKRMarkupReader&) = delete;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetHandler(cIKRMarkupDocumentHandler* handler) override;
    bool SetUserObject(cIKRUnknown* object) override;
    cIKRUnknown* GetUserObject() override { return mUserObject; }
    bool ParseText(const cIKRString& text) override;
    bool ParseFile(const char* path) override;
    bool SetNumber(const char* name, uint32_t number) override;
    bool SetValue(const char* name, cIKRVariant* value) override;
    bool Remove(const char* name) override;
    bool Clear() override;
    bool PushDictionary(cIKRMarkupDictionary* dictionary) override;
    bool PopDictionary() override;

private:
    // Parse states: 0 idle, 1 content, 2 after "<", 3 in a known tag, 4 after a known
    // attribute name, 5 after its "=", 6 in a skipped tag, 7 after an unknown attribute
    // name, 8 after its "=", 10 error.
    enum eState : uint32_t {
        kIdle = 0,
        kContent = 1,
        kTagOpen = 2,
        kInTag = 3,
        kAfterAttribute = 4,
        kAfterEquals = 5,
        kSkippedTag = 6,
        kAfterUnknownAttribute = 7,
        kAfterUnknownEquals = 8,
        kError = 10,
    };
    enum eTokenKind { kTokenText = 0, kTokenWord = 1, kTokenOpen = 2, kTokenClose = 3, kTokenEquals = 4, kTokenEnd };
    // A token's characters are a view into the text being parsed, or into its own text
    // when a quoted string had entities replaced; the text is filled only where a string
    // object is handed on.
    struct sToken {
        eTokenKind kind = kTokenEnd;
        bool quoted = false;
        bool viewIsText = false;  // view shows text
        std::string_view view;
        cKRString text;
        // The characters as a string object.
        const cKRString& Text();
    };

    ~cKRMarkupReader() override;
    bool Parse(const char* text);
    // The next token from mCursor into token (its text buffer reused).
    void NextToken(sToken& token);
    void Step(sToken& token);
    // The value bound to the word by the topmost dictionary that binds it, or null.
    cIKRVariant* LookUp(std::string_view word);
    // Name to number through the dictionary stack, else a leading digit's number.
    bool Resolve(std::string_view name, uint32_t& number);
    cKRAutoRef<cIKRVariant> AttributeValue(sToken& token);
    void Flush();
    void EndTag();
    void ClearAttributes();
    // A variant for an attribute value, from the spares when there is one (held once, by
    // the caller); every made one is noted in mMade.
    cKRAutoRef<cIKRVariant> MakeValue();

    cKRAutoRef<cIKRMarkupDocumentHandler> mHandler;
    cKRAutoRef<cIKRMarkupElementHandler> mTagHandler;
    cKRAutoRef<cIKRMarkupElementSink> mCompleteHandler;
    std::vector<cKRAutoRef<cIKRMarkupDictionary>> mDictionaries;
    cKRAutoRef<cIKRUnknown> mUserObject;
    eState mState = kIdle;
    const char* mCursor = nullptr;  // into the text being parsed; null while idle
    const char* mEnd = nullptr;     // the text's first zero byte
    bool mTagOpen = false;
    uint32_t mTag = 0;
    bool mAttributePending = false;
    uint32_t mPendingNumber = 0;
    cKRAutoRef<cIKRVariant> mPendingValue;
    tKRMarkupAttributeList mAttributes;
    // The values this tag's attributes were given (not referenced here), and variants that
    // only this reader holds, kept for the next tags: a script has a value every few words,
    // and each was an object made and freed.
    std::vector<cKRVariant*> mMade;
    std::vector<cKRVariant*> mSpares;  // referenced
};

// The markup reader module's director: registers the reader and the dictionary.
class cKRMarkupReaderCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0xfa2e78c2;
    cKRMarkupReaderCOMDirector();
};

cKRMarkupReaderCOMDirector* KRGetMarkupReaderCOMDirector();
