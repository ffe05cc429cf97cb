#pragma once
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"

#include <cstdint>

class cIKRDBSegment;

inline constexpr uint32_t kKRCatalogRecordType = 0x43415453;  // 'CATS'

// The catalog texts of an object: its name, its description and a third text. They live
// in the 'CTSS' string set of the object's instance (entries 1, 2 and 3) or, in older
// packages, in a 'CATS' record of two zero-terminated texts (description, then name).
// The package is a segment; its segment id is the group of its keys.
class cIKRCatalogStrings : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfb7e1e6b;

    // 0, or -1 when the package has neither form (the texts are then empty).
    virtual int32_t Read(cIKRDBSegment* package, uint32_t instance) = 0;
    // Stores the texts in the 'CTSS' set; a 'CATS' record is deleted only once the set was
    // saved. 0 when saved, -1 when not.
    virtual int32_t Write(cIKRDBSegment* package, uint32_t instance) = 0;
    virtual bool GetName(cIKRString* out) = 0;
    virtual bool GetNameObject(cIKRString** out) = 0;
    virtual bool GetThirdText(cIKRString* out) = 0;
    virtual bool GetThirdTextObject(cIKRString** out) = 0;
    virtual bool GetDescription(cIKRString* out) = 0;
    virtual bool GetDescriptionObject(cIKRString** out) = 0;
    virtual bool SetName(const cIKRString& text) = 0;
    virtual bool SetThirdText(const cIKRString& text) = 0;
    virtual bool SetDescription(const cIKRString& text) = 0;
};

class cKRCatalogStrings : public cKRUnknownBaseMT, public cIKRCatalogStrings {
public:
    static constexpr uint32_t kCLSID = 0xfb7e1e6c;

    cKRCatalogStrings();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBaseMT::AddRef(); }
    uint32_t Release() override { return cKRUnknownBaseMT::Release(); }

    int32_t Read(cIKRDBSegment* package, uint32_t instance) override;
    int32_t Write(cIKRDBSegment* package, uint32_t instance) override;
    bool GetName(cIKRString* out) override { return Get(mName, out); }
    bool GetNameObject(cIKRString** out) override { return GetObject(mName, out); }
    bool GetThirdText(cIKRString* out) override { return Get(mThirdText, out); }
    bool GetThirdTextObject(cIKRString** out) override { return GetObject(mThirdText, out); }
    bool GetDescription(cIKRString* out) override { return Get(mDescription, out); }
    bool GetDescriptionObject(cIKRString** out) override { return GetObject(mDescription, out); }
    bool SetName(const cIKRString& text) override { return Set(mName, text); }
    bool SetThirdText(const cIKRString& text) override { return Set(mThirdText, text); }
    bool SetDescription(const cIKRString& text) override { return Set(mDescription, text); }

protected:
    ~cKRCatalogStrings() override;

private:
    static bool Get(cKRString* text, cIKRString* out);
    static bool GetObject(cKRString* text, cIKRString** out);
    static bool Set(cKRString* text, const cIKRString& value);
    void Clear();

    cKRString* mName;
    cKRString* mThirdText;
    cKRString* mDescription;
};
