/*
 * Tests the clipboard service against a fake system clipboard and a real message server. The
 * fixture installs the fake, registers the server, a listener and the service, and each test then
 * calls Init itself. Tests act through the service or directly on a clipboard, then compare the
 * stored text, the change counts and the messages collected by Delivered.
 */
#include "framework/clipboard/KRClipboard.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/Clipboard.h"

#include <string>
#include <vector>

namespace {

// The desktop's clipboard as a test sees it: another program's copy is Copy().
class FakeSystemClipboard final : public platform::ClipboardBackend {
public:
    bool ReadText(std::string* utf8) override {
        // Clearing available imitates a clipboard that cannot be opened: reads and writes fail,
        // yet Copy still changes the text and notifies the viewers.
        if (!available || !hasText) return false;
        *utf8 = text;
        return true;
    }
    bool WriteText(const std::string& utf8) override {
        if (!available) return false;
        text = utf8;
        hasText = true;
        // Counts only writes coming from the program, since Copy sets the text directly. An import
        // that looped back would show up here.
        ++writes;
        return true;
    }
    void Copy(const std::string& utf8) {
        text = utf8;
        hasText = true;
        platform::NotifyClipboardChanged();
    }
    std::string text;
    bool hasText = false;
    bool available = true;
    int writes = 0;
};

class ChangeListener final : public cKRUnknownBase, public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRWinMessageReceiver::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    }
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool DoMessage(cKRMessage* record) override {
        // Going through uint32_t turns the 0xFFFFFFFF sent for every item into -1, whatever the
        // width of param3.
        changes.push_back({int32_t(record->param2), int32_t(uint32_t(record->param3))});
        return true;
    }
    std::vector<std::pair<int32_t, int32_t>> changes;  // {clipboard id, change}
};

class ClipboardTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // Service lookups are cached, so the cache is cleared before and after each test to keep
        // one test's message server from being used in the next.
        KRResetCachedServices();
        platform::SetClipboardBackend(&system);
        server = new cKRMessageServer;
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        listener = new ChangeListener;
        // This reference belongs to the fixture and is given back in TearDown.
        listener->AddRef();
        server->AddListener(listener, kKRMsgClipboardChanged);
        service = new cKRClipboard;
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
    }
    void TearDown() override {
        // Shutdown comes first, so clipboard 0 leaves the viewer chain while the fake backend is
        // still installed and the listener still registered.
        service->Shutdown();
        server->RemoveListener(listener, kKRMsgClipboardChanged);
        listener->Release();
        platform::SetClipboardBackend(nullptr);
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
    // Dispatches the posted records, then hands over the list and empties it, so each check sees
    // just the changes since the previous one. Sent records are already in the list and come
    // before the posted ones.
    std::vector<std::pair<int32_t, int32_t>> Delivered() {
        server->DispatchPostedMessages();
        return std::exchange(listener->changes, {});
    }
    std::string Text(int32_t id) {
        cKRString out;
        // The marker tells a clipboard without text from one holding an empty string.
        return service->GetText(&out, id) ? std::string(out.CStr()) : std::string("<none>");
    }
    cKRAutoRef<cIKRClipboardItem> Item(uint32_t format) { return new cKRClipboardItem(format, new cKRString("x")); }

    FakeSystemClipboard system;
    cKRMessageServer* server = nullptr;
    ChangeListener* listener = nullptr;
    cKRClipboard* service = nullptr;
};

using Changes = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST_F(ClipboardTest, SystemClipboardTextTravelsBothWays) {
    system.Copy("before start");
    ASSERT_TRUE(service->Init());
    EXPECT_EQ(Text(kKRClipboardSystem), "before start");  // a new viewer imports at once
    ASSERT_EQ(service->GetClipboardCount(), 1u);

    // The write passes from SetText through SetData to the viewer, and reaches the fake once.
    EXPECT_TRUE(service->SetText(cKRString("from us"), true, kKRClipboardSystem));
    EXPECT_EQ(system.text, "from us");
    EXPECT_EQ(system.writes, 1);
    system.Copy("from us");  // the desktop's echo of our own write is not imported again
    EXPECT_EQ(service->GetClipboard(0)->GetChangeCount(), 3u);  // import 1, replace-all 2

    system.Copy("other program");
    EXPECT_EQ(Text(kKRClipboardSystem), "other program");
    EXPECT_EQ(system.writes, 1);  // an import never writes back
    uint32_t formats[4], count = 4;
    // The import replaces all items, so text is the only format left.
    EXPECT_EQ(service->GetFormats(formats, &count, kKRClipboardSystem), 1u);

    // A clipboard the system cannot open leaves our text alone.
    system.available = false;
    // The viewers are notified, but the read fails, so OnDrawClipboard never calls SetText and the
    // old text stays.
    system.Copy("lost");
    EXPECT_EQ(Text(kKRClipboardSystem), "other program");

    // Removing clipboard 0 leaves the viewer chain: later copies reach nobody.
    system.available = true;
    EXPECT_TRUE(service->RemoveClipboard(kKRClipboardSystem));
    system.Copy("after");
    // Clipboard 0 was the only one registered, so the search has nothing to ask.
    EXPECT_EQ(Text(kKRClipboardAny), "<none>");
}

