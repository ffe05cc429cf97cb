#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <vector>

class cIKRIStream;
class cIKROStream;
class cINQEffect;

// What DoEffectAction is asked to do with an effect of a node.
struct sNQEffectAction {
    // Start (kStart, kStartNow), stop, stop and remove, or play once outside the table.
    static constexpr uint32_t kStart = 0;
    static constexpr uint32_t kStop = 1;
    static constexpr uint32_t kStartNow = 2;
    static constexpr uint32_t kRemove = 3;
    static constexpr uint32_t kOneShot = 4;

    uint32_t kind = kStart;
    const char* effectName = nullptr;
    const char* boneName = nullptr;
    uint32_t tag = 0;
    uint32_t id = 0;
};

// The visual effects a scene-graph node carries (the node's "effectActions" extension):
// effects made by name by the game's effects component, bound to the node's bones or
// locators, started, stopped, flushed when played out, unbound and rebound as a whole,
// and saved in a stream with the node. Effects are keyed by (effect name, bone name, id).
class cINQEffectsExtension : public cIKRUnknown {
public:
    static constexpr uint32_t kCLSID = 0xabb263da;
    static constexpr uint32_t kIID = 0x0bb263d5;
    // Entries of this tag belong to their maker: they are neither saved nor flushed.
    static constexpr uint32_t kTransientTag = 1;

    // The name log lines start with: the owner's name, or its address; true.
    virtual bool UpdateOwnerName() = 0;
    virtual bool DoEffectAction(const sNQEffectAction& action) = 0;
    // The new effect bound to the bone (not started; no reference added), or null when
    // the bone, the effects component or the effect is missing or the key exists.
    virtual cINQEffect* AddEffect(uint32_t tag, const char* effectName, const char* boneName, uint32_t id) = 0;
    // Appends the low 16 bits of the ids of the effects on the bone; true when out holds any.
    virtual bool GetEffectIdsOnBone(const char* boneName, std::vector<uint16_t>* out) = 0;
    virtual bool RemoveEffectObject(cINQEffect* effect) = 0;
    virtual bool RemoveEffect(const char* effectName, const char* boneName, uint32_t id) = 0;
    // No reference added; null when the key is absent.
    virtual cINQEffect* FindEffect(const char* effectName, const char* boneName, uint32_t id) = 0;
    // Tag 0 means every tag.
    virtual void StopEffects(bool remove, uint32_t tag) = 0;
    virtual void RemoveEffects(uint32_t tag) = 0;
    // Drops entries whose effects have played out and nobody else holds.
    virtual void Flush(bool force) = 0;
    virtual void SetEffectOptionA(bool on) = 0;
    virtual void SetEffectOptionB(bool on) = 0;
    virtual void NotifyEffects(uint32_t a, uint32_t b, uint32_t c) = 0;
    virtual void AttachEffects(int32_t kind, cIKRUnknown* target) = 0;
    virtual void UnbindEffects() = 0;
    virtual void RebindEffects() = 0;
    virtual bool IsBound() = 0;
    virtual bool AnyEffectRunning() = 0;
    // The saved effects; what Read takes is made again but neither bound nor started.
    virtual void Read(cIKRIStream* stream) = 0;
    virtual void Write(cIKROStream* stream) = 0;
    // Effects are made as "debugEffect" while set (and still keyed by their own names).
    virtual void SetDebugEffect(bool on) = 0;
    virtual void SetLogLevel(int32_t level) = 0;
    // Logs the status text (FormatStatus of the class).
    virtual void DumpStatus() = 0;
};
