/*
 * Turns shader text into Direct3D 9 vertex and pixel programs, and shares a program when the same
 * one is asked for again. Assembly and high-level source both become tokens; MakeProgram then
 * picks the kind from the version token, checks the device's limits, searches for an equal program
 * and only then creates one. Each kind has an array sorted by program key, which the binary
 * searches depend on. The arrays add no reference of their own, so a program has to be taken out
 * through Forget before it goes away.
 */
#include "graphics/KRGraphic4ShaderProgramsManager.h"

#include "framework/files/KRDebugStream.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/KRGraphic4Device.h"
#include "graphics/KRGraphic4DeviceCaps.h"
#include "graphics/KRGraphic4Error.h"
#include "graphics/KRGraphic4IResourceRegistry.h"
#include "graphics/KRGraphic4ShaderConstantTable.h"
#include "graphics/KRGraphic4VertexDeclaration.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/ShaderCompiler.h"
#include "platform/d3d9/ShaderTokens.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

namespace nKRGraphic4 {
namespace {

constexpr char kLogGroup[] = "Shader programs";
// Only a starting capacity that saves early reallocations; the arrays grow past it.
constexpr uint32_t kReservedPrograms = 16;

constexpr char kNoSoftwareVertexProcessing[] = "Software vertex processing not supported by device";
constexpr char kNoSoftwarePixelProcessing[] = "Software processing not supported for pixel programs";
constexpr char kPixelVersionUnsupported[] = "Pixel shader program version not supported";
constexpr char kVertexShaderRefused[] = "Failed CreateVertexShader";
constexpr char kPixelShaderRefused[] = "Failed CreatePixelShader";

// The error text is optional: with a null string the caller learns of a failure from the result
// code alone.
void SetMessage(cIKRString* errorText, std::string_view message) {
    if (errorText) errorText->AssignChars(message.data(), static_cast<uint32_t>(message.size()));
}

// Versions compare as major x 256 + minor.
uint32_t VersionNumber(uint32_t major, uint32_t minor) { return major * 256 + minor; }

// Both argument orders are needed, because equal_range compares an entry with the key and the key
// with an entry. Each overload must follow the same ordering, or the searches miss programs that
// are present.
struct sKeyLess {
    template <class tProgram>
    bool operator()(const tProgram* program, const sShaderProgramKey& key) const {
        return CompareShaderProgramKeys(program->GetKey(), key) < 0;
    }
    template <class tProgram>
    bool operator()(const sShaderProgramKey& key, const tProgram* program) const {
        return CompareShaderProgramKeys(key, program->GetKey()) < 0;
    }
};

// Gives null when no entry has an equal key. It relies on the sorted order that InsertProgram
// maintains, so nothing may be appended to these arrays directly.
template <class tProgram>
tProgram* FindProgram(std::vector<tProgram*>& programs, const sShaderProgramKey& key) {
    const auto [first, last] = std::equal_range(programs.begin(), programs.end(), key, sKeyLess{});
    return first != last ? *first : nullptr;
}

template <class tProgram>
void InsertProgram(std::vector<tProgram*>& programs, tProgram* program) {
    // Inserting at the upper bound keeps the array sorted without a separate sort.
    programs.insert(std::upper_bound(programs.begin(), programs.end(), program->GetKey(), sKeyLess{}), program);
}

// One reference for the caller.
void HandOut(cIShaderProgram* program, cIShaderProgram** out) {
    program->AddRef();
    *out = program;
}

// Searches by address rather than by key, and does nothing when the program is absent. That lets
// Forget try both arrays without knowing the program's kind.
template <class tProgram>
void RemoveProgram(std::vector<tProgram*>& programs, cIShaderProgram* program) {
    const auto found = std::find_if(programs.begin(), programs.end(),
                                    [program](tProgram* entry) { return entry == program; });
    if (found != programs.end()) programs.erase(found);
}

// Count, then "%.1fKB, avg: %.1fbytes" of the byte sizes (a count of 0 averages over 1).
struct sSizeSummary {
    size_t count = 0;
    uint64_t bytes = 0;
};

void WriteSizeLine(cKRTextOStream* stream, const char* label, const sSizeSummary& summary) {
    char line[128];
    const double bytes = static_cast<double>(summary.bytes);
    // For example, 3 programs of 3072 bytes together give "3.0KB, avg: 1024.0bytes". snprintf cuts
    // a line that would not fit the buffer.
    std::snprintf(line, sizeof line, "%s alloc size: %.1fKB, avg: %.1fbytes\n", label, bytes / 1024.0,
                  bytes / static_cast<double>(std::max<size_t>(summary.count, 1)));
    stream->WriteCString(line);
}

template <class tProgram>
sSizeSummary SummariseTokens(const std::vector<tProgram*>& programs) {
    sSizeSummary summary{programs.size(), 0};
    for (tProgram* program : programs) summary.bytes += program->GetTokenSize();
    return summary;
}

}  // namespace

cShaderProgramsManager::cShaderProgramsManager() {
    mVertexPrograms.reserve(kReservedPrograms);
    mPixelPrograms.reserve(kReservedPrograms);
    mCurrentFragments.reserve(kReservedPrograms);
}

// Takes the last entry again and again instead of iterating, since each release shortens the array
// and would invalidate an iterator. The loops end only because every released program removes
// itself.
cShaderProgramsManager::~cShaderProgramsManager() {
    // Each program leaves its array as it releases its shader.
    while (!mVertexPrograms.empty()) mVertexPrograms.back()->ReleaseDeviceObject();
    while (!mPixelPrograms.empty()) mPixelPrograms.back()->ReleaseDeviceObject();
}

bool cShaderProgramsManager::QueryInterface(uint32_t iid, void** out) {
    // On refusal *out keeps its former value, so callers must go by the result.
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cIShaderProgramsManager*>(this);
    return true;
}

// The current fragments are part of every program key. Clearing them gives all programs made from
// whole text the same empty list, so equal tokens can be found and shared.
void cShaderProgramsManager::StartWholeText() { mCurrentFragments.clear(); }

int32_t cShaderProgramsManager::CreateProgramFromAssembly(cIDevice* device, const char* text, uint32_t length,
                                                          cIShaderProgram** out, cIKRString* errorText,
                                                          uint32_t flags) {
    KR_ASSERT(out);
    StartWholeText();
    *out = nullptr;
    // The order of checks decides what the caller sees: an unusable device gives a result code
    // even when the text is null, while null text on a usable device throws. *out is already null
    // in both cases.
    if (!device || !device->IsUsable()) return kProgramNotMade;
    if (!text) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    // The assembler writes no debug information and does not optimise, so the other flag
    // bits change nothing here.
    std::vector<uint32_t> tokens;
    std::string messages;
    if (!KRAssembleShader(std::string_view(text, length), GetVertexDeclarationTable()->GetSemanticRenames(), &tokens,
                          &messages)) {
        // The error string is left untouched when the assembler has nothing to say.
        if (!messages.empty()) SetMessage(errorText, messages);
        return kProgramNotCompiled;
    }
    // Only the software bit reaches the program. kProgramNotCompiled means the text was at fault;
    // kProgramNotMade means the device could not take a program whose text was accepted.
    return MakeProgram(device, std::move(tokens), flags & kShaderSoftware, errorText, out) ? kProgramMade
                                                                                           : kProgramNotMade;
}

int32_t cShaderProgramsManager::CompileProgram(cIDevice* device, const char* entryPoint, const char* profile,
                                               const char* text, uint32_t length, cIShaderProgram** out,
                                               cIShaderConstantTable** constants, cIKRString* errorText,
                                               uint32_t flags) {
    KR_ASSERT(out);
    StartWholeText();
    *out = nullptr;
    // The constant table is optional. Clearing it here means that every later failure leaves the
    // caller with null instead of a stale pointer.
    if (constants) *constants = nullptr;
    if (!device || !device->IsUsable()) return kProgramNotMade;
    if (!text) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    std::vector<uint32_t> tokens;
    std::string messages;
    if (!KRCompileShader(std::string_view(text, length), GetVertexDeclarationTable()->GetSemanticRenames(),
                         entryPoint, profile, &tokens, &messages)) {
        if (!messages.empty()) SetMessage(errorText, messages);
        return kProgramNotCompiled;
    }
    // The table first: a malformed one throws before a program is handed out.
    cKRAutoRef<cShaderConstantTable> table;
    *table.Receive() = cShaderConstantTable::Create(tokens.data(), tokens.size());
    // When no program can be made, the local reference releases the table on return and *constants
    // stays null.
    if (!MakeProgram(device, std::move(tokens), flags & kShaderSoftware, errorText, out)) return kProgramNotMade;
    // Detach passes the local reference on to the caller. If no table was asked for, it is
    // released at the end of the function.
    if (constants) *constants = table.Detach();
    return kProgramMade;
}

bool cShaderProgramsManager::MakeProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                         cIKRString* errorText, cIShaderProgram** out) {
    if (!device->IsUsable()) return false;
    // The assembler always ends its tokens with the end token after the version.
    KR_ASSERT(!tokens.empty());
    // The upper half of the first token tells the kind and the lower half the version: 0xFFFE0300
    // is a vertex program of version 3.0. Whatever lacks the vertex tag is handled as a pixel
    // program.
    if ((tokens[0] & 0xFFFF0000u) == nKRShaderTokens::kVertexVersionTag)
        return MakeVertexProgram(device, std::move(tokens), software, errorText, out);
    return MakePixelProgram(device, std::move(tokens), software, errorText, out);
}

