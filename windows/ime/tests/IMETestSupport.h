/*
 * Gives IME tests a fake input method, a recorder and a fixture that joins them to a real manager.
 * A test sets the fake's public fields, passes window messages in through Offer and calls Deliver
 * to dispatch what was posted; the recorder then holds the outcome in arrival order. The message
 * servers have to exist before the window manager starts, and the fake has to be installed before
 * the IME manager's Init.
 */
#pragma once
// The IME manager over a scripted input method, with the message servers it posts
// through, on the headless window fixture; a recorder keeps the IME records and the
// character events the manager sends.
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "platform/InputMethod.h"
#include "windows/ime/KRWinIMEMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace imetest {

// An input method whose strings, cursor, lists and status the test sets.
class ScriptedInputMethod final : public cKRWinIMEInputMethod {
public:
    uintptr_t GetContext(uintptr_t) override { return hasContext ? 0x1ce : 0; }
    bool ReleaseContext(uintptr_t, uintptr_t) override { return true; }
    bool GetOpenStatus(uintptr_t) override { return open; }
    // Counts calls, not changes of value: setting an open method open again still adds one. A test
    // that writes the open field directly is not counted.
    bool SetOpenStatus(uintptr_t, bool on) override {
        open = on;
        ++statusChanges;
        return true;
    }
    bool Notify(uintptr_t, uint32_t action, uint32_t index, uint32_t value) override {
        notified.push_back({action, index, value});
        return true;
    }
    bool SetCompositionString(uintptr_t, const char16_t*, uint32_t) override { return acceptsStrings; }
    // The cursor comes back as the return value with the buffer untouched. Strings are measured in
    // bytes without a terminator, so three characters answer 6 to a size query. An index other
    // than the cursor, attribute and result ones reads the composition.
    int32_t GetCompositionString(uintptr_t, uint32_t index, void* buffer, uint32_t bytes) override {
        if (index == platform::GCS_CURSORPOS) return cursor;
        if (index == platform::GCS_COMPATTR) return Copy(attributes.data(), attributes.size(), buffer, bytes);
        const std::u16string& text = index == platform::GCS_RESULTSTR ? result : composition;
        return Copy(text.data(), text.size() * 2, buffer, bytes);
    }
    // Asked with zero bytes it answers the size needed, then copies on a second call. An index
    // past the last list, an empty list and a buffer that is too small all answer 0.
    uint32_t GetCandidateList(uintptr_t, uint32_t index, void* buffer, uint32_t bytes) override {
        if (index >= lists.size() || lists[index].empty()) return 0;
        const std::vector<uint8_t>& list = lists[index];
        if (bytes == 0) return uint32_t(list.size());
        if (bytes < list.size()) return 0;
        std::memcpy(buffer, list.data(), list.size());
        return uint32_t(list.size());
    }
    bool SetCompositionRect(uintptr_t, int32_t left, int32_t top, int32_t right, int32_t bottom) override {
        area = {left, top, right, bottom};
        return true;
    }
    intptr_t DefaultHandling(uintptr_t, uint32_t, uintptr_t, intptr_t lParam) override {
        // Kept so that a test can see which lParam reached default handling; the fixed 7 lets it
        // recognise this result when the hook passes it on.
        defaultLParam = lParam;
        return 7;
    }

    // A list as the system lays it out: header, offsets, zero-terminated strings.
    static std::vector<uint8_t> MakeList(const std::vector<std::u16string>& candidates, uint32_t selection,
                                         uint32_t style = 1) {
        // Six 32-bit words, then one offset per candidate. For "ab" and "c" the header is 24 + 8 =
        // 32 bytes, the strings start at 32 and 38, and the list is 42 bytes long.
        const uint32_t header = 24 + 4 * uint32_t(candidates.size());
        std::vector<uint8_t> list(header);
        std::vector<uint32_t> offsets;
        for (const std::u16string& candidate : candidates) {
            offsets.push_back(uint32_t(list.size()));
            const auto* bytes = reinterpret_cast<const uint8_t*>(candidate.c_str());
            // The extra character is the terminator, which c_str guarantees to be there.
            list.insert(list.end(), bytes, bytes + (candidate.size() + 1) * 2);
        }
        // Written last, since the total size in the first word is known only once the strings are
        // in.
        const uint32_t words[6] = {uint32_t(list.size()), style, uint32_t(candidates.size()), selection, 0, 9};
        std::memcpy(list.data(), words, sizeof words);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!offsets.empty()) std::memcpy(list.data() + 24, offsets.data(), offsets.size() * 4);
        return list;
    }

    bool hasContext = true;
    bool open = true;
    bool acceptsStrings = true;
    int statusChanges = 0;
    std::u16string composition, result;
    std::vector<uint8_t> attributes;
    int32_t cursor = 0;
    std::array<std::vector<uint8_t>, 32> lists;
    std::vector<std::array<uint32_t, 3>> notified;
    intptr_t defaultLParam = 0;
    std::array<int32_t, 4> area{};

