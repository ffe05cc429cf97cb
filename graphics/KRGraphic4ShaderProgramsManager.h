#pragma once
#include "framework/text/KRString.h"
#include "graphics/KRGraphic4ShaderProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class cKRTextOStream;

namespace nKRGraphic4 {

class cIDevice;
class cIShaderConstantTable;

// Flags of the text operations.
enum eShaderProgramFlags : uint32_t {
    kShaderOptimize = 0x1,
    kShaderDebug = 0x2,
    // The program is to run with software vertex processing.
    kShaderSoftware = 0x4,
};

// Results of the text operations.
enum eShaderProgramResult : int32_t {
    kProgramMade = 0,
    // The text did not compile; the messages are in the error text.
    kProgramNotCompiled = 1,
    // The device is not usable, does not support the version or the processing, or
    // refused the shader.
    kProgramNotMade = 2,
};

// Every vertex and pixel program is made here: from text to tokens, checked against the
// device, placed in hardware or software vertex processing, and shared by device and
// tokens. A process-wide static object: AddRef and Release do nothing.
class cIShaderProgramsManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcba41a4a;

    // Shader assembly (with the vertex declarations' semantic renames) to a program. out
    // is set to null first; errorText (may be null) receives the failure's message. A
    // null text throws nBQGraphic4::cD3DException (D3DERR_INVALIDCALL).
    virtual int32_t CreateProgramFromAssembly(cIDevice* device, const char* text, uint32_t length,
                                              cIShaderProgram** out, cIKRString* errorText, uint32_t flags) = 0;
    // High-level shader text: on this platform always kProgramNotCompiled with the
    // stand-in's message (kProgramNotMade first for an unusable device).
    virtual int32_t CompileProgram(cIDevice* device, const char* entryPoint, const char* profile, const char* text,
                                   uint32_t length, cIShaderProgram** out, cIShaderConstantTable** constants,
                                   cIKRString* errorText, uint32_t flags) = 0;
    // The program's tokens as assembly text; false (text empty) for a program without
    // tokens.
    virtual bool Disassemble(cIKRString* text, cIKRUnknown* program) = 0;
    // Counts and sizes of fragments and programs; a null stream writes to the debugger
    // output.
    virtual void DumpInfo(cKRTextOStream* stream) = 0;

protected:
    ~cIShaderProgramsManager() override = default;
};

class cShaderProgramsManager final : public cIShaderProgramsManager {
public:
    cShaderProgramsManager();
    ~cShaderProgramsManager() override;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    int32_t CreateProgramFromAssembly(cIDevice* device, const char* text, uint32_t length, cIShaderProgram** out,
                                      cIKRString* errorText, uint32_t flags) override;
    int32_t CompileProgram(cIDevice* device, const char* entryPoint, const char* profile, const char* text,
                           uint32_t length, cIShaderProgram** out, cIShaderConstantTable** constants,
                           cIKRString* errorText, uint32_t flags) override;
    bool Disassemble(cIKRString* text, cIKRUnknown* program) override;
    void DumpInfo(cKRTextOStream* stream) override;

    // A program that released its shader leaves its array.
    void Forget(cIShaderProgram* program);

private:
    // The shared program of the tokens, made when there is none; false with the
    // failure's message in errorText.
    bool MakeProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software, cIKRString* errorText,
                     cIShaderProgram** out);
    bool MakeVertexProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software, cIKRString* errorText,
                           cIShaderProgram** out);
    bool MakePixelProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software, cIKRString* errorText,
                          cIShaderProgram** out);
    // Empties the current fragment list; whole-text requests are keyed by tokens alone.
    void StartWholeText();

    // Sorted by program key; not counted: programs leave as they release.
    std::vector<cVertexProgram*> mVertexPrograms;
    std::vector<cPixelProgram*> mPixelPrograms;
    // Gathered fragment tokens, kept until the fragments are reset.
    std::vector<std::vector<uint32_t>> mFragmentBuffers;
    // The fragments of the next link; part of the key of the program it makes.
    tFragmentList mCurrentFragments;
};

// The process-wide manager, built on first request and kept until exit.
cIShaderProgramsManager* GetShaderProgramsManager();

}  // namespace nKRGraphic4
