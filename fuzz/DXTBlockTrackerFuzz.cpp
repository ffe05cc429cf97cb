// Lays a layer level of arbitrary bytes over a base level of arbitrary bytes in the skin
// block tracker and writes the result: neither level may be read past its bytes, whatever
// sizes, pitches and formats the input claims, and every block the tracker keeps must be
// written clean.
#include "FuzzOptions.h"
#include "characters/skin/NQDXTBlockTracker.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Input layout: base format, layer format, width - 1, height - 1, base pitch slack,
// layer width - 1, layer height - 1, then the base's bytes and the layer's (split in two).
constexpr size_t kDXTTrackerFuzzHeader = 7;
constexpr uint32_t kDXTTrackerFuzzFormats[] = {kSGImageARGB32, kSGImageRGB24, kSGImageDXT1, kSGImageDXT3,
                                               kSGImageDXT5,   kSGImageAlpha8};

uint32_t DXTTrackerFuzzFormat(uint8_t byte) {
    return kDXTTrackerFuzzFormats[byte % (sizeof(kDXTTrackerFuzzFormats) / sizeof(kDXTTrackerFuzzFormats[0]))];
}

// A level over exactly the given bytes, its pitch the format's plus the slack.
sNQTrackerLevel DXTTrackerFuzzLevel(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint32_t format,
                                    uint32_t slack) {
    const sSGLevelSize size = SGLevelSize(width, height, format);
    return {bytes.empty() ? nullptr : bytes.data(), bytes.size(), width, height, uint32_t(size.pitch) + slack, format};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 16384); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kDXTTrackerFuzzHeader) return 0;
    const uint32_t width = uint32_t(data[2]) + 1, height = uint32_t(data[3]) + 1;
    const size_t half = (size - kDXTTrackerFuzzHeader) / 2;
    // Copies, so that the sanitizer sees the ends of each level's bytes.
    std::vector<uint8_t> base(data + kDXTTrackerFuzzHeader, data + kDXTTrackerFuzzHeader + half);
    std::vector<uint8_t> layer(data + kDXTTrackerFuzzHeader + half, data + size);
    cNQDXTBlockTracker tracker;
    const bool taken = tracker.Init(DXTTrackerFuzzLevel(base, width, height, DXTTrackerFuzzFormat(data[0]), data[4]));
    if (!taken && tracker.GetBlockCount() != 0) std::abort();
    tracker.Overlay(DXTTrackerFuzzLevel(layer, uint32_t(data[5]) + 1, uint32_t(data[6]) + 1,
                                        DXTTrackerFuzzFormat(data[1]), 0));
    // The count kept beside the dirty bits must agree with them, however runs were cleared.
    uint32_t dirtyBits = 0;
    for (uint32_t i = 0; i < tracker.GetBlockCount(); ++i) dirtyBits += tracker.IsDirty(i);
    if (dirtyBits != tracker.GetDirtyCount()) std::abort();
    if (!taken) return 0;
    std::vector<uint8_t> out;
    out.resize(size_t(tracker.GetBlockCount()) * cNQDXTBlockTracker::kBlockBytes);
    sNQTrackerLevel output = DXTTrackerFuzzLevel(out, tracker.GetBlocksAcross() * 4, tracker.GetBlocksDown() * 4,
                                                 kSGImageDXT1, 0);
    if (!tracker.Write(output) || tracker.GetDirtyCount() != 0) std::abort();
    return 0;
}
