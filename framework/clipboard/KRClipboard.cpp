/*
 * Keeps a set of clipboards by id and routes each request to one of them, to the first that
 * answers, or to every one, as the id asks. Find and Snapshot take references under the service's
 * lock and let it go before a clipboard is called, so a clipboard takes its own lock or sends
 * messages outside this one. Init registers clipboard 0 through AddClipboard; Shutdown stops and
 * drops whatever is registered through RemoveClipboard.
 */
#include "framework/clipboard/KRClipboard.h"

#include "framework/threads/KRAutoLock.h"

cKRClipboard::cKRClipboard() : cKRSystemService(kServiceID, kPriority) {}

bool cKRClipboard::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRClipboardService::kIID) return KRAnswerInterface<cIKRClipboardService>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRClipboard::Init() {
    {
        cKRAutoLock guard(mLock);
        // A second Init must stop here: adding another clipboard 0 would replace the first and
        // empty it.
        if (mStarted) return true;
        mStarted = true;
    }
    cKRAutoRef<cIKRClipboard> system(new cKRClipboardObject);
    // The id has to be set before AddClipboard, which files the clipboard under it and starts it;
    // starting with id 0 is what creates the viewer.
    system->SetID(kKRClipboardSystem);
    AddClipboard(system);
    return true;
}

bool cKRClipboard::Shutdown() {
    {
        cKRAutoLock guard(mLock);
        if (!mStarted) return true;
        mStarted = false;
    }
    RemoveClipboard(kKRClipboardAll);
    return true;
}

cKRAutoRef<cIKRClipboard> cKRClipboard::Find(int32_t id) {
    cKRAutoLock guard(mLock);
    auto it = mClipboards.find(id);
    return it == mClipboards.end() ? nullptr : it->second;
}

std::vector<cKRAutoRef<cIKRClipboard>> cKRClipboard::Snapshot() {
    cKRAutoLock guard(mLock);
    std::vector<cKRAutoRef<cIKRClipboard>> all;
    for (auto& [id, clipboard] : mClipboards) all.push_back(clipboard);
    return all;
}

uint32_t cKRClipboard::GetClipboardCount() {
    cKRAutoLock guard(mLock);
    return uint32_t(mClipboards.size());
}

// The pointer is borrowed from the map, so a caller that may outlive the registration needs a
// reference of its own.
cIKRClipboard* cKRClipboard::GetClipboard(int32_t id) {
    cKRAutoLock guard(mLock);
    auto it = mClipboards.find(id);
    return it == mClipboards.end() ? nullptr : it->second.Get();
}

uint32_t cKRClipboard::GetClipboards(cIKRClipboard** clipboards, uint32_t* count) {
    cKRAutoLock guard(mLock);
    if (!clipboards) {
        *count = uint32_t(mClipboards.size());
        return *count;
    }
    uint32_t copied = 0;
    // On entry count is the capacity: with clipboards 0, 3 and 5 and a count of 2, the array gets
    // 0 and 3. The caller releases each one.
    for (auto it = mClipboards.begin(); it != mClipboards.end() && copied < *count; ++it) {
        it->second->AddRef();
        clipboards[copied++] = it->second;
    }
    *count = copied;
    return copied;
}

bool cKRClipboard::AddClipboard(cIKRClipboard* clipboard) {
    if (!clipboard) return false;
    int32_t id = clipboard->GetID();
    // The old holder of the id is stopped before the new one starts, so two clipboards 0 are not
    // in the viewer chain together.
    RemoveClipboard(id);
    clipboard->Start();
    cKRAutoLock guard(mLock);
    mClipboards[id] = clipboard;
    return true;
}

bool cKRClipboard::RemoveClipboard(int32_t id) {
    std::vector<cKRAutoRef<cIKRClipboard>> removed;
    {
        cKRAutoLock guard(mLock);
        if (id == kKRClipboardAll) {
            for (auto& [key, clipboard] : mClipboards) removed.push_back(clipboard);
            mClipboards.clear();
        } else {
            auto it = mClipboards.find(id);
            if (it == mClipboards.end()) return false;
            removed.push_back(it->second);
            mClipboards.erase(it);
        }
    }
    // The references in removed keep the clipboards alive after the map has dropped them, so Stop
    // can run without the service's lock.
    for (auto& clipboard : removed) clipboard->Stop();
    return true;
}

