#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/threads/BQCriticalSection.h"
#include "platform/MessageQueue.h"

#include <cstdint>
#include <map>
#include <memory>

class cIKRString;
class cKRClipboardViewer;

// Clipboard ids: 0 is the system clipboard, other ids are private to the program. -1
// means every clipboard (changes, gathering), -2 any clipboard (the first in id order
// that answers yes), -3 none (a new clipboard's id; a failed search).
inline constexpr int32_t kKRClipboardSystem = 0;
inline constexpr int32_t kKRClipboardAll = -1;
inline constexpr int32_t kKRClipboardAny = -2;
inline constexpr int32_t kKRClipboardNone = -3;
// The text format: the item's data object answers cIKRString.
inline constexpr uint32_t kKRClipboardFormatText = 0x67ec001d;
// Message server record announcing a change: param1 the clipboard, param2 its id,
// param3 the changed format (-1: every item removed), or 1 started and 0 stopped.
inline constexpr uint32_t kKRMsgClipboardChanged = 0x87ec0025;

// One data item of a clipboard: a format id and its data object.
class cIKRClipboardItem : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x07ec0006;
    virtual uint32_t GetFormat() = 0;
    // The data object's QueryInterface; false without one.
    virtual bool QueryData(uint32_t iid, void** out) = 0;
    // No reference added.
    virtual cIKRUnknown* GetDataObject() = 0;
};

class cKRClipboardItem final : public cKRUnknownBaseMT, public cIKRClipboardItem {
public:
    cKRClipboardItem(uint32_t format, cIKRUnknown* data) : mFormat(format), mData(data) {}
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBaseMT::AddRef(); }
    uint32_t Release() override { return cKRUnknownBaseMT::Release(); }
    uint32_t GetFormat() override { return mFormat; }
    bool QueryData(uint32_t iid, void** out) override;
    cIKRUnknown* GetDataObject() override { return mData; }

private:
    uint32_t mFormat;
    cKRAutoRef<cIKRUnknown> mData;
};

// One clipboard: items by format. Every operation runs under the clipboard's lock.
class cIKRClipboard : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x87ec000b;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual int32_t GetID() = 0;
    virtual void SetID(int32_t id) = 0;
    virtual bool GetNotify() = 0;
    virtual void SetNotify(bool notify) = 0;
    virtual uint32_t GetChangeCount() = 0;
    virtual bool HasFormat(uint32_t format) = 0;
    // Without an array: stores the number of items in count. With one: copies at most
    // count formats in ascending order and stores the number copied. Answers that number.
    virtual uint32_t GetFormats(uint32_t* formats, uint32_t* count) = 0;
    virtual bool QueryData(uint32_t format, uint32_t iid, void** out) = 0;
    // No reference added; null when absent.
    virtual cIKRClipboardItem* GetData(uint32_t format) = 0;
    virtual bool SetData(cIKRClipboardItem* item, bool replaceAll) = 0;
    // A format, or kKRClipboardAll for every item.
    virtual void RemoveData(uint32_t format) = 0;
    virtual bool GetText(cIKRString* out) = 0;
    virtual bool SetText(const cIKRString& text, bool replaceAll) = 0;
};

class cKRClipboardObject final : public cKRUnknownBaseMT, public cIKRClipboard {
public:
    cKRClipboardObject();
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBaseMT::AddRef(); }
    uint32_t Release() override { return cKRUnknownBaseMT::Release(); }

    bool Start() override;
    bool Stop() override;
    int32_t GetID() override;
    void SetID(int32_t id) override;
    bool GetNotify() override;
    void SetNotify(bool notify) override;
    uint32_t GetChangeCount() override;
    bool HasFormat(uint32_t format) override;
    uint32_t GetFormats(uint32_t* formats, uint32_t* count) override;
    bool QueryData(uint32_t format, uint32_t iid, void** out) override;
    cIKRClipboardItem* GetData(uint32_t format) override;
    bool SetData(cIKRClipboardItem* item, bool replaceAll) override;
    void RemoveData(uint32_t format) override;
    bool GetText(cIKRString* out) override;
    bool SetText(const cIKRString& text, bool replaceAll) override;

    // Whether the clipboard has joined the system's viewer chain (clipboard 0 while started).
    bool HasViewer() const { return mViewer != nullptr; }

