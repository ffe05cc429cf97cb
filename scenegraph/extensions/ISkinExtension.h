#pragma once
#include "framework/com/KRUnknown.h"

class cIExtension;

// The record of one skin applied to a node tree: its name and user value, what it
// placed where (attachments: a holder and what it holds), the material bindings it made
// (pairs of a material name and a part name, lower case; an empty part name stands for
// every part) and the extensions it added to nodes. Taking the skin off is done by its
// users, walking these lists backwards. Indices outside a list are ignored (null, "").
class cISkinExtension : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3ca0e8ab;

    virtual void SetSkinName(const char* text) = 0;
    virtual void SetUserValue(uint32_t value) = 0;
    // The holder of an attachment, without a reference (two entries, one behaviour).
    virtual cIKRUnknown* GetAttachmentParent(uint32_t index) = 0;
    virtual cIKRUnknown* GetAttachmentParentNode(uint32_t index) = 0;
    // What an attachment holds, without a reference (two entries, one behaviour).
    virtual cIKRUnknown* GetAttachmentChild(uint32_t index) = 0;
    virtual cIKRUnknown* GetAttachmentChildNode(uint32_t index) = 0;
    // Appends {holder, held}, each with a reference.
    virtual void AddAttachment(cIKRUnknown* holder, cIKRUnknown* held) = 0;
    virtual void RemoveAttachment(uint32_t index) = 0;
    // Replaces what an attachment holds.
    virtual void SetAttachmentChild(uint32_t index, cIKRUnknown* held) = 0;
    // Binds a material to a part (both folded to lower case): replaces the material of
    // the first pair with that part name, or appends a pair. Without a part name every
    // pair goes and {material, ""} is left alone.
    virtual void SetNamePair(const char* first, const char* second) = 0;
    virtual cIExtension* GetAddedExtension(uint32_t index) = 0;
    virtual void AddAddedExtension(cIExtension* extension) = 0;
    virtual void RemoveAddedExtension(uint32_t index) = 0;
    virtual const char* GetSkinName() = 0;
    virtual uint32_t GetUserValue() = 0;
    virtual uint32_t GetAttachmentCount() = 0;
    virtual const char* GetNamePairFirst(uint32_t index) = 0;
    virtual const char* GetNamePairSecond(uint32_t index) = 0;
    virtual uint32_t GetNamePairCount() = 0;
    virtual uint32_t GetAddedExtensionCount() = 0;
};
