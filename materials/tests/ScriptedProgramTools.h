#pragma once
// Fragment tools a test scripts: gathered text is "name=assembly;..." ('|' for line feeds),
// links assemble the first fragment and carry a constant table naming the constants the test
// lists, so that fragment linking, automatic bindings and sampler names can be tested
// where the platform's tools never link.
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "platform/d3d9/ShaderAssembler.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace materialtest {

// Tokens with a constant table holding one 4 x 4 float matrix per name (registers 0, 4, ...)
// or a sampler.
inline std::vector<uint32_t> ProgramTestWithTable(std::vector<uint32_t> tokens, const std::vector<std::string>& names) {
    const uint32_t infoOffset = 28, typeOffset = infoOffset + 20 * uint32_t(names.size());
    uint32_t nameOffset = typeOffset + 16 * uint32_t(names.size());
    std::vector<uint8_t> bytes(nameOffset);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    put32(0, 28);
    put32(12, uint32_t(names.size()));
    put32(16, infoOffset);
    for (size_t i = 0; i < names.size(); ++i) {
        const size_t info = infoOffset + 20 * i, type = typeOffset + 16 * i;
        // "sampler:name" is a 2D sampler in sampler register 3, "farsampler:name" in 20.
        const bool far = names[i].rfind("farsampler:", 0) == 0;
        const bool sampler = far || names[i].rfind("sampler:", 0) == 0;
        const std::string name = sampler ? names[i].substr(names[i].find(':') + 1) : names[i];
        put32(info, nameOffset);
        put16(info + 4, sampler ? 3 : 2);                      // sampler or float registers
        put16(info + 6, uint16_t(far ? 20 : sampler ? 3 : 4 * i));  // register index
        put16(info + 8, sampler ? 1 : 4);                      // register count
        put32(info + 12, uint32_t(type));
        put16(type, sampler ? 4 : 3);                          // object, or matrix by columns
        put16(type + 2, sampler ? 12 : 3);                     // 2D sampler, or float
        put16(type + 4, sampler ? 1 : 4);
        put16(type + 6, sampler ? 1 : 4);
        put16(type + 8, 1);                                    // elements
        bytes.insert(bytes.end(), name.begin(), name.end());
        bytes.push_back(0);
        nameOffset += uint32_t(name.size() + 1);
    }
    bytes.resize((bytes.size() + 3) / 4 * 4);
    std::vector<uint32_t> comment{0xFFFE | uint32_t(bytes.size() / 4 + 1) << 16, 0x42415443};
    const size_t at = comment.size();
    comment.resize(at + bytes.size() / 4);
    std::memcpy(&comment[at], bytes.data(), bytes.size());
    tokens.insert(tokens.begin() + 1, comment.begin(), comment.end());
    return tokens;
}

// Fragment tools whose gathered text is "name=assembly;..." and whose links carry a constant
// table naming the constants of "constants".
class ProgramTestLinker final : public cKRShaderFragmentLinker {
public:
    ProgramTestLinker(std::map<std::string, std::string>* fragments, std::vector<std::string>* constants)
        : mFragments(fragments), mConstants(constants) {}
    HRESULT AddFragments(const std::vector<uint32_t>&) override { return D3D_OK; }
    tKRFragmentHandle GetFragmentHandleByName(const char* name) override {
        const auto found = mFragments->find(name);
        return found == mFragments->end() ? nullptr : &found->second;
    }
    HRESULT GetFragmentDesc(tKRFragmentHandle fragment, sKRFragmentDesc* out) override {
        std::vector<uint32_t> tokens;
        std::string messages;
        if (!KRAssembleShader(*static_cast<const std::string*>(fragment), nullptr, &tokens, &messages)) return E_FAIL;
        *out = {"fragment", tokens[0]};
        return D3D_OK;
    }
    HRESULT LinkShader(const char*, uint32_t, const tKRFragmentHandle* fragments, uint32_t count,
                       std::vector<uint32_t>* tokens, std::string* messages) override {
        if (count == 0) return E_FAIL;
        if (!KRAssembleShader(*static_cast<const std::string*>(fragments[0]), nullptr, tokens, messages)) return E_FAIL;
        *tokens = ProgramTestWithTable(*tokens, *mConstants);
        return D3D_OK;
    }

private:
    std::map<std::string, std::string>* mFragments;
    std::vector<std::string>* mConstants;
};

class ProgramTestTools final : public cKRShaderFragmentTools {
public:
    HRESULT GatherFragments(std::string_view text, const D3DXMACRO*, uint32_t, std::vector<uint32_t>* buffer,
                            std::string*) override {
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find(';', at), text.size());
            const std::string item(text.substr(at, end - at));
            const size_t equals = item.find('=');
            if (equals == std::string::npos) return E_FAIL;
            std::string assembly = item.substr(equals + 1);
            for (size_t p; (p = assembly.find('|')) != std::string::npos;) assembly[p] = '\n';
            fragments[item.substr(0, equals)] = assembly;
            at = end + 1;
        }
        *buffer = {1};
        return D3D_OK;
    }
    HRESULT CreateFragmentLinker(IDirect3DDevice9*, uint32_t, std::unique_ptr<cKRShaderFragmentLinker>* out) override {
        *out = std::make_unique<ProgramTestLinker>(&fragments, &constants);
        return D3D_OK;
    }
    std::map<std::string, std::string> fragments;
    std::vector<std::string> constants;
};

}  // namespace materialtest
