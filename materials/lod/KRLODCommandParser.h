#pragma once
#include "framework/script/KRCommandParser.h"

#include <cstdint>
#include <vector>

// The command parser of level-of-detail files: one command, "LOD" level threshold, each
// line appending {threshold, level} to the table. The table empties whenever the parser
// starts over (ResetParseState) or shuts down.
class cKRLODCommandParser final : public cKRCommandParser {
public:
    static constexpr uint32_t kCLSID = 0x8c6828aa;
    static constexpr int32_t kMaxLevel = 30;

    struct sEntry {
        int32_t threshold;
        int32_t level;
    };

    static cIKRUnknown* Create();

    bool Init(bool caseSensitive) override;
    bool Shutdown() override;
    void ResetParseState() override;

    std::vector<sEntry>& Table() { return mTable; }
    // Ascending by threshold.
    void SortTable();

private:
    ~cKRLODCommandParser() override = default;

    std::vector<sEntry> mTable;
};
