/*
 * Holds the controllers of a choreography entry and passes time, shifts and unbinding on to them.
 * Bind leads to the derived class's BindNode, which calls CreateController and through it
 * AddController, where the controller is placed by kind and attached to its entry and host.
 * Controllers may change the list while they are being called, so Update walks a copy and the
 * removal code looks positions up again.
 */
#include "animation/choreo/ChoreoEntry.h"

#include "animation/common/AnimLog.h"
#include "animation/ik/IAnimController.h"
#include "animation/time/AnimTimes.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

#include <algorithm>

template <class tInterface>
cChoreoEntryT<tInterface>::cChoreoEntryT() : mTime(kAnimTimeMin) {}

template <class tInterface>
cChoreoEntryT<tInterface>::~cChoreoEntryT() {
    // Detaches the controllers too, so one still referenced elsewhere keeps no pointer to this
    // entry.
    RemoveAllControllers();
}

template <class tInterface>
bool cChoreoEntryT<tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == tInterface::kIID || iid == cIKRUnknown::kIID || iid == cIChoreoEntry::kIID)
        return KRAnswerInterface<tInterface>(this, out);
    *out = nullptr;
    return false;
}

template <class tInterface>
void cChoreoEntryT<tInterface>::Update(int32_t time) {
    // A filled snapshot means an Update is already running. The nested call only adds controllers
    // to that walk; its own time is not used.
    if (!mSnapshot.empty()) {
        // Updated again from inside a controller: the running walk takes the new ones.
        for (cKRAutoRef<cIAnimController>& controller : mControllers)
            if (std::none_of(mSnapshot.begin(), mSnapshot.end(),
                             [&](const cKRAutoRef<cIAnimController>& c) { return c.Get() == controller.Get(); }))
                mSnapshot.push_back(controller);
        return;
    }
    if (mControllers.empty()) {
        mTime = time;
        return;
    }
    // The copy holds references, so a controller removed during the walk stays alive and is still
    // updated.
    mSnapshot = mControllers;
    // The size is read again on each pass, because a nested Update may append to the snapshot.
    for (size_t i = 0; i < mSnapshot.size(); ++i) {
        // A reference of its own is needed here: appending can move the snapshot's storage while
        // the controller is running.
        cKRAutoRef<cIAnimController> controller = mSnapshot[i];
        controller->Update(time);
    }
    mSnapshot.clear();
    // Set after the walk, so mTime still holds the earlier time while the controllers update.
    mTime = time;
}

template <class tInterface>
void cChoreoEntryT<tInterface>::OffsetTime(int32_t delta) {
    for (cKRAutoRef<cIAnimController>& controller : mControllers) controller->ShiftTimes(delta);
    mTime = ShiftAnimTime(mTime, delta, kAnimTimeMin);
}

template <class tInterface>
cIAnimController* cChoreoEntryT<tInterface>::FindControllerByHost(cIAnimNode* node) {
    for (cKRAutoRef<cIAnimController>& controller : mControllers)
        if (controller->GetHost() == node) return controller.Get();
    return nullptr;
}

template <class tInterface>
cIAnimController* cChoreoEntryT<tInterface>::GetController(uint32_t index) {
    return index < mControllers.size() ? mControllers[index].Get() : nullptr;
}

template <class tInterface>
bool cChoreoEntryT<tInterface>::AddController(cIAnimController* controller, cIAnimNode* host) {
    if (!controller) return false;
    const int32_t kind = controller->GetControllerKind();
    // Keeps the list ordered by kind, with equal kinds in order of arrival: adding kind 2 to 1, 2,
    // 2, 3 puts it at index 3.
    size_t at = mControllers.size();
    while (at > 0 && mControllers[at - 1]->GetControllerKind() > kind) --at;
    mControllers.emplace(mControllers.begin() + at, controller);
    controller->SetOwnerEntry(this);
    controller->SetHost(host);
    // Comes last, so that the controller already has its entry and host when it sets itself up.
    controller->SetUp();
    return true;
}

template <class tInterface>
void cChoreoEntryT<tInterface>::RemoveController(uint32_t index) {
    if (index >= mControllers.size()) return;
    // Keeps the controller alive until the end of the call, even after the list drops it.
    cKRAutoRef<cIAnimController> controller = mControllers[index];
    controller->Flush(false);
    controller->SetOwnerEntry(nullptr);
    controller->SetHost(nullptr);
    // The position is searched for again, because the calls above may have changed the list.
    const int32_t at = FindController(controller);
    if (at >= 0) mControllers.erase(mControllers.begin() + at);
}

template <class tInterface>
void cChoreoEntryT<tInterface>::RemoveAllControllers() {
    while (!mControllers.empty()) RemoveController(0);
}

template <class tInterface>
void cChoreoEntryT<tInterface>::UnbindNode(cIAnimNode* node) {
    // Goes from the end and tests the index again, since one removal may shorten the list by more
    // than one entry.
    for (size_t i = mControllers.size(); i-- > 0;)
        if (i < mControllers.size() && mControllers[i]->GetHost() == node) RemoveController(uint32_t(i));
}

template <class tInterface>
bool cChoreoEntryT<tInterface>::Bind(cIAnimNode* node, bool enable) {
    if (!node) return false;
    if (enable) return BindNode(node);
    UnbindNode(node);
    return true;
}

// Starts at firstIndex, so a caller can continue behind an earlier match. On success the caller
// owns the reference in out; on failure out is null.
template <class tInterface>
bool cChoreoEntryT<tInterface>::FindControllerByInterface(uint32_t iid, void** out, uint32_t firstIndex) {
    if (!out) return false;
    for (size_t i = firstIndex; i < mControllers.size(); ++i)
        if (mControllers[i]->QueryInterface(iid, out) && *out) return true;
    *out = nullptr;
    return false;
}

template <class tInterface>
int32_t cChoreoEntryT<tInterface>::FindController(cIAnimController* controller) {
    for (size_t i = 0; i < mControllers.size(); ++i)
        if (mControllers[i].Get() == controller) return int32_t(i);
    return -1;
}

template <class tInterface>
bool cChoreoEntryT<tInterface>::CreateController(uint32_t classId, cIAnimNode* host) {
    cKRAutoRef<cIAnimController> controller;
    if (!KRCreateInstance(classId, controller.Receive()) || !controller) {
        cBQDebugMessage(kAnimMessageLevel, __FILE__, __LINE__)
            .Log(kAnimLogGroup, kAnimLogLevelError, "choreography entry: controller class 0x%08x cannot be created\n",
                 classId);
        return false;
    }
    // The list takes its own reference; the local one ends with this call.
    AddController(controller, host);
    return true;
}

// The template bodies are visible only in this source, so an entry built on another interface
// needs its own line here to link.
template class cChoreoEntryT<cIChoreoEntryChannels>;
template class cChoreoEntryT<cIChoreoEntryEvents>;
template class cChoreoEntryT<cIChoreoEntryLookAt>;
template class cChoreoEntryT<cIChoreoLocoRequest>;
