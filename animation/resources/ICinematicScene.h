#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// The actors of a cinematic: for each its name, the scene-graph object that plays it,
// whether it is required, its render groups and how it is created automatically. Index
// arguments outside the range answer 0, false or "" and change nothing.
class cICinematicScene : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2d51f03a;

    virtual void SetSceneValueA(int32_t value) = 0;
    virtual void SetSceneString(const char* text) = 0;
    // Appends; null texts are stored as "".
    virtual void AddActor(const char* name, const char* sgObjectName, uint32_t renderGroups, bool required,
                          bool autoCreate, bool autoOrigin, const char* autoModel, const char* autoAnimList) = 0;
    // Later actors move down.
    virtual void RemoveActor(int32_t index) = 0;
    virtual void SetActorAutoAnimList(int32_t index, const char* text) = 0;
    virtual void SetSceneValueB(int32_t value) = 0;
    virtual int32_t GetSceneValueA() const = 0;
    virtual const char* GetSceneString() const = 0;
    virtual const char* GetActorName(int32_t index) const = 0;
    virtual const char* GetActorSGObjectName(int32_t index) const = 0;
    virtual uint32_t GetActorCinematicRenderGroups(int32_t index) const = 0;
    virtual bool IsActorRequired(int32_t index) const = 0;
    virtual bool IsActorAutoCreate(int32_t index) const = 0;
    virtual bool IsActorAutoOrigin(int32_t index) const = 0;
    virtual const char* GetActorAutoModel(int32_t index) const = 0;
    virtual const char* GetActorAutoAnimList(int32_t index) const = 0;
    virtual int32_t GetActorCount() const = 0;
    virtual int32_t GetSceneValueB() const = 0;
};
