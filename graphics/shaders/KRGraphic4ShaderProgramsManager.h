#pragma once
#include "framework/com/KRUnknownOwned.h"
#include "framework/text/KRString.h"
#include "graphics/shaders/KRGraphic4ShaderProgram.h"
#include "platform/d3d9/ShaderFragmentLinker.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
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
    // Drops every fragment buffer, linker and name; programs linked from fragments are from
    // then on keyed by their tokens alone.
    virtual void Reset() = 0;
    // Gathers the named fragments of a high-level text for later links: kProgramMade, or
    // kProgramNotCompiled with the gatherer's messages in errorText. Empties the current
    // fragment list.
    virtual int32_t AddFragments(const char* text, uint32_t length, cIKRString* errorText, uint32_t flags) = 0;
    virtual void ClearFragmentList() = 0;
    // Appends a fragment, by name, to the list of the next link.
    virtual void AddFragmentName(const char* name) = 0;
    // Links the current fragment list into a program for the device, shared like every
    // program; a new program comes with its constant table. 0, 1 or 2 as the text
    // operations; a successful link empties the list, a failed one keeps it.
    virtual int32_t LinkProgram(cIDevice* device, cIShaderProgram** out, cIShaderConstantTable** constants,
                                cIKRString* errorText, uint32_t flags) = 0;
    // Whether ClearFragmentList was the last of the fragment operations.
    virtual bool IsFragmentListCleared() = 0;
    // The program's tokens as assembly text; false (text empty) for a program without
    // tokens.
    virtual bool Disassemble(cIKRString* text, cIKRUnknown* program) = 0;
    // Counts and sizes of fragments and programs; a null stream writes to the debugger
    // output.
    virtual void DumpInfo(cKRTextOStream* stream) = 0;

protected:
    ~cIShaderProgramsManager() override = default;
};

class cShaderProgramsManager final : public cKRUnknownOwned<cIShaderProgramsManager> {
public:
    // Fragments are gathered and linked with tools (the platform's by default).
    explicit cShaderProgramsManager(cKRShaderFragmentTools* fragmentTools = KRGetShaderFragmentTools());
    ~cShaderProgramsManager() override;

    // Devices exist only for adapter ordinals 0 to 5, one linker slot each.
    static constexpr uint32_t kLinkerSlots = 6;

    bool QueryInterface(uint32_t iid, void** out) override;

    int32_t CreateProgramFromAssembly(cIDevice* device, const char* text, uint32_t length, cIShaderProgram** out,
                                      cIKRString* errorText, uint32_t flags) override;
    int32_t CompileProgram(cIDevice* device, const char* entryPoint, const char* profile, const char* text,
                           uint32_t length, cIShaderProgram** out, cIShaderConstantTable** constants,
                           cIKRString* errorText, uint32_t flags) override;
    void Reset() override;
    int32_t AddFragments(const char* text, uint32_t length, cIKRString* errorText, uint32_t flags) override;
    void ClearFragmentList() override;
    void AddFragmentName(const char* name) override;
    int32_t LinkProgram(cIDevice* device, cIShaderProgram** out, cIShaderConstantTable** constants,
                        cIKRString* errorText, uint32_t flags) override;
    bool IsFragmentListCleared() override { return mFragmentListCleared; }
    bool Disassemble(cIKRString* text, cIKRUnknown* program) override;
    void DumpInfo(cKRTextOStream* stream) override;

    // A program that released its shader leaves its array.
    void Forget(cIShaderProgram* program);
    // Drops one adapter's linker: a linker belongs to a Direct3D device, so the graphics
    // system calls this for every ordinal before a device is reset or released and after
    // one is made. An ordinal outside the slots does nothing.
    void ReleaseLinker(uint32_t adapterOrdinal);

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
    // The program of the current fragment list already made for the device, or null.
    cIShaderProgram* FindLinkedProgram(cIDevice* device, uint32_t flags);
    // The adapter's linker holding every gathered buffer: made and filled when its slot
    // is empty; null with the message in errorText when a buffer cannot be added.
    cKRShaderFragmentLinker* LinkerFor(IDirect3DDevice9* d3dDevice, cIKRString* errorText);

    // Interned names: one string object per name, ordered by length, then bytes.
    struct sFragmentNameOrder {
        using is_transparent = void;
        static std::string_view View(const cKRAutoRef<cIKRString>& name) { return {name->Data(), name->Length()}; }
        static bool Less(std::string_view a, std::string_view b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        }
        bool operator()(const cKRAutoRef<cIKRString>& a, const cKRAutoRef<cIKRString>& b) const {
            return Less(View(a), View(b));
        }
        bool operator()(const cKRAutoRef<cIKRString>& a, std::string_view b) const { return Less(View(a), b); }
        bool operator()(std::string_view a, const cKRAutoRef<cIKRString>& b) const { return Less(a, View(b)); }
    };

    // Sorted by program key; not counted: programs leave as they release.
    std::vector<cVertexProgram*> mVertexPrograms;
    std::vector<cPixelProgram*> mPixelPrograms;
    // Gathered fragment tokens, kept until the fragments are reset.
    std::vector<std::vector<uint32_t>> mFragmentBuffers;
    // The fragments of the next link; part of the key of the program it makes.
    tFragmentList mCurrentFragments;
    std::set<cKRAutoRef<cIKRString>, sFragmentNameOrder> mFragmentNames;
    std::array<std::unique_ptr<cKRShaderFragmentLinker>, kLinkerSlots> mLinkers;
    cKRShaderFragmentTools* mFragmentTools;
    bool mFragmentListCleared = false;
};

// The process-wide manager, built on first request and kept until exit.
cIShaderProgramsManager* GetShaderProgramsManager();
// The same manager as its class, for the graphics system's linker releases.
cShaderProgramsManager* GetShaderProgramsManagerObject();

}  // namespace nKRGraphic4
