/*
 * Implements a clipboard as a map of items by format, with a change counter and optional change
 * messages. SetText wraps its text in an item for SetData, which clears what is replaced through
 * RemoveData, stores the item, counts and announces the change, and hands text on clipboard 0 to
 * the viewer. Text imported by the viewer comes in through the same SetText. Methods call each
 * other with the lock held, so it must allow re-entry by the same thread.
 */
#include "framework/clipboard/KRClipboard.h"
#include "framework/clipboard/KRClipboardViewer.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/threads/KRMessageServer.h"

namespace {
constexpr uint32_t kChangeStarted = 1;
constexpr uint32_t kChangeStopped = 0;
constexpr uint32_t kAllFormats = uint32_t(kKRClipboardAll);
}  // namespace

bool cKRClipboardItem::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRClipboardItem::kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIKRClipboardItem>(this, out);
    return false;
}

bool cKRClipboardItem::QueryData(uint32_t iid, void** out) { return mData && mData->QueryInterface(iid, out); }

cKRClipboardObject::cKRClipboardObject() = default;

cKRClipboardObject::~cKRClipboardObject() { Stop(); }

bool cKRClipboardObject::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRClipboard::kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIKRClipboard>(this, out);
    return false;
}

// Callers hold the lock, since mId is read here. Start and stop are sent at once; item changes are
// posted and arrive when the server dispatches them.
void cKRClipboardObject::Announce(uint32_t change, bool send) {
    cIKRMessageServer* server = KRGetMessageServer();
    if (!server) return;
    // The cast to cIKRClipboard fixes which base address goes into param1, so a receiver must cast
    // back to that type.
    cKRMessage record{kKRMsgClipboardChanged, reinterpret_cast<uintptr_t>(static_cast<cIKRClipboard*>(this)),
                      uintptr_t(uint32_t(mId)), change};
    if (send)
        server->SendMessage(&record);
    else
        server->PostMessage(&record, false);
}

// Brings the viewer in line with the id; calling it again with the same id changes nothing.
void cKRClipboardObject::UpdateViewer() {
    if (mId == kKRClipboardSystem && !mViewer)
        mViewer = std::make_unique<cKRClipboardViewer>(this);
    else if (mId != kKRClipboardSystem)
        mViewer.reset();
}

bool cKRClipboardObject::Start() {
    cKRAutoLock guard(mLock);
    if (mStarted) return true;
    mStarted = true;
    // Creating the viewer makes the system offer its text at once, which re-enters SetText under
    // this lock. mViewer is still null then, so the import is not written back, and it is finished
    // before the start is announced.
    UpdateViewer();
    if (mNotify) Announce(kChangeStarted, true);
    return true;
}

bool cKRClipboardObject::Stop() {
    cKRAutoLock guard(mLock);
    if (!mStarted) return true;
    // Sent before the items go, so a receiver can still read them. If there were any, a posted
    // record with -1 follows.
    if (mNotify) Announce(kChangeStopped, true);
    RemoveData(kAllFormats);
    mViewer.reset();
    mStarted = false;
    return true;
}

int32_t cKRClipboardObject::GetID() {
    cKRAutoLock guard(mLock);
    return mId;
}

void cKRClipboardObject::SetID(int32_t id) {
    cKRAutoLock guard(mLock);
    mId = id;
    // Before Start the id is only recorded. On a started clipboard, changing to 0 joins the viewer
    // chain and changing from 0 leaves it.
    if (mStarted) UpdateViewer();
}

bool cKRClipboardObject::GetNotify() {
    cKRAutoLock guard(mLock);
    return mNotify;
}

void cKRClipboardObject::SetNotify(bool notify) {
    cKRAutoLock guard(mLock);
    mNotify = notify;
}

uint32_t cKRClipboardObject::GetChangeCount() {
    cKRAutoLock guard(mLock);
    return mChangeCount;
}

bool cKRClipboardObject::HasFormat(uint32_t format) {
    cKRAutoLock guard(mLock);
    return mItems.count(format) != 0;
}

uint32_t cKRClipboardObject::GetFormats(uint32_t* formats, uint32_t* count) {
    cKRAutoLock guard(mLock);
    if (!formats) {
        *count = uint32_t(mItems.size());
        return *count;
    }
    uint32_t copied = 0;
    for (auto it = mItems.begin(); it != mItems.end() && copied < *count; ++it) formats[copied++] = it->first;
    *count = copied;
    return copied;
}

bool cKRClipboardObject::QueryData(uint32_t format, uint32_t iid, void** out) {
    cKRAutoLock guard(mLock);
    auto it = mItems.find(format);
    return it != mItems.end() && it->second->QueryData(iid, out);
}

cIKRClipboardItem* cKRClipboardObject::GetData(uint32_t format) {
    cKRAutoLock guard(mLock);
    auto it = mItems.find(format);
    return it == mItems.end() ? nullptr : it->second.Get();
}

bool cKRClipboardObject::SetData(cIKRClipboardItem* item, bool replaceAll) {
    // Declared outside the locked block so that the text outlives the lock.
    cKRAutoRef<cIKRString> systemText;
    {
        cKRAutoLock guard(mLock);
        bool changed = false;
        uint32_t changedFormat = 0;
        if (replaceAll && !mItems.empty()) {
            // The depth silences RemoveData's own message, so a replacement is announced once.
            // RemoveData still counts, so replacing existing items adds 2 to the change count,
            // while a first item adds 1.
            ++mSettingDepth;
            RemoveData(kAllFormats);
            --mSettingDepth;
            changed = true;
            changedFormat = kAllFormats;
        }
        if (item) {
            uint32_t format = item->GetFormat();
            if (!mItems.empty()) {
                ++mSettingDepth;
                RemoveData(format);
                --mSettingDepth;
            }
            mItems[format] = item;
            changed = true;
            changedFormat = format;
            if (mId == kKRClipboardSystem && format == kKRClipboardFormatText && mViewer)
                item->QueryData(cIKRString::kIID, systemText.ReceiveVoid());
        }
        if (changed) {
            ++mChangeCount;
            // An item of format 0 is stored and counted but not announced here; 0 in that field
            // also stands for a stopped clipboard.
            if (mNotify && changedFormat != 0) Announce(changedFormat, false);
        }
    }
    // The system transfer runs without the clipboard's lock.
    if (systemText && mViewer) mViewer->WriteSystemText(cKRString(*systemText));
    return true;
}

// Removing nothing neither counts nor announces. The viewer is not involved, so the system keeps
// its text when clipboard 0 loses its own.
void cKRClipboardObject::RemoveData(uint32_t format) {
    cKRAutoLock guard(mLock);
    if (mItems.empty()) return;
    if (format == kAllFormats) {
        mItems.clear();
    } else if (!mItems.erase(format)) {
        return;
    }
    ++mChangeCount;
    if (mNotify && mSettingDepth == 0) Announce(format, false);
}

bool cKRClipboardObject::GetText(cIKRString* out) {
    cKRAutoRef<cIKRString> text;
    if (!QueryData(kKRClipboardFormatText, cIKRString::kIID, text.ReceiveVoid())) return false;
    out->Copy(*text);
    return true;
}

bool cKRClipboardObject::SetText(const cIKRString& text, bool replaceAll) {
    // The item gets its own copy, so later changes to the caller's string do not reach the
    // clipboard.
    cKRAutoRef<cIKRString> copy(new cKRString(text));
    cKRAutoRef<cIKRClipboardItem> item(new cKRClipboardItem(kKRClipboardFormatText, copy));
    return SetData(item, replaceAll);
}
