// The effects extension's saved form and its status text.
#include "camera/effects/NQEffectsExtension.h"
#include "camera/effects/NQEffectsRecord.h"

#include "console/INQGameComponents.h"
#include "framework/log/BQDebugMessage.h"

#include <cstdio>

// Saves the entries without kTransientTag: with five entries, two of them transient, the count
// written is 3. Flush runs before the copy, so the table is taken from mEntries as Flush leaves
// it. An empty table is still written, with count 0, which Read meets as BadCount and leaves
// without a message.
void cNQEffectsExtension::Write(cIKROStream* stream) {
    if (!stream) return;
    Flush(true);
    std::vector<sNQEffectsRecordEntry> saved;
    for (const sEntry& entry : mEntries)
        if (entry.tag != kTransientTag) saved.push_back({entry.key.effectName, entry.key.boneName, entry.key.id, entry.tag});
    if (!NQWriteEffectsRecord(stream, saved)) {
        LogAction(kProblemLogLevel, "%s: Write: the stream refused the effects.\n", mOwnerName.c_str());
        return;
    }
    LogAction(mLogLevel, "%s: Write: wrote %d effects.\n", mOwnerName.c_str(), int32_t(saved.size()));
}

// Adds the saved effects to those already in mEntries; nothing is cleared first. A null stream
// ends as WrongVersion, the status a fresh record starts with.
void cNQEffectsExtension::Read(cIKRIStream* stream) {
    cINQEffectsComponent* component = EffectsComponent();
    sNQEffectsRecord record = NQReadEffectsRecord(stream);
    if (record.status == eNQEffectsRecordStatus::WrongVersion || record.status == eNQEffectsRecordStatus::BadCount)
        return;
    for (sNQEffectsRecordEntry& saved : record.entries) {
        sKey key{std::move(saved.effectName), std::move(saved.boneName), saved.id};
        // Each accepted entry is pushed before the next lookup, so this also drops repeats within
        // the record. The entry already held keeps its effect and tag.
        if (FindEntry(key) >= 0) continue;
        cKRAutoRef<cINQEffect> effect = MakeEffect(component, key.effectName.c_str(), saved.tag);
        if (!effect) continue;
        ApplyOptions(effect.Get());
        mEntries.push_back({std::move(key), effect, saved.tag});
    }
    // The entries before the cut have been added by now; only the message differs.
    if (record.status == eNQEffectsRecordStatus::Truncated) {
        LogAction(kProblemLogLevel, "%s: Read: the stream ends after %u of %u effects.\n", mOwnerName.c_str(),
                  uint32_t(record.entries.size()), record.count);
        return;
    }
    LogAction(mLogLevel, "%s: Read: read %d effects.\n", mOwnerName.c_str(), int32_t(record.count));
}

// Gives one line per entry with the tag before the id: effect "smoke", bone "root", tag 1 and id
// 0x10 give "smoke/root/0x00000001/0x00000010 is started".
std::string cNQEffectsExtension::FormatStatus() const {
    std::string text = "Effects status for '" + mOwnerName + "':\n";
    text += mBound ? "  Effects are bound.\n" : "  Effects are unbound.\n";
    for (const sEntry& entry : mEntries) {
        char numbers[32];
        std::snprintf(numbers, sizeof numbers, "/0x%08x/0x%08x", entry.tag, entry.key.id);
        text += "  " + entry.key.effectName + "/" + entry.key.boneName + numbers;
        if (!entry.effect) {
            text += " is not instantiated\n";
        } else {
            text += entry.effect->IsRunning() ? " is started\n" : " is stopped\n";
        }
    }
    return text;
}

void cNQEffectsExtension::DumpStatus() { LogAction(mLogLevel, "%s", FormatStatus().c_str()); }
