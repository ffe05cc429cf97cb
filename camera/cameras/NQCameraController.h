#pragma once
#include "camera/cameras/INQCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/base/KRGraphic4ObjectBase.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <map>
#include <set>

// The common base of the camera controllers: name, pose, the parameters of the camera
// definition and the message-server-2 types the controller listens to while active, with
// default behaviour for every operation. The object is one connectable object (its
// message table is the camera base table), a camera controller and a message listener;
// subclasses answer their own interface first and override what they do differently.
class cNQCameraController : public nKRGraphic4::cObjectBase,
                            public cINQCameraController,
                            public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }

    bool Init() override { return true; }
    bool Shutdown() override;
    void SetView(cINQViewController* view) override;
    void SetName(const char* name) override;
    void ApplyDefinition(const cNQCameraDefinition& definition) override;
    void SetActive(bool active, cIKRUnknown* viewer) override;
    void ResetMotion(bool) override {}
    void ResetToDefaults() override;
    void FrameNode(cIKRUnknown*) override {}
    // Broadcasts "ViewerUpdated" to the controller's connections.
    void Update(uint32_t elapsed, cIKRUnknown* viewer) override;
    bool WriteState(cIKROStream&) override { return true; }
    bool ReadState(cIKRIStream&) override { return true; }
    const char* GetName() override { return mName.CStr(); }
    // Mouse button 0 drags rotate: "StartRotMovement", then "ContinueRotMovement".
    void SetupDefaultBindings(cIKRInputState* inputState) override;
    void GetPosition(Vector3f& out) override { out = mPosition; }
    void GetOrientation(Quaternionf& out) override { out = mOrientation; }
    bool HasParameter(const char* name) override;
    bool GetParameter(const char* name, uint32_t* value) override;
    float GetFieldOfView() override { return 0.0f; }

    // The base listener ignores every message.
    bool DoMessage(cIKRMessage2*) override { return true; }

    // The view controller held (no reference added), or null.
    cINQViewController* GetView() const { return mView.Get(); }

protected:
    cNQCameraController();
    ~cNQCameraController() override;
    // The camera base table; subclasses that accept more messages return their own.
    const cKREventTypeTable& GetEventTable() override;

    void SetPosition(const Vector3f& position) { mPosition = position; }
    // Keeps successive orientations in one hemisphere (a negative dot product with the
    // stored one negates the new one), so interpolating consumers take the short way.
    void SetOrientation(const Quaternionf& orientation);
    // True when the type was not there yet.
    bool AddMessageType(uint32_t type);

private:
    cKRString mName;
    cKRAutoRef<cINQViewController> mView;
    Vector3f mPosition;
    Quaternionf mOrientation;
    // KRHashString32 of the lower-cased name -> the float value's bits.
    std::map<uint32_t, uint32_t> mParameters;
    std::set<uint32_t> mMessageTypes;
};
