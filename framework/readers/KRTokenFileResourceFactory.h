#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRDBRecordStream;
class cIKRTokenFile;

// A resource that keeps its data in a token file.
class cIKRTokenFileResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa2ace668;

    // Takes the resource's data from a loaded collection.
    virtual bool ReadTokens(cIKRTokenFile* tokens) = 0;
    // Puts the resource's data into a collection opened for saving.
    virtual bool WriteTokens(cIKRTokenFile* tokens) = 0;
    // True when the resource is saved in the text form.
    virtual bool PrefersText() = 0;
};

// Loads and saves resources that answer cIKRTokenFileResource through a token file.
class cKRTokenFileResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x02ae197f;

    // Instance creation through the component system; false without one.
    bool CreateInstance(uint32_t classId, uint32_t iid, void** out);
    // Reads the record's tag and, unless it is 0 (nothing stored: true), loads a token file
    // of that form and hands it to the resource.
    bool ReadResource(cIKRUnknown* resource, cIKRDBRecordStream* stream);
    // Hands a token file opened for saving (in the resource's preferred form) to the
    // resource; the file is written when it is released.
    bool WriteResource(cIKRUnknown* resource, cIKRDBRecordStream* stream);
    // One 32-bit read; 0 when it fails.
    uint32_t ReadTag(cIKRDBRecordStream* stream);
};
// The persistence module registers the same class (kCLSID) as its component resource
// factory.
using cKRComponentResourceFactory = cKRTokenFileResourceFactory;