bool cKRClipboard::RemoveClipboardObject(cIKRClipboard* clipboard) {
    cKRAutoRef<cIKRClipboard> removed;
    {
        cKRAutoLock guard(mLock);
        for (auto it = mClipboards.begin(); it != mClipboards.end(); ++it) {
            // Matches by pointer, not by id, because SetID on a registered clipboard does not move
            // its map entry.
            if (it->second.Get() != clipboard) continue;
            removed = it->second;
            mClipboards.erase(it);
            break;
        }
    }
    if (!removed) return false;
    removed->Stop();
    return true;
}

bool cKRClipboard::HasFormat(uint32_t format, int32_t id) {
    if (id != kKRClipboardAny) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        return clipboard && clipboard->HasFormat(format);
    }
    for (auto& clipboard : Snapshot())
        if (clipboard->HasFormat(format)) return true;
    return false;
}

uint32_t cKRClipboard::GetFormats(uint32_t* formats, uint32_t* count, int32_t id) {
    if (id != kKRClipboardAll) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        if (!clipboard) {
            *count = 0;
            return 0;
        }
        return clipboard->GetFormats(formats, count);
    }
    uint32_t stored = 0;
    for (auto& clipboard : Snapshot()) {
        // count keeps the caller's capacity until the loop ends. With a capacity of 8 and
        // clipboards holding 1, 1 and 2 formats, room is 8, 7, then 6, and 4 are stored. A format
        // held by two clipboards is listed twice.
        uint32_t room = formats ? *count - stored : 0;
        if (formats && room == 0) break;
        clipboard->GetFormats(formats ? formats + stored : nullptr, &room);
        stored += room;
    }
    *count = stored;
    return stored;
}

int32_t cKRClipboard::FindClipboardWithFormat(uint32_t format) {
    for (auto& clipboard : Snapshot())
        if (clipboard->HasFormat(format)) return clipboard->GetID();
    return kKRClipboardNone;
}

bool cKRClipboard::QueryData(uint32_t format, uint32_t iid, void** out, int32_t id) {
    if (id != kKRClipboardAny) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        return clipboard && clipboard->QueryData(format, iid, out);
    }
    // A clipboard that has the format but whose data object refuses the interface is passed over,
    // and the search goes on.
    for (auto& clipboard : Snapshot())
        if (clipboard->QueryData(format, iid, out)) return true;
    return false;
}

bool cKRClipboard::SetData(cIKRClipboardItem* item, bool replaceAll, int32_t id) {
    if (id != kKRClipboardAll) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        return clipboard && clipboard->SetData(item, replaceAll);
    }
    // Every clipboard gets the same item object, not a copy. The answer in this case is false
    // whatever the clipboards returned.
    for (auto& clipboard : Snapshot()) clipboard->SetData(item, replaceAll);
    return false;
}

bool cKRClipboard::RemoveData(uint32_t format, int32_t id) {
    if (id != kKRClipboardAll) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        if (!clipboard) return false;
        clipboard->RemoveData(format);
        // True says that the clipboard exists, not that it held the format.
        return true;
    }
    for (auto& clipboard : Snapshot()) clipboard->RemoveData(format);
    return false;
}

bool cKRClipboard::GetText(cIKRString* out, int32_t id) {
    if (id != kKRClipboardAny) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        return clipboard && clipboard->GetText(out);
    }
    for (auto& clipboard : Snapshot())
        if (clipboard->GetText(out)) return true;
    return false;
}

bool cKRClipboard::SetText(const cIKRString& text, bool replaceAll, int32_t id) {
    if (id != kKRClipboardAll) {
        cKRAutoRef<cIKRClipboard> clipboard = Find(id);
        return clipboard && clipboard->SetText(text, replaceAll);
    }
    // Clipboard 0 is among these, so the text also goes out to the system.
    for (auto& clipboard : Snapshot()) clipboard->SetText(text, replaceAll);
    return false;
}
