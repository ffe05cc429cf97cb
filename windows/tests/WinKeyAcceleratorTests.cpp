/*
 * Checks the key accelerator table at three levels: how a key code is composed, what the table
 * answers to direct calls, and what a key press does on its way through a window, the table and
 * the message server. The fixture makes a new table for each test, and its listener records what
 * the bus delivers. A test that watches the bus calls StartBus before it binds keys and StopBus at
 * its end. The last test takes the bindings from a text resource instead of adding them by hand.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/VirtualKeys.h"
#include "resdb/persist/BQWinKeyAcceleratorRes.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "windows/KRWinKeyAccelerator.h"
#include "windows/tests/WinTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// These values appear again as literals in the text of the last test, so a change here has to be
// made there too.
constexpr uint32_t kSave = 0x5a0e0001, kSaveReleased = 0x5a0e0002, kShiftAlone = 0x5a0e0003;

// Listens on the bus for the bound message types.
class Listener final : public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The counts are fixed because the listener is a plain member of the fixture and does not live
    // by its references.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        // The record is copied, so the tests can compare it after the sender's own is gone.
        seen.push_back(*record);
        return true;
    }
    std::vector<cKRMessage> seen;
};

class KeyAccelerator : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        table.Adopt(static_cast<cIKRWinKeyAccelerator*>(cKRWinKeyAccelerator::Create()));
        table->AddRef();
    }
    void TearDown() override {
        table.Reset();
        WinFixture::TearDown();
    }
    // Adds a message server and listens there for the test's message types.
    void StartBus() {
        // A failed ASSERT here leaves only this helper, not the test that called it.
        cKRAutoRef<cIKRSystemService> server;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        // Services are cached, so the cache is reset before KRGetMessageServer is asked for the
        // server just added.
        KRResetCachedServices();
        for (uint32_t type : {kSave, kSaveReleased, kShiftAlone})
            ASSERT_TRUE(KRGetMessageServer()->AddListener(&listener, type));
    }
    void StopBus() {
        // Without a bus there is nothing to unsubscribe from, so a null server is skipped.
        if (cIKRMessageServer* bus = KRGetMessageServer())
            for (uint32_t type : {kSave, kSaveReleased, kShiftAlone}) bus->RemoveListener(&listener, type);
    }
    cKRAutoRef<cIKRWinKeyAccelerator> table;
    Listener listener;
};

// Modifier bits move up by 16: 0x8 becomes 0x80000. Of 0x10001, bit 0 becomes 0x10000, while bit
// 16 would land on bit 32 and is lost, which leaves 0x10041.
TEST(KeyCode, ComposesTheKeyFromTheModifierWord) {
    const struct {
        uint32_t key, modifiers;
        bool down;
        uint32_t code;
    } cases[] = {
        {0x41, 0, true, 0x41},
        {0x41, 0, false, 0x10000041},                   // a release sets bit 28
        {0x41, kKRWinModControl | kKRWinModShift, true, 0x30041},
        {0x41, kKRWinModAlt | 0x70, true, 0x40041},     // held mouse buttons change nothing
        {0x41, 0x8, true, 0x80041},                     // bit 3 passes through
        {0x41, 0x10001, true, 0x10041},                 // bits above 15 fall out
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRComposeKeyCode(c.key, c.modifiers, c.down), c.code) << std::hex << c.key << " " << c.modifiers;
}

TEST_F(KeyAccelerator, KeyMessagesFindTheirBindingsAndModifierKeysAloneNever) {
    const uint32_t s = 'S';
    EXPECT_TRUE(table->AddAcceleratorType(s | kKRKeyCodeControl, kSave));
    EXPECT_TRUE(table->AddAcceleratorType(s | kKRKeyCodeUp, kSaveReleased));
    // Both shift bindings are accepted, so the zero results for the shift keys below come from the
    // translation refusing them and not from a missing entry.
    EXPECT_TRUE(table->AddAcceleratorType(platform::VK_SHIFT | kKRKeyCodeShift, kShiftAlone));
    EXPECT_TRUE(table->AddAcceleratorType(platform::VK_LSHIFT | kKRKeyCodeShift, kShiftAlone));
    // A match needs the whole code. S released with control held carries both the up bit and the
    // control bit, and neither binding for S has both. The last two rows carry a bound key and
    // modifier, but their message types are not key presses or releases.
    const struct {
        cKRMessage message;
        uint32_t type;  // 0: no binding
    } cases[] = {
        {{kKRWinKeyDown, s, kKRWinModControl, 1}, kSave},
        {{kKRWinKeyDown, s, kKRWinModControl | kKRWinModLeftButton, 1}, kSave},
        {{kKRWinKeyUp, s, 0, 1}, kSaveReleased},
        {{kKRWinKeyDown, s, 0, 1}, 0},
        {{kKRWinKeyUp, s, kKRWinModControl, 1}, 0},
        {{kKRWinKeyDown, s, 0xffffffff, 1}, 0},
        {{kKRWinKeyDown, platform::VK_SHIFT, kKRWinModShift, 1}, 0},
        {{kKRWinKeyDown, platform::VK_LSHIFT, kKRWinModShift, 1}, 0},
        {{kKRWinCharacter, s, kKRWinModControl, 1}, 0},
        {{kKRWinLeftDown, s, kKRWinModControl, 1}, 0},
    };
    for (const auto& c : cases) {
        // A value that is no bound type shows whether the call wrote to the output, which a start
        // value of 0 could hide.
        uint32_t type = 0xdead;
        EXPECT_EQ(table->TranslateKeyMessageType(c.message, &type), c.type != 0) << c.message.type << " " << c.message.param1;
        EXPECT_EQ(type, c.type ? c.type : 0xdead) << "out is untouched without a binding";
    }
}

TEST_F(KeyAccelerator, ASecondBindingKeepsTheFirstAndRemovalAnswersWhetherItWasBound) {
    EXPECT_TRUE(table->AddAccelerator('A', cKRMessage{kSave, 1, 2, 3}));
    // Adding to a bound key returns true although the old message stays, so the result does not
    // tell whether the new one was stored.
    EXPECT_TRUE(table->AddAccelerator('A', cKRMessage{kSaveReleased, 4, 5, 6}));
    cKRMessage found;
    ASSERT_TRUE(table->FindAccelerator('A', 0, true, &found));
    EXPECT_EQ(found, (cKRMessage{kSave, 1, 2, 3}));
    EXPECT_TRUE(table->RemoveAccelerator('A'));
    // One removal frees the key: the second message was not kept behind the first.
    EXPECT_FALSE(table->RemoveAccelerator('A'));
    EXPECT_FALSE(table->FindAccelerator('A', 0, true, &found));
}

TEST_F(KeyAccelerator, HasAcceleratorMasksOnlyTheStoredCode) {
    // The two flags choose which bits of this stored code count. With both false it is compared as
    // plain B. With only keyUp set it keeps its up bit, so B with the up bit matches and plain B
    // does not.
    table->AddAcceleratorType('B' | kKRKeyCodeAlt | kKRKeyCodeShift | kKRKeyCodeUp, kSave);
    const struct {
        uint32_t code;
        bool modifiers, keyUp, found;
    } cases[] = {
        {'B', false, false, true},
        {'B' | kKRKeyCodeAlt, false, false, false},  // the given code is not masked
        {'B' | kKRKeyCodeUp, false, true, true},
        {'B', false, true, false},
        {'B' | kKRKeyCodeAlt | kKRKeyCodeShift, true, false, true},
        {'B' | kKRKeyCodeAlt, true, false, false},
        {'C', false, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(table->HasAccelerator(c.code, c.modifiers, c.keyUp), c.found) << std::hex << c.code;
}

TEST_F(KeyAccelerator, GetKeysForTypeStoresUpToTheCapacityAndCountsEveryMatch) {
    // Added out of order on purpose of the check: the results come back by ascending code, M
    // (0x4d) before Z (0x5a), and A with control last because its modifier bit lies above the key
    // bits.
    for (uint32_t code : {uint32_t('Z'), 'A' | kKRKeyCodeControl, uint32_t('M')}) table->AddAcceleratorType(code, kSave);
    table->AddAcceleratorType('Q', kSaveReleased);
    const struct {
        uint32_t capacity;
        std::vector<uint32_t> stored;
    } cases[] = {
        {0, {}},
        {2, {'M', 'Z'}},
        {5, {'M', 'Z', 'A' | kKRKeyCodeControl}},
    };
    for (const auto& c : cases) {
        // The count goes in as the capacity and comes back as the number stored, while the return
        // value stays 3 even when nothing fits. The array must hold the largest capacity in the
        // cases.
        uint32_t keys[5] = {}, count = c.capacity;
        EXPECT_EQ(table->GetKeysForType(kSave, keys, &count), 3u);
        EXPECT_EQ(std::vector<uint32_t>(keys, keys + count), c.stored) << c.capacity;
    }
}

TEST_F(KeyAccelerator, AWindowHoldingTheTableSendsTheBoundMessageThroughTheBus) {
    StartBus();
    ASSERT_TRUE(table->Init());
    table->AddAccelerator('S' | kKRKeyCodeControl, cKRMessage{kSave, 7, 8, 9});
    TestWin* window = Add({0, 0, 10, 10});
    // From here the window passes its key messages to the table; its DoMessage returns true for a
    // bound key and false for an unbound one.
    ASSERT_TRUE(window->SetAccelerators(table.Get()));
    cKRWinMessage press{kKRWinKeyDown, 'S', kKRWinModControl, 1}, other{kKRWinKeyDown, 'T', 0, 1};
    EXPECT_TRUE(window->DoMessage(&press));
    EXPECT_FALSE(window->DoMessage(&other));
    ASSERT_EQ(listener.seen.size(), 1u);
    EXPECT_EQ(listener.seen[0], (cKRMessage{kSave, 7, 8, 9}));
    // Without a server the key still counts as bound.
    EXPECT_TRUE(table->Shutdown());
    EXPECT_TRUE(table->TranslateAndSend(press));
    EXPECT_EQ(listener.seen.size(), 1u);
    // The window lets go of the table before the fixture releases its own reference.
    window->SetAccelerators(nullptr);
    StopBus();
}

TEST_F(KeyAccelerator, TheResourceFillsTheTableWithItsBindings) {
    // Each line gives modifiers and a key, then the message type and optional parameters. The
    // third line binds control s again, and as with AddAccelerator the first binding stays, so the
    // lookup below finds 1 2 3 and not the later type.
    const std::string text = "control s = 0x5a0e0001 1 2 3\ns up = 0x5a0e0002\ncontrol s = 0x5a0e0003\n";
    cKRAutoRef<cMemoryTestRecord> record;
    record.Adopt(new cMemoryTestRecord(1, std::vector<uint8_t>(text.begin(), text.end())));
    record->SetKey(cKRResKey(cBQWinKeyAcceleratorRes::kType, 0, 1));
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(cBQWinKeyAcceleratorResFactory::Create()->QueryInterface(cIKRPersistResourceFactory::kIID,
                                                                        factory.ReceiveVoid()));
    cKRAutoRef<cIBQWinKeyAcceleratorRes> resource;
    ASSERT_TRUE(factory->CreateFromRecordDefault(record.Get(), cIBQWinKeyAcceleratorRes::kIID, resource.ReceiveVoid()));
    // A null resource is refused, and the same table can still be filled afterwards.
    EXPECT_FALSE(KRFillKeyAccelerator(nullptr, table.Get()));
    ASSERT_TRUE(KRFillKeyAccelerator(resource.Get(), table.Get()));
    cKRMessage found;
    ASSERT_TRUE(table->FindAccelerator('S', kKRWinModControl, true, &found));
    EXPECT_EQ(found, (cKRMessage{kSave, 1, 2, 3}));
    uint32_t type = 0;
    EXPECT_TRUE(table->FindAcceleratorType('S', 0, false, &type));
    EXPECT_EQ(type, kSaveReleased);
}

}  // namespace