private:
    friend class cKRClipboardViewer;
    ~cKRClipboardObject() override;
    void Announce(uint32_t change, bool send);
    void UpdateViewer();

    bool mStarted = false;
    bool mNotify = false;
    int32_t mId = kKRClipboardNone;
    int32_t mSettingDepth = 0;
    uint32_t mChangeCount = 0;
    std::unique_ptr<cKRClipboardViewer> mViewer;
    std::map<uint32_t, cKRAutoRef<cIKRClipboardItem>> mItems;
    cBQCriticalSection mLock;
};

// The clipboard service: clipboard 0 mirrors the system clipboard's text; further
// clipboards are the program's own.
class cIKRClipboardService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x07ec0010;
    virtual uint32_t GetClipboardCount() = 0;
    // No reference added.
    virtual cIKRClipboard* GetClipboard(int32_t id) = 0;
    // As GetFormats, with a reference for each clipboard copied.
    virtual uint32_t GetClipboards(cIKRClipboard** clipboards, uint32_t* count) = 0;
    // Replaces a clipboard of the same id, starts the new one. True.
    virtual bool AddClipboard(cIKRClipboard* clipboard) = 0;
    virtual bool RemoveClipboard(int32_t id) = 0;
    virtual bool RemoveClipboardObject(cIKRClipboard* clipboard) = 0;
    virtual bool HasFormat(uint32_t format, int32_t id) = 0;
    virtual uint32_t GetFormats(uint32_t* formats, uint32_t* count, int32_t id) = 0;
    virtual int32_t FindClipboardWithFormat(uint32_t format) = 0;
    virtual bool QueryData(uint32_t format, uint32_t iid, void** out, int32_t id) = 0;
    virtual bool SetData(cIKRClipboardItem* item, bool replaceAll, int32_t id) = 0;
    virtual bool RemoveData(uint32_t format, int32_t id) = 0;
    virtual bool GetText(cIKRString* out, int32_t id) = 0;
    virtual bool SetText(const cIKRString& text, bool replaceAll, int32_t id) = 0;
};

class cKRClipboard final : public cKRSystemService, public cIKRClipboardService {
public:
    static constexpr uint32_t kServiceID = 0x27ebfffd;
    static constexpr int32_t kPriority = 1250100;

    cKRClipboard();
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;

    uint32_t GetClipboardCount() override;
    cIKRClipboard* GetClipboard(int32_t id) override;
    uint32_t GetClipboards(cIKRClipboard** clipboards, uint32_t* count) override;
    bool AddClipboard(cIKRClipboard* clipboard) override;
    bool RemoveClipboard(int32_t id) override;
    bool RemoveClipboardObject(cIKRClipboard* clipboard) override;
    bool HasFormat(uint32_t format, int32_t id) override;
    uint32_t GetFormats(uint32_t* formats, uint32_t* count, int32_t id) override;
    int32_t FindClipboardWithFormat(uint32_t format) override;
    bool QueryData(uint32_t format, uint32_t iid, void** out, int32_t id) override;
    bool SetData(cIKRClipboardItem* item, bool replaceAll, int32_t id) override;
    bool RemoveData(uint32_t format, int32_t id) override;
    bool GetText(cIKRString* out, int32_t id) override;
    bool SetText(const cIKRString& text, bool replaceAll, int32_t id) override;

private:
    ~cKRClipboard() override = default;
    // The clipboard of an explicit id (reference added), or null.
    cKRAutoRef<cIKRClipboard> Find(int32_t id);
    // The clipboards in id order, each with a reference (the lock is not held while they run).
    std::vector<cKRAutoRef<cIKRClipboard>> Snapshot();

    bool mStarted = false;
    std::map<int32_t, cKRAutoRef<cIKRClipboard>> mClipboards;
    cBQCriticalSection mLock;
};
