/*
 * Adds functions to the material parser's expressions that report device capabilities and
 * properties of the current render shader context, such as its lights, vertex format and pose
 * count. A constant table gives each function its name, help text and kind, and a single class
 * serves all rows by switching on the kind. Evaluate lets Compute read the function's own
 * arguments from the cursor, then wraps the resulting float as a one-element value, with 1 and 0
 * for yes and no. Nothing is cached: the parser's context is read at each evaluation, so the same
 * expression can give another result once the context changes.
 */
#include "materials/parser/KRMaterialExprFunctions.h"

#include "framework/com/KRAutoRef.h"
#include "framework/script/KRExprFunction.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "materials/parser/KRMaterialKeywordTables.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"

#include <string>

namespace {

// A kind selects the computation, not the name: numTransforms and numPoseTransforms share
// kTransforms.
enum class eExprKind {
    kIntegerCap,
    kBooleanCap,
    kLightsOfType,
    kHasVertexFormat,
    kMaxBones,
    kVertexFormatRange,
    kHasDeformations,
    kTransforms,
    kMorphTargets,
    kRenderType,
    kIsEnabled,
};

struct sExprSpec {
    const char* name;
    const char* help;
    eExprKind kind;
};

constexpr char kTransformsHelp[] = "Returns number of transforms in the current geometry";

// The array size comes from a separate constant, which has to change along with the rows. Surplus
// rows do not compile, but missing ones would be zero-filled, with a null name and the kind
// kIntegerCap.
constexpr sExprSpec kSpecs[kKRMaterialExprFunctionCount] = {
    {"queryIntegerGraphicsDeviceCap", "retrieves the desired integer property from the GPU capability list",
     eExprKind::kIntegerCap},
    {"queryBooleanGraphicsDeviceCap", "retrieves the desired boolean property from the GPU capability list",
     eExprKind::kBooleanCap},
    {"numLightsOfType", "Returns number of lights of the given type in the current render shader context",
     eExprKind::kLightsOfType},
    {"hasVertexFormat", "Returns true if the given vertex format exists", eExprKind::kHasVertexFormat},
    {"maxBonesPerVertex",
     "Returns the maximum number of bones used for a single vertex within the current geometry",
     eExprKind::kMaxBones},
    {"vertexFormatRange", "Returns element range of given vertex format", eExprKind::kVertexFormatRange},
    {"hasDeformations", "Returns true if there are deformations in the current geometry",
     eExprKind::kHasDeformations},
    {"numTransforms", kTransformsHelp, eExprKind::kTransforms},
    {"numPoseTransforms", kTransformsHelp, eExprKind::kTransforms},
    {"numMorphTargets", "Returns number of morph targets in the current geometry", eExprKind::kMorphTargets},
    {"viewerRenderType", "Returns render type of the current viewer", eExprKind::kRenderType},
    {"isEnabled", "Returns the state of the given render shader context flag", eExprKind::kIsEnabled},
};

// "(" keyword ")" looked up in the table.
int32_t ReadKeyword(const char** cursor, eKRMaterialKeywords table) {
    KRExprExpectChar(cursor, '(');
    const std::string_view word = KRExprReadIdentifier(cursor);
    // The word is a view into the expression text and need not end in a null character, so it is
    // copied into a string before the lookup, which takes a C string.
    const int32_t value = KRMaterialKeywordTable(table).Lookup(std::string(word).c_str());
    KRExprExpectChar(cursor, ')');
    return value;
}

// Null when there is no registry, and possibly when the registry has no format for the index;
// callers test for it and fall back to a fixed result.
nKRGraphic4::cIVertexFormat* FormatOf(const cKRRenderShaderContext& context) {
    nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
    return registry ? registry->GetFormat(context.GetVertexFormatIndex()) : nullptr;
}

bool HasElement(nKRGraphic4::cIVertexFormat* format, uint32_t componentId, uint32_t usageIndex) {
    if (format == nullptr) return false;
    // FindElement reports through this structure: a type of kElementNone means the format has no
    // such element.
    nKRGraphic4::sVertexElement element;
    format->FindElement(&element, componentId, usageIndex);
    return element.type != nKRGraphic4::kElementNone;
}

// Without a device there is no adapter to ask: every capability is 0.
nKRGraphic4::cIDeviceCaps* CurrentCaps() {
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    return device ? device->GetCaps() : nullptr;
}

class cMaterialExprFunction final : public cKRExprFunction {
public:
    cMaterialExprFunction(cKRSceneGraphMaterialParser* parser, const sExprSpec& spec) : mParser(parser), mSpec(spec) {}
    const char* GetName() override { return mSpec.name; }
    const char* GetHelp(int32_t) override { return mSpec.help; }
    // Compute runs before out is touched, so an error thrown while reading the arguments leaves
    // the caller's value as it was.
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        const float value = Compute(cursor, evaluator);
        out = cKRExprValue();
        out.v[0] = value;
        out.count = 1;
        return out;
    }

private:
    // Private, so that an instance cannot live on the stack or be deleted directly; it goes away
    // through its reference count.
    ~cMaterialExprFunction() override = default;

