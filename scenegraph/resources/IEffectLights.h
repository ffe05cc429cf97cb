#pragma once
#include "scenegraph/resources/ILight.h"

// The three lights that carry data for particular drawing effects. Their setters store
// as they are: nothing is compared, derived or told.

// A cube texture and four rows of four values.
class cIEnvironmentCubeLight : public cILight {
public:
    static constexpr uint32_t kIID = 0x6a970429;
    static constexpr uint32_t kRowCount = 4;

    virtual void SetCubeTexture(const char* name) = 0;
    // Rows outside 0 to 3 are refused (false, nothing stored or copied).
    virtual bool SetRow(uint32_t index, const float values[4]) = 0;
    virtual bool GetRow(float out[4], uint32_t index) = 0;
};

struct sSGFogParameters {
    float fogStart = 10.0f;
    float fogEnd = 100.0f;
    Vector3f fogColor{1.0f, 1.0f, 1.0f};
};

class cILinearFogLight : public cILight {
public:
    static constexpr uint32_t kIID = 0x0c069ed0;

    virtual void SetFogRange(float start, float end) = 0;
    virtual void SetFogColor(const Vector3f& color) = 0;
    virtual const sSGFogParameters* GetFogParameters() = 0;
};

struct sSGDrawStateFlags {
    bool firstFlag = true;
    bool secondFlag = true;
};

class cIDrawStateLight : public cILight {
public:
    static constexpr uint32_t kIID = 0x0c069ecb;

    virtual void SetFirstFlag(bool value) = 0;
    virtual void SetSecondFlag(bool value) = 0;
    virtual const sSGDrawStateFlags* GetFlags() = 0;
};
