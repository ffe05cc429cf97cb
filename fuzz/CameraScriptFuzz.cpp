// Feeds arbitrary text to the camera-script commands through a command parser, then runs
// value followers on every angle and distance the definitions hold. Every input must end
// in definitions or a script error, never a crash, a hang or unbounded memory; every
// wrapped angle lies in [0, 2π).
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraRegistry.h"
#include "camera/cameras/NQValueFollower.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRNullStream.h"
#include "framework/script/KRCommandFileSource.h"
#include "framework/script/KRCommandParser.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Refuses every path: the fuzzer must not read the machine's files.
class cNoFiles final : public cIKRCommandFileSource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool IsPathSupported(const char*) override { return false; }
    bool Exists(const char*) override { return false; }
    bool ReadFile(const char*, std::vector<char>&) override { return false; }
    void ResolvePath(const char* path, const char*, cKRString& out) override { out.AssignCString(path); }
    bool MapName(const char* name, cKRString& out) override {
        out.AssignCString(name);
        return true;
    }
};

// The number of updates each follower gets: enough to cross several steps.
constexpr uint32_t kUpdates = 8;
constexpr uint32_t kFrameMilliseconds = 50;

void CheckAngle(float angle) {
    const float wrapped = NQWrapAngle(angle);
    if (!(wrapped >= 0.0f && wrapped < kNQTwoPi)) std::abort();
    const float difference = NQAngleDifference(wrapped, angle);
    if (std::isfinite(difference) && !(difference >= -kNQPi && difference < kNQPi)) std::abort();
}

void Follow(const cNQCameraDefinition& definition) {
    cNQAngleFollower heading;
    cNQValueFollower zoom;
    cNQVectorFollower centre;
    const uint32_t steps = static_cast<uint32_t>(definition.smoothing[0]);
    heading.SetSmoothing(steps, definition.slope);
    zoom.SetSmoothing(steps, definition.wheel);
    centre.SetSmoothing(steps, definition.slope);
    for (float angle : definition.orientations) {
        CheckAngle(angle);
        heading.SetTarget(angle);
        heading.Step(kFrameMilliseconds);
    }
    for (float distance : definition.zoomDistances) {
        zoom.SetTarget(distance);
        centre.SetTarget({distance, distance, distance});
        for (uint32_t i = 0; i < kUpdates; ++i) {
            zoom.Step(kFrameMilliseconds * i);
            centre.Step(kFrameMilliseconds * i);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cNoFiles sNoFiles;
    cKRAutoRef<cNQCameraRegistry> registry(new cNQCameraRegistry);
    cKRAutoRef<cKRCommandParser> parser(new cKRCommandParser);
    parser->Init(false);
    parser->SetFileSource(&sNoFiles);
    parser->SetTraceStream(new cKRNullOStream);
    registry->RegisterStandardCameraTypes();
    registry->RegisterCommands(parser.Get());

    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<char> buffer(text.c_str(), text.c_str() + std::strlen(text.c_str()) + 1);
    try {
        parser->ParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size() - 1), "fuzz");
    } catch (const nKRCommandParser::cError& error) {
        if (std::string(error.GetMessage()).size() > nKRCommandParser::cError::kMaxMessage) std::abort();
    }
    for (const cNQCameraDefinition& definition : registry->GetDefinitions()) {
        if (!definition.constraint.empty() && definition.constraint.size() != cNQCameraDefinition::kConstraintSize)
            std::abort();
        Follow(definition);
    }
    parser->Shutdown();
    return 0;
}
