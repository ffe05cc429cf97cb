/*
 * Keeps shared fonts, images, strings, names and colours under numeric ids and offers the calls
 * that make windows and controls from them. Four registries hold one reference to each object for
 * as long as its id is set, and the getters lend out the stored pointer without adding one.
 * Colours are plain numbers in a hash map and need no ownership. Creators are kept in list order,
 * front first.
 */
#pragma once
#include "framework/com/KRSystemService.h"
#include "windows/IKRWinCtrlMgr.h"

#include <cstdint>
#include <list>
#include <map>
#include <unordered_map>

namespace nKRGraphic4 {
class cIApp;
}

// Referenced objects by id. Ordered, so that name lookups walk the ids in ascending order.
template <class T>
class cKRWinSharedRegistry {
public:
    ~cKRWinSharedRegistry() { Clear(); }
    // Lends the pointer: a caller that keeps it beyond the next Set or Clear of this id must take
    // its own reference. An unknown id gives null.
    T* Get(uint32_t id) const {
        auto it = mObjects.find(id);
        return it == mObjects.end() ? nullptr : it->second;
    }
    // A null object removes the id. Setting the object the id already holds takes its count from 1
    // to 2 and back to 1, so it is not destroyed on the way.
    void Set(uint32_t id, T* object) {
        // Keep the new one first: it may be the object the id already holds.
        if (object) object->AddRef();
        auto it = mObjects.find(id);
        if (it != mObjects.end()) {
            // The entry leaves the map before the release, because Release may run a destructor
            // and a lookup from there must not find the dying object.
            T* old = it->second;
            mObjects.erase(it);
            old->Release();
        }
        if (object) mObjects.emplace(id, object);
    }
    // Set erases the first entry each round, so begin() is read afresh instead of stepping an
    // iterator that the erase has invalidated.
    void Clear() {
        while (!mObjects.empty()) Set(mObjects.begin()->first, nullptr);
    }
    const std::map<uint32_t, T*>& All() const { return mObjects; }

private:
    std::map<uint32_t, T*> mObjects;
};

// The control manager service.
class cKRWinCtrlMgr final : public cKRSystemService, public cIKRWinCtrlMgr {
public:
    static constexpr uint32_t kCLSID = 0xc2c2eb0f;

    cKRWinCtrlMgr();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both bases are counted through the one counter in cKRSystemService, whichever base pointer a
    // caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;

    cIKRFont* GetFont(uint32_t id) override { return mFonts.Get(id); }
    bool SetFont(uint32_t id, cIKRFont* font) override;
    cITovBuffer* GetImage(uint32_t id) override { return mImages.Get(id); }
    bool SetImage(uint32_t id, cITovBuffer* image) override;
    cIKRString* GetString(uint32_t id) override { return mStrings.Get(id); }
    bool SetString(uint32_t id, cIKRString* text) override;
    cIKRString* GetName(uint32_t id) override { return mNames.Get(id); }
    bool SetName(uint32_t id, cIKRString* name) override;
    uint32_t FindNameId(const cIKRString& name) override;

    bool GetColor(uint32_t id, uint32_t* rgb) override;
    bool SetColor(uint32_t id, uint8_t red, uint8_t green, uint8_t blue) override;
    uint32_t GetDeviceColor(uint32_t id) override;
    bool SetDeviceColor(uint32_t id, uint32_t deviceColor) override;

    uint32_t GetDoubleClickInterval() override { return mDoubleClickInterval; }
    void SetDoubleClickInterval(uint32_t milliseconds) override { mDoubleClickInterval = milliseconds; }

    bool AddCreator(cIKRUnknown* creator) override;
    bool RemoveCreator(cIKRUnknown* creator) override;
    bool CreateWindow(uint32_t clsid, uint32_t iid, void** out) override;
    bool CreateStandardControl(uint32_t id, uint32_t iid, void** out) override;
    cIKRWinText* CreateText(uint32_t id, const char* caption) override;

    size_t GetCreatorCount() const { return mCreators.size(); }

private:
    ~cKRWinCtrlMgr() override;
    void RegisterDefaultColors();
    // Queries the made control for the interface and drops the maker's reference.
    static bool AnswerControl(cIKRUnknown* control, uint32_t iid, void** out);

    bool mStarted = false;
    nKRGraphic4::cIApp* mGraphics = nullptr;  // referenced; packs device colours
    std::unordered_map<uint32_t, uint32_t> mColors;
    cKRWinSharedRegistry<cIKRFont> mFonts;
    cKRWinSharedRegistry<cITovBuffer> mImages;
    cKRWinSharedRegistry<cIKRString> mStrings;
    cKRWinSharedRegistry<cIKRString> mNames;
    // The list holds raw pointers, so destroying it releases nothing: each reference has to be
    // dropped explicitly.
    std::list<cIKRWinCreator*> mCreators;  // referenced, front first
    uint32_t mDoubleClickInterval = kDefaultDoubleClickMilliseconds;
};
