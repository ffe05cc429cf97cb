// Framed windows built by a layout script get the handler object that the reader was given
// for framed windows; windows of other classes in the same script do not take it.
#include "controls/tests/ControlTestSupport.h"
#include "framework/readers/KRMarkupReader.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "windows/layout/KRWinScriptCOMDirector.h"
#include "windows/layout/KRWinScriptReader.h"

namespace {

class CountingHandler final : public cIKRWinMessageHandler {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageHandler>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }  // owned by the test
    bool DoMessage(cIKRWin*, cKRWinMessage*) override { return false; }
    bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }
    uint32_t refs = 1;
};

class FramedLayoutTest : public ctrltest::ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        LinkDirectors({KRGetMarkupReaderCOMDirector(), GetKRWinScriptCOMDirector()});
        reader.Adopt(static_cast<cKRWinScriptReader*>(static_cast<cIKRSystemService*>(cKRWinScriptReader::Create())));
        reader->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(static_cast<cIKRSystemService*>(reader.Get())));
        ASSERT_TRUE(reader->Init());
    }
    void TearDown() override {
        if (reader) reader->Shutdown();
        reader.Reset();
        ControlFixture::TearDown();
    }
    cKRAutoRef<cKRWinScriptReader> reader;
};

TEST_F(FramedLayoutTest, TheFramedWindowOfAScriptTakesTheReadersHandler) {
    CountingHandler handler;
    {
        ASSERT_TRUE(reader->SetFramedWindowHandler(&handler));
        cKRAutoRef<cIKRWinScriptResult> result;
        result.Adopt(reader->ParseText(cKRString("<LEGACY clsid=TovWinGen id=5 area=(0,0,200,120)><children>"
                                                 "<LEGACY clsid=KRWinBtn id=6 area=(10,40,60,60)></children>")));
        ASSERT_TRUE(result);
        cKRAutoRef<cIKRWinGen> framed;
        ASSERT_TRUE(root->FindChildAs(5, cIKRWinGen::kIID, framed.ReceiveVoid()));
        EXPECT_EQ(framed->GetHandler(), static_cast<cIKRWinMessageHandler*>(&handler));
        // The button of the same script is no framed window and holds nothing of it.
        ASSERT_NE(root->FindDescendant(6), nullptr);
        EXPECT_FALSE(root->FindDescendant(6)->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid()));
        ASSERT_TRUE(reader->SetFramedWindowHandler(nullptr));
    }
    root->DeleteAllChildren();
    manager->FlushDeletions();
    // Every reference the reader, the elements and the window took has been given back.
    EXPECT_EQ(handler.refs, 1u);
}

}  // namespace
