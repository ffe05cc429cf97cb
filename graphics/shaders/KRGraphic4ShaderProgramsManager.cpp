/*
 * Turns shader assembly, high-level shader text or linked fragments into vertex and pixel
 * programs, and shares one program among callers whose keys match. Tokens from any of these
 * sources go to MakeProgram, which picks the vertex or pixel route; that route checks the device's
 * limits, searches a sorted array, and on a miss makes, registers and inserts a program. Linking
 * needs calls in order: AddFragments stores buffers, AddFragmentName builds the current list, and
 * LinkProgram uses it up. The arrays hold uncounted pointers, so a program must leave them through
 * Forget before it dies.
 */
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"

#include "framework/files/KRDebugStream.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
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
constexpr uint32_t kReservedPrograms = 16;

constexpr char kNoSoftwareVertexProcessing[] = "Software vertex processing not supported by device";
constexpr char kNoSoftwarePixelProcessing[] = "Software processing not supported for pixel programs";
constexpr char kPixelVersionUnsupported[] = "Pixel shader program version not supported";
constexpr char kVertexShaderRefused[] = "Failed CreateVertexShader";
constexpr char kPixelShaderRefused[] = "Failed CreatePixelShader";
constexpr char kNoFragments[] = "No fragments added";
constexpr char kDuplicateFragment[] = "Duplicate named fragment";
constexpr char kUnknownLinkerError[] = "Unknown error";
constexpr char kUnknownFragment[] = "Unknown fragment: ";

void SetMessage(cIKRString* errorText, std::string_view message) {
    if (errorText) errorText->AssignChars(message.data(), static_cast<uint32_t>(message.size()));
}

// Fails with Direct3D's result as an exception, for the failures the callers cannot mend.
void ThrowIfFailed(HRESULT result) {
    if (KRD3DFailed(result)) throw nBQGraphic4::cD3DException(result);
}

// The program flags as the gatherer's and linker's flags.
uint32_t FragmentToolFlags(uint32_t flags) {
    // D3DX optimises unless told not to, so that flag is inverted: flags 0 gives
    // D3DXSHADER_SKIPOPTIMIZATION, and kShaderOptimize with kShaderDebug gives D3DXSHADER_DEBUG
    // alone.
    return ((flags & kShaderOptimize) ? 0 : D3DXSHADER_SKIPOPTIMIZATION) | ((flags & kShaderDebug) ? D3DXSHADER_DEBUG : 0);
}

// The profile a fragment's target version links as: "vs_1_1", "ps_2_0", "vs_2_sw" (minor
// 0xFF) or "vs_2_x" (version 2.1).
std::string LinkProfile(uint32_t target) {
    // The target splits like a version token: 0xFFFE0201 has upper half 0xFFFE, major 2 and minor
    // 1, which gives "vs_2_x"; 0xFFFF0104 gives "ps_1_4".
    const char* kind = (target >> 16) != 0xFFFF ? "vs" : "ps";
    const unsigned major = (target >> 8) & 0xFF;
    const unsigned minor = target & 0xFF;
    char profile[32];
    if (minor == nKRShaderTokens::kSoftwareMinor)
        std::snprintf(profile, sizeof profile, "%s_%u_sw", kind, major);
    else if (major == 2 && minor == 1)
        std::snprintf(profile, sizeof profile, "%s_2_x", kind);
    else
        std::snprintf(profile, sizeof profile, "%s_%u_%u", kind, major, minor);
    return profile;
}

// Versions compare as major x 256 + minor.
uint32_t VersionNumber(uint32_t major, uint32_t minor) { return major * 256 + minor; }

// Compares a program with a key in both argument orders, as equal_range needs both and upper_bound
// the second. The key is built from the program's current fields, so a change to those fields can
// break the array's order.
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

template <class tProgram>
tProgram* FindProgram(std::vector<tProgram*>& programs, const sShaderProgramKey& key) {
    // Valid only while the array is sorted by CompareShaderProgramKeys. Equal keys can occur after
    // Reset, and the first of them is then taken.
    const auto [first, last] = std::equal_range(programs.begin(), programs.end(), key, sKeyLess{});
    return first != last ? *first : nullptr;
}

template <class tProgram>
void InsertProgram(std::vector<tProgram*>& programs, tProgram* program) {
    // Inserts at the key's place, after any equal ones, which keeps the binary search in
    // FindProgram valid. The array takes no reference.
    programs.insert(std::upper_bound(programs.begin(), programs.end(), program->GetKey(), sKeyLess{}), program);
}

// One reference for the caller.
void HandOut(cIShaderProgram* program, cIShaderProgram** out) {
    program->AddRef();
    *out = program;
}

