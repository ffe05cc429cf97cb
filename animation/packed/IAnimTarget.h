#pragma once
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIIKChain;
class cISharedChannel;

// One target of an animation: a bone set (kinds 1 to 6) or the face-morph set (kind 7),
// with its shared channels and IK chains. Getters and searches add no reference; index
// arguments outside the range answer null and change nothing.
class cIAnimTarget : public cIKRPersistObject {
public:
    static constexpr uint32_t kIID = 0xa9de45ae;
    static constexpr int32_t kFaceMorphKind = 7;

    // The resource that holds the target; not referenced.
    virtual void SetOwner(cIKRPersistObject* owner) = 0;
    virtual void SetName(const char* text) = 0;
    virtual void SetKind(int32_t kind) = 0;
    // Appends a reference and makes this target the channel's owner; null is ignored.
    virtual void AddChannel(cISharedChannel* channel) = 0;
    // Clears the channel's owner, erases and releases it.
    virtual void RemoveChannel(uint32_t index) = 0;
    virtual cISharedChannel* GetChannel(uint32_t index) const = 0;
    // The first channel of that attribute id whose name matches without regard to case.
    virtual cISharedChannel* FindChannel(const char* name, uint32_t attributeId) const = 0;
    virtual cISharedChannel* FindChannelById(uint32_t nameId, uint32_t attributeId) const = 0;
    // Appends a reference and makes this target the chain's owner; null is ignored.
    virtual void AddIKChain(cIIKChain* chain) = 0;
    virtual void RemoveIKChain(uint32_t index) = 0;
    virtual cIIKChain* GetIKChain(uint32_t index) const = 0;
    // Chain names compare without regard to case.
    virtual cIIKChain* FindIKChain(const char* name) const = 0;
    virtual cIIKChain* FindIKChainById(uint32_t nameId) const = 0;
    virtual cIKRPersistObject* GetOwner() const = 0;
    virtual const char* GetName() const = 0;
    virtual int32_t GetKind() const = 0;
    // Kinds 1 to 6.
    virtual bool IsBoneTarget() const = 0;
    // -1 when absent.
    virtual int32_t IndexOfChannel(const cISharedChannel* channel) const = 0;
    virtual uint32_t GetChannelCount() const = 0;
    // False when one of the IK chains claims the channel at that index.
    virtual bool IsChannelOutsideIK(uint32_t index) const = 0;
    // Whether an IK chain takes the channel at that index as its position channel.
    virtual bool IsIKPositionChannel(uint32_t index) const = 0;
    virtual bool HasIKTargetIndex(int32_t index) const = 0;
    virtual int32_t IndexOfIKChain(const cIIKChain* chain) const = 0;
    virtual uint32_t GetIKChainCount() const = 0;
};
