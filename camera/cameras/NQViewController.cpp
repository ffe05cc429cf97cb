// The view controller's life, its camera script, the frame and input it passes on, and
// the messages it listens to.
#include "camera/cameras/NQViewController.h"

#include "camera/cameras/INQCameraRegistry.h"
#include "camera/cameras/NQCameraMessages.h"
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandFileParser.h"
#include "framework/script/KRCommandParser.h"
#include "framework/text/KRString.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/SGQueryAs.h"

namespace {

constexpr const char* kViewLogGroup = "NQViewController";
constexpr int32_t kViewLogLevel = 8;
// Camera scripts are read without regard to the case of their commands.
constexpr bool kViewScriptCaseSensitive = false;
// The script versions the camera script's parser accepts.
constexpr int32_t kViewScriptMinVersion = 1;
constexpr int32_t kViewScriptMaxVersion = 4;
// The script is required and watched for changes.
constexpr uint32_t kViewScriptFileFlags = cIKRCommandFileParser::kFileRequired | cIKRCommandFileParser::kFileWatched;
// Maps a colour byte to the range 0 to 1: 255 × 0.003921569 is about 1, and 128 gives about 0.5.
constexpr float kViewColourScale = 0.003921569f;

// "ViewerUpdated" as this class describes it: a notice without a value.
constexpr sKREventType kViewEventViewerUpdated{kNQMsgViewerUpdated, "ViewerUpdated", 1, kKRTypedNone, 2, 12};
constexpr sKREventType kViewEventCanvas{nKRGraphic4::kMsgCanvasEvent, "CanvasEvent", 1,
                                        nKRGraphic4::kCanvasEventParameterType, 2, 4};

// A canvas message without a record yields -1 instead of a read through null.
int32_t ViewCanvasKind(const void* data) {
    return data ? static_cast<const nKRGraphic4::sCanvasEventRecord*>(data)->kind : -1;
}

}  // namespace

// Both bases lead to cIKRUnknown, so the cast names the path to take.
cIKRUnknown* cNQViewController::Create() { return static_cast<cINQViewController*>(new cNQViewController); }

cNQViewController::cNQViewController() = default;

// Defined here because releasing the held references needs the full types that the header only
// declares.
cNQViewController::~cNQViewController() = default;

bool cNQViewController::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQViewController::kIID) return KRAnswerInterface<cINQViewController>(this, out);
    return cObjectBase::QueryInterface(iid, out);
}

const cKREventTypeTable& cNQViewController::GetEventTable() {
    // Built on the first call and then shared by every view controller; the table is not changed
    // afterwards.
    static const cKREventTypeTable sTable = [] {
        cKREventTypeTable table;
        for (const sKREventType& entry :
             {kKREventConnectionChanged, kKREventAttributeInfosUpdated, kViewEventViewerUpdated, kViewEventCanvas})
            KRAddEventType(table, entry);
        return table;
    }();
    return sTable;
}

// Makes the registry and both parsers, then wires them together. Until it succeeds, mRegistry and
// mFileParser are empty, which is how the other methods recognise a controller that is not
// started.
bool cNQViewController::Start() {
    mRegistry.Reset();
    cKRAutoRef<cIKRCommandParser> parser;
    mFileParser.Reset();
    // The chain stops at the first failure, so a 0 in the log can also mean "not tried": if the
    // command parser fails, the line shows 1, 0, 0.
    if (!KRCreateInstance(cINQCameraRegistry::kCLSID, mRegistry.Receive()) ||
        !KRCreateInstance(cKRCommandParser::kCLSID, parser.Receive()) ||
        !KRCreateInstance(cKRCommandFileParser::kCLSID, mFileParser.Receive())) {
        cBQDebugMessage(kViewLogLevel, kViewLogGroup, __LINE__)
            .Log(kViewLogGroup, kKRLogError, "No camera registry (%d), command parser (%d) or file parser (%d)\n",
                 int(bool(mRegistry)), int(bool(parser)), int(bool(mFileParser)));
        // Both are dropped even if one was made, so that a half-started controller looks the same
        // as one never started.
        mRegistry.Reset();
        mFileParser.Reset();
        return false;
    }
    mFileParser->Init();
    mFileParser->SetParser(parser, kViewScriptCaseSensitive);
    mRegistry->RegisterStandardCameraTypes();
    mRegistry->RegisterCommands(parser);
    parser->SetVersionRange(kViewScriptMinVersion, kViewScriptMaxVersion);
    // Connected last, so a failed Start leaves no connection behind.
    ListenToDeviceWindow(true);
    return true;
}

bool cNQViewController::Shutdown() {
    ListenToDeviceWindow(false);
    // Must come while the cameras and the viewer are still held: the active camera is told of its
    // deactivation with that viewer and is disconnected.
    SelectCamera(-1);
    if (mFileParser) mFileParser->Shutdown();
    mFileParser.Reset();
    if (mRegistry) mRegistry->ShutdownCameras();
    mRegistry.Reset();
    mInputState.Reset();
    mViewer.Reset();
    // The deselection above stored the active camera here, so this reference can only be cleared
    // after it.
    mPreviousCamera.Reset();
    // The cameras hold this view: break that cycle before letting them go.
    for (auto& camera : mCameras) camera->SetView(nullptr);
    mCameras.clear();
    return true;
}

