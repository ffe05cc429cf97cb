/*
 * Keeps the table of effects that one scene-graph node carries and turns actions on them into
 * calls on the effect objects. DoEffectAction looks an effect up by its key and, for a start,
 * falls back on AddEffect, which finds the bone, has the game's effects component make the effect,
 * attaches it and stores it. The table holds a reference to each effect, while the pointers handed
 * out are borrowed and can dangle once the entry is gone. UnbindEffects and RebindEffects detach
 * and reattach the whole table, with mBound telling which of the two may act. Log lines start with
 * mOwnerName, which stays empty until UpdateOwnerName has run.
 */
#include "camera/effects/NQEffectsExtension.h"

#include "console/INQGameComponents.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "resdb/packagesets/INQGameSetupService.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr char kEffectsLogGroup[] = "EffectsAction";

const char* EffectsText(const char* text) { return text ? text : ""; }

// Null and "" give the same key. "locator" gives a different one, although ResolveBone takes all
// three to the owner, so one effect name and id can be in the table under both "" and "locator".
cNQEffectsExtension::sKey EffectsKey(const char* effectName, const char* boneName, uint32_t id) {
    return {EffectsText(effectName), EffectsText(boneName), id};
}

}  // namespace

// The class reaches cIKRUnknown through both of its bases, so the cast names the path to take.
// Unlike Clone, this adds no reference.
cIKRUnknown* cNQEffectsExtension::Create() { return static_cast<cIExtension*>(new cNQEffectsExtension); }

bool cNQEffectsExtension::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQEffectsExtension::kIID) return KRAnswerInterface<cINQEffectsExtension>(this, out);
    return cExtension::QueryInterface(iid, out);
}

bool cNQEffectsExtension::IsSupportedInterface(uint32_t iid) {
    return iid == cINQEffectsExtension::kIID || cExtension::IsSupportedInterface(iid);
}

// The clone starts unbound and without an owner name, as it has no owner yet. The reference added
// at the end is the caller's.
cIExtension* cNQEffectsExtension::Clone() {
    auto* clone = new cNQEffectsExtension;
    clone->mOptionA = mOptionA;
    clone->mOptionB = mOptionB;
    clone->mDebugEffect = mDebugEffect;
    clone->mLogLevel = mLogLevel;
    clone->AddRef();
    return clone;
}

void cNQEffectsExtension::LogAction(int32_t level, const char* format, ...) const {
    va_list args;
    va_start(args, format);
    cBQDebugMessage(8, "NQEffectsExtension", __LINE__).LogV(kEffectsLogGroup, level, format, args);
    va_end(args);
}

bool cNQEffectsExtension::UpdateOwnerName() {
    cIObjectGraphNode* owner = GetOwner();
    const char* name = owner ? GetObjectName(owner) : nullptr;
    if (name && *name) {
        mOwnerName = name;
        return true;
    }
    // The whole address: cut to 32 bits, two owners could read the same.
    char text[40];
    // Without an owner the text is "node 0x00000000". The longest result, with 16 digits, takes 24
    // bytes with its terminator and fits the buffer.
    std::snprintf(text, sizeof text, "node 0x%08llx", static_cast<unsigned long long>(uintptr_t(owner)));
    mOwnerName = text;
    return true;
}

// For a name other than the owner's aliases, an owner that is no composition tree node gives null,
// just like a bone that is not found. Callers get a borrowed pointer.
cIKRUnknown* cNQEffectsExtension::ResolveBone(const char* boneName) {
    cIObjectGraphNode* owner = GetOwner();
    if (!owner) return nullptr;
    if (!boneName || !*boneName || SGEqualsNoCase(boneName, kLocatorName)) return owner;
    cKRAutoRef<cICompositionTreeNode> tree = SGQueryAs<cICompositionTreeNode>(owner);
    return tree ? static_cast<cIKRUnknown*>(FindNodeByName(boneName, tree.Get(), kBoneSearchPruneBit)) : nullptr;
}

cINQEffectsComponent* cNQEffectsExtension::EffectsComponent() {
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (!setup) return nullptr;
    // The set-up service holds the component for as long as it runs.
    cKRAutoRef<cINQEffectsComponent> component = SGQueryAs<cINQEffectsComponent>(setup->GetEffectsComponent());
    return component.Get();
}

