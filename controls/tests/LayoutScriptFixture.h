#pragma once
// The controls' fixture with the layout library and the markup reader linked, the reader
// service running, and shared fonts registered as a program registers them: the default
// font and a font named "main9".
#include "controls/tests/ControlTestSupport.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

#include <string>

namespace ctrltest {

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
        parent = new TestWin;
        parent->SetArea(0, 0, 400, 300);
        root->AddChild(parent.Get());
    }
    void TearDown() override {
        results.clear();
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

    cKRAutoRef<cKRWinScriptReader> reader;
    cKRAutoRef<cIKRFont> defaultFont, main9Font;
    cKRAutoRef<TestWin> parent;
    std::vector<cKRAutoRef<cIKRWinScriptResult>> results;
};

}  // namespace ctrltest
