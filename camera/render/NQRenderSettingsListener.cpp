/*
 * Turns changes of the rendering properties into actions. Each property is registered under its
 * id, and a notice comes back to DoMessage with that id as its message type. DoMessage converts
 * the value to the type the property table names, and Apply then switches framework flags, device
 * mode flags, a material language variable or the post-processing shape, or just refreshes the
 * renderer. The scene root and the parameter rows are kept between calls, since the shape
 * functions hold no state of their own.
 */
#include "camera/render/NQRenderSettingsListener.h"

#include "camera/render/NQRenderProperties.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/text/KRAnyValue.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "properties/KPPropertyService.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <memory>

namespace {

constexpr const char* kLogGroup = "RenderSettings";
constexpr int32_t kLogLevelError = 2;

cKRServiceRef<cIKPPropertyService> PropertyService() {
    return cKRServiceRef<cIKPPropertyService>(cKPPropertyService::kServiceID);
}

// A fresh value of the property's type holding its default.
std::unique_ptr<AnyValue> MakeDefault(const sNQRenderProperty& property) {
    // The table stores each default as a float, so it is converted here: 1 becomes true for a
    // Boolean and 1 for a Uint32.
    switch (property.type) {
        case eNQRenderPropertyType::Boolean: return std::make_unique<AnyBoolean>(property.defaultValue != 0);
        case eNQRenderPropertyType::Uint32: return std::make_unique<AnyUint32>(uint32_t(property.defaultValue));
        case eNQRenderPropertyType::Float32: return std::make_unique<AnyFloat32>(property.defaultValue);
    }
    // Not reached for the three types of the table, which is why DoMessage uses the result without
    // a test.
    return nullptr;
}

}  // namespace

// Reads the flags first so that the bits outside the mask survive: flags 5 with mask 4 become 1
// when cleared. False means there was no framework and nothing changed.
bool NQChangeFrameWorkFlags(uint32_t mask, bool set) {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return false;
    const uint32_t flags = framework->GetFlags();
    framework->SetFlags(set ? flags | mask : flags & ~mask);
    return true;
}

// Answers false, with nothing set, when the system, its parser or the command parser is absent.
bool NQSetMaterialLanguageFlag(const char* name, bool on) {
    // Looked up each time: the system's parser lives only as long as the system.
    cKRServiceRef<cIKRSceneGraphSystem> system(cIKRSceneGraphSystem::kServiceID);
    cIKRSceneGraphMaterialParser* parser = system ? system->GetMaterialParser() : nullptr;
    cIKRCommandParser* language = parser ? parser->GetCommandParser() : nullptr;
    if (!language) return false;
    // Changes arrive between scripts, when the parser stands in its global scope.
    language->SetVariableExpanded(name, on ? "true" : "false");
    return true;
}

bool cNQRenderSettingsListener::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRMessageTarget2::kIID)
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    *out = nullptr;
    return false;
}

// The flag makes repeated calls do nothing, so no property is registered twice; Shutdown clears it
// and allows a new round.
void cNQRenderSettingsListener::RegisterProperties() {
    if (mPropertiesRegistered) return;
    mPropertiesRegistered = true;
    auto service = PropertyService();
    if (!service) return;
    for (const sNQRenderProperty& property : kNQRenderProperties) {
        const std::unique_ptr<AnyValue> value = MakeDefault(property);
        service->AddListener(this, property.id, property.name, value.get());
    }
}

// The answer tells whether the property service was there to be left. The scene root and the
// parameter rows are not touched.
bool cNQRenderSettingsListener::Shutdown() {
    mRenderer.Reset();
    auto service = PropertyService();
    if (service) service->RemoveListenerFromAll(this);
    mPropertiesRegistered = false;
    return bool(service);
}

// The renderer is made with the first non-null scene and kept when the scene is detached, so a
// later scene uses it again.
void cNQRenderSettingsListener::SetSceneRoot(cIKRUnknown* node) {
    if (!node) {
        mSceneRoot = nullptr;
        return;
    }
    // Stored before the renderer is tried: post-processing needs only the root and works on when
    // no renderer can be made. The next non-null call tries again.
    mSceneRoot = node;
    if (!mRenderer) {
        cIKRCOM* com = KRGetCOM();
        if (!com || !com->CreateInstance(cINQRenderer::kCLSID, cINQRenderer::kIID, mRenderer.ReceiveVoid())) return;
    }
    mRenderer->Refresh();
}

