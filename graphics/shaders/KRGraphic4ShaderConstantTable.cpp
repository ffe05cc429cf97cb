/*
 * Reads the constant table out of shader tokens once and answers lookups by index or name. Create
 * sorts the uniform constants and samplers into two arrays ordered by name, and nothing changes
 * them afterwards. Each Find method searches its array by binary search and passes the position to
 * the matching Get method, which fills the caller's record with pointers into the table, so those
 * pointers last only as long as the table does.
 */
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"

#include "graphics/base/KRGraphic4Error.h"
#include "platform/d3d9/ShaderConstantTableReader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace nKRGraphic4 {
namespace {

constexpr uint32_t kLastValueType = 3;  // void, bool, integer, float

bool IsSamplerType(uint32_t type) { return type >= kKRTypeSampler && type <= kKRTypeSamplerCube; }

// Kind, vector columns, matrix rows and columns; false for classes the table leaves out.
bool ClassShape(const sKRShaderConstantDesc& desc, sShaderConstant* record) {
    // Shape fields that do not apply keep their zeros. A column matrix of 4 rows and 3 columns
    // gives kind 2, matrixRows 4 and matrixColumns 3, with vectorColumns 0.
    switch (desc.parameterClass) {
        case kKRClassScalar: record->kind = 0; return true;
        case kKRClassVector:
            record->kind = 1;
            record->vectorColumns = static_cast<int32_t>(desc.columns);
            return true;
        case kKRClassMatrixColumns:
            record->kind = 2;
            record->matrixRows = static_cast<int32_t>(desc.rows);
            record->matrixColumns = static_cast<int32_t>(desc.columns);
            return true;
        case kKRClassStruct: record->kind = 3; return true;
        default: return false;  // row matrices and objects
    }
}

template <class Entry>
auto NameRange(std::vector<Entry>& entries, const char* name) {
    // The arrays must be sorted by the same byte order. A null name must not reach here, since a
    // string_view cannot be built from one; both callers check.
    return std::equal_range(entries.begin(), entries.end(), std::string_view(name),
                            [](const auto& a, const auto& b) {
                                // equal_range calls the comparison with the name on either side,
                                // so the type of the first argument tells which order this call
                                // uses.
                                if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::string_view>)
                                    return a < std::string_view(b.name);
                                else
                                    return std::string_view(a.name) < b;
                            });
}

}  // namespace

cShaderConstantTable* cShaderConstantTable::Create(const uint32_t* tokens, size_t count) {
    std::vector<sKRShaderConstantDesc> descs;
    std::string error;
    // Reading comes before the table is allocated, so a throw here leaves nothing to free.
    if (!KRReadShaderConstantTable(tokens, count, &descs, &error)) throw nBQGraphic4::cD3DException(kKRD3DXErrInvalidData);
    auto* table = new cShaderConstantTable;
    for (const sKRShaderConstantDesc& desc : descs) {
        if (desc.registerSet <= kKRRegisterSetFloat4 && desc.parameterType <= kLastValueType) {
            sConstantEntry entry;
            entry.name = desc.name;
            sShaderConstant& r = entry.record;
            // A constant whose class is not kept is skipped whole; the rest of the table is still
            // read.
            if (!ClassShape(desc, &r)) continue;
            r.registerSet = static_cast<int32_t>(desc.registerSet);
            r.registerIndex = static_cast<int32_t>(desc.registerIndex);
            r.registerCount = static_cast<int32_t>(desc.registerCount);
            r.type = static_cast<int32_t>(desc.parameterType);
            r.structMembers = static_cast<int32_t>(desc.structMembers);
            r.elements = static_cast<int32_t>(desc.elements);
            table->mConstants.push_back(std::move(entry));
        } else if (desc.registerSet == kKRRegisterSetSampler && IsSamplerType(desc.parameterType) &&
                   desc.parameterClass == kKRClassObject) {
            // One description per sampler constant, as the table stores it.
            sSamplerEntry entry;
            entry.name = desc.name;
            entry.count = 1;
            entry.registers[0] = static_cast<int32_t>(desc.registerIndex);
            table->mSamplers.push_back(std::move(entry));
        }
    }
    // NameRange needs sorted arrays. The stable sort keeps entries of equal name in token order,
    // so a lookup finds the earliest.
    const auto byName = [](const auto& a, const auto& b) { return a.name < b.name; };
    std::stable_sort(table->mConstants.begin(), table->mConstants.end(), byName);
    std::stable_sort(table->mSamplers.begin(), table->mSamplers.end(), byName);
    table->AddRef();
    return table;
}

bool cShaderConstantTable::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    return KRAnswerInterface<cIShaderConstantTable>(this, out);
}

void cShaderConstantTable::GetConstant(sShaderConstant* out, uint32_t index) {
    *out = {};
    if (index >= mConstants.size()) return;
    *out = mConstants[index].record;
    // The name is set here and not in Create because growing and sorting the array moves the
    // strings, and a short string's characters move with it.
    out->name = mConstants[index].name.c_str();
}

void cShaderConstantTable::FindConstant(sShaderConstant* out, const char* name) {
    *out = {};
    if (!name) return;
    auto [first, last] = NameRange(mConstants, name);
    if (first != last) GetConstant(out, static_cast<uint32_t>(first - mConstants.begin()));
}

void cShaderConstantTable::GetSampler(sShaderSampler* out, uint32_t index) {
    *out = {};
    if (index >= mSamplers.size()) return;
    out->name = mSamplers[index].name.c_str();
    out->count = mSamplers[index].count;
    out->registers = mSamplers[index].registers.data();
}

void cShaderConstantTable::FindSampler(sShaderSampler* out, const char* name) {
    *out = {};
    if (!name) return;
    auto [first, last] = NameRange(mSamplers, name);
    if (first != last) GetSampler(out, static_cast<uint32_t>(first - mSamplers.begin()));
}

}  // namespace nKRGraphic4
