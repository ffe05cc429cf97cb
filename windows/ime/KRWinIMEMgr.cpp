/*
 * Turns the input method's window messages into the composition and candidate records that
 * listeners read, and committed text into key characters. SetImeInput comes first: it installs the
 * hook and fetches the window whose input context the other calls use. HookMessage then hands the
 * messages to the On... handlers, which read the input method, update mComposition or mCandidates
 * and post the record's address. Operations such as OpenCandidateList go the other way: they ask
 * the input method to act, and the state follows when its notification comes back.
 */
#include "windows/ime/KRWinIMEMgr.h"

#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "platform/InputMethod.h"
#include "windows/ime/KRWinIMEText.h"

#include <algorithm>
#include <cstring>

namespace {

// The manager constructed last, without a reference. The destructor clears it only when it still
// names the dying object, so the end of an older manager does not hide a newer one.
cKRWinIMEMgr* sCurrent = nullptr;

// p2 of the start record points at this value.
const uint32_t kStartValue = 1;

// The input method's attribute bytes as the record's values.
uint8_t RecordAttribute(uint8_t attribute) {
    switch (attribute) {
        case platform::ATTR_INPUT: return kKRWinIMEAttrInput;
        case platform::ATTR_TARGET_CONVERTED: return kKRWinIMEAttrTargetConverted;
        case platform::ATTR_INPUT_ERROR: return kKRWinIMEAttrConverted;
        default: return kKRWinIMEAttrNone;
    }
}

constexpr uint32_t kCandidateHeaderWords = 6;  // size, style, count, selection, page start, page size
constexpr uint64_t kCandidateHeaderBytes = kCandidateHeaderWords * 4;

// Copies the bytes because a string or word offset need not suit an aligned 32-bit read. The
// caller must have checked that offset + 4 lies within the bytes.
uint32_t Word(const std::vector<uint8_t>& bytes, uint64_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The candidates of one list: every entry's string, checked against the list's size; a
// code-style list of one entry gives the code as its one candidate.
bool ParseCandidateList(const std::vector<uint8_t>& list, std::vector<std::u16string>& out, uint32_t* selection) {
    if (list.size() < kCandidateHeaderBytes) return false;
    // The size the list states may differ from the bytes really read; the smaller one bounds the
    // reads below.
    const uint64_t size = std::min<uint64_t>(Word(list, 0), list.size());
    const uint32_t style = Word(list, 4), count = Word(list, 8);
    // Three candidates need 3 * 4 + 24 = 36 bytes. The sum is done in 64 bits because a count of
    // 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
    if (uint64_t(count) * 4 + kCandidateHeaderBytes > size) return false;
    *selection = Word(list, 12);
    // In this form the first slot after the header holds the character code itself, not the offset
    // of a string.
    if (style == platform::IME_CAND_CODE && count == 1) {
        const uint32_t code = Word(list, kCandidateHeaderBytes);
        std::u16string candidate;
        // Codes above 0xFFFF become a surrogate pair: 0x20000 less 0x10000 is 0x10000, which gives
        // 0xD840 and 0xDC00. Code 0 or one above 0x10FFFF leaves the candidate empty.
        if (code >= 0x10000 && code <= 0x10FFFF) {
            candidate.push_back(char16_t(0xD800 + ((code - 0x10000) >> 10)));
            candidate.push_back(char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else if (code > 0 && code < 0x10000) {
            candidate.push_back(char16_t(code));
        }
        out.push_back(std::move(candidate));
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // An offset beyond the list makes the loop below end at once. The empty string is still
        // added, so later candidates keep the index the input method knows them by.
        const uint64_t offset = Word(list, kCandidateHeaderBytes + uint64_t(i) * 4);
        std::u16string candidate;
        // The string runs to its zero unit, never past the list.
        for (uint64_t at = offset; at + 2 <= size && candidate.size() < cKRWinIMEMgr::kMaxUnits; at += 2) {
            char16_t unit = 0;
            std::memcpy(&unit, list.data() + at, sizeof unit);
            if (unit == 0) break;
            candidate.push_back(unit);
        }
        out.push_back(std::move(candidate));
    }
    return true;
}

}  // namespace

// Holds the window's input context for one scope. The destructor reads the owner's mWindow and
// mMethod again, so neither may change while a cContext lives. A zero context is not released.
cKRWinIMEMgr::cContext::cContext(cKRWinIMEMgr* owner)
    : mOwner(owner), mContext(owner->mMethod->GetContext(owner->mWindow)) {}

cKRWinIMEMgr::cContext::~cContext() {
    if (mContext) mOwner->mMethod->ReleaseContext(mOwner->mWindow, mContext);
}

bool cKRWinIMEMgr::cHook::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageHook::kIID)
        return KRAnswerInterface<cIKRMessageHook>(this, out);
    return o->QueryInterface(iid, out);
}

cKRWinIMEMgr::cKRWinIMEMgr() : mMethod(std::make_unique<cKRWinIMEInputMethod>()) { sCurrent = this; }

cKRWinIMEMgr::~cKRWinIMEMgr() {
    if (sCurrent == this) sCurrent = nullptr;
}

cIKRUnknown* cKRWinIMEMgr::Create() { return static_cast<cIKRSystemService*>(new cKRWinIMEMgr); }

cKRWinIMEMgr* cKRWinIMEMgr::Current() { return sCurrent; }

bool cKRWinIMEMgr::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessageHook::kIID)
        return KRAnswerInterface<cIKRMessageHook>(&mHook, out);
    return cKRWinIMEMgrBase::QueryInterface(iid, out);
}

