#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "framework/types/KRResKey.h"

#include <memory>
#include <vector>

class cIKRResKeyConverter;
class cIKRPersistResourceManager;

// Group under which the game's shared resources are stored; dependencies not found in
// their own group are looked for there.
inline constexpr uint32_t kKRDefaultResourceGroup = 0x1c0532fa;
// First word of a graph record written by this program (layout version 1).
inline constexpr uint32_t kKRGraphMarker = 0xffff0001;

// Writes graphs of persisted objects into records. One collector per graph in progress,
// so an object may write another graph while its own is written.
class cKRPersistOutputSerializer final : public cKRUnknownOfMT<cIKRPersistOutputSerializer> {
public:
    static constexpr uint32_t kCLSID = 0xbb100367;

    cKRPersistOutputSerializer() = default;
    static cIKRUnknown* Create();

    // Answers 1, its interface and its class id.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Collects the graph, writes the header and every object's block, flushes the
    // stream, then lets each dependency save itself when it changed. False when the
    // collector cannot be made, an object's write failed or the stream failed.
    bool WriteGraph(cIKRPersistObject* root, cIKROStream* stream, cIKRDBSegment* segment) override;
    bool WriteBool(bool value) override;
    bool WriteSint8(int8_t value) override;
    bool WriteUint8(uint8_t value) override;
    bool WriteSint16(int16_t value) override;
    bool WriteUint16(uint16_t value) override;
    bool WriteSint32(int32_t value) override;
    bool WriteUint32(uint32_t value) override;
    bool WriteFloat32(float value) override;
    bool WriteFloat64(double value) override;
    bool WriteBoolArray(const bool* values, uint32_t count) override;
    bool WriteSint8Array(const int8_t* values, uint32_t count) override;
    bool WriteUint8Array(const uint8_t* values, uint32_t count) override;
    bool WriteSint16Array(const int16_t* values, uint32_t count) override;
    bool WriteUint16Array(const uint16_t* values, uint32_t count) override;
    bool WriteSint32Array(const int32_t* values, uint32_t count) override;
    bool WriteUint32Array(const uint32_t* values, uint32_t count) override;
    bool WriteFloat32Array(const float* values, uint32_t count) override;
    bool WriteFloat64Array(const double* values, uint32_t count) override;
    bool WriteBytes(const void* data, uint32_t count) override;
    bool WriteCString(const char* text) override;
    bool WriteString(const cKRString& text) override;
    bool WriteEmbeddedObject(cIKRSerializable* object) override;
    bool WriteObjectRef(cIKRUnknown* object) override;
    // A reference resolved against the current graph's tables; an object in neither is
    // written as null.
    bool WriteRef(cIKRPersistObject* object) override;
    bool WriteClassHeader(const cKRSerialClassInfo& info) override;
    cIKROStream* GetStream() override;
    uint32_t GetGroupValue() override { return mGroupValue; }

private:
    ~cKRPersistOutputSerializer() override = default;
    bool WriteHeader(cIKRPersistObjectCollector* collector, cIKROStream* stream, cIKRResKeyConverter* converter);
    template <class T>
    bool WriteEach(const T* values, uint32_t count);

    std::vector<cKRAutoRef<cIKRPersistObjectCollector>> mCollectors;
    uint32_t mGroupValue = 0;
};

// Reads graphs of persisted objects from records. Every ReadGraph reads in a frame of
// its own, so an object may load a resource (read through the same serializer) while it
// reads itself.
//
// Record data comes from strangers: counts are checked against the bytes left, a failed
// read fails the graph, a class that cannot be created fails it too (its block carries no
// length, so every later block would be read from the wrong place), and a reference
// outside its table reads as null.
class cKRPersistInputSerializer final : public cKRUnknownOfMT<cIKRPersistInputSerializer> {
public:
    static constexpr uint32_t kCLSID = 0x5b101e6b;

    cKRPersistInputSerializer() = default;
    static cIKRUnknown* Create();

    // Answers 1 and its interface.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool ReadGraph(cIKRPersistObject* root, cIKRIStream* stream, cIKRDBSegment* segment) override;
    bool ReadBool() override;
    int8_t ReadSint8() override;
    uint8_t ReadUint8() override;
    int16_t ReadSint16() override;
    uint16_t ReadUint16() override;
    int32_t ReadSint32() override;
    uint32_t ReadUint32() override;
    float ReadFloat32() override;
    double ReadFloat64() override;
    bool ReadBoolArray(bool* values, uint32_t count) override;
    bool ReadSint8Array(int8_t* values, uint32_t count) override;
    bool ReadUint8Array(uint8_t* values, uint32_t count) override;
    bool ReadSint16Array(int16_t* values, uint32_t count) override;
    bool ReadUint16Array(uint16_t* values, uint32_t count) override;
    bool ReadSint32Array(int32_t* values, uint32_t count) override;
    bool ReadUint32Array(uint32_t* values, uint32_t count) override;
    bool ReadFloat32Array(float* values, uint32_t count) override;
    bool ReadFloat64Array(double* values, uint32_t count) override;
    bool ReadString(cKRString& text) override;
    bool Skip(uint32_t count) override;
    bool ReadEmbeddedObject(uint32_t iid, void** out) override;
    bool ReadRef(uint32_t iid, void** out) override;
    bool ReadClassHeader(cKRSerialClassInfo* out) override;
    cIKRIStream* GetStream() override;
    cIKRDBRecordStream* GetRecordStream() override;
    uint32_t GetGroupValue() override;
    uint64_t GetBytesLeft() override;

private:
    struct sFrame;

    ~cKRPersistInputSerializer() override;
    sFrame* Current() const { return mFrames.empty() ? nullptr : mFrames.back().get(); }
    // Marks the current read failed, logging why.
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const;
    // Header steps of ReadGraph; each false once the read has failed.
    bool ReadDependencies(cIKRPersistResourceManager* manager, cIKRResKeyConverter* converter, bool hasSegment);
    bool ReadObjectTable(cIKRPersistObject* root);
    bool ReadObjects();
    // The dependency through the manager, trying the group fallbacks in order.
    void LoadDependency(cIKRPersistResourceManager* manager, const cKRResKey& key, bool hasSegment,
                        cKRAutoRef<cIKRUnknown>& out);
    // Fails the read when count entries of entrySize bytes cannot be in what is left.
    bool CheckCount(const char* field, uint32_t count, uint32_t entrySize);
    template <class T, class Read>
    T ReadOne(Read read);
    template <class T, class Read>
    bool ReadEach(T* values, uint32_t count, Read read);

    std::vector<std::unique_ptr<sFrame>> mFrames;
};
