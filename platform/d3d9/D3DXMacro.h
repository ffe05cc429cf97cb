#pragma once

// A preprocessor definition handed to the shader assembler; a list ends with a record of
// two null pointers.
struct D3DXMACRO {
    const char* Name;
    const char* Definition;
};