// Null brings back the platform's input method, so mMethod can be called without a test.
void cKRWinIMEMgr::SetInputMethod(std::unique_ptr<cKRWinIMEInputMethod> method) {
    mMethod = method ? std::move(method) : std::make_unique<cKRWinIMEInputMethod>();
}

bool cKRWinIMEMgr::IsOpen() {
    cContext context(this);
    return context && mMethod->GetOpenStatus(context.Get());
}

bool cKRWinIMEMgr::SetOpen(bool on) {
    cContext context(this);
    return context && mMethod->SetOpenStatus(context.Get(), on);
}

bool cKRWinIMEMgr::CancelComposition(bool keep) {
    cContext context(this);
    if (!context) return false;
    // With keep false, the second test holds when nothing is being composed. The input method is
    // thus told to cancel just when keep is false and a composition runs.
    if (keep || keep == mComposition.composing) return true;
    return mMethod->Notify(context.Get(), platform::NI_COMPOSITIONSTR, platform::CPS_CANCEL, 0);
}

bool cKRWinIMEMgr::SetCompositionString(const char16_t* text, uint32_t count) {
    cContext context(this);
    if (!context || count > kMaxUnits) return false;
    // The input method comes first: if it refuses the text, the manager's own record stays as it
    // was. The count was bounded above, before it is doubled into bytes.
    if (!mMethod->SetCompositionString(context.Get(), text, count * 2)) return false;
    return cKRWinIMEMgrBase::SetCompositionString(text, count);
}

bool cKRWinIMEMgr::OpenCandidateList(bool on) {
    cContext context(this);
    if (!context) return false;
    // The flag is changed by OnNotify and not here, so it tells what the input method last
    // reported.
    if (on == mCandidates.open) return true;
    return mMethod->Notify(context.Get(), on ? platform::NI_OPENCANDIDATE : platform::NI_CLOSECANDIDATE, 0, 0);
}

bool cKRWinIMEMgr::SelectCandidate(uint32_t index) {
    cContext context(this);
    if (!context || !mCandidates.IsIndexValid(index)) return false;
    return mMethod->Notify(context.Get(), platform::NI_SELECTCANDIDATESTR, 0, index);
}

bool cKRWinIMEMgr::SetImeInput(bool on) {
    if (on == mImeInput) return true;
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<nKRGraphic4::cIInputWindowAccess> input;
    if (!framework || !framework->GetSystemService(nKRGraphic4::kInputServiceID,
                                                   nKRGraphic4::cIInputWindowAccess::kIID, input.ReceiveVoid()))
        return false;
    input->SetMessageHook(&mHook, on);
    mWindow = input->GetWindowHandle();
    mImeInput = on;
    return true;
}

bool cKRWinIMEMgr::SetCompositionArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    cContext context(this);
    return context && mMethod->SetCompositionRect(context.Get(), left, top, right, bottom);
}