void cNQViewController::ListenToDeviceWindow(bool listen) {
    cKRServiceRef<cIKRConnectable> window(nKRGraphic4::kDeviceWindowServiceID, nKRGraphic4::kDeviceWindowEventsIID);
    if (!window) return;
    if (listen)
        window->Connect(nKRGraphic4::kMsgCanvasEvent, Self(), nKRGraphic4::kMsgCanvasEvent);
    else
        window->Disconnect(nKRGraphic4::kMsgCanvasEvent, Self(), nKRGraphic4::kMsgCanvasEvent);
}

// Old definitions are cleared first, so that what is applied comes from this parse. Does nothing
// before Start.
void cNQViewController::RebuildCameras() {
    if (!mRegistry || !mFileParser) return;
    mRegistry->ClearDefinitions();
    // Errors are logged by the file parser; the definitions made before one still count.
    mFileParser->ParseFiles();
    mRegistry->ApplyDefinitions(this);
}

void cNQViewController::LoadCameraScript(const cKRString& path) {
    if (!mFileParser) {
        cBQDebugMessage(kViewLogLevel, kViewLogGroup, __LINE__)
            .Log(kViewLogGroup, kKRLogError, "Camera script %s not read: the view controller is not started\n",
                 path.CStr());
        return;
    }
    mFileParser->AddFile(path.CStr(), kViewScriptFileFlags);
    RebuildCameras();
    // Has no effect when camera 0 is already active, so reading another script then does not
    // activate it again or renew its bindings.
    if (!mCameras.empty()) SelectCamera(0);
}

// The frame time is capped before use: 16 stays 16, 250 becomes 100, and -1 reads as 4294967295
// and also becomes 100.
void cNQViewController::Update(int32_t elapsedMillis) {
    // Compared unsigned: a negative time is as long a frame as any other beyond the limit.
    const uint32_t step = uint32_t(elapsedMillis) > kMaxFrameMillis ? kMaxFrameMillis : uint32_t(elapsedMillis);
    // Suspension stops only the camera; the script check below still runs.
    if (cINQCameraController* camera = GetCurrentCamera(); camera && !IsSuspended()) camera->Update(step, mViewer);
    // The file parser notices a changed script; the active index stays as it was.
    if (mFileParser && mFileParser->IsDirty()) RebuildCameras();
}

// Suspensions nest: two Suspend calls need two Resume calls. A surplus Resume is ignored, so the
// count cannot go negative and the next Suspend still takes effect.
void cNQViewController::Resume() {
    if (mSuspendCount > 0) --mSuspendCount;
}

// Gives the message to the input state, which applies the active camera's bindings and addresses
// that camera. False means that the message was not used, which includes a missing input state, as
// after a failed creation in SelectCamera.
bool cNQViewController::HandleInput(const cKRMessage& message) {
    cINQCameraController* camera = GetCurrentCamera();
    if (!camera || IsSuspended() || !mInputState) return false;
    cKRAutoRef<cIKRConnectable> target = SGQueryAs<cIKRConnectable>(camera);
    return target && mInputState->HandleInput(message, target);
}

void cNQViewController::SetBackgroundColor(uint8_t red, uint8_t green, uint8_t blue) {
    cKRAutoRef<cIViewerRefNode> viewer = SGQueryAs<cIViewerRefNode>(mViewer);
    if (!viewer) return;
    sSGClearParameters clear;
    // The present parameters are read first, so that the fields not set below keep their values.
    viewer->GetClearParameters(&clear);
    clear.a = 1.0f;
    clear.r = float(red) * kViewColourScale;
    clear.g = float(green) * kViewColourScale;
    clear.b = float(blue) * kViewColourScale;
    viewer->SetClearParameters(clear);
}

void cNQViewController::RegisterCameraType(const char* name, uint32_t classId) {
    // A type registered before Start or after Shutdown is silently dropped.
    if (mRegistry) mRegistry->RegisterCameraType(name, classId);
}

void cNQViewController::ResetEveryCamerasMotion(bool windowActive) {
    for (auto& camera : mCameras) camera->ResetMotion(windowActive);
}

void cNQViewController::HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) {
    cObjectBase::HandleMessage(messageId, word, data, source);
    if (messageId == nKRGraphic4::kMsgCanvasEvent) {
        const int32_t kind = ViewCanvasKind(data);
        if (kind == nKRGraphic4::kCanvasActivated) ResetEveryCamerasMotion(true);
        if (kind == nKRGraphic4::kCanvasDeactivated) ResetEveryCamerasMotion(false);
        return;
    }
    // Past this point the message is a camera's notice, which is passed on to this object's own
    // connections with the same word and data.
    if (messageId != kNQMsgViewerUpdated) return;
    cINQCameraController* camera = GetCurrentCamera();
    void* identity = nullptr;
    // Identities are compared because pointers to different interfaces of one object may differ. A
    // notice from a camera other than the active one is not relayed.
    if (camera && source && camera->QueryInterface(cIKRConnectable::kIdentityIID, &identity) && identity == source)
        BroadcastMessage(kNQMsgViewerUpdated, word, data);
}
