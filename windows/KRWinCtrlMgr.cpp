/*
 * A system service holding what controls share: fonts, images, strings, names and colours under
 * numeric ids, plus a list of creators that make windows by class id. Init fetches the graphics
 * application and loads the default colours; Shutdown empties everything, after which Init can run
 * again. CreateWindow asks the creators, latest added first, and turns to the standard controls
 * when none makes the window. Colours are kept as 0xRRGGBB and packed for the device only on
 * request.
 */
#include "windows/KRWinCtrlMgr.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/text/KRString.h"
#include "windows/IKRWin.h"

#include <algorithm>
#include <utility>

namespace {

struct sDefaultColor {
    uint32_t id;
    uint8_t red, green, blue;
};

// The house colours every control falls back to.
constexpr sDefaultColor kDefaultColors[] = {
    {0x68963f7d, 0, 0, 0},       {0x28963fa8, 255, 255, 255}, {0x28963fc5, 128, 0, 0},
    {0x88963fab, 64, 64, 64},    {0xa8963f82, 0, 128, 0},     {0xa8963fad, 64, 64, 64},
    {0x48963f84, 128, 128, 64},  {0x08963faf, 192, 192, 192}, {0x68963f8a, 0, 0, 128},
    {0xa8963fb2, 255, 255, 255}, {0xa8963f8c, 128, 0, 128},   {0x88963fb4, 192, 192, 192},
    {0x68963f8f, 0, 128, 128},   {0x08963fb9, 160, 160, 160}, {0x08963f91, 128, 128, 128},
    {0x28963fbc, 255, 255, 255}, {0x28963f93, 192, 192, 192}, {0xe8963f95, 255, 0, 0},
    {0x28963f98, 0, 255, 0},     {0xe8963f9a, 255, 255, 0},   {0xc8963fa2, 0, 0, 255},
    {0x08963fa5, 0, 255, 255},
};

}  // namespace

cKRWinCtrlMgr::cKRWinCtrlMgr() : cKRSystemService(kServiceID, kServicePriority) {}

cIKRUnknown* cKRWinCtrlMgr::Create() {
    return static_cast<cIKRSystemService*>(new cKRWinCtrlMgr);
}

cKRWinCtrlMgr::~cKRWinCtrlMgr() {
    // Shutdown may have run already; a second pass finds empty containers and a null mGraphics, so
    // nothing is released twice.
    Shutdown();
}

bool cKRWinCtrlMgr::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinCtrlMgr::kIID) return KRAnswerInterface<cIKRWinCtrlMgr>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRWinCtrlMgr::Init() {
    // A repeated Init must not reload the defaults, which would overwrite colours set since the
    // first one.
    if (mStarted) return true;
    // Without the graphics application colours are still kept; only device packing fails.
    if (cIKRFrameWork* framework = KRGetFrameWork(); framework && !mGraphics)
        framework->GetSystemService(nKRGraphic4::kAppServiceID, nKRGraphic4::cIApp::kIID,
                                    reinterpret_cast<void**>(&mGraphics));
    RegisterDefaultColors();
    mStarted = true;
    return true;
}

bool cKRWinCtrlMgr::Shutdown() {
    mFonts.Clear();
    mImages.Clear();
    mStrings.Clear();
    mNames.Clear();
    mColors.clear();
    while (!mCreators.empty()) {
        cIKRWinCreator* creator = mCreators.front();
        // The creator leaves the list before Stop runs, so a call back into RemoveCreator no
        // longer finds it and cannot stop it twice. The loop reads the front afresh on each pass,
        // so it also copes with a list that changes meanwhile.
        mCreators.pop_front();
        creator->Stop();
        creator->Release();
    }
    if (mGraphics) std::exchange(mGraphics, nullptr)->Release();
    mStarted = false;
    return true;
}

void cKRWinCtrlMgr::RegisterDefaultColors() {
    for (const sDefaultColor& color : kDefaultColors) SetColor(color.id, color.red, color.green, color.blue);
}

// --- shared objects -----------------------------------------------------------------

bool cKRWinCtrlMgr::SetFont(uint32_t id, cIKRFont* font) {
    mFonts.Set(id, font);
    return true;
}

