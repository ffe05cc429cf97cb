/*
 * Joins the resource cache, the prediction map, two object lists, a noise generator and a random
 * generator behind one system service. Init makes the animation classes known to the scene graph's
 * resource factory, and Shutdown empties what was gathered since. The cache and prediction calls
 * go straight to their members; the code here mainly handles the two lists, whose entries can be
 * linked to objects of the first list.
 */
#include "animation/system/SceneDBAnimSystem_PredictiveMap.h"

#include "animation/channels/ChannelKeysQFlag.h"
#include "animation/common/AnimLog.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"

#include <algorithm>
#include <cmath>

namespace {

// The noise serves one dimension, seeded from the clock.
constexpr uint32_t kNoiseDimensions = 1;

// Compares by address. The lists refuse null on adding, so looking for null gives -1.
template <class T>
int32_t IndexIn(const std::vector<cKRAutoRef<T>>& list, T* object) {
    auto it = std::find_if(list.begin(), list.end(), [object](const cKRAutoRef<T>& held) { return held.Get() == object; });
    return it == list.end() ? -1 : int32_t(it - list.begin());
}

}  // namespace

cSceneDBAnimSystem_PredictiveMap::cSceneDBAnimSystem_PredictiveMap()
    : cKRSystemService(cIAnimPredictiveMap::kServiceID, kPriority) {}

cSceneDBAnimSystem_PredictiveMap::~cSceneDBAnimSystem_PredictiveMap() = default;

// The class has two interface bases, and the cast settles that the pointer handed out is the
// system service one.
cIKRUnknown* cSceneDBAnimSystem_PredictiveMap::Create() {
    return static_cast<cIKRSystemService*>(new cSceneDBAnimSystem_PredictiveMap);
}

bool cSceneDBAnimSystem_PredictiveMap::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIAnimPredictiveMap::kIID || iid == kCLSID) return KRAnswerInterface<cIAnimPredictiveMap>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cSceneDBAnimSystem_PredictiveMap::Init() {
    cKRServiceRef<cIKRSceneGraphSystem> sceneGraph(cIKRSceneGraphSystem::kServiceID);
    cKRAutoRef<cIKRSceneGraphResourceFactory> factory;
    // Without a scene graph or a matching factory there is nothing to register with, and the
    // service starts all the same.
    if (!sceneGraph || !sceneGraph->GetResourceFactory() ||
        !sceneGraph->GetResourceFactory()->QueryInterface(cIKRSceneGraphResourceFactory::kIID, factory.ReceiveVoid()))
        return true;
    for (uint32_t classId : kResourceClasses) {
        // A refused class is logged and the loop goes on, so the remaining classes still get
        // registered.
        if (!factory->RegisterType(classId))
            cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
                .Log(kAnimLogGroup, kAnimLogLevelError, "animation resources of class 0x%08x cannot be registered\n", classId);
    }
    return true;
}

// The second list goes first, with detaching, because that clears each entry's link and may
// already take the linked object off the first list. The last loop removes whatever objects remain
// there.
bool cSceneDBAnimSystem_PredictiveMap::Shutdown() {
    mCache.RemoveAllBudgeted();
    mCache.RemoveAllPinned();
    mPredictions.Clear();
    while (!mSecond.empty()) RemoveSecond(0, true);
    while (!mFirst.empty()) RemoveFirst(0);
    mNoise.Reset();
    return true;
}

cIAnimListObject* cSceneDBAnimSystem_PredictiveMap::GetFirst(uint32_t index) {
    return index < mFirst.size() ? mFirst[index].Get() : nullptr;
}

void cSceneDBAnimSystem_PredictiveMap::AddFirst(cIAnimListObject* object) {
    if (object) mFirst.emplace_back(object);
}

void cSceneDBAnimSystem_PredictiveMap::RemoveFirst(uint32_t index) {
    if (index < mFirst.size()) mFirst.erase(mFirst.begin() + index);
}

cIAnimListEntry* cSceneDBAnimSystem_PredictiveMap::GetSecond(uint32_t index) {
    return index < mSecond.size() ? mSecond[index].Get() : nullptr;
}

// A linear search, so the earliest added entry wins when ids repeat.
cIAnimListEntry* cSceneDBAnimSystem_PredictiveMap::FindSecondById(uint32_t id) {
    for (const cKRAutoRef<cIAnimListEntry>& entry : mSecond)
        if (entry->GetEntryId() == id) return entry.Get();
    return nullptr;
}

void cSceneDBAnimSystem_PredictiveMap::AddSecond(cIAnimListEntry* entry) {
    if (entry) mSecond.emplace_back(entry);
}

// The local references keep the entry and its object alive after the list lets go of them. When
// detaching, the link is cleared before IsInUse is asked, and only an object no longer in use
// leaves the first list. It need not be on that list at all, hence the index check.
void cSceneDBAnimSystem_PredictiveMap::RemoveSecond(uint32_t index, bool detach) {
    if (index >= mSecond.size()) return;
    cKRAutoRef<cIAnimListEntry> entry = mSecond[index];
    cKRAutoRef<cIAnimListObject> object;
    if (detach) object.Adopt(entry->GetLinkedObject());
    mSecond.erase(mSecond.begin() + index);
    if (!object) return;
    entry->SetLinkedObject(nullptr);
    if (object->IsInUse()) return;
    const int32_t firstIndex = IndexOfFirst(object);
    if (firstIndex >= 0) RemoveFirst(uint32_t(firstIndex));
}

// The flag is not kept in this object, and Shutdown does not reset it.
void cSceneDBAnimSystem_PredictiveMap::SetRotationFlag(bool on) { SetChannelKeysQFlag(on); }

int32_t cSceneDBAnimSystem_PredictiveMap::IndexOfFirst(cIAnimListObject* object) { return IndexIn(mFirst, object); }

int32_t cSceneDBAnimSystem_PredictiveMap::IndexOfSecond(cIAnimListEntry* entry) { return IndexIn(mSecond, entry); }

// Created on first use, and tried again on each call while there is none. After Shutdown a new
// call builds a fresh generator with a new seed. The caller gets no reference of its own.
cIKRGradientNoise* cSceneDBAnimSystem_PredictiveMap::GetNoiseGenerator() {
    if (!mNoise && KRCreateInstance(kNoiseCLSID, mNoise.Receive()))
        mNoise->Init(kNoiseDimensions, cIKRGradientNoise::kSeedFromClock);
    return mNoise.Get();
}

float cSceneDBAnimSystem_PredictiveMap::NextRandomUnit() {
    // The generator's largest values round up to 1 in single precision.
    return std::min(float(mRandom.NextUnit()), std::nextafter(1.0f, 0.0f));
}
