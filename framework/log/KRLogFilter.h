#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/log/KRLogObject.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQCriticalSection.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class cIKROStream;
class cIKRLogRecord;

// Decides whether a reporter wants a record, by level per group.
class cIKRLogFilter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ca92615;

    // The same rule as Accepts (the service's IsEnabled probes with it).
    virtual bool AcceptsProbe(const cIKRLogRecord* record) = 0;
    virtual bool Accepts(const cIKRLogRecord* record) = 0;
    virtual void WriteConfig(cIKROStream* stream) = 0;
    virtual void SetName(const char* name) = 0;
    virtual const char* GetName() = 0;
    // A new filter (unreferenced) with the same levels and group table, without name.
    virtual cIKRLogFilter* Clone() = 0;
};

// The per-group levels of a filter. "AnyGroup" and "NoGroup" (any letter case) address the
// ceiling for every group and the level of groups without an entry.
class cIKRLogGroupFilter : public cIKRLogFilter {
public:
    static constexpr uint32_t kIID = 0xaca92697;

    virtual void SetGroupLevel(const char* group, int32_t level) = 0;
    virtual int32_t GetGroupLevel(const char* group) = 0;
};

// The filter of the log service: a record passes when its level is at most the any-group
// level and at most its group's level (the no-group level for groups without an entry).
// Group names are case-sensitive. Safe from any thread.
class cKRLogFilter final : public cKRLogObject<cIKRLogGroupFilter> {
public:
    explicit cKRLogFilter(const char* name);

    bool QueryInterface(uint32_t iid, void** out) override;
    bool AcceptsProbe(const cIKRLogRecord* record) override { return Accepts(record); }
    bool Accepts(const cIKRLogRecord* record) override;
    void WriteConfig(cIKROStream* stream) override;
    void SetName(const char* name) override;
    const char* GetName() override { return mName.CStr(); }
    cIKRLogFilter* Clone() override;
    void SetGroupLevel(const char* group, int32_t level) override;
    int32_t GetGroupLevel(const char* group) override;

    // The highest level the filter accepts for the group (records of that level or lower
    // pass): lets the service remember answers per group.
    int32_t AcceptBound(const char* group);
    int32_t GetNoGroupLevel();
    int32_t GetAnyGroupLevel();

private:
    ~cKRLogFilter() override = default;

    // Hashing of string views lets a lookup use the caller's text without a copy.
    struct GroupHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };
    using GroupTable = std::unordered_map<std::string, int32_t, GroupHash, std::equal_to<>>;

    int32_t LevelOfGroupLocked(const char* group) const;

    mutable cBQCriticalSection mLock;
    cKRString mName;
    int32_t mNoGroupLevel = 0;
    int32_t mAnyGroupLevel = 7;
    GroupTable mGroups;
    std::vector<std::string> mGroupOrder;  // entries in the order added, for the dump
};
