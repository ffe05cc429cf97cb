#pragma once
#include "framework/com/KRUnknown.h"
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIKRDBRecordStream;
class cIKRDBSegment;
class cIKRIStream;
class cIKROStream;
class cKRString;

// Graph records. A scene-graph resource is stored as one record holding the resource,
// the objects that belong to it and the keys of the resources it refers to:
//
//   uint32 marker 0xFFFF0001 (low 16 bits: layout version)
//   uint32 dependency count D, then D keys of group, instance, high instance, type
//          (layout version 0: group, instance, type; a first word below 0xFFFF0000
//          is D itself and means version 0)
//   uint32 object count N (the root included), then N class ids (root first)
//   N blocks, one per object in table order, each what the object's Write produced
//
// Inside blocks, an embedded object is its class id (0 = none) followed by its block;
// a reference is a byte "present", and when present a byte "external" (1: the index
// counts in the dependency list, 0: in the object table) and a uint32 index.

// Writes graphs. Typed writes go to the current output stream (that of the innermost
// WriteGraph); array writes put the elements back to back with no count.
class cIKRPersistOutputSerializer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1b0aab0e;

    // Writes the graph under root into stream; segment (may be null) is the record's own.
    virtual bool WriteGraph(cIKRPersistObject* root, cIKROStream* stream, cIKRDBSegment* segment) = 0;
    virtual bool WriteBool(bool value) = 0;
    virtual bool WriteSint8(int8_t value) = 0;
    virtual bool WriteUint8(uint8_t value) = 0;
    virtual bool WriteSint16(int16_t value) = 0;
    virtual bool WriteUint16(uint16_t value) = 0;
    virtual bool WriteSint32(int32_t value) = 0;
    virtual bool WriteUint32(uint32_t value) = 0;
    virtual bool WriteFloat32(float value) = 0;
    virtual bool WriteFloat64(double value) = 0;
    virtual bool WriteBoolArray(const bool* values, uint32_t count) = 0;
    virtual bool WriteSint8Array(const int8_t* values, uint32_t count) = 0;
    virtual bool WriteUint8Array(const uint8_t* values, uint32_t count) = 0;
    virtual bool WriteSint16Array(const int16_t* values, uint32_t count) = 0;
    virtual bool WriteUint16Array(const uint16_t* values, uint32_t count) = 0;
    virtual bool WriteSint32Array(const int32_t* values, uint32_t count) = 0;
    virtual bool WriteUint32Array(const uint32_t* values, uint32_t count) = 0;
    virtual bool WriteFloat32Array(const float* values, uint32_t count) = 0;
    virtual bool WriteFloat64Array(const double* values, uint32_t count) = 0;
    virtual bool WriteBytes(const void* data, uint32_t count) = 0;
    virtual bool WriteCString(const char* text) = 0;
    virtual bool WriteString(const cKRString& text) = 0;
    // The object's class id (0 for null), then its block.
    virtual bool WriteEmbeddedObject(cIKRSerializable* object) = 0;
    // WriteRef of the object's cIKRPersistObject part (null when it has none).
    virtual bool WriteObjectRef(cIKRUnknown* object) = 0;
    virtual bool WriteRef(cIKRPersistObject* object) = 0;
    virtual bool WriteClassHeader(const cKRSerialClassInfo& info) = 0;
    // The current output stream (no reference added); null outside a write.
    virtual cIKROStream* GetStream() = 0;
    // The local group of the current write (0 when its segment has none).
    virtual uint32_t GetGroupValue() = 0;
};

// Reads graphs. Typed reads come from the current input stream (that of the innermost
// ReadGraph); a failed read returns 0 (false, empty) and makes that ReadGraph fail.
class cIKRPersistInputSerializer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfb0c4344;

    // Reads the graph of root (which carries its key) from stream; segment (may be null)
    // is the record's own. False when the record is damaged or a read failed.
    virtual bool ReadGraph(cIKRPersistObject* root, cIKRIStream* stream, cIKRDBSegment* segment) = 0;
    virtual bool ReadBool() = 0;
    virtual int8_t ReadSint8() = 0;
    virtual uint8_t ReadUint8() = 0;
    virtual int16_t ReadSint16() = 0;
    virtual uint16_t ReadUint16() = 0;
    virtual int32_t ReadSint32() = 0;
    virtual uint32_t ReadUint32() = 0;
    virtual float ReadFloat32() = 0;
    virtual double ReadFloat64() = 0;
    virtual bool ReadBoolArray(bool* values, uint32_t count) = 0;
    virtual bool ReadSint8Array(int8_t* values, uint32_t count) = 0;
    virtual bool ReadUint8Array(uint8_t* values, uint32_t count) = 0;
    virtual bool ReadSint16Array(int16_t* values, uint32_t count) = 0;
    virtual bool ReadUint16Array(uint16_t* values, uint32_t count) = 0;
    virtual bool ReadSint32Array(int32_t* values, uint32_t count) = 0;
    virtual bool ReadUint32Array(uint32_t* values, uint32_t count) = 0;
    virtual bool ReadFloat32Array(float* values, uint32_t count) = 0;
    virtual bool ReadFloat64Array(double* values, uint32_t count) = 0;
    virtual bool ReadString(cKRString& text) = 0;
    virtual bool Skip(uint32_t count) = 0;
    // An embedded object: created by its class id, read, and answered as iid (null for
    // class id 0 or a class that cannot be created).
    virtual bool ReadEmbeddedObject(uint32_t iid, void** out) = 0;
    // A reference: the table entry answered as iid; null for a null reference, a null
    // entry or an index outside its table.
    virtual bool ReadRef(uint32_t iid, void** out) = 0;
    virtual bool ReadClassHeader(cKRSerialClassInfo* out) = 0;
    // The current input stream and its record stream (no reference added; null when none).
    virtual cIKRIStream* GetStream() = 0;
    virtual cIKRDBRecordStream* GetRecordStream() = 0;
    // The local group in force for the current read (0 when none).
    virtual uint32_t GetGroupValue() = 0;
    // Bytes left in the current input stream, so a reader checks a count before it
    // allocates for it; UINT64_MAX when the stream cannot tell, 0 outside a read.
    virtual uint64_t GetBytesLeft() = 0;
};

// Walks a graph before it is written: objects write themselves into it as into the
// output serializer, and it records the local objects and the dependencies they refer to.
// Its typed writes do nothing.
class cIKRPersistObjectCollector : public cIKRPersistOutputSerializer {
public:
    static constexpr uint32_t kIID = 0x9b194c66;

    // In the place of WriteGraph, Collect(root, stream, segment) walks the graph; the
    // stream is kept only after the walk.
    virtual cIKRPersistObject* GetRoot() = 0;
    virtual uint32_t GetObjectCount() = 0;
    // Without a reference; null outside the table.
    virtual cIKRPersistObject* GetObject(uint32_t index) = 0;
    // -1 when absent.
    virtual int32_t GetObjectIndex(cIKRPersistObject* object) = 0;
    virtual uint32_t GetDependencyCount() = 0;
    virtual cIKRPersistObject* GetDependency(uint32_t index) = 0;
    virtual int32_t GetDependencyIndex(cIKRPersistObject* dependency) = 0;
};