template <class tProgram>
void RemoveProgram(std::vector<tProgram*>& programs, cIShaderProgram* program) {
    // A linear search by address: ReleaseDeviceObject has already cleared the program's device,
    // tokens and fragments, so its key no longer leads to its place.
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

cShaderProgramsManager::cShaderProgramsManager(cKRShaderFragmentTools* fragmentTools)
    : mFragmentTools(fragmentTools) {
    mVertexPrograms.reserve(kReservedPrograms);
    mPixelPrograms.reserve(kReservedPrograms);
    mCurrentFragments.reserve(kReservedPrograms);
}

// ReleaseDeviceObject calls Forget, which erases the entry, so the loops take the last one until
// none is left instead of walking with iterators. Programs that others still hold live on without
// a shader.
cShaderProgramsManager::~cShaderProgramsManager() {
    // Each program leaves its array as it releases its shader.
    while (!mVertexPrograms.empty()) mVertexPrograms.back()->ReleaseDeviceObject();
    while (!mPixelPrograms.empty()) mPixelPrograms.back()->ReleaseDeviceObject();
}

bool cShaderProgramsManager::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cIShaderProgramsManager*>(this);
    return true;
}

// An empty fragment list makes programs keyed by their tokens. Names added before an assembly, a
// compilation or AddFragments are therefore lost, even when that call then fails.
void cShaderProgramsManager::StartWholeText() {
    mCurrentFragments.clear();
    mFragmentListCleared = false;
}

int32_t cShaderProgramsManager::CreateProgramFromAssembly(cIDevice* device, const char* text, uint32_t length,
                                                          cIShaderProgram** out, cIKRString* errorText,
                                                          uint32_t flags) {
    KR_ASSERT(out);
    StartWholeText();
    *out = nullptr;
    if (!device || !device->IsUsable()) return kProgramNotMade;
    if (!text) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    // The assembler writes no debug information and does not optimise, so the other flag
    // bits change nothing here.
    std::vector<uint32_t> tokens;
    std::string messages;
    if (!KRAssembleShader(std::string_view(text, length), GetVertexDeclarationTable()->GetSemanticRenames(), &tokens,
                          &messages)) {
        if (!messages.empty()) SetMessage(errorText, messages);
        return kProgramNotCompiled;
    }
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
    // The move empties tokens, which is why the table had to be built from them first. If no
    // program is made, the table goes with its cKRAutoRef.
    if (!MakeProgram(device, std::move(tokens), flags & kShaderSoftware, errorText, out)) return kProgramNotMade;
    // Detach gives the table's one reference to the caller; without it the cKRAutoRef would drop
    // the table on return.
    if (constants) *constants = table.Detach();
    return kProgramMade;
}

bool cShaderProgramsManager::MakeProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                         cIKRString* errorText, cIShaderProgram** out) {
    if (!device->IsUsable()) return false;
    // The assembler always ends its tokens with the end token after the version.
    KR_ASSERT(!tokens.empty());
    // The upper half of the version token tells the kind: 0xFFFE0200 is a vertex shader. Any other
    // tag takes the pixel path.
    if ((tokens[0] & 0xFFFF0000u) == nKRShaderTokens::kVertexVersionTag)
        return MakeVertexProgram(device, std::move(tokens), software, errorText, out);
    return MakePixelProgram(device, std::move(tokens), software, errorText, out);
}

bool cShaderProgramsManager::MakeVertexProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                               cIKRString* errorText, cIShaderProgram** out) {
    cIDeviceCaps* caps = device->GetCaps();
    sShaderProgramInfo info{kVertexProgramKind, static_cast<uint8_t>(tokens[0] >> 8),
                            static_cast<uint8_t>(tokens[0]), software, 0};
    // "_sw" versions never run in hardware.
    if (!software && info.minor != nKRShaderTokens::kSoftwareMinor) {
        // A device of version 3.0 counts as 768 and a program of 2.1 as 513, so it runs in
        // hardware; a device of 1.1, 257, leaves a 2.0 program, 512, to software.
        const uint32_t deviceVersion =
            VersionNumber(caps->GetLimit(kLimitHWVertexShaderMajor), caps->GetLimit(kLimitHWVertexShaderMinor));
        info.hardware = deviceVersion >= VersionNumber(info.major, info.minor);
    }
    // Hardware is 0 after a caller's request, for a "_sw" version or for a version above the
    // device's; each case needs software vertex shaders.
    if (!info.hardware && !caps->GetFlag(kFlagSWVertexShaders)) {
        SetMessage(errorText, kNoSoftwareVertexProcessing);
        return false;
    }
    // The key holds both flags, so the same tokens may exist once for hardware and once for
    // requested software processing. With a fragment list set, the tokens are not compared.
    if (cVertexProgram* shared = FindProgram(mVertexPrograms, {device, &mCurrentFragments, info.software,
                                                               info.hardware, tokens})) {
        HandOut(shared, out);
        return true;
    }
    IDirect3DVertexShader9* shader = nullptr;
    if (KRD3DFailed(device->GetD3DDevice()->CreateVertexShader(tokens.data(), &shader))) {
        SetMessage(errorText, kVertexShaderRefused);
        return false;
    }
    // The program takes over the reference CreateVertexShader returned and copies the current
    // fragment list, so clearing that list later leaves its key intact.
    auto* program = new cVertexProgram(this, device, shader, std::move(tokens), mCurrentFragments, info);
    device->GetResourceRegistry()->Register(program);
    InsertProgram(mVertexPrograms, program);
    // The array's pointer is not counted; when the last holder releases the program, its
    // destructor takes it out of the array.
    HandOut(program, out);
    return true;
}

