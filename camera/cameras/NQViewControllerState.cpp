// The saved camera state: a version byte, the camera's name and the camera's own state.
#include "camera/cameras/NQViewController.h"
#include "framework/files/KRStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"

namespace {

constexpr const char* kViewStateLogGroup = "NQViewController";
constexpr int32_t kViewStateLogLevel = 8;

}  // namespace

// Writes the fields in the order in which LoadCameraState reads them. After a false result the
// stream may already hold part of them, since the version goes out before the camera is looked up.
bool cNQViewController::SaveLiveCameraState(cIKROStream& stream) {
    if (!stream.WriteUint8(kStateVersion)) return false;
    // A failed search gives -1, which GetCamera turns into null, so one check covers both.
    cINQCameraController* camera = GetCamera(FindCamera(kLiveCameraName));
    if (!camera) return false;
    if (!stream.WriteCString(kLiveCameraName)) return false;
    return camera->WriteState(stream);
}

bool cNQViewController::LoadCameraState(cIKRIStream& stream) {
    uint8_t version = 0;
    if (!stream.ReadUint8(version)) {
        cBQDebugMessage(kViewStateLogLevel, kViewStateLogGroup, __LINE__)
            .Log(kViewStateLogGroup, kKRLogWarning, "Saved camera state: no version byte\n");
        return false;
    }
    // Only an exact match is accepted; neither older nor newer versions are converted.
    if (version != kStateVersion) {
        cBQDebugMessage(kViewStateLogLevel, kViewStateLogGroup, __LINE__)
            .Log(kViewStateLogGroup, kKRLogWarning, "Saved camera state: version %u is not %u\n", unsigned(version),
                 unsigned(kStateVersion));
        return false;
    }
    // Bounded: a longer stored name is cut (and skipped past), and then names no camera.
    char name[kMaxStateNameLength + 1] = {};
    // The limit is one less than the buffer size, which leaves room for the terminator.
    if (!stream.ReadCString(name, kMaxStateNameLength)) {
        cBQDebugMessage(kViewStateLogLevel, kViewStateLogGroup, __LINE__)
            .Log(kViewStateLogGroup, kKRLogWarning, "Saved camera state: the camera name is cut short\n");
        return false;
    }
    cINQCameraController* camera = GetCamera(FindCamera(name));
    if (!camera) {
        cBQDebugMessage(kViewStateLogLevel, kViewStateLogGroup, __LINE__)
            .Log(kViewStateLogGroup, kKRLogWarning, "Saved camera state: no camera is named \"%s\"\n", name);
        return false;
    }
    // The camera reads on from just after its name. It need not be the live one, and loading does
    // not select it.
    return camera->ReadState(stream);
}
