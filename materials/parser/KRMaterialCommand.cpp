#include "materials/parser/KRMaterialCommand.h"

#include "framework/com/KRCOM.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"
#include "materials/shaders/IKRMaterialShaderSet.h"
#include "materials/shaders/IShaderControllerContextPredicate.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"

#include <algorithm>
#include <cmath>

using nKRCommandParser::cError;

bool cKRMaterialCommandSupport::ModeIs(std::initializer_list<int32_t> modes) const {
    return std::find(modes.begin(), modes.end(), Mode()) != modes.end();
}

void cKRMaterialCommandSupport::RequireTopLevel() const {
    if (Mode() != cKRSceneGraphMaterialParser::kModeTopLevel) throw cError("Must appear as a top level command");
}

void cKRMaterialCommandSupport::RequireMode(std::initializer_list<int32_t> modes) const {
    if (!ModeIs(modes)) throw cError("Syntax error -- unexpected command");
}

const char** cKRMaterialCommandSupport::Arguments(cKRCommandArgs& args, uint32_t* count, uint32_t minimum,
                                                  uint32_t maximum) {
    const auto given = static_cast<uint32_t>(args.GetArgCount());
    if (given < minimum || given > maximum) throw cError("Wrong number of arguments");
    if (count) *count = given;
    return given == 0 ? nullptr : args.GetArgs(nullptr, given, given);
}

int32_t cKRMaterialCommandSupport::Keyword(eKRMaterialKeywords table, const char* word) {
    return KRMaterialKeywordTable(table).Lookup(word);
}

int32_t cKRMaterialCommandSupport::RoundedInt(float value) {
    // Out-of-range and not-a-number values become the nearest bound: no undefined cast.
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    if (!(value > -kLimit)) return value < 0 ? -static_cast<int32_t>(kLimit) : 0;
    if (value > kLimit) return static_cast<int32_t>(kLimit);
    return static_cast<int32_t>(std::lround(value));
}

int32_t cKRMaterialCommandSupport::RenderType(const char* expression) const {
    const int32_t type = mParser->EvalInt(expression);
    if (type < 0 || type >= cKRSceneGraphMaterialParser::kRenderTypeCount)
        throw cError("Viewer render type out of range");
    return type;
}

void cKRMaterialCommandSupport::IndexRange(const char* expression, int32_t* first, int32_t* count,
                                           bool* hasCount) const {
    cKRExprValue value;
    KRExprEvaluate(mParser->GetEvaluator(), value, expression);
    if (value.count > 2) throw cError("Too many elements in expression");
    if (value.count < 1) throw cError("Too few elements in expression");
    *first = RoundedInt(value.v[0]);
    *hasCount = value.count == 2;
    *count = *hasCount ? RoundedInt(value.v[1]) : 1;
}

cKRAutoRef<cIShaderControllerContextPredicate> cKRMaterialCommandSupport::Predicate() const {
    cKRAutoRef<cIShaderControllerContextPredicate> predicate;
    cIKRMaterialShaderSet* set = mParser->GetShaderSet();
    if (set == nullptr) return predicate;
    if (set->FindShaderController(cIShaderControllerContextPredicate::kIID, predicate.ReceiveVoid()) && predicate)
        return predicate;
    cKRAutoRef<cIShaderController> made;
    if (!KRCreateInstance(cShaderControllerContextPredicate::kCLSID, made.Receive()) || !made)
        throw cError("Cannot create the render shader context predicate");
    set->AddShaderController(made.Get());
    made->QueryInterface(cIShaderControllerContextPredicate::kIID, predicate.ReceiveVoid());
    return predicate;
}