bool cShaderProgramsManager::MakePixelProgram(cIDevice* device, std::vector<uint32_t> tokens, bool software,
                                              cIKRString* errorText, cIShaderProgram** out) {
    // Refused before the lookup, so no pixel program has the software flag set.
    if (software) {
        SetMessage(errorText, kNoSoftwarePixelProcessing);
        return false;
    }
    cIDeviceCaps* caps = device->GetCaps();
    // The flags are fixed at 0 and 1, and both the lookup here and FindLinkedProgram must search
    // with the same pair.
    const sShaderProgramInfo info{kPixelProgramKind, static_cast<uint8_t>(tokens[0] >> 8),
                                  static_cast<uint8_t>(tokens[0]), 0, 1};
    const uint32_t deviceVersion =
        VersionNumber(caps->GetLimit(kLimitPixelShaderMajor), caps->GetLimit(kLimitPixelShaderMinor));
    // There is no software fallback for pixels: version 3.0, 768, fails on a 2.0 device, 512,
    // while an equal version passes.
    if (VersionNumber(info.major, info.minor) > deviceVersion) {
        SetMessage(errorText, kPixelVersionUnsupported);
        return false;
    }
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

// ---- fragments ------------------------------------------------------------------------

int32_t cShaderProgramsManager::AddFragments(const char* text, uint32_t length, cIKRString* errorText,
                                             uint32_t flags) {
    // Names chosen so far are dropped, so AddFragmentName calls belong after the last AddFragments
    // call.
    StartWholeText();
    std::vector<uint32_t> buffer;
    std::string messages;
    const HRESULT result =
        mFragmentTools->GatherFragments(std::string_view(text ? text : "", text ? length : 0),
                                        GetVertexDeclarationTable()->GetSemanticRenames(), FragmentToolFlags(flags),
                                        &buffer, errorText ? &messages : nullptr);
    // A bad call is thrown; any other failure is reported by the result and errorText, and adds no
    // buffer.
    if (result == D3DERR_INVALIDCALL) throw nBQGraphic4::cD3DException(result);
    if (KRD3DFailed(result)) {
        if (!messages.empty()) SetMessage(errorText, messages);
        return kProgramNotCompiled;
    }
    // The buffer is kept because LinkerFor replays the stored buffers, in this order, into each
    // linker it makes.
    mFragmentBuffers.push_back(std::move(buffer));
    // Each linker must hold every buffer: they are made again at the next link.
    for (std::unique_ptr<cKRShaderFragmentLinker>& linker : mLinkers) linker.reset();
    return kProgramMade;
}

void cShaderProgramsManager::ClearFragmentList() {
    mCurrentFragments.clear();
    mFragmentListCleared = true;
}

void cShaderProgramsManager::AddFragmentName(const char* name) {
    const std::string_view text = name ? name : "";
    // One string object exists per text, so that CompareShaderProgramKeys can compare names by
    // pointer. A null name counts as the empty text.
    auto found = mFragmentNames.find(text);
    if (found == mFragmentNames.end()) {
        cKRAutoRef<cIKRString> interned = new cKRString(text);
        found = mFragmentNames.insert(std::move(interned)).first;
    }
    // The order is kept and a repeated name is added again, so "a, b" and "b, a" are different
    // keys. Whether a fragment has that name is checked only in LinkProgram.
    mCurrentFragments.push_back(*found);
}

// Looks for a program by the current names before any linking. The list must not be empty, because
// the token spans here are empty and would otherwise be compared.
cIShaderProgram* cShaderProgramsManager::FindLinkedProgram(cIDevice* device, uint32_t flags) {
    if (flags & kShaderSoftware) return FindProgram(mVertexPrograms, {device, &mCurrentFragments, 1, 0, {}});
    // The kind is unknown until the fragments are linked, so pixel programs are tried first, then
    // hardware vertex programs.
    if (cIShaderProgram* pixel = FindProgram(mPixelPrograms, {device, &mCurrentFragments, 0, 1, {}})) return pixel;
    if (cIShaderProgram* hardware = FindProgram(mVertexPrograms, {device, &mCurrentFragments, 0, 1, {}}))
        return hardware;
    // A vertex program made without the software flag still has hardware 0 when it is a "_sw"
    // version or its version is above the device's.
    return FindProgram(mVertexPrograms, {device, &mCurrentFragments, 0, 0, {}});
}

// Keeps one linker per adapter ordinal, made on first use and reused until AddFragments, Reset or
// ReleaseLinker drops it.
cKRShaderFragmentLinker* cShaderProgramsManager::LinkerFor(IDirect3DDevice9* d3dDevice, cIKRString* errorText) {
    D3DDEVICE_CREATION_PARAMETERS parameters{};
    ThrowIfFailed(d3dDevice->GetCreationParameters(&parameters));
    // The graphics system makes devices for ordinals 0 to 5 only.
    if (parameters.AdapterOrdinal >= kLinkerSlots) throw nBQGraphic4::cD3DException(D3DERR_INVALIDCALL);
    std::unique_ptr<cKRShaderFragmentLinker>& slot = mLinkers[parameters.AdapterOrdinal];
    if (slot) return slot.get();
    ThrowIfFailed(mFragmentTools->CreateFragmentLinker(d3dDevice, 0, &slot));
    if (!slot) throw nBQGraphic4::cD3DException(E_FAIL);
    for (const std::vector<uint32_t>& buffer : mFragmentBuffers) {
        const HRESULT result = slot->AddFragments(buffer);
        if (result == D3DERR_INVALIDCALL || result == E_FAIL) throw nBQGraphic4::cD3DException(result);
        if (KRD3DFailed(result)) {
            // The linker keeps the buffers added so far.
            SetMessage(errorText, result == D3DXERR_DUPLICATENAMEDFRAGMENT ? kDuplicateFragment : kUnknownLinkerError);
            return nullptr;
        }
    }
    return slot.get();
}

// Looks for a finished program first and links only on a miss. The name list is emptied on
// success; a failure leaves it, and later AddFragmentName calls append to it.
int32_t cShaderProgramsManager::LinkProgram(cIDevice* device, cIShaderProgram** out,
                                            cIShaderConstantTable** constants, cIKRString* errorText,
                                            uint32_t flags) {
    KR_ASSERT(out);
    *out = nullptr;
    if (constants) *constants = nullptr;
    mFragmentListCleared = false;
    if (!device || !device->IsUsable()) return kProgramNotMade;
    if (mCurrentFragments.empty()) {
        SetMessage(errorText, kNoFragments);
        return kProgramNotCompiled;
    }
    // Of the flags, only kShaderSoftware takes part in this search; the optimising and debug bits
    // do not separate programs.
    if (cIShaderProgram* shared = FindLinkedProgram(device, flags)) {
        mCurrentFragments.clear();
        HandOut(shared, out);
        return kProgramMade;
    }
    cKRShaderFragmentLinker* linker = LinkerFor(device->GetD3DDevice(), errorText);
    if (!linker) return kProgramNotCompiled;
    std::vector<tKRFragmentHandle> handles;
    handles.reserve(mCurrentFragments.size());
    for (const cKRAutoRef<cIKRString>& name : mCurrentFragments) {
        const tKRFragmentHandle handle = linker->GetFragmentHandleByName(name->CStr());
        if (!handle) {
            SetMessage(errorText, std::string(kUnknownFragment) + name->CStr());
            return kProgramNotCompiled;
        }
        handles.push_back(handle);
    }
    sKRFragmentDesc first;
    // The first fragment's target sets the profile for the whole program.
    ThrowIfFailed(linker->GetFragmentDesc(handles.front(), &first));
    std::vector<uint32_t> tokens;
    std::string messages;
    // Empty tokens count as failure even when the linker reports success, since MakeProgram reads
    // tokens[0].
    if (KRD3DFailed(linker->LinkShader(LinkProfile(first.target).c_str(), FragmentToolFlags(flags), handles.data(),
                                       static_cast<uint32_t>(handles.size()), &tokens, &messages)) ||
        tokens.empty()) {
        if (!messages.empty()) SetMessage(errorText, messages);
        return kProgramNotCompiled;
    }
    // The table first: a malformed one throws before a program is handed out.
    cKRAutoRef<cShaderConstantTable> table;
    *table.Receive() = cShaderConstantTable::Create(tokens.data(), tokens.size());
    // The current list is still set, so the program is keyed by it.
    if (!MakeProgram(device, std::move(tokens), flags & kShaderSoftware, errorText, out)) return kProgramNotMade;
    // Not earlier: MakeProgram both searches with this list and copies it into the new program.
    mCurrentFragments.clear();
    if (constants) *constants = table.Detach();
    return kProgramMade;
}

void cShaderProgramsManager::Reset() {
    mCurrentFragments.clear();
    mFragmentListCleared = false;
    for (std::unique_ptr<cKRShaderFragmentLinker>& linker : mLinkers) linker.reset();
    mFragmentBuffers.clear();
    // The same texts will get new string objects after this, at other addresses, so the programs'
    // old lists could no longer match; they are dropped below.
    mFragmentNames.clear();
    // Programs linked from fragments are from now on shared by their tokens.
    for (cVertexProgram* program : mVertexPrograms) program->ForgetFragments();
    for (cPixelProgram* program : mPixelPrograms) program->ForgetFragments();
    const auto byKey = [](const auto* a, const auto* b) { return CompareShaderProgramKeys(a->GetKey(), b->GetKey()) < 0; };
    // Dropping the names changes the keys, so both arrays must be sorted again before the next
    // search. Two programs linked from different names may now have equal tokens and stand side by
    // side.
    std::stable_sort(mVertexPrograms.begin(), mVertexPrograms.end(), byKey);
    std::stable_sort(mPixelPrograms.begin(), mPixelPrograms.end(), byKey);
}

void cShaderProgramsManager::ReleaseLinker(uint32_t adapterOrdinal) {
    // An ordinal out of range is ignored. The next LinkerFor for this adapter makes a new linker
    // from the stored buffers.
    if (adapterOrdinal < kLinkerSlots) mLinkers[adapterOrdinal].reset();
}

// Called by ReleaseDeviceObject for either kind; a program sits in one array at most, and the
// other search finds nothing. No reference is dropped, as the arrays hold none.
void cShaderProgramsManager::Forget(cIShaderProgram* program) {
    RemoveProgram(mVertexPrograms, program);
    RemoveProgram(mPixelPrograms, program);
}

bool cShaderProgramsManager::Disassemble(cIKRString* text, cIKRUnknown* program) {
    KR_ASSERT(text);
    // Cleared first, so each failure below leaves an empty text.
    text->AssignChars(nullptr, 0);
    cKRAutoRef<cIShaderProgram> shaderProgram;
    if (!KRQueryInterface(program, shaderProgram.Receive())) return false;
    const uint32_t* tokens = shaderProgram->GetTokens();
    if (!tokens) return false;
    std::string disassembly, error;
    if (!KRDisassembleShader(tokens, shaderProgram->GetTokenSize() / sizeof(uint32_t), &disassembly, &error)) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "disassembly failed: %s\n", error.c_str());
        return false;
    }
    text->AssignChars(disassembly.data(), static_cast<uint32_t>(disassembly.size()));
    return true;
}

