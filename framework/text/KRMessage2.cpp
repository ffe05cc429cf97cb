/*
 * Holds a message's type, data words and objects, and keeps one presence byte in step with them.
 * Writes go through SetType, SetData and SetObject, which change a value and its bit together; the
 * destructor clears the objects the same way to drop their references.
 */
#include "framework/text/KRMessage2.h"

#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRMemory.h"

#include <new>

cIKRUnknown* cKRMessage2::Create() { return static_cast<cIKRMessage2*>(new cKRMessage2); }

void* cKRMessage2::operator new(size_t size) {
    void* memory = KRMemoryAllocate(size);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void cKRMessage2::operator delete(void* pointer) { KRMemoryFree(pointer); }

cKRMessage2::~cKRMessage2() {
    SetObject3(nullptr);
    SetObject2(nullptr);
    SetObject1(nullptr);
}

bool cKRMessage2::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRMessage2::kIID || iid == cIKRMessage2::kIIDOld)
        return KRAnswerInterface<cIKRMessage2>(this, out);
    return false;
}

bool cKRMessage2::CreateSameType(uint32_t iid, void** out) {
    auto* copy = new cKRMessage2;
    copy->SetType(mType);
    // An iid the message does not answer leaves the count at 0, so no Release would end the copy.
    if (copy->QueryInterface(iid, out)) return true;
    delete copy;
    return false;
}

void cKRMessage2::SetType(uint32_t type) {
    mType = type;
    if (type != 0)
        mBits |= kKRMessage2HasType;
    else
        mBits &= uint8_t(~kKRMessage2HasType);
}

bool cKRMessage2::IsSameType(cIKRMessage2* other) { return other && other->GetType() == mType; }

bool cKRMessage2::IsTypeLess(cIKRMessage2* other) { return other && mType < other->GetType(); }

void cKRMessage2::SetData(int index, uint32_t value) {
    mData[index] = value;
    // The data bits are adjacent: index 2 gives 0x02 << 2 = 0x08, which is kKRMessage2HasData3.
    mBits |= uint8_t(kKRMessage2HasData1 << index);
}

void cKRMessage2::SetObject(cIKRUnknown*& slot, uint8_t bit, cIKRUnknown* object) {
    // Taking the new reference before releasing the old one keeps an object alive when it is set
    // again over itself.
    if (object) object->AddRef();
    cIKRUnknown* old = slot;
    slot = object;
    if (object)
        mBits |= bit;
    else
        mBits &= uint8_t(~bit);
    if (old) old->Release();
}

bool cKRMessage2::QueryObject1(uint32_t iid, void** out) { return mObject1 && mObject1->QueryInterface(iid, out); }

bool cKRMessage2::QueryObject3(uint32_t iid, void** out) { return mObject3 && mObject3->QueryInterface(iid, out); }