bool cKRWinCtrlMgr::SetImage(uint32_t id, cITovBuffer* image) {
    mImages.Set(id, image);
    return true;
}

bool cKRWinCtrlMgr::SetString(uint32_t id, cIKRString* text) {
    mStrings.Set(id, text);
    return true;
}

bool cKRWinCtrlMgr::SetName(uint32_t id, cIKRString* name) {
    mNames.Set(id, name);
    return true;
}

// Searches the names one by one, as they are keyed by id and not by text. 0 means that no name
// matched, so 0 is no use as the id of a real name.
uint32_t cKRWinCtrlMgr::FindNameId(const cIKRString& name) {
    for (const auto& [id, registered] : mNames.All())
        if (registered->IsEqualString(name, true)) return id;
    return 0;
}

// --- colours ------------------------------------------------------------------------

bool cKRWinCtrlMgr::GetColor(uint32_t id, uint32_t* rgb) {
    // Uses find because operator[] would add a black entry for an unknown id. A null rgb just asks
    // whether the colour exists.
    auto it = mColors.find(id);
    if (it == mColors.end()) return false;
    if (rgb) *rgb = it->second;
    return true;
}

bool cKRWinCtrlMgr::SetColor(uint32_t id, uint8_t red, uint8_t green, uint8_t blue) {
    // Red goes in the high byte: 0, 128, 128 is stored as 0x008080. An existing entry is replaced,
    // which is how a default gets overridden.
    mColors[id] = uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    return true;
}

uint32_t cKRWinCtrlMgr::GetDeviceColor(uint32_t id) {
    uint32_t rgb = 0;
    // 0 is returned both for an unknown id and when there is no graphics application, so it does
    // not tell the two apart.
    if (!mGraphics || !GetColor(id, &rgb)) return 0;
    return mGraphics->PackScreenColor(rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

bool cKRWinCtrlMgr::SetDeviceColor(uint32_t id, uint32_t deviceColor) {
    uint8_t red = 0, green = 0, blue = 0;
    if (mGraphics) mGraphics->SplitColor(deviceColor, &red, &green, &blue);
    return SetColor(id, red, green, blue);
}

// --- creators -----------------------------------------------------------------------

bool cKRWinCtrlMgr::AddCreator(cIKRUnknown* creator) {
    cIKRWinCreator* maker = nullptr;
    if (!creator || !creator->QueryInterface(cIKRWinCreator::kIID, reinterpret_cast<void**>(&maker))) return false;
    // Keeps a creator in the list at most once: adding it again stops it, starts it anew and moves
    // it to the front. If that Start fails, it stays out of the list.
    RemoveCreator(creator);
    if (!maker->Start()) {
        maker->Release();
        return false;
    }
    mCreators.push_front(maker);  // keeps the query's reference
    return true;
}

bool cKRWinCtrlMgr::RemoveCreator(cIKRUnknown* creator) {
    cIKRWinCreator* maker = nullptr;
    if (!creator || !creator->QueryInterface(cIKRWinCreator::kIID, reinterpret_cast<void**>(&maker))) return false;
    auto it = std::find(mCreators.begin(), mCreators.end(), maker);
    // Only the query's reference goes here; a maker found in the list is still held by the list's
    // own reference, which is released after Stop.
    maker->Release();
    if (it == mCreators.end()) return false;
    mCreators.erase(it);
    maker->Stop();
    maker->Release();
    return true;
}

bool cKRWinCtrlMgr::CreateWindow(uint32_t clsid, uint32_t iid, void** out) {
    // A creator may add or remove creators while it works: walk a snapshot.
    const std::list<cIKRWinCreator*> snapshot(mCreators);
    for (cIKRWinCreator* creator : snapshot) {
        creator->AddRef();
        const bool made = std::find(mCreators.begin(), mCreators.end(), creator) != mCreators.end() &&
                          creator->CreateWindow(clsid, iid, out);
        creator->Release();
        if (made) return true;
    }
    // Since the creators come first, one of them can replace a standard control by answering for
    // its class id.
    return CreateStandardControl(clsid, iid, out);
}
