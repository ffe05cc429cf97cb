/*
 * Makes the edit windows for the grid's cells and moves text in and out of them. Creation asks the
 * control manager for an edit by class id and hands back its window. The two text functions accept
 * any window and query it for the text edit interface, so null or another kind of window gives
 * false.
 */
#include "controls/KRWinGridEdit.h"

#include "controls/IKRWinTextEdit.h"
#include "framework/com/KRAutoRef.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinCtrlMgr.h"

#include <cstring>

namespace {

// The control manager's standard text edit (house font and colours).
constexpr uint32_t kStandardTextEditId = 0xe8963e41;
// Editable, wrapped, both bars, outline, opaque, caret, insert toggle, undo and clipboard.
constexpr uint32_t kCellEditFlags = 0x11FF;

}  // namespace

cIKRWin* KRWinGridCreateEdit() {
    cIKRWinCtrlMgr* manager = KRGetWinCtrlMgr();
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!manager || !manager->CreateStandardControl(kStandardTextEditId, cIKRWinTextEdit::kIID, edit.ReceiveVoid()) ||
        !edit)
        return nullptr;
    edit->SetFlags(kCellEditFlags);
    cIKRWin* window = edit->GetWin();
    // This reference is the caller's to release; the one in edit belongs to this function.
    window->AddRef();
    return window;
}

bool KRWinGridSetEditText(cIKRWin* window, const char* text, int32_t length) {
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!window || !window->QueryInterface(cIKRWinTextEdit::kIID, edit.ReceiveVoid()) || !edit) return false;
    // A positive length is an upper limit: 5 with "ab" gives 2 bytes. Null text gives 0.
    const uint32_t bytes = !text ? 0 : length <= 0 ? uint32_t(std::strlen(text)) : uint32_t(strnlen(text, size_t(length)));
    edit->SetTextData(text, bytes, false);
    return true;
}

bool KRWinGridGetEditText(cIKRWin* window, std::string* out) {
    cKRAutoRef<cIKRWinTextEdit> edit;
    if (!window || !window->QueryInterface(cIKRWinTextEdit::kIID, edit.ReceiveVoid()) || !edit) return false;
    const char* data = edit->GetTextData();
    if (out) out->assign(data ? data : "", data ? edit->GetTextLength() : 0);
    return true;
}