bool cShaderProgramsManager::MakeVertexProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                               cIKRString* errorText, cIShaderProgram** out) {
    cIDeviceCaps* caps = device->GetCaps();
    // The casts keep one byte each: from 0xFFFE0201, the shift by 8 gives major 2 and the plain
    // cast minor 1. The last field, hardware, starts at 0 and is set only if the check below
    // passes.
    sShaderProgramInfo info{kVertexProgramKind, static_cast<uint8_t>(tokens[0] >> 8),
                            static_cast<uint8_t>(tokens[0]), software, 0};
    // "_sw" versions never run in hardware.
    if (!software && info.minor != nKRShaderTokens::kSoftwareMinor) {
        // A device limit of 3.0 gives 768 and a 2.1 program 513, so it runs in hardware. A 3.0
        // program on a 2.0 device (768 against 512) leaves hardware at 0, which is not yet a
        // refusal.
        const uint32_t deviceVersion =
            VersionNumber(caps->GetLimit(kLimitHWVertexShaderMajor), caps->GetLimit(kLimitHWVertexShaderMinor));
        info.hardware = deviceVersion >= VersionNumber(info.major, info.minor);
    }
    // Reached without hardware for three reasons: the caller asked for software, the version is a
    // "_sw" one, or the device's version is too low. All of them need the device's software
    // support.
    if (!info.hardware && !caps->GetFlag(kFlagSWVertexShaders)) {
        SetMessage(errorText, kNoSoftwareVertexProcessing);
        return false;
    }
    // The processing mode is part of the key, so the same tokens asked for in software and by
    // default are separate programs. The search must precede the move of tokens below, which
    // empties them.
    if (cVertexProgram* shared = FindProgram(mVertexPrograms, {device, &mCurrentFragments, info.software,
                                                               info.hardware, tokens})) {
        HandOut(shared, out);
        return true;
    }
    IDirect3DVertexShader9* shader = nullptr;
    // Direct3D takes no length and reads up to the end token, so the tokens must be complete.
    if (KRD3DFailed(device->GetD3DDevice()->CreateVertexShader(tokens.data(), &shader))) {
        SetMessage(errorText, kVertexShaderRefused);
        return false;
    }
    auto* program = new cVertexProgram(this, device, shader, std::move(tokens), mCurrentFragments, info);
    device->GetResourceRegistry()->Register(program);
    // The array is sorted by the program's own key, so insertion has to wait until the program is
    // constructed with its tokens and fragments.
    InsertProgram(mVertexPrograms, program);
    HandOut(program, out);
    return true;
}