cKRAutoRef<cINQEffect> cNQEffectsExtension::MakeEffect(cINQEffectsComponent* component, const char* name,
                                                       uint32_t tag) {
    cKRAutoRef<cINQEffect> effect;
    sNQEffectRecord record;
    record.tag = tag;
    if (!component || !component->CreateEffect(name, &record) || !record.effect) {
        // A call can fail and still leave an effect in the record. Nobody adopts that one, so its
        // reference is released here.
        if (record.effect) record.effect->Release();
        return effect;
    }
    // Adopt takes over the reference that came with the record, so none is added or released on
    // this path.
    effect.Adopt(record.effect);
    return effect;
}

void cNQEffectsExtension::ApplyOptions(cINQEffect* effect) const {
    effect->SetOptionB(mOptionB);
    effect->SetOptionA(mOptionA);
}

int32_t cNQEffectsExtension::FindEntry(const sKey& key) const {
    for (size_t i = 0; i < mEntries.size(); ++i)
        if (mEntries[i].key == key) return int32_t(i);
    return -1;
}

// The bone and the key are checked before the component is asked, so a refused call creates no
// effect. A missing bone or effect is logged at the problem level, a duplicate key only at the
// extension's own level.
cINQEffect* cNQEffectsExtension::AddEffect(uint32_t tag, const char* effectName, const char* boneName, uint32_t id) {
    const sKey key = EffectsKey(effectName, boneName, id);
    // These point into the local key. The entry below therefore gets a copy of it, not the key
    // moved, because the last log line still reads both.
    const char* name = key.effectName.c_str();
    const char* bone = key.boneName.c_str();
    cIKRUnknown* node = ResolveBone(boneName);
    if (!node) {
        LogAction(kProblemLogLevel, "%s: AddEffect:\n  %s/%s/0x%08x/0x%08x:\n  no such bone.\n", mOwnerName.c_str(),
                  name, bone, tag, id);
        return nullptr;
    }
    if (FindEntry(key) >= 0) {
        LogAction(mLogLevel, "%s: AddEffect:\n  %s/%s/0x%08x/0x%08x:\n  already exists.\n", mOwnerName.c_str(), name,
                  bone, tag, id);
        return nullptr;
    }
    cKRAutoRef<cINQEffect> effect = MakeEffect(EffectsComponent(), mDebugEffect ? kDebugEffectName : name, tag);
    if (!effect) {
        LogAction(kProblemLogLevel, "%s:   AddEffect:\n  %s/%s/0x%08x/0x%08x:\n  no such effect.\n",
                  mOwnerName.c_str(), name, bone, tag, id);
        return nullptr;
    }
    effect->Attach(cINQEffect::kAttachToNode, node);
    ApplyOptions(effect.Get());
    // The first entry marks the table as bound. Otherwise UnbindEffects would return at once and
    // leave the effect attached to its node.
    if (mEntries.empty() && !mBound) mBound = true;
    mEntries.push_back({key, effect, tag});
    LogAction(mLogLevel, "%s: AddEffect:\n  %s/%s/0x%08x/0x%08x:\n  successfully added.\n", mOwnerName.c_str(), name,
              bone, tag, id);
    return effect.Get();
}

cINQEffect* cNQEffectsExtension::FindEffect(const char* effectName, const char* boneName, uint32_t id) {
    const int32_t found = FindEntry(EffectsKey(effectName, boneName, id));
    return found >= 0 ? mEntries[size_t(found)].effect.Get() : nullptr;
}

// The bone name is compared exactly, case included. Ids are cut to 16 bits, so 0x00012345 is
// appended as 0x2345. The vector is not cleared first, so ids already in it also make the result
// true.
bool cNQEffectsExtension::GetEffectIdsOnBone(const char* boneName, std::vector<uint16_t>* out) {
    if (!out) return false;
    const std::string bone = EffectsText(boneName);
    for (const sEntry& entry : mEntries)
        if (entry.key.boneName == bone) out->push_back(uint16_t(entry.key.id & 0xFFFF));
    return !out->empty();
}

