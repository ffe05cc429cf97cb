/*
 * Supplies the steps that material commands share: testing the parser's mode, counting arguments,
 * and turning words into keywords, integers, render types and value sources. The helpers work on
 * the state held by the parser, such as its shader set, attribute table and block state. Bad input
 * is reported by throwing cError, so a command need not test for it, but Predicate answers with an
 * empty reference when no shader set is open.
 */
#include "materials/parser/KRMaterialCommand.h"

#include "framework/com/KRCOM.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"
#include "framework/com/KRTypedValue.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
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
    // With no arguments the result is null, so a command that allows none must not index it before
    // looking at the count.
    return given == 0 ? nullptr : args.GetArgs(nullptr, given, given);
}

int32_t cKRMaterialCommandSupport::Keyword(eKRMaterialKeywords table, const char* word) {
    return KRMaterialKeywordTable(table).Lookup(word);
}

int32_t cKRMaterialCommandSupport::RoundedInt(float value) {
    // Out-of-range and not-a-number values become the nearest bound: no undefined cast.
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // Written as a negated comparison so that not-a-number gets in here too; it then fails value <
    // 0 and gives 0, while -3e9 gives -2147483520.
    if (!(value > -kLimit)) return value < 0 ? -static_cast<int32_t>(kLimit) : 0;
    if (value > kLimit) return static_cast<int32_t>(kLimit);
    // Halves are rounded away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int32_t>(std::lround(value));
}

int32_t cKRMaterialCommandSupport::RenderType(const char* expression) const {
    const int32_t type = mParser->EvalInt(expression);
    if (type < 0 || type >= cKRSceneGraphMaterialParser::kRenderTypeCount)
        throw cError("Viewer render type out of range");
    return type;
}

// Reads one or two elements: a single 4 gives first 4 and count 1, while the pair 4 and 3 gives
// first 4 and count 3. hasCount tells a count of 1 that was written from the assumed one. The
// caller has to check the range of both numbers.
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
    // A predicate controller already in the set is used again, so that several conditions of one
    // shader gather in the same controller instead of each adding its own.
    if (set->FindShaderController(cIShaderControllerContextPredicate::kIID, predicate.ReceiveVoid()) && predicate)
        return predicate;
    cKRAutoRef<cIShaderController> made;
    if (!KRCreateInstance(cShaderControllerContextPredicate::kCLSID, made.Receive()) || !made)
        throw cError("Cannot create the render shader context predicate");
    set->AddShaderController(made.Get());
    made->QueryInterface(cIShaderControllerContextPredicate::kIID, predicate.ReceiveVoid());
    return predicate;
}

sShaderScalarSource cKRMaterialCommandSupport::ScalarSource(const char* word) const {
    sShaderScalarSource source;
    // A leading '@' names a float1 attribute, of which only the offset is kept; other words are
    // evaluated now and stored as a constant.
    if (word[0] != '@') {
        source.value = mParser->EvalFloat(word);
        return source;
    }
    cIKRMaterialAttributeTable* table = mParser->GetAttributeTable();
    const sKRAttributeLocation found = table ? table->FindAttribute(word + 1, kKRTypedFloat1) : sKRAttributeLocation{};
    if (found.name == nullptr) throw cError("unknown attribute name");
    source.offset = found.offset;
    return source;
}

void cKRMaterialCommandSupport::ColorSource(const char* word, sShaderColorSource* rgb,
                                            sShaderScalarSource* alpha) const {
    *rgb = sShaderColorSource{};
    *alpha = sShaderScalarSource{};
    if (word[0] != '@') {
        float rgba[4];
        mParser->EvalColor(rgba, word);
        std::copy(rgba, rgba + 3, rgb->rgb);
        alpha->value = rgba[3];
        return;
    }
    cIKRMaterialAttributeTable* table = mParser->GetAttributeTable();
    if (table == nullptr) throw cError("unknown attribute name");
    constexpr int32_t kAlphaOffset = 3 * sizeof(float);
    // The four-float kind is tried first because it also supplies the alpha: found at offset 16,
    // its colour starts at 16 and its alpha is at 16 + 3 * 4 = 28.
    sKRAttributeLocation found = table->FindAttribute(word + 1, kKRTypedFloat4);
    if (found.name != nullptr) {
        rgb->offset = found.offset;
        alpha->offset = found.offset + kAlphaOffset;
        return;
    }
    found = table->FindAttribute(word + 1, kKRTypedFloat3);
    if (found.name == nullptr) throw cError("unknown attribute name");
    rgb->offset = found.offset;
    // A float3 attribute has no fourth element, so alpha becomes the constant 1 while the colour
    // still comes from the table.
    alpha->value = 1.0f;
}

int32_t cKRMaterialCommandSupport::CurrentPass() const {
    const sKRMaterialBlockState& block = mParser->BlockState();
    // AddPassController relies on this test when it uses the shader set without checking it again.
    if (!block.inPass || mParser->GetShaderSet() == nullptr) throw cError("Syntax error -- unexpected command");
    return block.passIndex;
}

void cKRMaterialCommandSupport::RequireFixedFunctionPass() const {
    if (!mParser->BlockState().fixedFunction) throw cError("Not in a fixed function pass section");
}

void cKRMaterialCommandSupport::AddPassController(uint32_t classId, uint32_t parameterIID, void** out) const {
    const int32_t pass = CurrentPass();
    cKRAutoRef<cIShaderController> controller;
    if (!KRCreateInstance(classId, controller.Receive()) || !controller ||
        !controller->QueryInterface(parameterIID, out))
        throw cError("Cannot create shader controller 0x%08x", classId);
    // Added only after the parameter interface was obtained, so a controller that lacks it never
    // joins the pass.
    mParser->GetShaderSet()->AddPassController(pass, controller.Get());
}
