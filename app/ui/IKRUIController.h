#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cIKRWin;
class cITovBuffer;
class cIKRMessageTarget2;

// Entries of the list state: name -> selected, ordered by name.
using tKRUIListEntries = std::map<std::string, bool>;

// The controller of one dialog for online operations, worked in one of five states chosen
// by the Begin operation called: 1 log in, 2 enter a line of text, 3 pick entries from a
// list, 4 follow a transfer of known size, 5 wait for an operation of open length. States
// 1 to 3 run modally (RunModal); 4 and 5 show the dialog at once. Results stay readable
// after the run.
class cIKRUIController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6cbc9fe1;
    static constexpr uint32_t kCLSID = 0x4cbc9fc0;

    // Results: accepted, cancelled, and (login, text, list) the run failed or a field was
    // left empty.
    static constexpr int32_t kResultAccepted = 0, kResultCancelled = 1, kResultFailed = 2;
    // Transfer and wait results.
    static constexpr int32_t kProgressRunning = 0, kProgressFinished = 1, kProgressEnded = 2, kProgressNotShown = 3;
    // Operation states.
    static constexpr int32_t kOperationNone = 0, kOperationRunning = 1, kOperationCancelAsked = 2,
                             kOperationCancelRefused = 3;

    virtual bool BeginTextEntry(cIKRWin** outWindow, const cIKRString& initialText) = 0;
    virtual int32_t GetTextResult() = 0;
    virtual void GetEnteredText(cIKRString* out) = 0;
    virtual bool GetTextSelection(int32_t* start, int32_t* end) = 0;
    // False when end < start.
    virtual bool SetTextSelection(int32_t start, int32_t end) = 0;
    virtual bool BeginList(cIKRWin** outWindow, const tKRUIListEntries& entries) = 0;
    virtual bool FillList(const tKRUIListEntries& entries) = 0;
    virtual bool GetListSelection(tKRUIListEntries* out) = 0;
    virtual int32_t GetListResult() = 0;
    virtual void ClearListResult() = 0;
    // The callback (not referenced) receives cancel requests and the end messages.
    virtual bool BeginTransfer(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) = 0;
    virtual int32_t GetTransferResult() = 0;
    virtual int32_t GetOperationState() = 0;
    virtual int32_t GetWaitResult() = 0;
    virtual bool BeginWait(cIKRWin** outWindow, uint32_t totalBytes, cIKRMessageTarget2* callback) = 0;
    // Fills the wait bar and halts its animation.
    virtual void CompleteWait() = 0;
    virtual void RunModal() = 0;
    virtual bool Close() = 0;
};

// The login state's part of the same controller.
class cIKRUILogin : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2c76f0f1;

    virtual bool BeginLogin(cIKRWin** outWindow, const cIKRString& userName, const cIKRString& password) = 0;
    virtual int32_t GetLoginResult() = 0;
    virtual cKRString GetUserName() = 0;
    virtual cKRString GetPassword() = 0;
    virtual void RunModal() = 0;
};

// What the controller needs of a login service: the remember setting, the value a cancel
// request carries, and the dialog window shown during a transfer or a wait (null lets go).
class cIKRUILoginService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0bfc2ed0;
    static constexpr uint32_t kServiceID = 0x8bfc2f67;

    virtual bool GetRemember() = 0;
    virtual void SetRemember(bool on) = 0;
    virtual uint32_t GetCancelValue() = 0;
    virtual bool AcceptWindow(cIKRWin* window) = 0;
};

// The list window of the list state: rows of an image and a text in two columns.
class cIKRUIListWindow : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xac17ce2e;

    virtual cIKRWin* GetWindow() = 0;
    virtual bool SetRowHeight(int32_t height) = 0;
    virtual bool SetVisibleRows(int32_t rows) = 0;
    virtual bool SetColumnWidths(int32_t first, int32_t second) = 0;
    virtual int32_t GetRowCount() = 0;
    // A row at the end whose first cell is the image; false when it cannot be added.
    virtual bool AppendImageRow(cITovBuffer* image) = 0;
    // The row's second cell gets the text, drawn in the four colours (0xAARRGGBB: normal,
    // selected, highlighted, disabled).
    virtual bool SetRowText(int32_t row, const char* text, const uint32_t colours[4]) = 0;
    virtual bool SelectRow(int32_t row) = 0;
    virtual void GetSelectedRows(std::vector<int32_t>* out) = 0;
    virtual bool GetCellText(int32_t row, int32_t column, std::string* out) = 0;
    // The five set-up calls, made with (1, 0) and 1 before the rows are filled and with
    // (1, 0, 0, track, thumb, 0), 0 and 3 after them.
    virtual void SetSelectionMode(int32_t multiple, int32_t plainClickReplaces) = 0;
    virtual void SetExtendedSelection(int32_t on) = 0;
    virtual void SetScrollbar(int32_t enabled, int32_t alwaysShown, cITovBuffer* arrows, cITovBuffer* track,
                              cITovBuffer* thumb, int32_t gap) = 0;
    virtual void SetTransparentBackground(int32_t on) = 0;
    virtual void SetHorizontalMargin(int32_t pixels) = 0;
};
