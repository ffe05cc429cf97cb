// Assembles arbitrary text, with the semantic renames as macros, and disassembles
// whatever assembles (and the raw bytes as tokens), so that every parsing and bounds rule
// of both directions sees hostile input.
#include "platform/d3d9/ShaderAssembler.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {
constexpr D3DXMACRO kMacros[] = {{"dcl_texcoorddelta", "dcl_texcoord6"}, {"POSITIONDELTA1", "POSITION5"},
                                 {nullptr, nullptr}};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint32_t> tokens;
    std::string messages, disassembly, error;
    if (KRAssembleShader(text, kMacros, &tokens, &messages)) {
        if (!KRDisassembleShader(tokens.data(), tokens.size(), &disassembly, &error)) __builtin_trap();
        std::vector<uint32_t> again;
        if (!KRAssembleShader(disassembly, nullptr, &again, &messages) || again != tokens) __builtin_trap();
    }
    std::vector<uint32_t> raw(size / 4);
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 4);
    KRDisassembleShader(raw.data(), raw.size(), &disassembly, &error);
    return 0;
}
