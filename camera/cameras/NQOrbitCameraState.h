#pragma once
#include "camera/cameras/INQOrbitCameraController.h"

#include <array>
#include <cstdint>

class cIKRIStream;
class cIKROStream;

// The orbit camera's saved state as bytes (little-endian): 64 reserved bytes, a version
// byte, then for version 3 and later a record count and the saved views, each a presence
// byte and, when present, zoom index, free-zoom flag, distance, heading index, free-
// heading flag, heading, pitch blend, centre and (version 4) the two carried words. Older
// versions hold a zoom index, a heading index, the centre and (version 2) a pitch blend.

inline constexpr size_t kNQOrbitSavedViewCount = 7;
using NQOrbitSavedViews = std::array<sNQOrbitSavedView, kNQOrbitSavedViewCount>;

// What one stream held. Records at and past count are fresh (not present, words -1).
struct sNQOrbitState {
    static constexpr uint8_t kVersion = 4;
    static constexpr uint8_t kFirstRecordVersion = 3;
    static constexpr uint8_t kPitchBlendVersion = 2;

    uint8_t version = 0;
    uint32_t count = 0;
    NQOrbitSavedViews views;
    // The older layout.
    uint32_t zoomIndex = 0;
    uint32_t headingIndex = 0;
    Vector3f centre;
    bool hasPitchBlend = false;
    float pitchBlend = 0.0f;
};

// Reads a whole state. False, with the field that failed named in *failedField, when the
// stream ends early or a float is not finite; out is then only partly filled.
bool NQReadOrbitState(cIKRIStream& stream, sNQOrbitState* out, const char** failedField);
// Writes the views in the layout of the current version.
bool NQWriteOrbitState(cIKROStream& stream, const NQOrbitSavedViews& views);
