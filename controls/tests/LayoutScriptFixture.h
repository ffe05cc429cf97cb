#pragma once
// The controls' fixture with the layout library and the markup reader linked, the reader
// service running, and shared fonts registered as a program registers them: the default
// font and a font named "main9".
#include "buffers2d/TovBuffer.h"
#include "controls/tests/ControlTestSupport.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <string>

namespace ctrltest {

// Images and strings of layout scripts: every key of group 0x1 names a 16 x 8 image and a
// text "string <instance>"; other keys name nothing.
class ScriptResources final : public cIKRWinScriptResourceSource {
public:
    static constexpr uint32_t kGroup = 0x1, kImageWidth = 16, kImageHeight = 8;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != 1 && iid != cIKRWinScriptResourceSource::kIID) return false;
        return KRAnswerInterface<cIKRWinScriptResourceSource>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool GetImage(const cKRResKey& key, cITovBuffer** out) override {
        if (key.mGroup != kGroup) return false;
        cKRAutoRef<cITovBuffer> buffer;
        if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) ||
            !buffer->Init(kImageWidth, kImageHeight, kTovFormatA8R8G8B8, 32))
            return false;
        *out = buffer.Get();
        buffer->AddRef();
        return true;
    }
    bool GetString(const cKRResKey& key, cKRString& out) override {
        if (key.mGroup != kGroup) return false;
        out = cKRString(("string " + std::to_string(key.mInstance)).c_str());
        return true;
    }
    uint32_t refs = 0;
};

class LayoutScriptFixture : public ControlFixture {
protected:
    static constexpr uint32_t kDefaultFontId = 0x68963c4c;
    static constexpr uint32_t kMain9FontId = 0x68963c60;

    void SetUp() override {
        ControlFixture::SetUp();
        LinkDirectors({KRGetMarkupReaderCOMDirector(), GetKRWinScriptCOMDirector()});
        reader.Adopt(static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create())));
        reader->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(reader.Get())));
        ASSERT_TRUE(reader->Init());
        defaultFont = OpenFont(12);
        main9Font = OpenFont(9);
        controls->SetFont(kDefaultFontId, defaultFont.Get());
        controls->SetFont(kMain9FontId, main9Font.Get());
        cKRAutoRef<cKRString> name(new cKRString("main9"));
        controls->SetName(kMain9FontId, name.Get());
        reader->SetResourceSource(&resources);
        parent = new TestWin;
        parent->SetArea(0, 0, 400, 300);
        root->AddChild(parent.Get());
    }
    void TearDown() override {
        results.clear();
        if (reader) reader->SetResourceSource(nullptr);
        if (reader) reader->Shutdown();
        reader.Reset();
        parent.Reset();
        ControlFixture::TearDown();
    }

    // Builds a script under the parent window; the result is kept until the test ends.
    cIKRWinScriptResult* Parse(const std::string& script) {
        reader->SetParent(parent.Get());
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(reader->ParseText(cKRString(script)));
        if (!result) return nullptr;
        results.push_back(result);
        return result.Get();
    }
    // The first window of a script, or null.
    cIKRWin* Build(const std::string& script) {
        cIKRWinScriptResult* result = Parse(script);
        return result && result->GetCount() ? result->GetWindow(0) : nullptr;
    }
    // The line the writer makes of the first window of a script ("" when none).
    std::string WriteFirst(cIKRWinScriptResult* result) {
        if (!result || result->GetCount() == 0) return "";
        cKRAutoRef<cIKRWinScriptHolder> holder;
        if (!result->GetHolder(0)->QueryInterface(cIKRWinScriptHolder::kIID, holder.ReceiveVoid())) return "";
        cKRAutoRef<cIKRString> line;
        if (!holder->WriteElement(line.Receive())) return "";
        return std::string(line->Data(), line->Length());
    }
    std::string BuildAndWrite(const std::string& script) { return WriteFirst(Parse(script)); }

    ScriptResources resources;
    cKRAutoRef<cKRWinScriptReader> reader;
    cKRAutoRef<cIKRFont> defaultFont, main9Font;
    cKRAutoRef<TestWin> parent;
    std::vector<cKRAutoRef<cIKRWinScriptResult>> results;
};

}  // namespace ctrltest