void cShaderProgramsManager::DumpInfo(cKRTextOStream* stream) {
    cKRAutoRef<cKRTextOStream> debugOutput;
    // The cKRAutoRef keeps the fallback stream alive until the dump ends; a caller's stream is
    // used as it is.
    if (!stream) stream = debugOutput = new cKRDebugOStream;
    stream->WriteCString("================================================================================\n");
    stream->WriteCString("=                            Shader programs manager                           =\n");
    stream->WriteCString("================================================================================\n");

    sSizeSummary fragments{mFragmentBuffers.size(), 0};
    for (const std::vector<uint32_t>& buffer : mFragmentBuffers) fragments.bytes += buffer.size() * sizeof(uint32_t);
    stream->WriteCString("Fragment buffers count: ");
    stream->WriteUint32(static_cast<uint32_t>(fragments.count));
    stream->WriteCString("\n");
    WriteSizeLine(stream, "Fragment buffers", fragments);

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

// The manager is built on the first call and destroyed at program end, when its destructor
// releases the shaders of programs still listed.
cShaderProgramsManager* GetShaderProgramsManagerObject() {
    static cShaderProgramsManager manager;
    return &manager;
}

cIShaderProgramsManager* GetShaderProgramsManager() { return GetShaderProgramsManagerObject(); }

}  // namespace nKRGraphic4
