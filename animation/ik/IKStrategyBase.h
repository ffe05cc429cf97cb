#pragma once
#include "animation/ik/IIKStrategy.h"
#include "framework/com/KRUnknownCounted.h"
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

// What both IK strategies share: a reference count, the persisted record (the class
// header alone, version 1) and the interfaces they answer. The base solves answer false
// (the bones keep their last pose) and its SetUp leaves the controller as it is; each
// strategy brings its own.
class cIKStrategyBase : public cKRUnknownOfMT<cIIKStrategy, cIKRSerializable> {
public:
    static constexpr uint32_t kVersion = 1;

    // 1, the strategy interface and the class's own interface answer the strategy; the
    // serializable id answers the persisted part.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    bool SolveTarget(cIAnimController*, const Vector3f&, const Vector3f&) override { return false; }
    bool SolveRotation(cIAnimController*, const Quaternionf&) override { return false; }
    void SetUp(cIAnimController*) override {}

protected:
    cIKStrategyBase(const char* className, uint32_t classId, uint32_t ownIID)
        : mClassName(className), mClassId(classId), mOwnIID(ownIID) {}
    virtual ~cIKStrategyBase() = default;

private:
    const char* mClassName;
    uint32_t mClassId;
    uint32_t mOwnIID;
};
