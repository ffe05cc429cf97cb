/*
 * Keeps one animation target's name, kind, channels and IK chains, and moves them to and from a
 * record. Adding a channel or chain stores a reference and makes this target its owner; removal
 * and destruction undo both steps. Reading goes through the same add methods, so loaded objects
 * get their owner the same way. The searches are linear and return the first match, and the IK
 * questions are answered by asking each chain in turn.
 */
#include "animation/resources/AnimTarget.h"

#include "animation/channels/ChannelRecordReads.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

#include <cstring>

namespace {

// Folds only A to Z, so other bytes must match exactly. The loop ends with the shorter name, and
// the last comparison then needs both to be at their end: "arm" and "ARM" match, "arm" and "arms"
// do not.
bool SameNameNoCase(const char* a, const char* b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (; *a && *b; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}

// Compares object identity, not names; an object that is not in the list gives -1.
template <class T>
int32_t IndexIn(const std::vector<cKRAutoRef<T>>& list, const T* object) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Get() == object) return int32_t(i);
    return -1;
}

}  // namespace

// Works from the back, so no removal shifts the remaining elements and the index passed is always
// in range, which lets both loops end.
cAnimTarget::~cAnimTarget() {
    while (!mChains.empty()) RemoveIKChain(uint32_t(mChains.size() - 1));
    while (!mChannels.empty()) RemoveChannel(uint32_t(mChannels.size() - 1));
}

bool cAnimTarget::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The base interface ids are all answered with the cIAnimTarget pointer; an unknown id returns
    // false without touching the output.
    if (iid == cIKRUnknown::kIID || iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID ||
        iid == cIAnimTarget::kIID)
        return KRAnswerInterface<cIAnimTarget>(this, out);
    return false;
}

bool cAnimTarget::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    cKRString name;
    if (!serializer->ReadClassHeader(&header) || !serializer->ReadString(name)) return false;
    mName.AssignCString(name.CStr());
    mKind = int32_t(serializer->ReadUint32());
    // Channels precede chains in the record, and the chains are not read if the channels fail. By
    // then the name and kind have already been replaced, so a failed read can leave the target
    // changed.
    return ReadAnimOwnedRefs<cISharedChannel>(serializer, "cAnimTarget channels",
                                              [this](cISharedChannel* channel) { AddChannel(channel); }) &&
           ReadAnimOwnedRefs<cIIKChain>(serializer, "cAnimTarget IK chains",
                                        [this](cIIKChain* chain) { AddIKChain(chain); });
}

void cAnimTarget::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

// Each list is stored as its count followed by that many object references, in list order, which
// keeps indices stable across a save and load. The owner is not written.
bool cAnimTarget::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !serializer->WriteCString(GetName()) ||
        !serializer->WriteUint32(uint32_t(GetKind())) || !serializer->WriteUint32(GetChannelCount()))
        return false;
    for (const cKRAutoRef<cISharedChannel>& channel : mChannels)
        if (!serializer->WriteObjectRef(channel.Get())) return false;
    if (!serializer->WriteUint32(GetIKChainCount())) return false;
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (!serializer->WriteObjectRef(chain.Get())) return false;
    return true;
}

void cAnimTarget::AddChannel(cISharedChannel* channel) {
    // Null is refused here, which is why the loops over the list can call each channel without a
    // check.
    if (!channel) return;
    mChannels.emplace_back(channel);
    channel->SetOwner(this);
}

void cAnimTarget::RemoveChannel(uint32_t index) {
    if (index >= mChannels.size()) return;
    // The local reference keeps the channel alive after the erase; without it the erase could
    // release the last reference and SetOwner would then run on a destroyed object. The channel is
    // released on return.
    cKRAutoRef<cISharedChannel> channel = std::move(mChannels[index]);
    mChannels.erase(mChannels.begin() + index);
    channel->SetOwner(nullptr);
}

// Both the attribute and the name must match, so channels sharing a name are told apart by their
// type parameter.
cISharedChannel* cAnimTarget::FindChannel(const char* name, uint32_t attributeId) const {
    if (!name) return nullptr;
    for (const cKRAutoRef<cISharedChannel>& channel : mChannels)
        if (channel->GetTypeParam() == attributeId && SameNameNoCase(channel->GetName(), name)) return channel.Get();
    return nullptr;
}

cISharedChannel* cAnimTarget::FindChannelById(uint32_t nameId, uint32_t attributeId) const {
    for (const cKRAutoRef<cISharedChannel>& channel : mChannels)
        if (channel->GetTypeParam() == attributeId && channel->GetNameId() == nameId) return channel.Get();
    return nullptr;
}

void cAnimTarget::AddIKChain(cIIKChain* chain) {
    if (!chain) return;
    mChains.emplace_back(chain);
    chain->SetOwner(this);
}

void cAnimTarget::RemoveIKChain(uint32_t index) {
    if (index >= mChains.size()) return;
    // Held locally for the same reason as in RemoveChannel: the chain must outlive its list slot
    // until its owner is cleared.
    cKRAutoRef<cIIKChain> chain = std::move(mChains[index]);
    mChains.erase(mChains.begin() + index);
    chain->SetOwner(nullptr);
}

cIIKChain* cAnimTarget::FindIKChain(const char* name) const {
    if (!name) return nullptr;
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (SameNameNoCase(chain->GetName(), name)) return chain.Get();
    return nullptr;
}

cIIKChain* cAnimTarget::FindIKChainById(uint32_t nameId) const {
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (chain->GetNameId() == nameId) return chain.Get();
    return nullptr;
}

int32_t cAnimTarget::IndexOfChannel(const cISharedChannel* channel) const { return IndexIn(mChannels, channel); }

int32_t cAnimTarget::IndexOfIKChain(const cIIKChain* chain) const { return IndexIn(mChains, chain); }

// A channel is outside when no chain matches its name id and type parameter together. An index
// past the end also counts as outside.
bool cAnimTarget::IsChannelOutsideIK(uint32_t index) const {
    cISharedChannel* channel = GetChannel(index);
    if (!channel) return true;
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (chain->MatchesChannel(channel->GetNameId(), channel->GetTypeParam())) return false;
    return true;
}

// Unlike IsChannelOutsideIK, this asks the chains by name id alone, and an index past the end
// answers false.
bool cAnimTarget::IsIKPositionChannel(uint32_t index) const {
    cISharedChannel* channel = GetChannel(index);
    if (!channel) return false;
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (chain->IsPositionChannel(channel->GetNameId())) return true;
    return false;
}

// True as soon as one chain uses the index; a target without chains answers false.
bool cAnimTarget::HasIKTargetIndex(int32_t index) const {
    for (const cKRAutoRef<cIIKChain>& chain : mChains)
        if (chain->HasTargetIndex(index)) return true;
    return false;
}