intptr_t cKRWinIMEMgr::HookMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                  bool* handled) {
    using namespace platform;
    bool taken = true;
    intptr_t result = 1;
    switch (message) {
        case WM_INPUTLANGCHANGE:
            OnLanguageChange(lParam);
            // The language is noted, yet the message is reported as not taken, so that its usual
            // handling can go on.
            taken = false;
            result = 0;
            break;
        case WM_IME_STARTCOMPOSITION: OnStartComposition(); break;
        case WM_IME_ENDCOMPOSITION: OnEndComposition(); break;
        case WM_IME_COMPOSITION: OnComposition(lParam); break;
        // The system never draws a composition window of its own: the program draws it.
        case WM_IME_SETCONTEXT:
            result = mMethod->DefaultHandling(
                window, message, wParam, intptr_t(uintptr_t(lParam) & ~uintptr_t(ISC_SHOWUICOMPOSITIONWINDOW)));
            break;
        case WM_IME_NOTIFY: OnNotify(wParam, lParam); break;
        // Characters arrive through the result string alone.
        case WM_IME_COMPOSITIONFULL:
        case WM_IME_CHAR: break;
        default:
            taken = false;
            result = 0;
            break;
    }
    if (handled) *handled = taken;
    return result;
}

void cKRWinIMEMgr::OnLanguageChange(intptr_t layout) {
    cIKRLocaleService* locale = KRGetLocaleService();
    if (!locale) return;
    // The low word of a keyboard layout is its language id.
    const uint32_t language = locale->GetLanguageFromLCID(uint32_t(uintptr_t(layout) & 0xFFFF));
    mComposition.language = language;
    mCandidates.language = language;
}

void cKRWinIMEMgr::OnStartComposition() {
    // A repeated start would otherwise wipe the running composition and post a second start
    // record.
    if (mComposition.composing) return;
    mComposition.Reset();
    mComposition.composing = true;
    // p2 is an address that is read after this method has returned, hence a constant with static
    // lifetime and not a local.
    Post(kKRWinIMECompositionStart, reinterpret_cast<uintptr_t>(GetComposition()),
         reinterpret_cast<uintptr_t>(&kStartValue));
}

void cKRWinIMEMgr::OnEndComposition() {
    // The pending flag goes into p2 by value, before Reset touches the composition.
    Post(kKRWinIMECompositionEnd, reinterpret_cast<uintptr_t>(GetComposition()), mComposition.resultPending ? 1 : 0);
    mComposition.Reset();
    mComposition.composing = false;
}

// Asks for the size first, then reads. Both answers are bytes: 10 needed make room for 5 units,
// and if the second call delivers 6, the text is cut to 3. A negative or zero answer gives an
// empty string.
std::u16string cKRWinIMEMgr::ReadString(uintptr_t context, uint32_t index) {
    const int32_t needed = mMethod->GetCompositionString(context, index, nullptr, 0);
    if (needed <= 0) return {};
    const uint32_t units = std::min<uint32_t>(uint32_t(needed) / 2, kMaxUnits);
    std::u16string text(units, u'\0');
    const int32_t read = mMethod->GetCompositionString(context, index, text.data(), units * 2);
    if (read <= 0) return {};
    text.resize(std::min<uint32_t>(units, uint32_t(read) / 2));
    return text;
}

std::vector<uint8_t> cKRWinIMEMgr::ReadAttributes(uintptr_t context) {
    const int32_t needed = mMethod->GetCompositionString(context, platform::GCS_COMPATTR, nullptr, 0);
    if (needed <= 0) return {};
    // Attributes take one byte per UTF-16 unit, so the limit in units applies without doubling.
    std::vector<uint8_t> bytes(std::min<uint32_t>(uint32_t(needed), kMaxUnits), 0);
    const int32_t read =
        mMethod->GetCompositionString(context, platform::GCS_COMPATTR, bytes.data(), uint32_t(bytes.size()));
    if (read <= 0) return {};
    bytes.resize(std::min<size_t>(bytes.size(), size_t(read)));
    for (uint8_t& byte : bytes) byte = RecordAttribute(byte);
    return bytes;
}

