/*
 * Converts the effects table to stream values and back, field by field in the same order on both
 * sides, so a change to one side needs the same change in the other. The reader sets its status
 * ahead of each stage, so an early return already carries the right answer. Deciding what a
 * damaged table means is left to the caller.
 */
#include "camera/effects/NQEffectsRecord.h"

#include "framework/files/KRStream.h"
#include "framework/text/KRString.h"

sNQEffectsRecord NQReadEffectsRecord(cIKRIStream* stream) {
    sNQEffectsRecord record;
    if (!stream || !stream->ReadUint16(record.version) || record.version != kNQEffectsRecordVersion) return record;
    record.status = eNQEffectsRecordStatus::BadCount;
    if (!stream->ReadUint32(record.count) || record.count == 0 || record.count >= kNQMaxEffectsRecordCount)
        return record;
    record.status = eNQEffectsRecordStatus::Truncated;
    for (uint32_t i = 0; i < record.count; ++i) {
        cKRString name, bone;
        sNQEffectsRecordEntry entry;
        // The entry joins the list only after all four fields were read, so a half-read one never
        // reaches the caller.
        if (!stream->ReadString(name) || !stream->ReadString(bone) || !stream->ReadUint32(entry.id) ||
            !stream->ReadUint32(entry.tag))
            return record;
        // Names are C text (they are written so): a stored zero ends them.
        entry.effectName = name.CStr();
        entry.boneName = bone.CStr();
        record.entries.push_back(std::move(entry));
    }
    record.status = eNQEffectsRecordStatus::Complete;
    return record;
}

bool NQWriteEffectsRecord(cIKROStream* stream, const std::vector<sNQEffectsRecordEntry>& entries) {
    if (!stream || !stream->WriteUint16(kNQEffectsRecordVersion) || !stream->WriteUint32(uint32_t(entries.size())))
        return false;
    // Stops at the first refusal; what was written before it stays in the stream.
    for (const sNQEffectsRecordEntry& entry : entries)
        if (!stream->WriteCString(entry.effectName.c_str()) || !stream->WriteCString(entry.boneName.c_str()) ||
            !stream->WriteUint32(entry.id) || !stream->WriteUint32(entry.tag))
            return false;
    return true;
}
