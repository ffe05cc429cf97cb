/*
 * Turns the lines of level-of-detail files into a table of {threshold, level} pairs. Each executed
 * command evaluates its arguments through the parser and appends a pair to the owning parser's
 * table, in the order of execution. SortTable has to run after parsing and before a binary search
 * of the table.
 */
#include "materials/lod/KRLODCommandParser.h"

#include <algorithm>

namespace {

constexpr uint32_t kArgumentCount = 2;

// "LOD" level threshold: both scalar expressions rounded to integers; the level is kept
// at most kMaxLevel (no lower bound).
class cKRLODCommand final : public cKRCommand {
public:
    explicit cKRLODCommand(cKRLODCommandParser* owner) : mOwner(owner) {}
    const char* GetName() override { return "LOD"; }
    int32_t Execute(cKRCommandArgs& args) override {
        args.CheckUnhandledSwitches();
        const char** given = args.GetArgs(nullptr, kArgumentCount, kArgumentCount);
        const int32_t threshold = GetParser()->EvalInt(given[1]);
        // The first argument is the level, the second the threshold: arguments 40 and 200 store
        // {200, 30}.
        const int32_t level = std::min(GetParser()->EvalInt(given[0]), cKRLODCommandParser::kMaxLevel);
        mOwner->Table().push_back({threshold, level});
        return 0;
    }

private:
    ~cKRLODCommand() override = default;
    cKRLODCommandParser* mOwner;  // owns this command
};

}  // namespace

cIKRUnknown* cKRLODCommandParser::Create() { return static_cast<cIKRCommandParser*>(new cKRLODCommandParser); }

bool cKRLODCommandParser::Init(bool caseSensitive) {
    cKRCommandParser::Init(caseSensitive);
    cKRAutoRef<cIKRCommand> command(new cKRLODCommand(this));
    AddCommand(command.Get());
    return true;
}

bool cKRLODCommandParser::Shutdown() {
    cKRCommandParser::Shutdown();
    mTable.clear();
    return true;
}

void cKRLODCommandParser::ResetParseState() {
    cKRCommandParser::ResetParseState();
    mTable.clear();
}

void cKRLODCommandParser::SortTable() {
    // std::sort is not stable, so lines with equal thresholds end up in no promised order.
    std::sort(mTable.begin(), mTable.end(), [](const sEntry& a, const sEntry& b) { return a.threshold < b.threshold; });
}