    float Compute(const char** cursor, cKRExprEvaluator& evaluator) {
        const cKRRenderShaderContext& context = mParser->GetShaderContext();
        switch (mSpec.kind) {
        case eExprKind::kIntegerCap: {
            // Read before the device is asked, so the cursor moves past the argument and a bad
            // keyword is reported even when there is no device.
            const int32_t cap = ReadKeyword(cursor, eKRMaterialKeywords::kIntegerCapabilities);
            nKRGraphic4::cIDeviceCaps* caps = CurrentCaps();
            return caps ? static_cast<float>(caps->GetLimit(cap)) : 0.0f;
        }
        case eExprKind::kBooleanCap: {
            const int32_t cap = ReadKeyword(cursor, eKRMaterialKeywords::kBooleanCapabilities);
            nKRGraphic4::cIDeviceCaps* caps = CurrentCaps();
            return caps && caps->GetFlag(cap) ? 1.0f : 0.0f;
        }
        case eExprKind::kLightsOfType: {
            const int32_t type = ReadKeyword(cursor, eKRMaterialKeywords::kLightTypes);
            // The light fields are running totals by type, so the count of one type is its total
            // less that of the type before. With totals 1, 3, 6, type 1 gives 3 - 1 = 2 and type 0
            // gives 1.
            const int32_t upTo = static_cast<int32_t>(context.GetLightField(static_cast<uint32_t>(type)));
            const int32_t below = type == 0 ? 0 : static_cast<int32_t>(context.GetLightField(uint32_t(type - 1)));
            return static_cast<float>(upTo - below);
        }
        case eExprKind::kHasVertexFormat: return HasVertexFormat(cursor, evaluator);
        case eExprKind::kMaxBones: return MaxBones(FormatOf(context));
        case eExprKind::kVertexFormatRange: {
            const auto element = static_cast<uint32_t>(ReadKeyword(cursor, eKRMaterialKeywords::kVertexElements));
            nKRGraphic4::cIVertexFormat* format = FormatOf(context);
            // The highest usage index plus one: an index of 3 gives 4. The result -1 is kept for
            // having no format at all.
            return format ? static_cast<float>(format->GetMaxUsageIndex(element) + 1) : -1.0f;
        }
        case eExprKind::kHasDeformations: {
            nKRGraphic4::cIVertexFormat* format = FormatOf(context);
            // Either blend indices or morph target indices are enough; a maximum usage index of 0
            // or more means the element is present.
            const bool deforms = format != nullptr && (format->GetMaxUsageIndex(nKRGraphic4::kComponentBlendIdx) >= 0 ||
                                                        format->GetMaxUsageIndex(nKRGraphic4::kComponentTargetIdx) >= 0);
            return deforms ? 1.0f : 0.0f;
        }
        case eExprKind::kTransforms: return static_cast<float>(context.GetPoseCount());
        case eExprKind::kMorphTargets: return static_cast<float>(context.GetMorphCount());
        case eExprKind::kRenderType: return static_cast<float>(context.GetRenderType());
        case eExprKind::kIsEnabled: {
            const int32_t flag = ReadKeyword(cursor, eKRMaterialKeywords::kRenderContextFlags);
            // The keyword's value is a bit position, not a mask: for flag 3 the word is shifted
            // right by 3 and its lowest bit tested.
            return (context.words[2] >> flag) & 1u ? 1.0f : 0.0f;
        }
        }
        // Each kind returns inside the switch, so this is reached only by a value outside the
        // enumeration.
        return 0.0f;
    }

    float HasVertexFormat(const char** cursor, cKRExprEvaluator& evaluator) {
        KRExprExpectChar(cursor, '(');
        const std::string_view word = KRExprReadIdentifier(cursor);
        const auto element = static_cast<uint32_t>(
            KRMaterialKeywordTable(eKRMaterialKeywords::kVertexElements).Lookup(std::string(word).c_str()));
        KRExprExpectChar(cursor, ',');
        cKRExprValue index;
        // The second argument is a full expression, parsed with the same evaluator, so it may
        // contain calls of its own; it must yield a single element.
        KRExprParse(evaluator, index, cursor);
        nKRCommandParser::Require(index.count == 1, "not a scalar expression");
        KRExprExpectChar(cursor, ')');
        // The test below is negated so that not-a-number, for which both comparisons are false, is
        // refused too. It has to precede the cast, since converting a float outside the unsigned
        // range is undefined.
        const float usage = index.v[0];
        // An index that no element can have (negative, fractional or huge) finds none.
        if (!(usage >= 0.0f && usage <= 255.0f)) return 0.0f;
        return HasElement(FormatOf(mParser->GetShaderContext()), element, static_cast<uint32_t>(usage)) ? 1.0f : 0.0f;
    }

    // Derived from the type of the weights element with usage index 0. The result is not simply
    // the component count: float1 gives 1 and float2 gives 2, but float3 gives 4. Other types, and
    // a format without weights, give 0.
    static float MaxBones(nKRGraphic4::cIVertexFormat* format) {
        if (format == nullptr) return 0.0f;
        nKRGraphic4::sVertexElement element;
        format->FindElement(&element, nKRGraphic4::kComponentWeights, 0);
        switch (element.type) {
        case nKRGraphic4::kElementFloat1: return 1.0f;
        case nKRGraphic4::kElementFloat2: return 2.0f;
        case nKRGraphic4::kElementFloat3: return 4.0f;
        default: return 0.0f;
        }
    }

    cKRSceneGraphMaterialParser* mParser;  // owns this function
    // Refers to a row of kSpecs, whose static storage outlives the functions.
    const sExprSpec& mSpec;
};

}  // namespace

void KRAddMaterialExprFunctions(cKRSceneGraphMaterialParser* parser) {
    for (const sExprSpec& spec : kSpecs) {
        // The local reference is dropped after each turn, leaving the parser's own to keep the
        // function alive.
        cKRAutoRef<cIKRExprFunction> function(new cMaterialExprFunction(parser, spec));
        parser->AddFunction(function.Get());
    }
}