TEST_F(ClipboardTest, ReplaceAllCountsTwoChangesAndAnnouncesOnce) {
    ASSERT_TRUE(service->Init());
    cKRAutoRef<cIKRClipboard> own(new cKRClipboardObject);
    own->SetID(7);
    // Messages are off by default; they must be on before AddClipboard for the start to be
    // announced.
    own->SetNotify(true);
    EXPECT_TRUE(service->AddClipboard(own));
    EXPECT_EQ(Delivered(), (Changes{{7, 1}}));  // started
    for (uint32_t format : {1u, 2u, 3u}) own->SetData(Item(format), false);
    // The 1 here is the format of the first item, although the same number meant started in the
    // check above.
    EXPECT_EQ(Delivered(), (Changes{{7, 1}, {7, 2}, {7, 3}}));
    uint32_t before = own->GetChangeCount();
    EXPECT_TRUE(service->SetText(cKRString("only"), true, 7));
    // Clearing the three items counts as one change and storing the text as the second.
    EXPECT_EQ(own->GetChangeCount(), before + 2);
    // The clearing inside SetData is silent, so only the text format is reported, with no -1
    // before it.
    EXPECT_EQ(Delivered(), (Changes{{7, int32_t(kKRClipboardFormatText)}}));
    uint32_t count = 0;
    EXPECT_EQ(own->GetFormats(nullptr, &count), 1u);
    EXPECT_EQ(system.writes, 0);  // a private clipboard never reaches the system

    own->SetData(Item(0), false);  // format 0 is never announced
    own->RemoveData(uint32_t(kKRClipboardAll));
    // Two items go, the text and format 0, but a full removal gives one record.
    EXPECT_EQ(Delivered(), (Changes{{7, -1}}));
    EXPECT_TRUE(service->RemoveClipboard(7));
    // The clipboard is already empty, so stopping it adds no -1 record after the 0.
    EXPECT_EQ(Delivered(), (Changes{{7, 0}}));  // stopped, announced at once
    EXPECT_FALSE(service->RemoveClipboard(7));
}

TEST_F(ClipboardTest, IdsSelectOneAnyOrEveryClipboard) {
    ASSERT_TRUE(service->Init());
    cKRAutoRef<cIKRClipboard> a(new cKRClipboardObject), b(new cKRClipboardObject);
    a->SetID(3);
    b->SetID(5);
    service->AddClipboard(a);
    service->AddClipboard(b);
    b->SetData(Item(42), false);
    // Clipboards 0 and 3 are asked first and lack the format, so the search ends at 5.
    EXPECT_EQ(service->FindClipboardWithFormat(42), 5);
    EXPECT_EQ(service->FindClipboardWithFormat(43), kKRClipboardNone);
    EXPECT_TRUE(service->HasFormat(42, kKRClipboardAny));
    EXPECT_FALSE(service->HasFormat(42, 3));
    EXPECT_FALSE(service->HasFormat(42, 9));  // no such clipboard

    // Without replaceAll, clipboard 5 keeps its item of format 42 beside the new text, which the
    // count of 4 below relies on.
    EXPECT_FALSE(service->SetText(cKRString("all"), false, kKRClipboardAll));  // every clipboard, answer false
    EXPECT_EQ(Text(3), "all");
    EXPECT_EQ(Text(5), "all");
    EXPECT_EQ(system.text, "all");  // clipboard 0 was among them
    uint32_t formats[8], count = 8;
    EXPECT_EQ(service->GetFormats(formats, &count, kKRClipboardAll), 4u);  // 0:text, 3:text, 5:42+text
    // Clipboards 0 and 3 fill both places with their text format, so the loop ends before
    // clipboard 5 is asked.
    count = 2;
    EXPECT_EQ(service->GetFormats(formats, &count, kKRClipboardAll), 2u);

    // Adding a clipboard under a taken id replaces (and stops) the old one.
    cKRAutoRef<cIKRClipboard> c(new cKRClipboardObject);
    c->SetID(5);
    service->AddClipboard(c);
    EXPECT_EQ(service->GetClipboard(5), c.Get());
    // The test's own reference keeps b alive after its removal, so its emptied state can still be
    // checked.
    EXPECT_FALSE(b->HasFormat(42));  // stopping emptied it
    EXPECT_TRUE(service->RemoveClipboardObject(c));
    // The first call took c out of the map, so the second finds no match.
    EXPECT_FALSE(service->RemoveClipboardObject(c));
    // Clipboards 0 and 3 are still registered here, and one call removes both.
    EXPECT_TRUE(service->RemoveClipboard(kKRClipboardAll));
    EXPECT_EQ(service->GetClipboardCount(), 0u);
}
