/*
 * Gives the layout tests a running script reader and an element class that writes down what it
 * receives. Parse hands a script to the reader; for an element named REC the recording director
 * creates a RecordingElement, whose HandleElement adds one line to a shared list, and the tests
 * compare that list. The name is tied to the class in SetUp, which also empties the list. The
 * keywords come from a real legacy handler, so names resolve as they do for LEGACY elements.
 */
#pragma once
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/KRWinCOMDirector.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinLegacyHandler.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"
#include "windows/tests/WinTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

// An element class that writes down the attribute lists it is handed, resolved through
// the same keyword table as "LEGACY" elements. Scripts name it "REC".
class RecordingElement final : public cIKRWinScriptElement {
public:
    static constexpr uint32_t kCLSID = 0x7e57e1e0;
    // The elements are created by the framework, out of the tests' reach, so the records are
    // shared by all instances and must be cleared between tests.
    static std::vector<std::string>& Records() {
        static std::vector<std::string> sRecords;
        return sRecords;
    }
    static cIKRUnknown* Create() { return static_cast<cIKRWinScriptElement*>(new RecordingElement); }

    RecordingElement() {
        // The handler is held as long as this element lives, since GetKeywords passes on its
        // table.
        mKeywordOwner.Adopt(static_cast<cIKRWinScriptElement*>(cKRWinLegacyHandler::Create()));
        mKeywordOwner->AddRef();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1 && iid != cIKRWinScriptElement::kIID) return false;
        return KRAnswerInterface<cIKRWinScriptElement>(this, out);
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count starts at 0 and the creator's first AddRef makes it 1, so the Release that
        // finds 1 deletes the object.
        if (mRefCount > 1) return --mRefCount;
        delete this;
        return 0;
    }
    // Writes one line per element, with attributes in script order and repeated ids kept.
    // caption=Hello caption=yes gives "105='Hello' 105=0x1", the id in hexadecimal without a
    // prefix.
    bool HandleElement(const tKRMarkupAttributeList& attributes) override {
        std::string line;
        for (const sKRMarkupAttribute& attribute : attributes) {
            char id[16];
            std::snprintf(id, sizeof(id), "%x=", attribute.number);
            line += (line.empty() ? "" : " ") + std::string(id) + Describe(attribute.value.Get());
        }
        Records().push_back(line);
        return true;
    }
    cIKRMarkupDictionary* GetKeywords() override { return mKeywordOwner->GetKeywords(); }
    uint32_t GetWindowId() override { return 0; }
    bool SetWindowId(uint32_t) override { return false; }
    bool SetRemoveOnDestroy(bool) override { return true; }
    bool OnEnumerate(cIKRWinScriptResult*, uint32_t, uint32_t, uintptr_t) override { return true; }
    bool SetParentHolder(cIKRUnknown*) override { return true; }

    // A number as 0x..., a text in quotes, an attribute without value as "none".
    static std::string Describe(cIKRVariant* value) {
        if (!value) return "none";
        if (value->GetType() == kKRVariantUint32) {
            char text[16];
            std::snprintf(text, sizeof(text), "0x%x", value->GetUint32());
            return text;
        }
        // The text is built from pointer and count, so zeros inside it would show as well.
        if (value->GetType() == kKRVariantString)
            return "'" + std::string(static_cast<const char*>(value->GetArrayData()), value->GetCount()) + "'";
        return "type " + std::to_string(value->GetType());
    }

private:
    // Private, so that an element can only end through Release.
    ~RecordingElement() = default;
    uint32_t mRefCount = 0;
    cKRAutoRef<cIKRWinScriptElement> mKeywordOwner;
};

class RecordingDirector final : public cKRCOMDirector {
public:
    RecordingDirector() : cKRCOMDirector(0x7e57d1e0) { AddClass(RecordingElement::kCLSID, &RecordingElement::Create); }
};

// The window fixture with the layout library, the markup reader and the recording element
// linked, and the reader service running.
class LayoutFixture : public WinFixture {
protected:
    void SetUp() override {
        // Linking happens once per process: the static lambda runs for the first test only, and
        // the director it links is static because it must outlive every fixture.
        static const bool sLinked = [] {
            static RecordingDirector sRecording;
            LinkDirectors({KRGetMarkupReaderCOMDirector(), GetKRWinCOMDirector(), GetKRWinScriptCOMDirector(), &sRecording});
            return true;
        }();
        (void)sLinked;
        WinFixture::SetUp();
        reader.Adopt(static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create())));
        reader->AddRef();
        // The service is added to the framework before Init, and the markup reader is asked for
        // only after it.
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(reader.Get())));
        ASSERT_TRUE(reader->Init());
        ASSERT_TRUE(reader->GetMarkupReader());
        reader->GetMarkupReader()->SetNumber("REC", RecordingElement::kCLSID);
        RecordingElement::Records().clear();
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp failed, so the reader may be empty here.
        if (reader) reader->Shutdown();
        // The reader is let go before the base fixture takes down the framework.
        reader.Reset();
        WinFixture::TearDown();
    }

    cKRAutoRef<cIKRWinScriptResult> Parse(const std::string& script) {
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(reader->ParseText(cKRString(script)));
        return result;
    }
    // The ids of the windows under parent, ascending.
    static std::string ChildIds(cIKRWin* parent) {
        std::vector<uint32_t> ids;
        parent->EnumerateChildren(
            cIKRWin::kIID,
            [](cIKRWin*, uint32_t id, cIKRUnknown*, void* user) {
                static_cast<std::vector<uint32_t>*>(user)->push_back(id);
                return true;
            },
            &ids);
        std::sort(ids.begin(), ids.end());
        std::string text;
        for (uint32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
        return text;
    }

    cKRAutoRef<cKRWinScriptReader> reader;
};
