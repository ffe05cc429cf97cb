#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRIStream;
class cIKROStream;
class cIKRPersistInputSerializer;
class cIKRPersistOutputSerializer;
struct Quaternionf;
struct Vector3f;

// Value kinds of data-list nodes; their names are the keywords of the text form.
enum eSGDataListKind : uint32_t {
    kSGDataUndefined = 0,
    kSGDataBool = 1,
    kSGDataSint32 = 2,
    kSGDataFloat32 = 3,
    kSGDataVector2f = 4,
    kSGDataVector3f = 5,
    kSGDataString = 6,
    kSGDataList = 7,
    kSGDataQuaternionf = 8,
    kSGDataByteArray = 9,
};
inline constexpr uint32_t kSGDataKindCount = 10;

// A tree of named, typed values: each node has a name, a kind and a value; a node of
// kind List holds an ordered list of child nodes. A tree is written and read in three
// forms: inside a graph record, through a binary stream (the same bytes) and as text,
// one node per line. A node of kind Undefined writes nothing in any form.
//
// The getters return what the value storage holds whatever the kind: callers check
// GetKind first. Setting a value of another kind clears the old value first.
class cISGDataList : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6a7b33bb;

    // Null for an empty name.
    virtual const char* GetName() = 0;
    // Copies the text; null or "" empties the name.
    virtual void SetName(const char* text) = 0;
    virtual uint32_t GetKind() = 0;
    virtual bool Write(cIKRPersistOutputSerializer* serializer) = 0;
    // Replaces name and value by those stored. False for damaged data (an unknown kind,
    // a count or length beyond the data left, nesting too deep, a short record).
    virtual bool Read(cIKRPersistInputSerializer* serializer) = 0;
    virtual bool WriteBinary(cIKROStream* stream) = 0;
    virtual bool ReadBinary(cIKRIStream* stream) = 0;
    // The node's line indented by depth (three blanks each), then a list's children.
    virtual bool WriteText(cIKROStream* stream, uint32_t depth) = 0;
    // Reads one node from the stream's next line (a list reads its children from the
    // lines after it). False for a line that does not hold a node, and when the text
    // ends early or nests too deep.
    virtual bool ReadText(cIKRIStream* stream) = 0;
    virtual void SetBool(bool value) = 0;
    virtual bool GetBool() = 0;
    virtual void SetSint32(int32_t value) = 0;
    virtual int32_t GetSint32() = 0;
    virtual void SetFloat32(float value) = 0;
    virtual float GetFloat32() = 0;
    virtual void SetVector2f(float x, float y) = 0;
    virtual void GetVector2f(float out[2]) = 0;
    virtual void SetVector3f(const Vector3f& value) = 0;
    virtual void GetVector3f(Vector3f* out) = 0;
    virtual void SetQuaternionf(const Quaternionf& value) = 0;
    virtual void GetQuaternionf(Quaternionf* out) = 0;
    // Copies the text; null stores no text.
    virtual void SetString(const char* text) = 0;
    // The stored text, or null.
    virtual const char* GetString() = 0;
    virtual void SetByteArray(const uint8_t* data, uint32_t length) = 0;
    virtual const uint8_t* GetByteArray(uint32_t* length) = 0;
    // Makes the node an empty list, unless it is a list already (which keeps its children).
    virtual void SetList() = 0;
    // The child at index, without a reference; null when index is not below the count.
    virtual cISGDataList* GetChild(uint32_t index) = 0;
    virtual const cISGDataList* GetChild(uint32_t index) const = 0;
    // Position of that child object, or -1.
    virtual int32_t IndexOfChild(const cISGDataList* child) = 0;
    // Position of the first child named exactly name (case counts; empty names never
    // match), or -1.
    virtual int32_t FindChild(const char* name) = 0;
    // Makes the node a list and appends the child (adding a reference); its position.
    virtual int32_t AppendChild(cISGDataList* child) = 0;
    // Unlinks and releases that child; nothing when there is none.
    virtual void RemoveChildAt(uint32_t index) = 0;
    virtual void RemoveChild(cISGDataList* child) = 0;
    virtual uint32_t GetChildCount() = 0;
};
