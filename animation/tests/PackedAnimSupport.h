#pragma once
#include "animation/channels/ISharedChannelCubicKeys.h"
#include "animation/tests/AnimResourceSupport.h"
#include "scenegraph/tests/PythonScript.h"

#include <string>
#include <vector>

namespace animtest {

// Records and blobs of the hand-built packed animation (anim_packed.py tells its content).
inline Bytes PackedScript(std::vector<std::string> arguments) {
    return FromHex(RunSourceScript("animation/tests/anim_packed.py", arguments));
}

inline Bytes PackedRecord(int format, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"record", std::to_string(format)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return PackedScript(arguments);
}

inline Bytes PackedBlob(int format) { return PackedScript({"blob", std::to_string(format)}); }

// The cubic-key interface of a channel (views count no references).
inline cISharedChannelCubicKeys* CubicKeysOf(cISharedChannel* channel) {
    void* answer = nullptr;
    if (!channel || !channel->QueryInterface(cISharedChannelCubicKeys::kIID, &answer)) return nullptr;
    return static_cast<cISharedChannelCubicKeys*>(answer);
}

}  // namespace animtest
