#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIKRInputState;
class cIKRIStream;
class cIKROStream;
class cINQViewController;
class cNQCameraDefinition;
struct Quaternionf;
struct Vector3f;

// A camera controller: computes the pose of a camera and writes it into the viewer node
// each update. Controllers are made by class id from the camera definitions of the camera
// scripts. The same object is a connectable object (cIKRConnectable, reached by
// QueryInterface): the view controller connects to its "ViewerUpdated" and camera
// messages arrive through its HandleMessage. Viewers are scene-graph viewer nodes, passed
// as their component face. Main thread only.
class cINQCameraController : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcaf06982;

    // Called once after creation.
    virtual bool Init() = 0;
    // Takes the controller's message listener off message server 2.
    virtual bool Shutdown() = 0;
    // The view controller that holds the camera (counted), or null when it is removed.
    virtual void SetView(cINQViewController* view) = 0;
    virtual void SetName(const char* name) = 0;
    // Takes the definition's values (every controller its parameters; subclasses more).
    virtual void ApplyDefinition(const cNQCameraDefinition& definition) = 0;
    // Called when the view controller activates or deactivates the camera.
    virtual void SetActive(bool active, cIKRUnknown* viewer) = 0;
    virtual void ResetMotion(bool windowActive) = 0;
    virtual void ResetToDefaults() = 0;
    // Called with the view's viewer whenever it changes.
    virtual void FrameNode(cIKRUnknown* node) = 0;
    // One frame of elapsed milliseconds; the viewer (may be null) receives the pose.
    virtual void Update(uint32_t elapsed, cIKRUnknown* viewer) = 0;
    virtual bool WriteState(cIKROStream& stream) = 0;
    virtual bool ReadState(cIKRIStream& stream) = 0;
    virtual const char* GetName() = 0;
    // Binds the controller's default keys and mouse gestures to camera messages.
    virtual void SetupDefaultBindings(cIKRInputState* inputState) = 0;
    virtual void GetPosition(Vector3f& out) = 0;
    virtual void GetOrientation(Quaternionf& out) = 0;
    // Parameters are found by name without regard to ASCII case.
    virtual bool HasParameter(const char* name) = 0;
    // The stored 32-bit pattern of the float value; false (value untouched) when absent.
    virtual bool GetParameter(const char* name, uint32_t* value) = 0;
    virtual float GetFieldOfView() = 0;
};
