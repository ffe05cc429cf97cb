/*
 * Orders programs by key and carries the shared life of vertex and pixel programs: answering
 * interface queries, reporting memory and letting go of the Direct3D shader. ReleaseDeviceObject
 * is the one way out of the live state, reached from the destructor or from outside; it leaves the
 * registry, frees the shader and tokens, and takes the program out of the manager. After that the
 * object remains for its holders as a shell whose IsValid is false.
 */
#include "graphics/shaders/KRGraphic4ShaderProgram.h"

#include "graphics/device/KRGraphic4Device.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace nKRGraphic4 {
namespace {

// The object itself, for the footprint; the tokens count twice (ours and the driver's).
constexpr uint64_t kProgramFootprint = 40;

template <class T>
int Compare(const T& a, const T& b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

size_t FragmentCount(const tFragmentList* fragments) { return fragments ? fragments->size() : 0; }

}  // namespace

int CompareShaderProgramKeys(const sShaderProgramKey& a, const sShaderProgramKey& b) {
    if (int c = Compare(a.device, b.device)) return c;
    const size_t fragments = FragmentCount(a.fragments);
    if (int c = Compare(fragments, FragmentCount(b.fragments))) return c;
    if (int c = Compare(a.software, b.software)) return c;
    if (int c = Compare(a.hardware, b.hardware)) return c;
    // A fragment list decides the match without the tokens, so lookups can be made before linking,
    // when no tokens exist yet.
    if (fragments > 0) {
        // Interned names compare by identity.
        for (size_t i = 0; i < fragments; ++i)
            if (int c = Compare((*a.fragments)[i].Get(), (*b.fragments)[i].Get())) return c;
        return 0;
    }
    // Size goes first, so memcmp sees equal lengths; the order is that of the bytes, not of the
    // token values.
    if (int c = Compare(a.tokens.size_bytes(), b.tokens.size_bytes())) return c;
    if (a.tokens.empty()) return 0;
    const int bytes = std::memcmp(a.tokens.data(), b.tokens.data(), a.tokens.size_bytes());
    return bytes < 0 ? -1 : bytes > 0 ? 1 : 0;
}

template <class tInterface>
cShaderProgramOf<tInterface>::cShaderProgramOf(cShaderProgramsManager* manager, cIDevice* device,
                                               IKRD3DUnknown* shader, std::vector<uint32_t> tokens,
                                               const tFragmentList& fragments, const sShaderProgramInfo& info)
    : mManager(manager),
      mDevice(device),
      mShader(shader),
      mTokens(std::move(tokens)),
      mFragments(fragments),
      mInfo(info) {}

template <class tInterface>
cShaderProgramOf<tInterface>::~cShaderProgramOf() {
    ReleaseDeviceObject();
}

template <class tInterface>
bool cShaderProgramOf<tInterface>::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    constexpr uint32_t kRawQuery = kIsVertex ? kD3DVertexShaderQuery : kD3DPixelShaderQuery;
    switch (iid) {
        case kRawQuery: *out = mShader; return mShader != nullptr;
        case cIKRUnknown::kIID:
        case kShaderProgramObjectIID:
        case tInterface::kIID:
        case cIShaderProgram::kIID:
        case cIDeviceObject::kIID: return KRAnswerInterface<tInterface>(this, out);
        default: return false;
    }
}

template <class tInterface>
void cShaderProgramOf<tInterface>::ReleaseDeviceObject() {
    // A null shader marks a program already released, so the destructor after an earlier release
    // does nothing here.
    if (!mShader) return;
    mDevice->GetResourceRegistry()->Unregister(this);
    mDevice = nullptr;
    std::exchange(mShader, nullptr)->Release();
    mTokens = {};
    mFragments.clear();
    // Last, with the key already emptied: Forget finds the program by address, not by key.
    mManager->Forget(this);
}

template <class tInterface>
uint64_t cShaderProgramOf<tInterface>::GetMemoryFootprint() {
    if (!mShader) return kIsVertex ? kProgramFootprint : 0;
    // 100 tokens are 400 bytes, so the answer is 40 + 2 x 400 = 840.
    return kProgramFootprint + 2 * uint64_t{GetTokenSize()};
}

template class cShaderProgramOf<cIVertexProgram>;
template class cShaderProgramOf<cIPixelProgram>;

}  // namespace nKRGraphic4
