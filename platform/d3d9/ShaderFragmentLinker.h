#pragma once
#include "platform/d3d9/D3D9Types.h"
#include "platform/d3d9/D3DXMacro.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class IDirect3DDevice9;

// Named shader fragments: gathered from high-level shader text into buffers, then linked,
// by name and in order, into one program by a linker that belongs to one Direct3D device.
// Gathering needs the high-level compiler this platform lacks, so the platform's tools
// gather nothing (kKRNoShaderCompilerMessage) and their linker holds no fragment.

inline constexpr HRESULT D3DXERR_DUPLICATENAMEDFRAGMENT = static_cast<HRESULT>(0x88760B5Bu);

// Flags of gathering and linking.
inline constexpr uint32_t D3DXSHADER_DEBUG = 0x1;
inline constexpr uint32_t D3DXSHADER_SKIPOPTIMIZATION = 0x4;

// A fragment inside a linker; null when a name is unknown.
using tKRFragmentHandle = const void*;

struct sKRFragmentDesc {
    std::string name;
    // The shader version token of the fragment's target (vs or ps, major, minor).
    uint32_t target = 0;
};

class cKRShaderFragmentLinker {
public:
    virtual ~cKRShaderFragmentLinker() = default;
    // Adds every fragment of a gathered buffer; D3DXERR_DUPLICATENAMEDFRAGMENT when a name
    // is already held.
    virtual HRESULT AddFragments(const std::vector<uint32_t>& buffer) = 0;
    virtual tKRFragmentHandle GetFragmentHandleByName(const char* name) = 0;
    virtual HRESULT GetFragmentDesc(tKRFragmentHandle fragment, sKRFragmentDesc* out) = 0;
    // Links the fragments, in order, for the profile ("vs_1_1", "ps_2_x", "vs_2_sw"...).
    virtual HRESULT LinkShader(const char* profile, uint32_t flags, const tKRFragmentHandle* fragments,
                               uint32_t count, std::vector<uint32_t>* tokens, std::string* messages) = 0;
};

// What the shader programs manager gathers and links with.
class cKRShaderFragmentTools {
public:
    virtual ~cKRShaderFragmentTools() = default;
    // A failure leaves buffer empty, with the messages when messages is given.
    virtual HRESULT GatherFragments(std::string_view text, const D3DXMACRO* macros, uint32_t flags,
                                    std::vector<uint32_t>* buffer, std::string* messages) = 0;
    virtual HRESULT CreateFragmentLinker(IDirect3DDevice9* device, uint32_t shaderCacheSize,
                                         std::unique_ptr<cKRShaderFragmentLinker>* out) = 0;
};

// The platform's tools (a process-wide object).
cKRShaderFragmentTools* KRGetShaderFragmentTools();
