/*
 * Decides whether a render shader context meets a list of stated requirements, and refuses the
 * pass if it does not. The setters record the requirements, and InitDeviceResourcesAndValidate
 * later runs four checks in turn: vertex elements, flags, light counts, then the single numbers.
 * The first mismatch ends the validation, and with verbose set its message names what was needed.
 * A requirement that was not set is skipped, so a predicate without requirements passes the checks
 * and leaves the outcome to the base class. The hash and the comparison cover the same fields as
 * the checks and must be kept in step with them.
 */
#include "materials/shaders/ShaderControllerContextPredicate.h"

#include "framework/text/KRString.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "math/KRHash.h"
#include "scenegraph/debug/SGLightTypeNames.h"

#include <cstring>
#include <string>

namespace {

// The element usage's short name, "UNKNOWN" for another id.
const char* UsageName(uint32_t usageId) { return nKRGraphic4::GetVertexComponentName(usageId); }

// Returns a std::string, so the characters are copied before the local cKRString that owns them is
// destroyed.
std::string FormatName(nKRGraphic4::cIVertexFormat* format) {
    if (format == nullptr) return "?";
    cKRString text;
    format->ToText(&text);
    return text.CStr();
}

}  // namespace

// Converts through cIShaderController, which fixes the base that the returned pointer belongs to.
cIKRUnknown* cShaderControllerContextPredicate::Create() {
    return static_cast<cIShaderController*>(new cShaderControllerContextPredicate);
}

cShaderControllerContextPredicate::cShaderControllerContextPredicate()
    : cShaderControllerBase(cIShaderControllerContextPredicate::kIID,
                            static_cast<cIShaderControllerContextPredicate*>(this)) {
    // The two arrays have no initial values in the class, so without these fills the checks would
    // test random numbers. The three single numbers start as kNotTested at their declaration.
    mFlags.fill(kFlagEither);
    mLightCounts.fill(kNotTested);
}

// Appends without looking for duplicates. The order of the calls counts for identity: the same two
// requirements added the other way round hash and compare as a different predicate, though they
// accept the same contexts.
void cShaderControllerContextPredicate::AddElementRequirement(uint32_t usageId, uint8_t usageIndex,
                                                              uint8_t requirement) {
    sElementRequirement entry;
    entry.usageId = usageId;
    entry.usageIndex = usageIndex;
    entry.requirement = requirement;
    mElements.push_back(entry);
}

void cShaderControllerContextPredicate::SetFlagRequirement(uint32_t flag, int32_t value) {
    // A flag outside 0 to 2 is ignored without a message. The value is stored as given, and one
    // that is neither kFlagSet nor kFlagClear means no test.
    if (flag < kFlagCount) mFlags[flag] = value;
}

// A count of 0 is a real requirement, that there be no light of the type, while a negative count
// switches the test off. Types of kLightTypeCount and above are ignored.
void cShaderControllerContextPredicate::SetLightCountRequirement(uint32_t lightType, int32_t count) {
    if (lightType < kLightTypeCount) mLightCounts[lightType] = count;
}

bool cShaderControllerContextPredicate::CheckElements(const cKRRenderShaderContext& context, bool verbose) {
    // Leaves before the registry is asked for a format, which is needed only when there is
    // something to test.
    if (mElements.empty()) return true;
    nKRGraphic4::cIVertexFormat* format =
        nKRGraphic4::GetVertexFormatRegistry()->GetFormat(context.GetVertexFormatIndex());
    // The text is built only for the messages, so a silent validation does not pay for it.
    const std::string name = verbose ? FormatName(format) : std::string();
    for (const sElementRequirement& entry : mElements) {
        // Declared inside the loop so that each requirement starts with a fresh element and cannot
        // see what an earlier search found.
        nKRGraphic4::sVertexElement element;
        if (format != nullptr) format->FindElement(&element, entry.usageId, entry.usageIndex);
        // A missing format counts as having no elements: a required element then fails and an
        // unsupported one passes.
        const bool present = format != nullptr && element.type != nKRGraphic4::kElementNone;
        if (entry.requirement == kElementRequired && !present) {
            LogControllerRefusal(verbose, __LINE__,
                                 "...failed -- vertex format %s does not have required vertex format element %s:%d\n",
                                 name.c_str(), UsageName(entry.usageId), int(entry.usageIndex));
            return false;
        }
        if (entry.requirement == kElementUnsupported && present) {
            LogControllerRefusal(verbose, __LINE__,
                                 "...failed -- vertex format %s has unsupported vertex format element %s:%d\n",
                                 name.c_str(), UsageName(entry.usageId), int(entry.usageIndex));
            return false;
        }
    }
    return true;
}

