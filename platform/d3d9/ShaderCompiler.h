#pragma once
#include "platform/d3d9/D3DXMacro.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// High-level shader text to shader tokens. This platform has no compiler for shader
// models 1 to 3, so every text fails with kKRNoShaderCompilerMessage; callers treat it as
// any text that did not compile.

inline constexpr char kKRNoShaderCompilerMessage[] = "High-level shader text has no compiler on this platform";

// False with the message in messages; tokens are left empty.
bool KRCompileShader(std::string_view text, const D3DXMACRO* macros, const char* entryPoint, const char* profile,
                     std::vector<uint32_t>* tokens, std::string* messages);
