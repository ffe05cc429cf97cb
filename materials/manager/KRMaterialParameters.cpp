/*
 * Flattens a material's attribute table into a list of named float parameters. Rows come out
 * grouped by float count, one to four, and within a group in the table's own index order.
 */
#include "materials/manager/KRMaterialParameters.h"

#include "framework/com/KRTypedValue.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"

#include <cstring>
#include <iterator>

namespace {

// The attribute kinds a node has rows for, by float count.
constexpr uint32_t kMaterialParameterKinds[] = {kKRTypedFloat1, kKRTypedFloat2, kKRTypedFloat3, kKRTypedFloat4};

}  // namespace

sSGMaterialParameters DescribeMaterialAttributes(cIKRMaterialAttributeTable* table) {
    sSGMaterialParameters described;
    if (table == nullptr) return described;
    described.excluded = table->IsEmpty();
    described.dataSize = table->GetTotalByteSize();
    for (uint32_t k = 0; k < std::size(kMaterialParameterKinds); ++k) {
        const uint32_t kind = kMaterialParameterKinds[k];
        const uint32_t count = table->GetCountForType(kind);
        for (uint32_t i = 0; i < count; ++i) {
            const sKRAttributeLocation location = table->GetAttributeAt(kind, i);
            sSGMaterialParameter parameter;
            parameter.name = location.name ? location.name : "";
            // Relies on kMaterialParameterKinds being ordered by width: index 2 is kKRTypedFloat3,
            // hence 3 floats.
            parameter.floatCount = k + 1;
            parameter.offset = uint32_t(location.offset);
            cKRTypedFloat4 value;  // the widest kind, read as this one
            value.kind = kind;
            // The copy takes floatCount floats, so 8 bytes for a two-float kind. When the table
            // gives no default, the parameter keeps its initial values.
            if (table->GetDefaultValue(&value, i))
                std::memcpy(parameter.defaults.data(), value.values, parameter.floatCount * sizeof(float));
            described.parameters.push_back(std::move(parameter));
        }
    }
    return described;
}