// The rows found here stay in mPostIndices, where SetPostProcessingParameter reads them.
void cNQRenderSettingsListener::CreatePostProcessingShape() { NQCreatePostProcessingShape(mSceneRoot, &mPostIndices); }

// Leaves mPostIndices as it is; later writes find no node and stop there.
void cNQRenderSettingsListener::RemovePostProcessingShape() { NQRemovePostProcessingShape(mSceneRoot); }

void cNQRenderSettingsListener::SetPostProcessingParameter(eNQPostProcessingParameter parameter, const float* values) {
    NQSetPostProcessingParameter(mSceneRoot, mPostIndices, parameter, values);
}

void cNQRenderSettingsListener::RefreshRenderer() {
    if (mRenderer) mRenderer->Refresh();
}

// False means the message is not a notice of a rendering property. A refused value still answers
// true, because the message was meant for this listener.
bool cNQRenderSettingsListener::DoMessage(cIKRMessage2* message) {
    if (!message) return false;
    cKRAutoRef<cIKPPropertyNotice> notice;
    if (!message->QueryInterface(cIKPPropertyNotice::kIID, notice.ReceiveVoid())) return false;
    const sNQRenderProperty* property = NQFindRenderProperty(message->GetType());
    if (!property) return false;
    const AnyValue* value = notice->GetValue();
    // Supplies the target type; its default is overwritten by Assign, or dropped when Assign
    // refuses.
    const std::unique_ptr<AnyValue> typed = MakeDefault(*property);
    // A value of another type (a property file may hold anything under the name) acts as
    // nothing rather than being read as bytes it is not.
    if (!value || !typed->Assign(*value)) {
        cBQDebugMessage(8, "NQRenderSettings", __LINE__)
            .Log(kLogGroup, kLogLevelError, "Property %s: a value of type %s, not %s; ignored\n", property->name,
                 value ? value->GetTypeName() : "none", typed->GetTypeName());
        return true;
    }
    Apply(*property, *typed);
    return true;
}

// The unchecked casts rely on DoMessage passing a value of the type in the property's table entry.
// A case that ends in break goes on to the refresh at the bottom; one that returns skips it.
void cNQRenderSettingsListener::Apply(const sNQRenderProperty& property, const AnyValue& value) {
    // A lambda, so that the cast happens only in the cases of Boolean properties.
    const auto flag = [&] { return static_cast<const AnyBoolean&>(value).Get(); };
    switch (property.id) {
        case kNQZumInBackground: NQChangeFrameWorkFlags(kFrameWorkRenderInBackground, flag()); return;
        case kNQSleepInBackground: NQChangeFrameWorkFlags(kFrameWorkSleepInBackground, flag()); return;
        case kNQDeviceVsynch: nKRGraphic4::ChangeDeviceModeFlags(kModeVSync, flag()); return;
        case kNQDynamicRenderStrategy: {
            const uint32_t strategy = static_cast<const AnyUint32&>(value).Get();
            // Strategy 1 sets the flag, 0 and 2 clear it. A 3 is logged and leaves the device mode
            // alone, though the refresh still follows.
            if (NQCheckRenderPropertyLimit(property.name, strategy, kNQMaxDynamicRenderStrategy))
                nKRGraphic4::ChangeDeviceModeFlags(kModeKeepBackBuffer, strategy == 1);
            break;
        }
        case kNQEnablePostProcessing:
            // Refreshes before the shape is made or removed, and the return below avoids a second
            // refresh.
            RefreshRenderer();
            if (flag()) {
                CreatePostProcessingShape();
            } else {
                RemovePostProcessingShape();
            }
            return;
        case kNQReflectionWithExtraViewer: NQSetMaterialLanguageFlag(kMirrorReflectionsVariable, flag()); break;
        case kNQAntialiasingQuality:
            NQCheckRenderPropertyLimit(property.name, static_cast<const AnyUint32&>(value).Get(),
                                       kNQMaxAntialiasingQuality);
            break;
        // antialiasingSupport, nhoodWaterReflection, useTurboRect and debugRenderRes need no step
        // of their own here, only the refresh.
        default: break;
    }
    RefreshRenderer();
}
