#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimKeyedPointList;
class cIAnimPlayback;
struct Vector3f;

// The timing node of a locomotion request: it follows a path at a speed (constant, or a
// speed profile over node time) and reports the distance travelled as its position, the
// point on the path and the heading. The locomotion values A to D, the loco parameters and
// the aux and linked objects are stored for the locomotion controller. Getters of
// references add none.
class cIAnimTimeNode : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdc1d0085;
    static constexpr int32_t kLocoParamCount = 20;
    // Locomotion states the node itself tells apart.
    static constexpr int32_t kLocoTurnInPlace = 1;
    static constexpr int32_t kLocoStepFollow = 2;
    static constexpr int32_t kLocoStep = 3;

    // Counted; required before the node is updated to a new time.
    virtual void SetPath(cIAnimKeyedPointList* path) = 0;
    virtual void SetStartHeading(float radians) = 0;
    virtual void SetEndHeading(float radians) = 0;
    virtual void SetLocoValueD(float value) = 0;
    virtual void SetLocoState(int32_t state) = 0;
    // Stores value x 0.001 through SetSpeed.
    virtual void SetSpeedPerSecond(float unitsPerSecond) = 0;
    // Units per millisecond; the absolute speed follows.
    virtual void SetSpeed(float unitsPerMillisecond) = 0;
    virtual void SetSpeedProfile(cIAnimPlayback* profile) = 0;
    virtual void SetLocoValueA(float value) = 0;
    virtual void SetExternalPhase(float phase) = 0;
    virtual void SetLocoValueB(float value) = 0;
    virtual void SetExternalWeight(float weight) = 0;
    virtual void SetExternalRemainingTime(int32_t milliseconds) = 0;
    virtual void SetLocoValueC(float value) = 0;
    // Indices outside 0-19 are ignored.
    virtual void SetLocoParam(int32_t index, float value) = 0;
    virtual void SetAuxObject(cIKRUnknown* object) = 0;
    virtual void SetLinkedObject(cIKRUnknown* object) = 0;
    // One loop; a started, audible node has its locomotion controller end the walk (a: at
    // once, b: then idle); otherwise the node fades out.
    virtual void StartLocomotion(int32_t time, int32_t a, int32_t b) = 0;
    virtual cIAnimKeyedPointList* GetPath() const = 0;
    virtual float GetStartHeading() const = 0;
    virtual float GetEndHeading() const = 0;
    virtual float GetLocoValueD() const = 0;
    virtual int32_t GetLocoState() const = 0;
    virtual float GetSpeedPerSecond() const = 0;
    virtual float GetSpeed() const = 0;
    virtual cIAnimPlayback* GetSpeedProfile() const = 0;
    virtual float GetLocoValueA() const = 0;
    virtual float GetExternalPhase() const = 0;
    virtual float GetExternalWeight() const = 0;
    virtual int32_t GetExternalRemainingTime() const = 0;
    virtual float GetLocoValueB() const = 0;
    virtual float GetLocoValueC() const = 0;
    // 0 outside 0-19.
    virtual float GetLocoParam(int32_t index) const = 0;
    virtual cIKRUnknown* GetAuxObject() const = 0;
    virtual cIKRUnknown* GetLinkedObject() const = 0;
    virtual const Vector3f* GetPathPosition() const = 0;
    virtual float GetHeading() const = 0;
    virtual float GetFinalHeading() const = 0;
};
