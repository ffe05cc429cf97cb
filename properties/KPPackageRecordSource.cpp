/*
 * Opens records of one package as memory records whose data begins after the header. SetGroup
 * chooses the group used in each key. OpenRecord hands out the package's own record when it offers
 * the memory interface, and otherwise a copy; CloseRecord tells the two apart.
 */
#include "properties/KPPackageRecordSource.h"

#include "resdb/segments/KRDBMemoryRecord.h"
#include "framework/files/KRDBRecord.h"

#include <algorithm>
#include <vector>

void cKPPackageRecordSource::SetGroup(uint32_t group, uint32_t options) {
    mGroup = group;
    uint32_t word = GetOptions() & ~kGroupOptionMask;
    // Four option bits are stored one place up: 0x5 becomes 0xA.
    word |= (options & 0xf) << 1;
    word = (word | kSetOptions) & ~kClearedOptions;
    SetOptions(word);
}

bool cKPPackageRecordSource::OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) {
    if (!out || !mPackage) return false;
    // Only the low 16 bits count: 0x12345 opens 0x2345.
    const cKRResKey key(type, mGroup, instance & 0xffff, 0);
    cKRAutoRef<cIKRDBRecord> record;
    if (!mPackage->OpenRecord(key, record.Receive(), kKRDBAccessRead) || !record) return false;
    const uint32_t size = record->GetSize();
    // A record shorter than the header gets its own size as base, so the base never lies past its
    // end.
    const uint32_t header = std::min(size, kHeaderBytes);
    cKRAutoRef<cIKRDBMemoryRecord> memory;
    // On this path the package's record stays open until CloseRecord.
    if (record->QueryInterface(cIKRDBMemoryRecord::kIID, memory.ReceiveVoid())) {
        memory->SetBaseOffset(header);
        memory->SetPosition(0);
        *out = memory.Detach();
        return true;
    }
    // A copy in memory; the package's record goes back at once.
    std::vector<uint8_t> bytes(size);
    const bool read = size == 0 || (record->SeekAbsolute(0) && record->Read(bytes.data(), size));
    mPackage->CloseRecord(record);
    if (!read) return false;
    cKRAutoRef<cKRDBMemoryRecord> copy(new cKRDBMemoryRecord);
    copy->SetKey(key);
    copy->SetAccessMode(kKRDBAccessRead | kKRDBAccessWrite);
    if (size && !copy->WriteBytes(bytes.data(), size)) return false;
    copy->SetBaseOffset(header);
    copy->SetPosition(0);
    return copy->QueryInterface(cIKRDBMemoryRecord::kIID, reinterpret_cast<void**>(out));
}

void cKPPackageRecordSource::CloseRecord(cIKRDBMemoryRecord* record) {
    cKRAutoRef<cIKRDBRecord> open;
    cKRAutoRef<cIKRDBSegment> owner;
    if (!record || !mPackage || !record->QueryInterface(cIKRDBRecord::kIID, open.ReceiveVoid())) return;
    // Copies were never attached to the package, so releasing the reference is enough for them.
    if (open->QuerySegment(cIKRDBSegment::kIID, owner.ReceiveVoid()) && owner.Get() == mPackage.Get())
        mPackage->CloseRecord(open);
}