bool cShaderControllerContextPredicate::CheckFlags(const cKRRenderShaderContext& context, bool verbose) {
    for (uint32_t flag = 0; flag < kFlagCount; ++flag) {
        // Flag n is bit n of the third context word. With a word of 5, flags 0 and 2 are set and
        // flag 1 is clear.
        const bool set = (context.words[2] & (1u << flag)) != 0;
        if (mFlags[flag] == kFlagSet && !set) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- render shader context does not have required flag %d set\n",
                                 int(flag));
            return false;
        }
        if (mFlags[flag] == kFlagClear && set) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- render shader context has unsupported flag %d set\n",
                                 int(flag));
            return false;
        }
    }
    return true;
}

bool cShaderControllerContextPredicate::CheckLights(const cKRRenderShaderContext& context, bool verbose) {
    for (uint32_t type = 0; type < kLightTypeCount; ++type) {
        if (mLightCounts[type] < 0) continue;
        const int32_t have = static_cast<int32_t>(context.GetLightCount(type));
        // The count must match exactly, so too many lights refuse the pass just as too few do.
        if (have != mLightCounts[type]) {
            LogControllerRefusal(verbose, __LINE__, "...failed -- require %d lights of type %s, have %d\n",
                                 mLightCounts[type], GetLightTypeName(type), have);
            return false;
        }
    }
    return true;
}

// Each number is tested only when its requirement is 0 or more, and then for equality; it is not a
// minimum.
bool cShaderControllerContextPredicate::CheckNumbers(const cKRRenderShaderContext& context, bool verbose) {
    const int32_t poses = static_cast<int32_t>(context.GetPoseCount());
    if (mPoseTransforms >= 0 && poses != mPoseTransforms) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- require %d transforms, have %d\n", mPoseTransforms, poses);
        return false;
    }
    const int32_t morphs = static_cast<int32_t>(context.GetMorphCount());
    if (mMorphChannels >= 0 && morphs != mMorphChannels) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- require %d morph target channels, have %d\n",
                             mMorphChannels, morphs);
        return false;
    }
    const int32_t renderType = static_cast<int32_t>(context.GetRenderType());
    if (mViewerRenderType >= 0 && renderType != mViewerRenderType) {
        LogControllerRefusal(verbose, __LINE__, "...failed -- require viewer render type %d, have %d\n",
                             mViewerRenderType, renderType);
        return false;
    }
    return true;
}

bool cShaderControllerContextPredicate::InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities,
                                                                       const cKRRenderShaderContext& context,
                                                                       bool hardware, bool verbose) {
    // The order decides which refusal is logged when several requirements fail, since evaluation
    // stops at the first false. The base class validates only after all four checks have passed.
    if (!CheckElements(context, verbose) || !CheckFlags(context, verbose) || !CheckLights(context, verbose) ||
        !CheckNumbers(context, verbose))
        return false;
    return cShaderControllerBase::InitDeviceResourcesAndValidate(capabilities, context, hardware, verbose);
}

// Reduces each requirement group to one word and then hashes the six words. Whatever
// HasEqualParameters compares is included, and a new requirement has to be added to both, so that
// equal predicates keep equal hashes. The element list is hashed as raw bytes, 8 per entry, which
// works because the struct fills its spare bytes with zeros.
uint32_t cShaderControllerContextPredicate::HashParameters() {
    const uint32_t words[6] = {
        mElements.empty() ? 0u
                          : HashBytes(mElements.data(), uint32_t(mElements.size() * sizeof(sElementRequirement)), 0),
        HashBytes(mFlags.data(), uint32_t(sizeof mFlags), 0),
        HashBytes(mLightCounts.data(), uint32_t(sizeof mLightCounts), 0),
        HashUint32(uint32_t(mPoseTransforms)),
        HashUint32(uint32_t(mMorphChannels)),
        HashUint32(uint32_t(mViewerRenderType)),
    };
    return HashBytes(words, uint32_t(sizeof words), 0);
}

bool cShaderControllerContextPredicate::HasEqualParameters(cShaderControllerBase* other) {
    // The cast is unchecked, so other must be a context predicate as well.
    const auto* o = static_cast<cShaderControllerContextPredicate*>(other);
    // The sizes have to agree before the memcmp, which reads this list's length from both. Empty
    // lists skip it, as their data() may be null.
    if (o->mElements.size() != mElements.size()) return false;
    if (!mElements.empty() &&
        std::memcmp(o->mElements.data(), mElements.data(), mElements.size() * sizeof(sElementRequirement)) != 0)
        return false;
    return o->mFlags == mFlags && o->mLightCounts == mLightCounts && o->mPoseTransforms == mPoseTransforms &&
           o->mMorphChannels == mMorphChannels && o->mViewerRenderType == mViewerRenderType;
}
