/*
 * Write and Update hand the latest formatted record over through mTitle under mLock, so a record
 * that arrives before the last one was shown replaces it.
 */
#include "framework/log/KRLogWindowReporter.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/MessageQueue.h"
#include "platform/WindowTitle.h"

cKRLogWindowReporter::cKRLogWindowReporter(const char* name) { SetName(name); }

void cKRLogWindowReporter::Write(const cIKRLogRecord* record) {
    cIKRLogFormatter* formatter = GetFormatter();
    if (!formatter) return;
    const cKRString& text = formatter->Format(record);
    // Formatting is done before the lock is taken; a text of 200 bytes then leaves its first 80.
    cKRAutoLock hold(mLock);
    mTitle.assign(text.CStr(), std::min<size_t>(text.Length(), kMaxTitle));
    for (char& c : mTitle) {
        if (c == '\n') c = ' ';
    }
}

void cKRLogWindowReporter::Update() {
    cKRAutoLock hold(mLock);
    // Empty means nothing new since the last title was set. The returns below leave the text
    // pending for a later call.
    if (mTitle.empty()) return;
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cIKRFrameWorkW32> w32;
    if (!framework || !KRQueryInterface(framework, w32.Receive()) || !w32) return;
    const uintptr_t window = w32->GetMainWindow();
    if (window == 0 || !platform::IsWindowHandle(window)) return;
    platform::SetWindowTitle(window, mTitle.c_str());
    mTitle.clear();
}

std::string cKRLogWindowReporter::GetPendingTitle() {
    cKRAutoLock hold(mLock);
    return mTitle;
}