bool cNQEffectsExtension::RemoveEffectObject(cINQEffect* effect) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (!effect || mEntries[i].effect.Get() != effect) continue;
        // Stopped before the erase, which may drop the last reference and destroy the effect.
        effect->Stop(true);
        mEntries.erase(mEntries.begin() + std::ptrdiff_t(i));
        return true;
    }
    return false;
}

bool cNQEffectsExtension::RemoveEffect(const char* effectName, const char* boneName, uint32_t id) {
    const sKey key = EffectsKey(effectName, boneName, id);
    const int32_t found = FindEntry(key);
    if (found < 0) {
        LogAction(mLogLevel, "%s:   RemoveEffect:\n  %s/%s/0x%08x:\n  no such effect.\n", mOwnerName.c_str(),
                  key.effectName.c_str(), key.boneName.c_str(), id);
        return false;
    }
    cINQEffect* effect = mEntries[size_t(found)].effect.Get();
    if (effect && effect->IsRunning()) effect->Stop(true);
    // From here the effect pointer may dangle. The log line reads the local key, which stays valid
    // even if the caller's names pointed into the erased entry.
    mEntries.erase(mEntries.begin() + found);
    LogAction(mLogLevel, "%s:   RemoveEffect:\n  %s/%s/0x%08x:\n  effect removed.\n", mOwnerName.c_str(),
              key.effectName.c_str(), key.boneName.c_str(), id);
    return true;
}

// True means the action was carried out; an effect that is absent or cannot be made, or an unknown
// kind, gives false.
bool cNQEffectsExtension::DoEffectAction(const sNQEffectAction& action) {
    const char* name = action.effectName;
    const char* bone = action.boneName;
    switch (action.kind) {
        case sNQEffectAction::kStart:
        case sNQEffectAction::kStartNow: {
            cINQEffect* effect = FindEffect(name, bone, action.id);
            // The action's tag counts only when the effect is added here; an existing entry keeps
            // its own.
            if (!effect) effect = AddEffect(action.tag, name, bone, action.id);
            if (!effect) return false;
            effect->Start(action.kind == sNQEffectAction::kStartNow);
            return true;
        }
        case sNQEffectAction::kStop: {
            cINQEffect* effect = FindEffect(name, bone, action.id);
            if (!effect) return false;
            // The entry stays in the table, so a later start reuses the same effect object.
            effect->Stop(false);
            return true;
        }
        case sNQEffectAction::kRemove: {
            cINQEffect* effect = FindEffect(name, bone, action.id);
            if (!effect) return false;
            effect->Stop(true);
            return RemoveEffect(name, bone, action.id);
        }
        // The effect never enters the table, so the stop, flush and unbind methods do not reach
        // it. The local reference ends with this block, and after that the effect lives only as
        // long as someone else holds it.
        case sNQEffectAction::kOneShot: {
            cIKRUnknown* node = ResolveBone(bone);
            cKRAutoRef<cINQEffect> effect = node ? MakeEffect(EffectsComponent(), EffectsText(name), action.tag)
                                                 : cKRAutoRef<cINQEffect>();
            if (!effect) return false;
            effect->Attach(cINQEffect::kAttachToNode, node);
            ApplyOptions(effect.Get());
            effect->Start(false);
            return true;
        }
        default: return false;
    }
}

void cNQEffectsExtension::StopEffects(bool remove, uint32_t tag) {
    if (remove) return RemoveEffects(tag);
    for (const sEntry& entry : mEntries)
        if ((tag == 0 || entry.tag == tag) && entry.effect && entry.effect->IsRunning()) entry.effect->Stop(false);
}

// The index moves on only past entries that stay, because an erase shifts the next one into the
// same place. With tags 2, 2, 5 and a call for 2, it stays at 0 for both erases and then steps
// over the 5. Transient entries are removed too, unlike in Flush.
void cNQEffectsExtension::RemoveEffects(uint32_t tag) {
    for (size_t i = 0; i < mEntries.size();) {
        sEntry& entry = mEntries[i];
        if (tag != 0 && entry.tag != tag) {
            ++i;
            continue;
        }
        if (entry.effect && entry.effect->IsRunning()) entry.effect->Stop(true);
        mEntries.erase(mEntries.begin() + std::ptrdiff_t(i));
    }
}

