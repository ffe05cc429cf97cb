#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimNode;

// The look-at controller's own operations: its look requests (animation nodes, counted)
// and the state of the look it runs.
class cIAnimLookAtController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6a6fd04d;

    virtual void AddRequest(cIAnimNode* request) = 0;
    virtual void RemoveRequest(uint32_t index) = 0;
    virtual void SetRequestState(cIAnimNode* request, int32_t state, int32_t time, int32_t elapsed,
                                 int32_t eventTime) = 0;
    virtual void TakeOver(cIAnimNode* request, const float* angles, int32_t state, int32_t time,
                          int32_t remainingTime) = 0;
    virtual cIAnimNode* GetRequest(uint32_t index) = 0;
    virtual int32_t FindRequest(cIAnimNode* request) = 0;
    virtual uint32_t GetRequestCount() = 0;
    virtual int32_t GetLastUpdateTime() = 0;
    // The request the look follows now, without a reference; null when none.
    virtual cIAnimNode* GetCurrentRequest() = 0;
    virtual int32_t GetRemainingTime() = 0;
    virtual int32_t GetState() = 0;
    // The three current angles.
    virtual const float* GetAngles() = 0;
};
