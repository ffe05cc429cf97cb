#pragma once
#include "animation/resources/IAnimResourceConst.h"

#include <cstdint>
#include <string>
#include <vector>

class cIAnimTarget;
class cIIKChain;
class cISharedChannel;
class cISharedChannelCubicKeys;

// Turns an editable animation into the bytes of a format-6 packed blob, laid out as a
// write lays it out (pointer fields hold the filler). A value that does not fit its field
// (counts, text lengths, a channel longer than 32767 ms) sends a message naming it and
// leaves no blob.
class cAnimCompiler {
public:
    cAnimCompiler(cIAnimResource* source, const char* resourceName, bool keepDetail, cIAnimCompileMessages* messages);

    // The blob; empty when the compile failed.
    std::vector<uint8_t> Compile();

private:
    struct sSections {
        std::vector<uint8_t> header, targets, targetNames, channels, channelNames, components, keys, chains,
            ikTargets, events, eventTexts;
    };

    bool Fits(const char* field, uint64_t value, uint64_t limit);
    void CompileHeader();
    void CompileEvents();
    void CompileTargets();
    void CompileChannel(cISharedChannel* channel);
    void CompileComponents(cISharedChannelCubicKeys* channel);
    void CompileChains(cIAnimTarget* target, uint32_t index);
    void CompileChain(cIIKChain* chain, uint32_t target, uint32_t index);
    int32_t LinkedChainIndex(cISharedChannel* channel) const;
    std::vector<uint8_t> Assemble() const;

    cIAnimResource* mSource;
    std::string mName;
    bool mKeepDetail;
    cIAnimCompileMessages* mMessages;
    bool mFailed = false;
    sSections mOut;
};
