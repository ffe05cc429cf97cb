/*
 * Supplies fragment tools whose gathering and linking fail for want of a compiler. Creating a
 * linker still succeeds, so a caller gets an object whose name lookups return null and whose other
 * calls return failure codes.
 */
#include "platform/d3d9/ShaderFragmentLinker.h"

#include "platform/d3d9/ShaderCompiler.h"

namespace {

// A linker of this platform: no buffer can be gathered here, so it never holds a fragment
// and every name is unknown to it.
class cEmptyFragmentLinker final : public cKRShaderFragmentLinker {
public:
    HRESULT AddFragments(const std::vector<uint32_t>&) override { return E_NOTIMPL; }
    tKRFragmentHandle GetFragmentHandleByName(const char*) override { return nullptr; }
    HRESULT GetFragmentDesc(tKRFragmentHandle, sKRFragmentDesc*) override { return E_FAIL; }
    HRESULT LinkShader(const char*, uint32_t, const tKRFragmentHandle*, uint32_t, std::vector<uint32_t>* tokens,
                       std::string* messages) override {
        // Emptied so that no earlier program survives the failure; messages may be null, tokens
        // may not.
        tokens->clear();
        if (messages) *messages = kKRNoShaderCompilerMessage;
        return E_FAIL;
    }
};

class cPlatformFragmentTools final : public cKRShaderFragmentTools {
public:
    HRESULT GatherFragments(std::string_view, const D3DXMACRO*, uint32_t, std::vector<uint32_t>* buffer,
                            std::string* messages) override {
        buffer->clear();
        if (messages) *messages = kKRNoShaderCompilerMessage;
        return E_FAIL;
    }
    HRESULT CreateFragmentLinker(IDirect3DDevice9*, uint32_t,
                                 std::unique_ptr<cKRShaderFragmentLinker>* out) override {
        *out = std::make_unique<cEmptyFragmentLinker>();
        return D3D_OK;
    }
};

}  // namespace

cKRShaderFragmentTools* KRGetShaderFragmentTools() {
    // Built on the first call and shared by all callers, who must not delete it; the class holds
    // no state.
    static cPlatformFragmentTools sTools;
    return &sTools;
}