void cNQEffectsExtension::Flush(bool force) {
    int32_t flushed = 0;
    for (size_t i = 0; i < mEntries.size();) {
        sEntry& entry = mEntries[i];
        if (entry.tag == kTransientTag) {
            ++i;
            continue;
        }
        cINQEffect* effect = entry.effect.Get();
        if (!effect) {
            mEntries.erase(mEntries.begin() + std::ptrdiff_t(i));
            continue;
        }
        // An effect that is not running may go whether or not force is set. One that still runs
        // but reports itself finished stays with Flush(false) and goes on to the reference check
        // with Flush(true).
        if (effect->IsRunning() && !(force && effect->IsFinished())) {
            ++i;
            continue;
        }
        // The count after a borrowed reference is dropped: the table's own and the
        // component's; more means someone else still uses the effect.
        effect->AddRef();
        // With only those two holders the count goes from 2 to 3 and back, Release returns 2 and
        // the entry is dropped. A third holder makes it return 3, and the entry stays.
        if (effect->Release() > 2) {
            ++i;
            continue;
        }
        mEntries.erase(mEntries.begin() + std::ptrdiff_t(i));
        ++flushed;
    }
    if (flushed > 0) LogAction(mLogLevel, "%s: Flushed %d effects.\n", mOwnerName.c_str(), flushed);
}

// The stored value is also what ApplyOptions gives to effects made later, so old and new entries
// agree. Setting the same value again makes no calls.
void cNQEffectsExtension::SetEffectOptionA(bool on) {
    if (on == mOptionA) return;
    mOptionA = on;
    for (const sEntry& entry : mEntries)
        if (entry.effect) entry.effect->SetOptionA(on);
}

void cNQEffectsExtension::SetEffectOptionB(bool on) {
    if (on == mOptionB) return;
    mOptionB = on;
    for (const sEntry& entry : mEntries)
        if (entry.effect) entry.effect->SetOptionB(on);
}

void cNQEffectsExtension::NotifyEffects(uint32_t a, uint32_t b, uint32_t c) {
    for (const sEntry& entry : mEntries)
        if (entry.effect) entry.effect->Notify(a, b, c);
}

// Neither the keys nor mBound change, so a later unbind and rebind still looks for the bones named
// in the keys.
void cNQEffectsExtension::AttachEffects(int32_t kind, cIKRUnknown* target) {
    for (const sEntry& entry : mEntries)
        if (entry.effect) entry.effect->Attach(kind, target);
}

void cNQEffectsExtension::UnbindEffects() {
    if (!mBound) return;
    mBound = false;
    // Played-out effects have to leave first, as RebindEffects starts every effect it can attach
    // and would play them again.
    Flush(false);
    int32_t unbound = 0;
    for (const sEntry& entry : mEntries) {
        if (!entry.effect) continue;
        entry.effect->Stop(true);
        // Lets go of the node. The bone name in the key is what RebindEffects uses to find it
        // again.
        entry.effect->Attach(cINQEffect::kAttachToNode, nullptr);
        ++unbound;
    }
    if (unbound > 0) LogAction(mLogLevel, "%s: UnbindEffects: unbound %d effects.\n", mOwnerName.c_str(), unbound);
}

void cNQEffectsExtension::RebindEffects() {
    if (mBound) return;
    mBound = true;
    int32_t bound = 0;
    for (const sEntry& entry : mEntries) {
        if (!entry.effect) continue;
        // Looked up afresh by name, so a node that has replaced the old one under that name is
        // picked up.
        cIKRUnknown* node = ResolveBone(entry.key.boneName.c_str());
        // The entry stays, stopped and unattached. As mBound is already true, another
        // RebindEffects does nothing until UnbindEffects has run.
        if (!node) continue;
        entry.effect->Attach(cINQEffect::kAttachToNode, node);
        entry.effect->Start(true);
        ++bound;
    }
    if (bound > 0) LogAction(mLogLevel, "%s: RebindEffects: bound %d effects.\n", mOwnerName.c_str(), bound);
}

// Looks only at the table, so one-shot effects do not count; an empty table gives false.
bool cNQEffectsExtension::AnyEffectRunning() {
    for (const sEntry& entry : mEntries)
        if (entry.effect && entry.effect->IsRunning()) return true;
    return false;
}
