#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cISGDataList;
class cKRString;
struct Quaternionf;
struct Vector3f;

// Named, typed values on a node: one data list of kind List whose name names the whole
// set and whose children are the values, addressed by their names (the first child of a
// name, case counting). A set adds a child when the name is new and otherwise changes the
// first child of that name (to the new kind, if need be); a get answers false, out
// unchanged, when there is no such child or it has another kind.
class cIDataListExtension : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6a836d51;

    virtual void SetName(const char* text) = 0;
    virtual void SetBool(const char* name, bool value) = 0;
    virtual void SetSint32(const char* name, int32_t value) = 0;
    virtual void SetFloat32(const char* name, float value) = 0;
    virtual void SetVector2f(const char* name, float x, float y) = 0;
    virtual void SetVector3f(const char* name, const Vector3f& value) = 0;
    virtual void SetString(const char* name, const char* text) = 0;
    virtual void SetQuaternionf(const char* name, const Quaternionf& value) = 0;
    virtual void SetByteArray(const char* name, const uint8_t* data, uint32_t length) = 0;
    // A child that is a list already keeps its children.
    virtual void SetList(const char* name) = 0;
    // Removes the first child of that name.
    virtual void Remove(const char* name) = 0;
    virtual void RemoveAll() = 0;
    // The set's name; null for none.
    virtual const char* GetName() = 0;
    virtual bool GetBool(const char* name, bool* out) = 0;
    virtual bool GetSint32(const char* name, int32_t* out) = 0;
    virtual bool GetFloat32(const char* name, float* out) = 0;
    virtual bool GetVector2f(const char* name, float out[2]) = 0;
    virtual bool GetVector3f(const char* name, Vector3f* out) = 0;
    // A child with no text gives "".
    virtual bool GetString(const char* name, cKRString* out) = 0;
    virtual bool GetQuaternionf(const char* name, Quaternionf* out) = 0;
    // data points into the child's buffer.
    virtual bool GetByteArray(const char* name, const uint8_t** data, uint32_t* length) = 0;
    // The child itself, with a reference.
    virtual bool GetList(const char* name, cISGDataList** out) = 0;
    // Null / 0 when index is not below the child count.
    virtual const char* GetChildName(uint32_t index) = 0;
    // 0 when there is no child of that name.
    virtual uint32_t GetKind(const char* name) = 0;
    virtual uint32_t GetChildKind(uint32_t index) = 0;
    // The child at index with a reference; false when index is not below the count.
    virtual bool GetChild(uint32_t index, cISGDataList** out) = 0;
    virtual uint32_t GetChildCount() = 0;
};
