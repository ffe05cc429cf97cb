/*
 * Rejects the text unread; both output pointers are written unconditionally, so neither may be
 * null.
 */
#include "platform/d3d9/ShaderCompiler.h"

bool KRCompileShader(std::string_view, const D3DXMACRO*, const char*, const char*, std::vector<uint32_t>* tokens,
                     std::string* messages) {
    tokens->clear();
    *messages = kKRNoShaderCompilerMessage;
    return false;
}
