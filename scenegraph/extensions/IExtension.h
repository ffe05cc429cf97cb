#pragma once
#include "framework/com/KRConnectable.h"

#include <cstdint>

class cIKRSerializable;
class cIObjectGraphNode;
class cKRString;

// A small persisted object that a scene-graph node carries in its extension list (data
// lists, bone data, skins, tags). The node owns the list: it sets the owner and the next
// link when it adds or removes an extension and walks the list with GetNext.
class cIExtension : public cIKRConnectable {
public:
    static constexpr uint32_t kIID = 0xfb06dba0;

    // A new extension of the same class carrying this one's values, with no owner and no
    // next link (a new reference).
    virtual cIExtension* Clone() = 0;
    // The persisted-object part (no reference added).
    virtual cIKRSerializable* GetSerializable() = 0;
    // The node whose list holds this extension, without a reference; null while unowned.
    virtual cIObjectGraphNode* GetOwner() = 0;
    virtual const cIObjectGraphNode* GetOwner() const = 0;
    // The following extension of the owner's list, without a reference; null at the end.
    virtual cIExtension* GetNext() = 0;
    virtual const cIExtension* GetNext() const = 0;
    // Stores the owner (not counted).
    virtual void SetOwner(cIObjectGraphNode* owner) = 0;
    // Stores the next extension (counted: the old one loses a reference).
    virtual void SetNext(cIExtension* next) = 0;
    // Whether QueryInterface answers iid as an interface of the extension (the identity
    // query is not one).
    virtual bool IsSupportedInterface(uint32_t iid) = 0;
    // Whether the extension is written with its owner node.
    virtual bool IsPersistent() = 0;
    // The class's type name, e.g. "data_list".
    virtual const char* GetTypeName() = 0;
    // A short display text of the extension's values ("" unless the class has one).
    virtual void GetName(cKRString& out) = 0;
};