void cKRWinIMEMgr::OnComposition(intptr_t lParam) {
    const uint32_t flags = uint32_t(uintptr_t(lParam));
    // The old text and cursor are copied before Set replaces them, so that records are posted for
    // real changes. Parts whose flag is missing from lParam keep their old values.
    const std::u16string oldString = mComposition.String();
    const uint32_t oldCursor = mComposition.cursor;
    cContext context(this);
    if (!context) return;
    std::u16string text = oldString;
    std::vector<uint8_t> attributes(mComposition.attributes, mComposition.attributes + (mComposition.attributes
                                                                                             ? mComposition.length
                                                                                             : 0));
    uint32_t cursor = oldCursor;
    if (flags & platform::GCS_COMPATTR) attributes = ReadAttributes(context.Get());
    if (flags & platform::GCS_COMPSTR) text = ReadString(context.Get(), platform::GCS_COMPSTR);
    // Read after the composition string: when one message brings both, the result replaces it and
    // is what gets delivered.
    if (flags & platform::GCS_RESULTSTR) {
        text = ReadString(context.Get(), platform::GCS_RESULTSTR);
        mComposition.resultPending = true;
    }
    if (flags & platform::GCS_CURSORPOS) {
        // For this index the return value is the cursor itself and not a size; a negative one is a
        // failure and counts as 0.
        const int32_t at = mMethod->GetCompositionString(context.Get(), platform::GCS_CURSORPOS, nullptr, 0);
        cursor = at < 0 ? 0 : uint32_t(at);
    }
    mComposition.Set(std::move(text), std::move(attributes), cursor);
    const uintptr_t record = reinterpret_cast<uintptr_t>(GetComposition());
    if (mComposition.String() != oldString) Post(kKRWinIMECompositionChanged, record);
    if (mComposition.cursor != oldCursor) Post(kKRWinIMECursorMoved, record);
    // The characters are sent before the record is posted, so the text is on its way when
    // listeners learn of the result. The flag is cleared last, so an end message that follows
    // posts p2 as 0.
    if (mComposition.resultPending) {
        DeliverAsCharacters(mComposition.String());
        Post(kKRWinIMEResultDelivered, record);
        mComposition.resultPending = false;
    }
}

// Sends the text as UTF-8, one key event per byte: U+00E9 becomes 0xC3 and 0xA9, sent as -61 and
// -87. Without the second message server nothing is sent.
void cKRWinIMEMgr::DeliverAsCharacters(const std::u16string& text) {
    cIKRMessageServer2* server = SecondServer();
    if (!server) return;
    for (char byte : KRWinIMEToUTF8(text)) {
        cKRAutoRef<nKRGraphic4::cKeyMessage> key(nKRGraphic4::cKeyMessage::New());
        if (!key) return;
        // As typed text arrives: one byte per event, sign-extended as the device window sends it.
        key->Set(nKRGraphic4::kKeyCharacter, int32_t(int8_t(byte)), 0, 1);
        server->SendMessage(key.Get());
    }
}

void cKRWinIMEMgr::OnNotify(uintptr_t command, intptr_t lists) {
    const uintptr_t record = reinterpret_cast<uintptr_t>(GetCandidates());
    switch (command) {
        case platform::IMN_OPENCANDIDATE:
            ReadCandidateLists(uint32_t(uintptr_t(lists)));
            mCandidates.open = true;
            // Open goes out before the change record, so a listener can have its window ready when
            // the candidates come.
            Post(kKRWinIMECandidatesOpen, 0);
            Post(kKRWinIMECandidatesChanged, record);
            break;
        case platform::IMN_CHANGECANDIDATE:
            ReadCandidateLists(uint32_t(uintptr_t(lists)));
            Post(kKRWinIMECandidatesChanged, record);
            break;
        case platform::IMN_CLOSECANDIDATE:
            Post(kKRWinIMECandidatesClose, record);
            mCandidates.Reset();
            break;
        default: break;
    }
}

// Bit n of listBits stands for list n: 0x5 reads list 0, then list 2, and passes each one that
// parses to Set. A list that is absent, too large or malformed is skipped without giving up the
// others.
bool cKRWinIMEMgr::ReadCandidateLists(uint32_t listBits) {
    cContext context(this);
    if (!context) return false;
    for (uint32_t index = 0; index < 32; ++index) {
        if (!(listBits & (1u << index))) continue;
        const uint32_t size = mMethod->GetCandidateList(context.Get(), index, nullptr, 0);
        if (size == 0 || size > kMaxCandidateListBytes) continue;
        std::vector<uint8_t> list(size, 0);
        const uint32_t read = mMethod->GetCandidateList(context.Get(), index, list.data(), size);
        if (read == 0) continue;
        // The second call may deliver less than the size announced; the unread tail must go, since
        // ParseCandidateList trusts the vector's size as its bound.
        list.resize(std::min(size, read));
        std::vector<std::u16string> candidates;
        uint32_t selection = 0;
        if (!ParseCandidateList(list, candidates, &selection)) continue;
        mCandidates.Set(std::move(candidates), selection);
    }
    return true;
}
