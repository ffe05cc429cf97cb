#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWin.h"

#include <cstdint>

class cITovBuffer;

// What a drag carries; every notification's p1 points at the service's own record (valid
// during the notification only). The record holds its windows and pictures with references.
struct sKRWinDragRecord {
    uint32_t kind = 0;  // 0: no drag in progress
    cKRVariant data;    // the dragged value
    cKRAutoRef<cIKRWin> source;
    int32_t grabX = 0;  // where the button went down, in the source's coordinates
    int32_t grabY = 0;
    cKRAutoRef<cIKRWin> target;  // the window under the cursor, or none
    int32_t cursorX = 0;         // the last cursor position, in root coordinates
    int32_t cursorY = 0;
    cKRAutoRef<cITovBuffer> image;   // shown for selector 0
    cKRAutoRef<cITovBuffer> image2;  // shown for selector 1
    uint32_t imageSelector = 0;
    uint8_t pending = 0;  // 1 while the cursor has not yet moved far enough
    uint32_t format = 0;

    // Kind 0 and every reference dropped.
    void Clear();
};

// Drag and drop between windows. Registered source windows start a drag with a left
// press; once the cursor has moved more than kStartDistance pixels a picture of the source
// follows the cursor, and the target and the source get the notifications below as window
// messages {id, the record, cursor x, cursor y}.
class cIKRWinDragService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c0874d7;
    static constexpr uint32_t kServiceID = 0x0c0874c6;
    static constexpr int32_t kServicePriority = 1249999;
    static constexpr int32_t kStartDistance = 3;

    static constexpr uint32_t kMessageDragStarted = 0xac0fe76d;
    static constexpr uint32_t kMessageDragEnter = 0xac085f43;
    static constexpr uint32_t kMessageDragOver = 0xac085f47;
    static constexpr uint32_t kMessageDragLeave = 0x6c085f45;
    static constexpr uint32_t kMessageDrop = 0x8c085f48;
    static constexpr uint32_t kMessageDragCancel = 0x8c0a1fcc;

    static constexpr uint32_t kDragKindWindow = 0xcc0cae33;
    static constexpr uint32_t kDragFormatLeftButton = 0xac0c7f4a;
    static constexpr uint32_t kDragFormatRightButton = 0x0c0c7f51;

    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    // Copies the record in and starts a drag (cancelling one in progress); a record of kind
    // 0 or none starts nothing. With pending 0 the picture shows at once.
    virtual bool StartDrag(const sKRWinDragRecord* record, uint8_t pending) = 0;
    // A started drag notifies the cancel; the record is cleared either way.
    virtual bool CancelDrag() = 0;
    virtual bool Drop() = 0;
    virtual bool IsDragging() = 0;
    virtual sKRWinDragRecord* GetDragRecord() = 0;
    virtual bool SetDragRecord(const sKRWinDragRecord* record) = 0;
    virtual bool MakeRecord(sKRWinDragRecord* out, uint32_t kind, const cKRVariant* data, cIKRWin* source,
                            uint32_t format, int32_t grabX, int32_t grabY, cITovBuffer* image,
                            cITovBuffer* image2) = 0;
    // The descendant with the id of the window (the root when none).
    virtual bool SetDragSourceById(uint32_t id, cIKRWin* window, bool on) = 0;
    // False for a new registration, true in every other case.
    virtual bool SetDragSource(cIKRWin* window, bool on) = 0;
};