private:
    // Zero bytes asks for the size. A buffer that is too short gets the error code and nothing is
    // written, so there are no partial strings.
    static int32_t Copy(const void* data, size_t size, void* buffer, uint32_t bytes) {
        if (bytes == 0) return int32_t(size);
        if (bytes < size) return platform::IMM_ERROR_GENERAL;
        std::memcpy(buffer, data, size);
        return int32_t(size);
    }
};

// Keeps the IME records the bus delivers and the character bytes of the second bus.
class Recorder final : public cIKRWinMessageReceiver, public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The recorder is a member of the fixture, so its lifetime does not follow these counts.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        // Stored by value, so tests can read the record after its delivery has ended.
        records.push_back(*record);
        return true;
    }
    bool DoMessage(cIKRMessage2* message) override {
        cKRAutoRef<nKRGraphic4::cIKeyEvent> key;
        // Messages that are not key events, and key events of other kinds, are passed over. The
        // code is narrowed to one char, so a multibyte character shows up as its separate bytes.
        if (message->QueryInterface(nKRGraphic4::cIKeyEvent::kIID, reinterpret_cast<void**>(key.Receive())) &&
            key->GetKind() == nKRGraphic4::kKeyCharacter)
            characters.push_back(char(key->GetCode()));
        return true;
    }
    // Reduces the records to their types, so that a test can compare a whole sequence at once.
    std::vector<uint32_t> Kinds() const {
        std::vector<uint32_t> out;
        for (const cKRMessage& record : records) out.push_back(record.type);
        return out;
    }
    std::vector<cKRMessage> records;
    std::string characters;
};

// SetUp and TearDown both walk this list, which keeps registrations and removals matched; a kind
// that is not in it is not recorded.
inline constexpr uint32_t kRecordKinds[] = {
    kKRWinIMECompositionStart, kKRWinIMECompositionEnd,  kKRWinIMECompositionChanged, kKRWinIMECursorMoved,
    kKRWinIMEResultDelivered,  kKRWinIMECandidatesOpen,  kKRWinIMECandidatesClose,    kKRWinIMECandidatesChanged};

// Adds the two message servers before the window manager starts, then the IME manager
// with a scripted input method.
template <class Base = WinFixture>
class IMEFixture : public Base {
protected:
    void AddServicesBeforeManager() override {
        Base::AddServicesBeforeManager();
        for (cIKRUnknown* made : {cKRMessageServer::Create(), cKRMessageServer2::Create()}) {
            cKRAutoRef<cIKRSystemService> server;
            ASSERT_TRUE(KRQueryInterface(made, server.Receive()));
            ASSERT_TRUE(this->mFrameWork->AddSystemService(server));
            ASSERT_TRUE(server->Init());
        }
        // Drops lookups cached earlier, so that KRGetMessageServer in SetUp finds the servers just
        // added.
        KRResetCachedServices();
    }
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        bus = KRGetMessageServer();
        bus2 = KRGetMessageServer2();
        ASSERT_TRUE(bus && bus2);
        for (uint32_t kind : kRecordKinds) bus->AddListener(&recorder, kind);
        bus2->AddNotification(&recorder, nKRGraphic4::kKeyMessageType);
        imeManager.Adopt(static_cast<cKRWinIMEMgr*>(static_cast<cIKRSystemService*>(cKRWinIMEMgr::Create())));
        imeManager->AddRef();
        auto scripted = std::make_unique<ScriptedInputMethod>();
        // Taken before the move, which leaves the unique_ptr empty.
        method = scripted.get();
        imeManager->SetInputMethod(std::move(scripted));
        ASSERT_TRUE(this->mFrameWork->AddSystemService(imeManager.Get()));
        ASSERT_TRUE(imeManager->Init());
    }
    void TearDown() override {
        // The pointers are still null when SetUp stopped early. The recorder is unhooked while the
        // servers still exist and before it is destroyed with the fixture.
        if (bus)
            for (uint32_t kind : kRecordKinds) bus->RemoveListener(&recorder, kind);
        if (bus2) bus2->RemoveNotification(&recorder, nKRGraphic4::kKeyMessageType);
        if (imeManager) imeManager->Shutdown();
        imeManager.Reset();
        Base::TearDown();
    }

    // The message as the device window offers it; answers {result, handled}.
    std::pair<intptr_t, bool> Offer(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
        // Starts false, so a message the hook leaves alone reads as not handled.
        bool handled = false;
        const intptr_t result = imeManager->GetHook()->HookMessage(1, message, wParam, lParam, &handled);
        return {result, handled};
    }
    // Delivers what the IME manager posted.
    void Deliver() { bus->DispatchPostedMessages(); }

    cIKRMessageServer* bus = nullptr;
    cIKRMessageServer2* bus2 = nullptr;
    Recorder recorder;
    cKRAutoRef<cKRWinIMEMgr> imeManager;
    ScriptedInputMethod* method = nullptr;  // the manager owns it
};

}  // namespace imetest
