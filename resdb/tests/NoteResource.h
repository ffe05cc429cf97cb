#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <atomic>
#include <vector>

// A small resource for tests: one 32-bit value stored as the record's only field. It
// answers one interface of its own, and every live note is counted so tests can prove
// that nothing leaked.
class cINote : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x7e570001;
    virtual uint32_t GetValue() = 0;
    virtual void SetValue(uint32_t value) = 0;
};

class NoteResource final : public cKRPersistResource, public cINote {
public:
    NoteResource() { ++sLive; }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cINote::kIID) return KRAnswerInterface<cINote>(this, out);
        return cKRPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }
    uint32_t GetValue() override { return mValue; }
    void SetValue(uint32_t value) override { mValue = value; }

    static inline std::atomic<int> sLive{0};

private:
    ~NoteResource() override { --sLive; }
    uint32_t mValue = 0;
};

// An interface no note answers.
inline constexpr uint32_t kUnansweredIID = 0x7e57dead;

// Makes, reads and writes notes; counts its calls and can be told to fail a read.
class NoteFactory final : public cKRPersistResourceFactory {
public:
    NoteFactory() { ++sLive; }

    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override {
        ++createResourceCalls;
        lastValue1 = value1;
        return cKRPersistResourceFactory::CreateResource(type, iid, out, value1, value2);
    }
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        ++doCreateCalls;
        cKRAutoRef<NoteResource> note(new NoteResource);
        return note->QueryInterface(iid, out);
    }
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override {
        ++reads;
        uint32_t value = 0;
        if (failReads || !stream->ReadUint32(value)) return false;
        AsNote(resource)->SetValue(value);
        return true;
    }
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override {
        ++writes;
        return stream->WriteUint32(AsNote(resource)->GetValue());
    }

    static NoteResource* AsNote(cIKRPersistResource* resource) {
        return static_cast<NoteResource*>(static_cast<cKRPersistResource*>(resource));
    }

    std::atomic<int> createResourceCalls{0}, doCreateCalls{0}, reads{0}, writes{0};
    uint32_t lastValue1 = 0;
    bool failReads = false;
    static inline std::atomic<int> sLive{0};

private:
    ~NoteFactory() override { --sLive; }
};

// The four bytes of a stored note (little-endian, as records of packed files are).
inline std::vector<uint8_t> NoteBytes(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}
