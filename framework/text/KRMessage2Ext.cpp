/*
 * Gives a message a stream form and rebuilds the message from it. Write emits presence bits and
 * then just the fields those bits announce; Read takes them in the same order, so the two must
 * change together. Object 3 is rebuilt through CreateStreamable, which consults a process-wide,
 * mutex-guarded set of allowed class ids, and its own Read may come back here for a nested
 * message. Reference counting is left to the embedded message.
 */
#include "framework/text/KRMessage2Ext.h"

#include <mutex>
#include <new>
#include <set>

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRMemory.h"
#include "framework/text/KRString.h"

namespace {

// Messages nested inside messages beyond this depth are refused, so a crafted stream
// cannot exhaust the stack.
constexpr int kMaxNesting = 16;
// Counts the nested reads running on this thread; being per thread, parallel reads do not use up
// each other's depth. At 16 the next object 3 is refused.
thread_local int tNesting = 0;

struct StreamableClasses {
    std::mutex lock;
    std::set<uint32_t> ids{cKRMessage2Ext::kCLSID};
};

StreamableClasses& Classes() {
    // Allocated on first use and not destroyed, so static constructors and destructors elsewhere
    // can still use the set.
    static StreamableClasses* const sClasses = new StreamableClasses;
    return *sClasses;
}

// Makes an object 3 of an allowed class: through the component system, or for the message
// class itself directly when there is none.
cIKRStreamable* CreateStreamable(uint32_t classId) {
    if (!KRIsStreamableMessageClass(classId)) return nullptr;
    cIKRStreamable* made = nullptr;
    // If the component system is there but cannot make the object, the message class still gets
    // the direct way below.
    if (KRGetCOM() && KRCreateInstance(classId, &made)) return made;
    if (classId == cKRMessage2Ext::kCLSID) {
        cIKRUnknown* object = cKRMessage2Ext::Create();
        if (KRQueryInterface(object, &made)) return made;
        object->Release();
    }
    return nullptr;
}

}  // namespace

void KRRegisterStreamableMessageClass(uint32_t classId) {
    std::lock_guard guard(Classes().lock);
    Classes().ids.insert(classId);
}

bool KRIsStreamableMessageClass(uint32_t classId) {
    std::lock_guard guard(Classes().lock);
    return Classes().ids.count(classId) != 0;
}

cIKRUnknown* cKRMessage2Ext::Create() { return static_cast<cIKRMessage2Ext*>(new cKRMessage2Ext); }

void* cKRMessage2Ext::operator new(size_t size) {
    void* memory = KRMemoryAllocate(size);
    // Constructing at null would be undefined, since a throwing operator new must not return it.
    if (!memory) throw std::bad_alloc();
    return memory;
}

void cKRMessage2Ext::operator delete(void* pointer) { KRMemoryFree(pointer); }

bool cKRMessage2Ext::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRMessage2Ext::kIID) return KRAnswerInterface<cIKRMessage2Ext>(this, out);
    if (iid == cIKRStreamable::kIID) return KRAnswerInterface<cIKRStreamable>(static_cast<cIKRStreamableObject*>(this), out);
    // Other interfaces come from the embedded message, whose count also governs this object, so a
    // reference to either keeps both alive.
    return mMessage.QueryInterface(iid, out);
}

bool cKRMessage2Ext::Write(cIKROStream* stream) {
    if (!stream) return false;
    cKRMessage2& m = mMessage;
    // Object 3 travels only when it can write itself and names its class.
    cKRAutoRef<cIKRStreamable> object3;
    cIKRStreamableObject* named = nullptr;
    if (m.mObject3 && m.mObject3->QueryInterface(cIKRStreamable::kIID, object3.ReceiveVoid()))
        named = dynamic_cast<cIKRStreamableObject*>(object3.Get());
    cKRAutoRef<cIKRString> object1;
    if (m.mObject1) m.mObject1->QueryInterface(cIKRString::kIID, object1.ReceiveVoid());

    uint8_t bits = uint8_t(m.mBits & ~kKRMessage2HasObject2);
    // A bit left set without its bytes would make Read take the next field for the missing one.
    if (!named) bits &= uint8_t(~kKRMessage2HasObject3);
    if (!object1) bits &= uint8_t(~kKRMessage2HasObject1);

    bool ok = stream->WriteUint8(bits) && stream->WriteUint32(m.mType);
    for (int i = 0; i < 3 && ok; ++i)
        if (bits & (kKRMessage2HasData1 << i)) ok = stream->WriteUint32(m.mData[i]);
    if (ok && named) ok = stream->WriteUint32(named->GetClassID()) && named->Write(stream);
    if (ok && object1) ok = stream->WriteString(cKRString(*object1));
    if (ok && (bits & kKRMessage2HasData4)) ok = stream->WriteUint32(m.mData[3]);
    return ok;
}

bool cKRMessage2Ext::Read(cIKRIStream* stream) {
    if (!stream) return false;
    cKRMessage2& m = mMessage;
    // The old objects go first, so a read that fails later still leaves the message changed.
    m.SetObject3(nullptr);
    m.SetObject1(nullptr);
    uint8_t bits = 0;
    uint32_t type = 0;
    if (!stream->ReadUint8(bits) || !stream->ReadUint32(type)) return false;
    // Object 2 never travels; its bit follows the object actually held.
    m.mBits = uint8_t((bits & ~(kKRMessage2HasObject1 | kKRMessage2HasObject2 | kKRMessage2HasObject3)) |
                      (m.mBits & kKRMessage2HasObject2));
    m.mType = type;
    // A field whose bit is clear keeps the value it had before the read.
    for (int i = 0; i < 3; ++i)
        if ((bits & (kKRMessage2HasData1 << i)) && !stream->ReadUint32(m.mData[i])) return false;

    if (bits & kKRMessage2HasObject3) {
        uint32_t classId = 0;
        if (!stream->ReadUint32(classId)) return false;
        if (classId != 0) {
            // The object's bytes follow; an object that cannot be made cannot be skipped.
            if (tNesting >= kMaxNesting) return false;
            cKRAutoRef<cIKRStreamable> object;
            object.Adopt(CreateStreamable(classId));
            if (!object) return false;
            ++tNesting;
            bool read = object->Read(stream);
            // Lowered before the result is tested, so a failed read does not leave the depth
            // raised.
            --tNesting;
            if (!read) return false;
            m.SetObject3(object);
        }
    }
    if (bits & kKRMessage2HasObject1) {
        cKRAutoRef<cKRString> text(new cKRString);
        if (!stream->ReadString(*text)) return false;
        m.SetObject1(static_cast<cIKRString*>(text.Get()));
    }
    if ((bits & kKRMessage2HasData4) && !stream->ReadUint32(m.mData[3])) return false;
    return !stream->HasFailed();
}
