#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <vector>

class cIKRDBRecord;
class cIKRGroupResourceFile;
class cIKRIStream;
class cIKRStringSet;
class cIKROStream;
class cNQInteraction;

// Record type of interaction tables.
inline constexpr uint32_t kNQInteractionTableType = 0x54544142;  // 'TTAB'

// The interactions an object offers. Their texts are not in the table: interaction n's is
// entry index + 1 of the 'TTAs' string set with the table's group and instance.
class cNQInteractionTable final : public cKRPersistResource {
public:
    static constexpr uint32_t kIID = 0xBB5A2041;
    static constexpr uint32_t kIIDSerializable = 0xE4FDA3D4;
    static constexpr int32_t kWrittenVersion = 79;
    static constexpr int32_t kOldestVersion = 8;
    static constexpr int32_t kMaxInteractions = 0x7FFF;

    explicit cNQInteractionTable(int32_t motiveCount = 0);

    bool QueryInterface(uint32_t iid, void** out) override;

    bool WriteBody(cIKROStream* stream);
    // False for an old header below version 8 (no interactions) or a damaged body.
    bool ReadBody(cIKRIStream* stream);
    void Init(int32_t motiveCount);
    int32_t GetMotiveCount() const { return mMotiveCount; }
    int32_t GetInteractionCount() const { return int32_t(mInteractions.size()); }
    uint8_t GetFlagByte() const { return mFlagByte; }
    void SetFlagByte(uint8_t value) { mFlagByte = value; }
    cNQInteraction* GetInteraction(int32_t i) const;
    cNQInteraction* FindByIndex(int32_t index) const;
    cNQInteraction* FindByTrees(int16_t checkTree, int16_t actionTree) const;
    // False when an interaction has both trees already.
    bool AddInteraction(int16_t checkTree, int16_t actionTree);
    bool RemoveInteraction(cNQInteraction* interaction);
    void ClearPairs();
    // Tab-separated text of the whole table; returns the next line number.
    int32_t Dump(cIKROStream* stream, int32_t line);
    bool GetName(cIKRString* out) const;
    void SetName(const cIKRString& name) { mName.AssignChars(name.Data(), name.Length()); }
    const cKRString& GetNameRef() const { return mName; }
    // Reads the record and names the interactions from the group's 'TTAs' set, else from
    // the name of the action tree's 'BHAV' record, else "?" and the tree's number.
    bool Read(cIKRDBRecord* record);
    // Writes the record, then saves the texts when the record's group can be opened.
    bool Write(cIKRDBRecord* record);
    // Stores every interaction's name (and marks debug-only ones once with "!").
    bool SaveTexts(uint32_t group, uint32_t instance);

private:
    ~cNQInteractionTable() override;

    void ClearInteractions();
    void NameInteractions();
    // Empties the entries that no interaction's index names.
    void ClearUnusedEntries(cIKRStringSet* set, int8_t language);

    uint8_t mFlagByte = 0;
    int32_t mMotiveCount = 0;
    std::vector<cNQInteraction*> mInteractions;
    cKRString mName;
    cKRAutoRef<cIKRGroupResourceFile> mGroupFile;
};

// The table answers its interface id (kIID) with the whole class: the interface's name.
using cINQInteractionTable = cNQInteractionTable;