bool cShaderProgramsManager::MakePixelProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                              cIKRString* errorText, cIShaderProgram** out) {
    if (software) {
        SetMessage(errorText, kNoSoftwarePixelProcessing);
        return false;
    }
    cIDeviceCaps* caps = device->GetCaps();
    const sShaderProgramInfo info{kPixelProgramKind, static_cast<uint8_t>(tokens[0] >> 8),
                                  static_cast<uint8_t>(tokens[0]), 0, 1};
    const uint32_t deviceVersion =
        VersionNumber(caps->GetLimit(kLimitPixelShaderMajor), caps->GetLimit(kLimitPixelShaderMinor));
    // Pixel programs have no software fallback, so a version above the device's is refused
    // outright: 3.0 on a 2.0 device compares 768 with 512.
    if (VersionNumber(info.major, info.minor) > deviceVersion) {
        SetMessage(errorText, kPixelVersionUnsupported);
        return false;
    }
    // The constants 0 and 1 repeat the software and hardware values of info above. If they
    // differed, a stored program would never be found again.
    if (cPixelProgram* shared = FindProgram(mPixelPrograms, {device, &mCurrentFragments, 0, 1, tokens})) {
        HandOut(shared, out);
        return true;
    }
    IDirect3DPixelShader9* shader = nullptr;
    if (KRD3DFailed(device->GetD3DDevice()->CreatePixelShader(tokens.data(), &shader))) {
        SetMessage(errorText, kPixelShaderRefused);
        return false;
    }
    auto* program = new cPixelProgram(this, device, shader, std::move(tokens), mCurrentFragments, info);
    device->GetResourceRegistry()->Register(program);
    InsertProgram(mPixelPrograms, program);
    HandOut(program, out);
    return true;
}

