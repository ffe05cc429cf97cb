#pragma once
#include "platform/d3d9/D3DXMacro.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Shader assembly text to shader tokens and back: vertex and pixel versions 1.x to 3.0 and
// the "_sw" profiles; instructions with their modifiers, registers with swizzles, masks,
// source modifiers and relative addressing, dcl, def, defi, defb, predication and
// comments. The text comes from game files: every failure is a message, never a crash.

// Tokens of the text, ended by the end token; false with "line N: reason" messages.
// Macros (null or ended by a null record) replace whole identifiers before parsing.
bool KRAssembleShader(std::string_view text, const D3DXMACRO* macros, std::vector<uint32_t>* tokens,
                      std::string* messages);

// Text of the tokens, one instruction a line, that assembles to the same tokens. count is
// the number of tokens available; reading stops at the end token. False with the reason.
bool KRDisassembleShader(const uint32_t* tokens, size_t count, std::string* text, std::string* error);
// The number of tokens of the program, its end token included, found by walking its
// instructions (a constant may hold the end token's bits, so a plain search is not
// enough). At most limit tokens are read. False with the reason for a malformed program.
bool KRMeasureShader(const uint32_t* tokens, size_t limit, size_t* count, std::string* error);
