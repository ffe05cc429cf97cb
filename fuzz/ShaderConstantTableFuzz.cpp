// Reads arbitrary bytes as shader tokens carrying a constant table and builds the
// table, so that every offset, count and name check sees hostile data.
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "platform/d3d9/ShaderConstantTableReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> tokens(size / 4);
    if (!tokens.empty()) std::memcpy(tokens.data(), data, tokens.size() * 4);
    std::vector<sKRShaderConstantDesc> descs;
    std::string error;
    KRReadShaderConstantTable(tokens.data(), tokens.size(), &descs, &error);
    try {
        nKRGraphic4::cShaderConstantTable* table = nKRGraphic4::cShaderConstantTable::Create(tokens.data(), tokens.size());
        nKRGraphic4::sShaderConstant constant;
        for (uint32_t i = 0; i < table->GetConstantCount(); ++i) {
            table->GetConstant(&constant, i);
            table->FindConstant(&constant, constant.name);
        }
        table->Release();
    } catch (const nBQGraphic4::cD3DException&) {
    }
    return 0;
}
