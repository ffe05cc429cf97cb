/*
 * Counts allocations and frees per tracker and, where a tracker asks for it, per call stack, and
 * writes the figures to text files. Register hands out the index that OnAlloc and OnFree take;
 * OnAlloc captures the stack, finds its site and notes the site under the allocation's id, which
 * is how OnFree gets back to it. OnAlloc and OnFree change site data under the tracker's lock.
 * WriteReport subtracts the last snapshot to get deltas, has WriteReportFile print them, and then
 * takes a new snapshot. ParseFlags turns text into the bits that choose which lists are written.
 */
#include "framework/log/KRMemoryReport.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileStream.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/KRDebugHelp.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <memory>

namespace {

// OnAlloc captures up to 56 frames and skips the first 8, which leaves at most 48 for the site's
// stack, or fewer if sKRCallStack::kMaxFrames is smaller.
constexpr uint32_t kCaptureFrames = 56;
constexpr uint32_t kDroppedFrames = 8;
// This and the id map hint only reserve room; going past them costs a regrowth and is no limit.
constexpr uint32_t kTrackerReserve = 30;
constexpr uint32_t kIdMapSizeHint = 100;
constexpr uint32_t kFilteredFramesMax = 47;
constexpr uint32_t kCallStackTextBuffer = 64;
// Bookkeeping cost the report charges per live allocation, tracker, map entry and site.
constexpr int64_t kBytesPerAllocation = 36;
constexpr int64_t kTrackerBytes = 184;
constexpr int64_t kMapEntryBytes = 8;
constexpr int64_t kSiteBytes = 496;
const char* const kSeparator =
    "----------------------------------------------------------------------------\n";

struct KindInfo {
    uint32_t kind;
    const char* name;
};
// The order here is the order in which lists are written. Each kind is tested as a bit of the
// report flags, and its name becomes part of the list's file name.
constexpr KindInfo kKinds[] = {
    {kKRMemoryCurrentBytes, "CurrentAllocBytes"},         {kKRMemoryTotalBytes, "TotalAllocBytes"},
    {kKRMemoryCurrentByteDeltas, "CurrentAllocByteDeltas"}, {kKRMemoryTotalByteDeltas, "TotalAllocByteDeltas"},
    {kKRMemoryCurrentCountDeltas, "CurrentAllocCountDeltas"}, {kKRMemoryTotalCountDeltas, "TotalAllocCountDeltas"},
};

cKRMemoryReport gService;
// Points at the service until its destructor clears it, so the exported getter returns null after
// that.
cIKRMemoryReport* gCurrentService = &gService;

// Built on first use and then shared by every description, so its constructor runs once and not
// before a stack has to be described.
cKRAddressDescriber& Describer() {
    static cKRAddressDescriber describer(true);
    return describer;
}

// Text built with printf forms.
class ReportText {
public:
    [[gnu::format(printf, 2, 3)]] void Printf(const char* format, ...) {
        char buffer[1024];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        // vsnprintf returns the length the full text would have had, so the count is held to the
        // 1023 bytes that fit; longer text is cut. Text of unknown length, such as a whole stack,
        // goes through Add instead.
        if (n > 0) mText.append(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
    }
    void Add(const std::string& text) { mText += text; }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

// The machine form has a plain number, the other always carries a sign so that deltas read as
// growth or shrinkage: 1572864 bytes become +1.50000MB, padded on the left.
std::string Megabytes(int64_t bytes, bool machine) {
    char text[64];
    std::snprintf(text, sizeof text, machine ? " %16.5fMB" : "%+16.5fMB", double(bytes) / double(1 << 20));
    return text;
}

// Multiplies before dividing so that the integer result keeps its percent: 1 of 3 gives 33. A zero
// total gives 0 instead of a division by zero.
int64_t Percent(int64_t value, int64_t total) { return total == 0 ? 0 : value * 100 / total; }

bool SaveText(const std::string& path, const std::string& text) {
    cKRFileOStream out(path.c_str(), true);
    // The flush comes before the failure check, so an error that shows up only while flushing is
    // counted too.
    const bool ok = out.WriteBytes(text.data(), uint32_t(text.size())) && out.Flush();
    return ok && !out.HasFailed();
}

bool IsCountKind(uint32_t kind) { return kind == kKRMemoryCurrentCountDeltas || kind == kKRMemoryTotalCountDeltas; }
bool IsCurrentKind(uint32_t kind) {
    return kind == kKRMemoryCurrentBytes || kind == kKRMemoryCurrentByteDeltas || kind == kKRMemoryCurrentCountDeltas;
}
// The two plain byte kinds read the running figures; the four delta kinds read the change since
// the last report.
const sKRAllocationBlock& BlockFor(const cKRAllocationSite& site, uint32_t kind) {
    return kind == kKRMemoryCurrentBytes || kind == kKRMemoryTotalBytes ? site.current : site.delta;
}
int64_t Amount(const sKRAllocationBlock& block, uint32_t kind) {
    // Current kinds add 36 bytes for each live allocation: 1000 bytes in 10 live allocations come
    // to 1360. Total kinds add nothing.
    return IsCurrentKind(kind) ? block.currentBytes + kBytesPerAllocation * block.Live() : block.totalBytes;
}
// The figure that sorts a list and is held against its minimum. For the two count kinds it is a
// number of allocations, while Amount still gives bytes for them.
int64_t Measure(const cKRAllocationSite& site, uint32_t kind) {
    if (kind == kKRMemoryCurrentCountDeltas) return site.delta.Live();
    if (kind == kKRMemoryTotalCountDeltas) return site.delta.allocations;
    return Amount(BlockFor(site, kind), kind);
}
// The tracker-wide counterpart of Amount, used as the total for percentages. Count kinds get byte
// figures here as well, because WriteSiteList divides Amount by this; the cases must stay in step
// with Amount.
int64_t TrackerFigure(const cKRMemoryTracker& tracker, uint32_t kind) {
    switch (kind) {
        case kKRMemoryCurrentBytes: return tracker.current.currentBytes + kBytesPerAllocation * tracker.current.Live();
        case kKRMemoryTotalBytes: return tracker.current.totalBytes;
        case kKRMemoryCurrentByteDeltas:
        case kKRMemoryCurrentCountDeltas:
            return tracker.delta.currentBytes + kBytesPerAllocation * tracker.delta.Live();
        default: return tracker.delta.totalBytes;
    }
}

// Largest first, with equal sites left in their earlier order. WriteSiteList depends on this
// order, since it stops at the first site below the minimum.
void SortByKind(std::vector<cKRAllocationSite*>& sites, uint32_t kind) {
    std::stable_sort(sites.begin(), sites.end(), [kind](const cKRAllocationSite* a, const cKRAllocationSite* b) {
        return Measure(*a, kind) > Measure(*b, kind);
    });
}

void AddBlock(sKRAllocationBlock& into, const sKRAllocationBlock& from) {
    into.frees += from.frees;
    into.allocations += from.allocations;
    into.totalBytes += from.totalBytes;
    into.currentBytes += from.currentBytes;
    into.firstId = std::min(into.firstId, from.firstId);
    into.highestId = std::max(into.highestId, from.highestId);
    into.smallest = std::min(into.smallest, from.smallest);
    into.largest = std::max(into.largest, from.largest);
}

// Only the four counters are subtracted. The ids and the smallest and largest sizes stay those of
// the current block, so in a delta they still cover the site's whole life.
sKRAllocationBlock Difference(const sKRAllocationBlock& now, const sKRAllocationBlock& then) {
    sKRAllocationBlock d = now;
    d.frees -= then.frees;
    d.allocations -= then.allocations;
    d.totalBytes -= then.totalBytes;
    d.currentBytes -= then.currentBytes;
    return d;
}

// A frame description split at its "): " into location, function and the source text
// after the line feed.
struct FrameText {
    std::string location, function, source;
};
FrameText SplitDescription(const std::string& text) {
    FrameText frame;
    const size_t mark = text.find("): ");
    const size_t feed = text.find('\n');
    // For "a.cpp(12): Foo" followed by a line feed and "x();", the mark is at 8 and the feed at
    // 14: the location is "a.cpp(12):", the function "Foo" and the source "x();". Without a mark
    // the whole first line is the location and the function stays empty.
    if (mark == std::string::npos) {
        frame.location = text.substr(0, feed);
    } else {
        frame.location = text.substr(0, mark + 2);
        frame.function = text.substr(mark + 3, feed == std::string::npos ? std::string::npos : feed - mark - 3);
    }
    if (feed != std::string::npos) frame.source = text.substr(feed + 1);
    return frame;
}

// Stacks hold return addresses, which point past their calls: the byte before names the
// call's own line.
std::string Describe(uintptr_t returnAddress, bool withSource) {
    cKRString text;
    Describer().Describe(text, returnAddress - 1, withSource);
    return text.CStr();
}

}  // namespace

extern "C" [[gnu::visibility("default")]] cIKRMemoryReport* __export__GetMemoryReport() { return gCurrentService; }

bool sKRCallStack::operator==(const sKRCallStack& other) const {
    // The counts are compared first, so the walk stays within both stacks, and entries past count
    // play no part.
    return count == other.count && std::equal(addresses.begin(), addresses.begin() + count, other.addresses.begin());
}

// A sum does not depend on order: frames 0x1000 and 0x2000 give 0xC00 either way round. Such
// stacks share a hash, and operator== has to tell them apart.
size_t sKRCallStack::Hash() const {
    size_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += addresses[i] / 4;
    return sum;
}

// Folds the four bytes of the id in, lowest first, shifting by 5 bits between them. Id 1 starts as
// 0x81 and ends as 4227072, which is bucket 72 of 100. A count of 0 skips the modulo and returns
// the full hash, which is what IdHash passes on to the map.
uint32_t cKRMemoryTracker::IdBucket(uint32_t id, uint32_t count) {
    uint32_t h = (id & 0xFF) ^ 0x80;
    h = (h << 5) ^ ((id >> 8) & 0xFF);
    h = (h << 5) ^ ((id >> 16) & 0xFF);
    h = (h << 5) ^ ((id >> 24) & 0xFF);
    return count ? h % count : h;
}

size_t cKRMemoryTracker::IdHash::operator()(int32_t id) const { return IdBucket(uint32_t(id), 0); }

cKRMemoryTracker::~cKRMemoryTracker() {
    // The sites list owns the sites; the stack map, the id map and the recent ring hold plain
    // pointers to them.
    for (cKRAllocationSite* site : sites) delete site;
}

// Looks in the small ring of recent stacks first, then in the map of all stacks, and makes a site
// when both miss. OnAlloc calls it with the tracker's lock held, as it changes the ring, the map
// and the site list.
cKRAllocationSite* cKRMemoryTracker::FindOrAddSite(const sKRCallStack& stack, int32_t id) {
    const size_t hash = stack.Hash();
    for (uint32_t i = 0; i < recentCount; ++i) {
        // Walks from the newest entry back. Adding the ring size first keeps the unsigned
        // subtraction from wrapping: with the newest at 0, step 1 lands on the last slot. The hash
        // is compared first to spare most full stack comparisons.
        const Recent& entry = recent[(newestRecent + recent.size() - i) % recent.size()];
        if (entry.hash == hash && entry.stack == stack) return entry.site;
    }
    cKRAllocationSite* site = nullptr;
    auto found = stacks.find(stack);
    if (found != stacks.end()) {
        site = found->second;
    } else {
        site = new cKRAllocationSite;
        site->stack = stack;
        // The id that made the site is the mark OnFree compares against when a free comes in.
        site->current.firstId = id;
        site->tracker = this;
        sites.push_back(site);
        stacks.emplace(stack, site);
    }
    // Puts the stack one slot past the newest, which overwrites the oldest entry once the ring is
    // full. A hit in the loop above returns early and leaves the ring's order as it was.
    if (recentCount == 0 || recent[newestRecent].site != site) {
        newestRecent = recentCount == 0 ? 0 : (newestRecent + 1) % recent.size();
        recent[newestRecent] = {hash, stack, site};
        recentCount = std::min<uint32_t>(recentCount + 1, recent.size());
    }
    return site;
}

cKRMemoryReport::cKRMemoryReport() = default;

cKRMemoryReport::~cKRMemoryReport() {
    // Cleared only if it still points here, so destroying another instance does not take the
    // service away.
    if (gCurrentService == this) gCurrentService = nullptr;
    for (cKRMemoryTracker* tracker : mTrackers) delete tracker;
}

void cKRMemoryReport::Register(const char* name, int32_t* index, bool trackSites, bool showSource,
                               uint32_t stackMapSize, cIKRMemoryObjectsReporter* objects) {
    if (mTrackers.empty()) mTrackers.reserve(kTrackerReserve);
    auto* tracker = new cKRMemoryTracker;
    // The index is the tracker's position in the list, and OnAlloc and OnFree look it up that way,
    // so trackers must not be reordered or removed.
    tracker->index = int32_t(mTrackers.size());
    // The pointer is kept, not the text: the caller's name must stay valid as long as the tracker
    // does.
    tracker->name = name ? name : "";
    tracker->trackSites = trackSites;
    tracker->showSource = showSource;
    tracker->objects = objects;
    tracker->ids.reserve(kIdMapSizeHint);
    if (stackMapSize) tracker->stacks.reserve(stackMapSize);
    // The start figure is what the process uses now, less what earlier trackers already account
    // for. If the first tracker started at 50 MB and has since counted 10 MB with its overhead, a
    // second one registered at 65 MB starts at 5 MB.
    int64_t bookkept = 0;
    for (const cKRMemoryTracker* t : mTrackers)
        bookkept += t->startBytes + kBytesPerAllocation * t->current.Live() + t->current.currentBytes;
    cKRProcessMemoryInfo memory;
    tracker->startBytes = int64_t(memory.GetPageFileUsage()) - bookkept;
    mTrackers.push_back(tracker);
    if (index) *index = tracker->index;
}

// Adds to the tracker's totals for every valid index, and to a site only if the tracker follows
// sites. An index outside the list is ignored.
void cKRMemoryReport::OnAlloc(int32_t index, int32_t size, int32_t id) {
    if (index < 0 || size_t(index) >= mTrackers.size()) return;
    cKRMemoryTracker& tracker = *mTrackers[size_t(index)];
    tracker.current.highestId = std::max(tracker.current.highestId, id);
    tracker.current.currentBytes += size;
    tracker.current.totalBytes += size;
    tracker.current.allocations += 1;
    if (!tracker.trackSites) return;
    cKRAutoLock hold(tracker.lock);
    uintptr_t frames[kCaptureFrames];
    uint32_t count = kCaptureFrames;
    KRCaptureCallStack(frames, count);
    sKRCallStack stack;
    // Frames past the skipped ones are kept until kMaxFrames. If 8 or fewer were captured the
    // stack is empty, and all such allocations of the tracker share one site.
    for (uint32_t i = kDroppedFrames; i < count && stack.count < sKRCallStack::kMaxFrames; ++i)
        stack.addresses[stack.count++] = frames[i];
    cKRAllocationSite* site = tracker.FindOrAddSite(stack, id);
    sKRAllocationBlock& block = site->current;
    block.highestId = std::max(block.highestId, id);
    block.smallest = std::min(block.smallest, size);
    block.largest = std::max(block.largest, size);
    block.currentBytes += size;
    block.totalBytes += size;
    block.allocations += 1;
    // Remembers the site for OnFree. An id that is used again replaces its old entry.
    tracker.ids[id] = site;
}

// The size must be the one given to OnAlloc, because it is subtracted as it comes. Totals and
// allocation counts never go down here; only the current bytes fall and the frees rise.
void cKRMemoryReport::OnFree(int32_t index, int32_t size, int32_t id) {
    if (index < 0 || size_t(index) >= mTrackers.size()) return;
    cKRMemoryTracker& tracker = *mTrackers[size_t(index)];
    tracker.current.currentBytes -= size;
    tracker.current.frees += 1;
    if (!tracker.trackSites) return;
    cKRAutoLock hold(tracker.lock);
    auto found = tracker.ids.find(id);
    // An id without an entry still counted in the tracker's totals above, but there is no site to
    // charge it to.
    if (found == tracker.ids.end()) return;
    cKRAllocationSite* site = found->second;
    // An id from before the site's first allocation belongs to an earlier use of the id.
    if (id >= site->current.firstId) {
        site->current.currentBytes -= size;
        site->current.frees += 1;
    }
    // The entry goes even when the site was not charged, so the map holds just ids not yet freed.
    tracker.ids.erase(found);
}

// Reads names separated by semicolons, without regard to case, and ORs their bits; unknown names
// add nothing. "NONE" drops what came before it but not what follows: "CAB;TAB;NONE;CABD" goes
// 0x1, 0x3, 0, 0x4. The App bits are the plain ones shifted left by ten, so 0x3F becomes 0xFC00.
uint32_t cKRMemoryReport::ParseFlags(const char* text) {
    static const struct {
        const char* token;
        uint32_t flag;
    } kTokens[] = {
        {"CAB", 0x1},       {"TAB", 0x2},       {"CABD", 0x4},      {"TABD", 0x8},      {"CACD", 0x10},
        {"TACD", 0x20},     {"ALL", 0x3F},      {"AppCAB", 0x400},  {"AppTAB", 0x800},  {"AppCABD", 0x1000},
        {"AppTABD", 0x2000}, {"AppCACD", 0x4000}, {"AppTACD", 0x8000}, {"AppALL", 0xFC00}, {"Objects", 0x10000},
    };
    uint32_t flags = 0;
    std::string all = text ? text : "";
    size_t start = 0;
    // The test includes the position just past the end, so an empty text or a trailing semicolon
    // gives one empty token, which matches nothing.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos) end = all.size();
        const std::string token = all.substr(start, end - start);
        if (platform::EqualsNoCase(token, "NONE")) {
            flags = 0;
        } else {
            for (const auto& entry : kTokens)
                if (platform::EqualsNoCase(token, entry.token)) flags |= entry.flag;
        }
        start = end + 1;
    }
    return flags;
}

void cKRMemoryReport::CallStackText(cIKRString& text, uint32_t skip, uint32_t limit, bool withSource) {
    uintptr_t frames[kCallStackTextBuffer];
    // The limit covers the skipped frames too: a limit of 10 with a skip of 2 gives at most 8
    // lines. It is also held to the 64 frames of the buffer, and a skip at or past the count gives
    // an empty text.
    uint32_t count = std::min(limit, kCallStackTextBuffer);
    KRCaptureCallStack(frames, count);
    std::string out;
    for (uint32_t i = skip; i < count; ++i) out += Describe(frames[i], withSource) + "\n";
    text.AssignCString(out.c_str());
}

// Lives for one WriteReport call and carries its options into WriteReportFile, which fills in the
// main name.
struct cKRMemoryReport::ReportSettings {
    int32_t minimumBytes = 0;
    int32_t minimumCount = 0;
    int32_t siteLimit = 0;
    bool withSource = false;
    std::string directory;
    std::string mainName;
    // Merged sites made for frame filters, freed after the report.
    std::vector<std::unique_ptr<cKRAllocationSite>> merged;
};

namespace {

// Prints the stack as separate blocks of locations, functions and, if wanted, source lines. The
// frame numbers match between blocks, so frame 3 of one is frame 3 of the others. Source appears
// only if both the caller and the site's tracker ask for it.
std::string StackText(const cKRAllocationSite& site, bool withSource) {
    const bool source = withSource && site.tracker && site.tracker->showSource;
    std::vector<FrameText> frames;
    for (uint32_t i = 0; i < site.stack.count; ++i) frames.push_back(SplitDescription(Describe(site.stack.addresses[i], source)));
    ReportText text;
    for (size_t i = 0; i < frames.size(); ++i) text.Printf("%2d %s\n", int(i), frames[i].location.c_str());
    text.Add("\n");
    for (size_t i = 0; i < frames.size(); ++i) text.Printf("%2d %s\n", int(i), frames[i].function.c_str());
    text.Add("\n");
    if (source) {
        for (size_t i = 0; i < frames.size(); ++i) text.Printf("%2d %s\n", int(i), frames[i].source.c_str());
        text.Add("\n");
    }
    return text.Text();
}

}  // namespace

namespace {

// Expects the sites sorted by SortByKind for the same kind; with any other order the early stop
// below would drop sites that reach the minimum.
void WriteSiteList(ReportText& text, const std::vector<cKRAllocationSite*>& sites, uint32_t kind, bool details,
                   int32_t minimumBytes, int32_t minimumCount, int32_t siteLimit, bool withSource) {
    // Count kinds are held against the minimum number of allocations, the others against the
    // minimum bytes, to match what Measure returns.
    const int64_t threshold = IsCountKind(kind) ? minimumCount : minimumBytes;
    for (size_t i = 0; i < sites.size(); ++i) {
        const cKRAllocationSite& site = *sites[i];
        if (Measure(site, kind) < threshold) break;
        const sKRAllocationBlock& block = BlockFor(site, kind);
        const int64_t amount = Amount(block, kind);
        if (details) text.Add(kSeparator);
        text.Printf(" #%d %s", int(i + 1), site.tracker ? site.tracker->name : "");
        // Shows bytes for every kind, also where the list is sorted by count. A site without a
        // tracker has a total of 0 and so shows 0%.
        text.Printf("%s bytes (%d%% of total, %d allocations) allocated here:\n", Megabytes(amount, false).c_str(),
                    int(Percent(amount, site.tracker ? TrackerFigure(*site.tracker, kind) : 0)),
                    IsCurrentKind(kind) ? block.Live() : block.allocations);
        text.Printf("id: %d, curBytes: %d, min/maxBytes: %d %d, curAlloc: %d, totAlloc: %d, totBytes: %" PRId64 "\n",
                    block.firstId, block.currentBytes, block.smallest, block.largest, block.Live(), block.allocations,
                    block.totalBytes);
        if (details) text.Add("\n" + StackText(site, withSource));
        if (int64_t(i) >= siteLimit) break;
    }
}

// Sites whose stacks match once the frames of filtered functions are dropped, added up.
std::vector<cKRAllocationSite*> MergeByFilters(const cKRMemoryTracker& tracker, const std::vector<std::string>& filters,
                                               std::vector<std::unique_ptr<cKRAllocationSite>>& keep) {
    // The key is the list of frames left after filtering. With b filtered out, the stacks a, b, c
    // and a, c both become a, c and end up in one merged site. Sites whose frames are all filtered
    // share the empty key.
    std::map<std::vector<uintptr_t>, cKRAllocationSite*> groups;
    std::vector<cKRAllocationSite*> result;
    for (const cKRAllocationSite* site : tracker.sites) {
        std::vector<uintptr_t> kept;
        // Filtered frames do not use up the 47 places. The function name is folded before
        // matching, which is why WriteReport folds the filters in the same way.
        for (uint32_t i = 0; i < site->stack.count && kept.size() < kFilteredFramesMax; ++i) {
            const std::string function =
                platform::FoldedAscii(SplitDescription(Describe(site->stack.addresses[i], false)).function);
            bool filtered = false;
            for (const std::string& filter : filters) filtered |= KRWildcardMatch(function.c_str(), filter.c_str());
            if (!filtered) kept.push_back(site->stack.addresses[i]);
        }
        auto [entry, added] = groups.emplace(kept, nullptr);
        if (added) {
            // A copy takes the sums, so the tracker's own sites stay untouched. The caller's keep
            // list owns the copy, while the result and the map only point to it.
            auto merged = std::make_unique<cKRAllocationSite>(*site);
            merged->stack.count = uint8_t(kept.size());
            // Never longer than the copied site's own stack, so it fits the array. Old addresses
            // remain behind the new ones, and count hides them from readers.
            std::copy(kept.begin(), kept.end(), merged->stack.addresses.begin());
            entry->second = merged.get();
            result.push_back(merged.get());
            keep.push_back(std::move(merged));
        } else {
            AddBlock(entry->second->current, site->current);
            AddBlock(entry->second->delta, site->delta);
        }
    }
    return result;
}

}  // namespace

// Does nothing unless armed, nor while another report is being written, for example when called
// from ReportObjects. The order is deltas, files, then new snapshots. With 300 bytes in the
// snapshot and 500 now, the delta is 200, and a further report without changes shows 0.
void cKRMemoryReport::WriteReport(const char* directoryPath, uint32_t flags, const std::vector<std::string>* frameFilters,
                                  int32_t minimumBytes, int32_t minimumCount, int32_t siteLimit, bool withSource,
                                  sKRMemoryReportRow* extraRows, uint32_t extraRowCount) {
    if (!mArmed || mBusy) return;
    mBusy = true;
    cKRString directory;
    KRGetDirectoryPart(cKRString(directoryPath ? directoryPath : ""), directory);
    // Leaving here keeps the old snapshots, so the next report that succeeds still covers the
    // whole time since the last one written. The busy flag must be cleared on this way out as
    // well.
    if (directory.Length() == 0 || (!KRDirectoryExists(directory) && !KRCreateDirectoryRecursive(directory))) {
        mBusy = false;
        return;
    }
    for (cKRMemoryTracker* tracker : mTrackers) {
        cKRAutoLock hold(tracker->lock);
        tracker->delta = tracker->current;
        tracker->delta.currentBytes -= tracker->snapshot.currentBytes;
        tracker->delta.frees -= tracker->snapshot.frees;
        tracker->delta.allocations -= tracker->snapshot.allocations;
        tracker->delta.totalBytes -= tracker->snapshot.totalBytes;
        for (cKRAllocationSite* site : tracker->sites) site->delta = Difference(site->current, site->snapshot);
    }
    ReportSettings settings;
    settings.minimumBytes = minimumBytes;
    settings.minimumCount = minimumCount;
    settings.siteLimit = siteLimit;
    settings.withSource = withSource;
    settings.directory = directory.CStr();
    mFrameFilters.clear();
    if (frameFilters)
        for (const std::string& filter : *frameFilters) mFrameFilters.push_back(platform::FoldedAscii(filter));
    WriteReportFile(settings.directory, flags, settings, extraRows, extraRowCount);
    for (cKRMemoryTracker* tracker : mTrackers) {
        cKRAutoLock hold(tracker->lock);
        tracker->snapshot = tracker->current;
        for (cKRAllocationSite* site : tracker->sites) site->snapshot = site->current;
    }
    mBusy = false;
}

void cKRMemoryReport::WriteReportFile(const std::string& directory, uint32_t flags, ReportSettings& settings,
                                      sKRMemoryReportRow* extraRows, uint32_t extraRowCount) {
    // The counter goes up with each report, so the files of one report share a name such as
    // MemoryReport1 and later reports in the same run get their own.
    settings.mainName = "MemoryReport" + std::to_string(++mReportCounter);
    const std::string separator = kSeparator;
    ReportText text;
    text.Add(separator + "APP\n" + separator);
    text.Add("Module                            Bytes         BytesDelta   Count   BytesAvg         BytesStart\n");
    text.Add(separator);
    int64_t sumCurrent = 0, sumDelta = 0, sumStart = 0;
    int32_t sumLive = 0;
    for (const cKRMemoryTracker* t : mTrackers) {
        const int32_t live = t->current.Live();
        const double average = live > 0 ? double(t->current.currentBytes / live) : 0.0;
        text.Printf("%-20.20s %s %s %7d %10.1f %s\n", t->name, Megabytes(t->current.currentBytes, false).c_str(),
                    Megabytes(t->delta.currentBytes, false).c_str(), live, average,
                    Megabytes(t->startBytes, false).c_str());
        sumCurrent += t->current.currentBytes;
        sumDelta += t->delta.currentBytes;
        sumLive += live;
        sumStart += t->startBytes;
    }
    // Extra rows are read and updated: a row with 900 bytes and 600 before shows +300 and then
    // keeps 900 as its previous value. The caller has to pass the same rows again for the next
    // delta to be right.
    for (uint32_t i = 0; extraRows && i < extraRowCount; ++i) {
        sKRMemoryReportRow& row = extraRows[i];
        const double average = row.count > 0 ? double(row.bytes / row.count) : 0.0;
        text.Printf("%-20.20s %s %s %7d %10.1f %s\n", row.name ? row.name : "", Megabytes(row.bytes, false).c_str(),
                    Megabytes(row.bytes - row.previousBytes, false).c_str(), row.count, average,
                    Megabytes(0, false).c_str());
        sumCurrent += row.bytes;
        sumDelta += row.bytes - row.previousBytes;
        sumLive += row.count;
        row.previousBytes = row.bytes;
    }
    text.Add(separator);
    text.Printf("%-20.20s %s %s %7d %10.1f %s\n", "Totals:", Megabytes(sumCurrent, false).c_str(),
                Megabytes(sumDelta, false).c_str(), sumLive, 0.0, Megabytes(sumStart, false).c_str());
    text.Add(separator + "Memory Allocation Deltas\n" + separator);
    text.Add("Module                            Bytes         BytesDelta    Count\n" + separator);
    for (const cKRMemoryTracker* t : mTrackers)
        text.Printf("%-20.20s %s %s %7d %7d\n", t->name, Megabytes(t->current.totalBytes, false).c_str(),
                    Megabytes(t->delta.totalBytes, false).c_str(), t->current.allocations, t->delta.allocations);

    // Machine and process memory.
    text.Add(separator + separator + "MACHINE MEMORY\n" + separator);
    // An estimate from fixed costs. One tracker with 100 ids, 10 sites and 10 stacks comes to 184
    // + 800 + 4960 + 80 = 6024 bytes.
    int64_t bookkeeping = 0;
    for (const cKRMemoryTracker* t : mTrackers)
        bookkeeping += kTrackerBytes + kMapEntryBytes * int64_t(t->ids.size()) + kSiteBytes * int64_t(t->sites.size()) +
                       kMapEntryBytes * int64_t(t->stacks.size());
    text.Printf("%-20.20s %s (in Module %s)\n", "Debug Mem Used ", Megabytes(bookkeeping, true).c_str(),
                mTrackers.empty() ? "App" : mTrackers[0]->name);
    // A negative value means not yet measured. The first report takes the growth in page file
    // usage across KRGetModuleSizes as the symbol cost, at least 0; later reports print the same
    // figures, as the call would not show that cost again.
    static int64_t symbolBytes = -1;
    static int64_t moduleBytes = 0;
    if (symbolBytes < 0) {
        cKRProcessMemoryInfo before;
        const int64_t start = int64_t(before.GetPageFileUsage());
        std::vector<sKRModuleSize> sizes;
        KRGetModuleSizes(false, sizes);
        for (const sKRModuleSize& size : sizes) moduleBytes += int64_t(size.size);
        cKRProcessMemoryInfo after;
        symbolBytes = std::max<int64_t>(0, int64_t(after.GetPageFileUsage()) - start);
    }
    if (symbolBytes) text.Printf("%-20.20s %s\n", "Symbol Mem Used ", Megabytes(symbolBytes, true).c_str());
    if (moduleBytes) text.Printf("%-20.20s %s\n", "Module Mem Used ", Megabytes(moduleBytes, true).c_str());
    text.Add(separator);
    sKRProcessMemoryCounters counters;
    cKRProcessMemoryInfo process;
    process.Refresh(&counters);
    text.Printf("%-20.20s %s\n", "VMem Used", Megabytes(int64_t(counters.pageFileUsage), true).c_str());
    text.Printf("%-20.20s %s\n", "VMem Peak", Megabytes(int64_t(counters.peakPageFileUsage), true).c_str());
    text.Printf("%-20.20s %16d\n", "VMem Page Faults", int(counters.pageFaults));
    text.Add(separator);
    platform::PhysicalMemory physical;
    platform::ReadPhysicalMemory(physical);
    text.Printf("%-20.20s %s\n", "PMem Used", Megabytes(int64_t(counters.workingSet), true).c_str());
    text.Printf("%-20.20s %s\n", "PMem Peak", Megabytes(int64_t(counters.peakWorkingSet), true).c_str());
    text.Printf("%-20.20s %s\n", "PMem Remaining", Megabytes(int64_t(physical.availableBytes), true).c_str());
    text.Printf("%-20.20s %s\n", "PMem Total", Megabytes(int64_t(physical.totalBytes), true).c_str());

    // Writes the list twice into one file, first as a summary and then with stacks. For a module
    // Game the name is MemoryReport1_Game_CurrentAllocBytes.txt, with App_ before the kind in the
    // combined lists. The directory is joined as it is, so it must already end in a separator.
    auto writeKindFile = [&](const std::string& module, bool app, const KindInfo& kind,
                             const std::vector<cKRAllocationSite*>& sites) {
        ReportText file;
        file.Add("Module: " + module + "\n" + separator);
        WriteSiteList(file, sites, kind.kind, false, settings.minimumBytes, settings.minimumCount, settings.siteLimit,
                      settings.withSource);
        WriteSiteList(file, sites, kind.kind, true, settings.minimumBytes, settings.minimumCount, settings.siteLimit,
                      settings.withSource);
        SaveText(directory + settings.mainName + "_" + module + "_" + (app ? "App_" : "") + kind.name + ".txt",
                 file.Text());
    };

    for (cKRMemoryTracker* tracker : mTrackers) {
        if (!tracker->trackSites) continue;
        // Called before the tracker's lock is taken, so the reporter's own work does not run under
        // it.
        if ((flags & kKRMemoryObjects) && tracker->objects) tracker->objects->ReportObjects();
        cKRAutoLock hold(tracker->lock);
        // Works on a copy of the list, so sorting leaves the tracker's order alone. Merged sites
        // stay alive in the settings until WriteReport ends.
        std::vector<cKRAllocationSite*> sites =
            mFrameFilters.empty() ? tracker->sites : MergeByFilters(*tracker, mFrameFilters, settings.merged);
        for (const KindInfo& kind : kKinds) {
            if (!(flags & kind.kind)) continue;
            SortByKind(sites, kind.kind);
            writeKindFile(tracker->name, false, kind, sites);
            // The current bytes list also goes into the main text, which is why that file is saved
            // only at the very end.
            if (kind.kind == kKRMemoryCurrentBytes && settings.siteLimit > 0) {
                text.Add(std::string("Module: ") + tracker->name + "\n" + separator);
                WriteSiteList(text, sites, kind.kind, false, settings.minimumBytes, settings.minimumCount,
                              settings.siteLimit, settings.withSource);
            }
        }
    }
    // The combined lists draw on all trackers that follow sites and use the tracker's own sites,
    // without the frame filters.
    for (const KindInfo& kind : kKinds) {
        if (!(flags & (kind.kind << kKRMemoryAppListShift))) continue;
        std::vector<cKRAllocationSite*> best;
        for (cKRMemoryTracker* tracker : mTrackers) {
            if (!tracker->trackSites) continue;
            std::vector<cKRAllocationSite*> sites = tracker->sites;
            SortByKind(sites, kind.kind);
            // A site among the overall largest is also among the largest of its own tracker, so
            // the head of each list is enough. With a limit of 10 and three trackers, at most 33
            // candidates are sorted again and cut to 10. A negative limit counts as 0.
            const size_t keep = std::min(sites.size(), size_t(std::max(settings.siteLimit, 0)) + 1);
            best.insert(best.end(), sites.begin(), sites.begin() + keep);
        }
        SortByKind(best, kind.kind);
        best.resize(std::min(best.size(), size_t(std::max(settings.siteLimit, 0))));
        // The first registered tracker lends its name to the combined file.
        writeKindFile(mTrackers.empty() ? "App" : mTrackers[0]->name, true, kind, best);
    }
    SaveText(directory + settings.mainName + ".txt", text.Text());
}