void cShaderProgramsManager::Forget(cIShaderProgram* program) {
    RemoveProgram(mVertexPrograms, program);
    RemoveProgram(mPixelPrograms, program);
}

bool cShaderProgramsManager::Disassemble(cIKRString* text, cIKRUnknown* program) {
    KR_ASSERT(text);
    // Cleared before anything can fail, so after a false result the string is empty rather than
    // holding older text.
    text->AssignChars(nullptr, 0);
    cKRAutoRef<cIShaderProgram> shaderProgram;
    if (!KRQueryInterface(program, shaderProgram.Receive())) return false;
    const uint32_t* tokens = shaderProgram->GetTokens();
    if (!tokens) return false;
    std::string disassembly, error;
    // GetTokenSize counts bytes while the disassembler wants tokens: 64 bytes are 16 tokens.
    if (!KRDisassembleShader(tokens, shaderProgram->GetTokenSize() / sizeof(uint32_t), &disassembly, &error)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "disassembly failed: %s\n", error.c_str());
        return false;
    }
    text->AssignChars(disassembly.data(), static_cast<uint32_t>(disassembly.size()));
    return true;
}

void cShaderProgramsManager::DumpInfo(cKRTextOStream* stream) {
    cKRAutoRef<cKRTextOStream> debugOutput;
    // Without a stream the report goes to the debug output. The local reference keeps that stream
    // alive until the function returns; a stream passed in remains the caller's.
    if (!stream) stream = debugOutput = new cKRDebugOStream;
    stream->WriteCString("================================================================================\n");
    stream->WriteCString("=                            Shader programs manager                           =\n");
    stream->WriteCString("================================================================================\n");

    sSizeSummary fragments{mFragmentBuffers.size(), 0};
    // Buffers hold 4-byte words, so two of 10 and 30 words add up to 160 bytes, an average of 80.
    for (const std::vector<uint32_t>& buffer : mFragmentBuffers) fragments.bytes += buffer.size() * sizeof(uint32_t);
    stream->WriteCString("Fragment buffers count: ");
    stream->WriteUint32(static_cast<uint32_t>(fragments.count));
    stream->WriteCString("\n");
    WriteSizeLine(stream, "Fragment buffers", fragments);

    // The remaining vertex programs use software processing. Pixel programs get no such figure, as
    // they are all created with hardware set to 1.
    const auto hardware = std::count_if(mVertexPrograms.begin(), mVertexPrograms.end(),
                                        [](cVertexProgram* program) { return program->GetInfo().hardware != 0; });
    stream->WriteCString("Vertex program count: ");
    stream->WriteUint32(static_cast<uint32_t>(mVertexPrograms.size()));
    stream->WriteCString(", HW processing: ");
    stream->WriteUint32(static_cast<uint32_t>(hardware));
    stream->WriteCString("\n");
    WriteSizeLine(stream, "Vertex program", SummariseTokens(mVertexPrograms));

    stream->WriteCString("Pixel program count: ");
    stream->WriteUint32(static_cast<uint32_t>(mPixelPrograms.size()));
    stream->WriteCString("\n");
    WriteSizeLine(stream, "Pixel program", SummariseTokens(mPixelPrograms));
}

cIShaderProgramsManager* GetShaderProgramsManager() {
    // Built on the first call and destroyed at program exit, when the destructor releases the
    // device objects of programs still listed.
    static cShaderProgramsManager manager;
    return &manager;
}

}  // namespace nKRGraphic4
