// The material manager's shader cache: every material keeps one shader per render shader
// context, built on demand through the material parser or queued for precaching, shared
// with an existing shader that also supports the context, pooled when equal, and dropped
// or rebuilt when definitions or the device change.
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRMainThread.h"
#include "framework/threads/BQTimer.h"
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/resources/KRGraphic4IBuffer.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "materials/manager/KRMaterialParameters.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/shaders/IKRMaterialAttributeTable.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"

#include <algorithm>
#include <cstring>
#include <set>

using nKRGraphic4::cISystem;
using nKRGraphic4::kMsgCurrentDeviceEvent;
using nKRGraphic4::kSystemServiceID;

namespace {

constexpr int32_t kShaderCacheDeviceUsable = 1;
constexpr size_t kShaderCacheEventKindOffset = 4;
constexpr uint32_t kShaderCacheLightTypes = 12;
// Validation buffer slots: 0 to 15 hardware vertex, 16 to 31 software vertex, 32 hardware index,
// 33 software index.
constexpr uint32_t kShaderCacheVertexBuffersPerKind = 16;
constexpr uint32_t kShaderCacheHardwareIndices = 32;
constexpr uint32_t kShaderCacheSoftwareIndices = 33;
constexpr uint16_t kShaderCacheIndices[3] = {0, 1, 2};
// Word 2's fields the deformation variants replace: the pose and morph flags and counts.
constexpr uint32_t kShaderCacheDeformationBits =
    cKRRenderShaderContext::kFlagSkinning | cKRRenderShaderContext::kFlagMorphing |
    (cKRRenderShaderContext::kPoseCountMask << cKRRenderShaderContext::kPoseCountShift) |
    (cKRRenderShaderContext::kMorphCountMask << cKRRenderShaderContext::kMorphCountShift);

// The stopwatch the build queue is timed with when no clock is injected.
uint64_t ShaderCacheStopwatchNow() {
    // Started by the static's initialiser on the first call; the build queue uses differences
    // between readings, so the zero point does not matter.
    static cBQTimer timer = [] {
        cBQTimer started(cBQTimer::kMilliseconds);
        started.Start();
        return started;
    }();
    return timer.GetElapsed64();
}

std::string ShaderCacheLower(const char* name) {
    std::string out = name ? name : "";
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
    // which plain char may hold.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The context with its light fields from one light-count set: field j holds L1 + ... + Lj.
cKRRenderShaderContext ShaderCacheWithLights(const cKRRenderShaderContext& base, const int32_t* counts) {
    cKRRenderShaderContext out;
    out.words[2] = base.words[2];
    uint32_t total = 0;
    for (uint32_t j = 1; j < kShaderCacheLightTypes; ++j) {
        // Word 2 was carried over whole; the light fields are written from the set. Counts 2, 1, 0
        // for types 1 to 3 give fields 2, 3, 3, and a negative count adds nothing.
        total += static_cast<uint32_t>(std::max(counts[j], 0));
        out.SetLightField(j, total);
    }
    return out;
}

}  // namespace

bool cKRSceneGraphMaterialManager::sContextLess::operator()(const cKRRenderShaderContext& a,
                                                            const cKRRenderShaderContext& b) const {
    // A byte-wise order, not a numeric one; two contexts count as the same key when every word
    // matches.
    return std::memcmp(a.words, b.words, sizeof a.words) < 0;
}

cIKRSceneGraphMaterialParser* cKRSceneGraphMaterialManager::Parser() const {
    return mParser ? mParser : GetSGMaterialParser();
}

uint64_t cKRSceneGraphMaterialManager::Now() const { return mClock ? mClock() : ShaderCacheStopwatchNow(); }

// ---- building -----------------------------------------------------------------------------

void cKRSceneGraphMaterialManager::ReadAttributes(sEntry* entry) {
    // Old results are cleared before the parser is asked, so an early return leaves the entry
    // empty rather than stale.
    entry->attributes.Reset();
    entry->parameters = sSGMaterialParameters{};
    entry->renderTypes.clear();
    entry->lightCountSets.clear();
    entry->deformations = false;
    cIKRSceneGraphMaterialParser* parser = Parser();
    // Without a parser (the scene graph not started) the first shader asks again.
    entry->attributesRead = parser != nullptr;
    if (parser == nullptr || !entry->definition) return;
    // The arrays in the results are on loan from the parser until ReleaseAttributeResults, so they
    // are copied into the entry first.
    const cKRMaterialAttributeResults results = parser->ParseMaterialAttributes(entry->definition.Get());
    entry->attributes = results.attributes;
    entry->parameters = DescribeMaterialAttributes(entry->attributes.Get());
    if (results.renderTypes != nullptr)
        entry->renderTypes.assign(results.renderTypes, results.renderTypes + results.renderTypeCount);
    // Sets are stored end to end, 12 numbers each: two sets make 24 entries.
    if (results.lightCountSets != nullptr)
        entry->lightCountSets.assign(results.lightCountSets,
                                     results.lightCountSets + size_t(results.lightCountSetCount) * kShaderCacheLightTypes);
    entry->deformations = results.deformations;
    parser->ReleaseAttributeResults();
}

void cKRSceneGraphMaterialManager::BuildShader(sEntry* entry, const cKRRenderShaderContext& context,
                                               bool errorShaderAllowed) {
    const uint32_t formatId = context.GetVertexFormatIndex();
    if (nKRGraphic4::cIVertexFormat* format = nKRGraphic4::GetVertexFormatRegistry()->GetFormat(formatId))
        entry->vertexFormats.emplace(formatId, format);
    // Sharing comes before building: a shader made for another context that also supports this one
    // is entered under both. The test needs the validation buffers, so it is skipped until they
    // are valid.
    if (mBuffersValid) {
        nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
        for (const auto& [built, shader] : entry->shaders) {
            if (shader->IsSupported(built, context, mBuffers.data(), device)) {
                cKRAutoRef<cIKRSceneGraphShader> same = shader;
                entry->shaders[context] = same;
                return;
            }
        }
    }
    cIKRSceneGraphMaterialParser* parser = Parser();
    if (parser == nullptr || !entry->definition) return;
    cKRAutoRef<cIKRSceneGraphShader> made;
    const int32_t status = parser->CreateShader(made.Receive(), entry->definition.Get(), mBuffers.data(), context);
    // The queue passes false here, so a failed precache puts no error shader in the map, and a
    // later GetShader can build again with the error shader as fallback.
    if (status != cIKRSceneGraphMaterialParser::kStatusOK && errorShaderAllowed) {
        made.Reset();
        parser->CreateErrorShader(made.Receive(), entry->definition.Get(), mBuffers.data(), context, status);
    }
    // With nothing stored, the next request for this context tries the build again.
    if (!made) return;
    cKRAutoRef<cIKRSceneGraphShader> pooled;
    // The pool may hand back an equal shader made earlier; that one is stored, and the reference
    // in made is dropped on return.
    if (ShareObject(made.Get(), cIKRSceneGraphShader::kIID, pooled.ReceiveVoid()) && pooled)
        entry->shaders[context] = pooled;
}

cIKRSceneGraphShader* cKRSceneGraphMaterialManager::GetShader(int32_t index, const cKRRenderShaderContext& context,
                                                              bool precache, uint32_t transformCount,
                                                              uint32_t morphTargetCount) {
    KR_ASSERT(KRIsMainThread());
    sEntry* entry = Live(index);
    if (entry == nullptr) return nullptr;
    auto found = entry->shaders.find(context);
    // A hit ends here, so candidates are queued on a miss alone, even with precache set.
    if (found != entry->shaders.end()) return found->second.Get();
    if (!entry->attributesRead) ReadAttributes(entry);
    BuildShader(entry, context, true);
    // Queued after the build so that keep can leave out the context just made.
    if (precache) QueueCandidates(entry, context, transformCount, morphTargetCount);
    // Looked up again, because BuildShader may have stored a shared shader, an error shader or
    // nothing.
    found = entry->shaders.find(context);
    return found == entry->shaders.end() ? nullptr : found->second.Get();
}

void cKRSceneGraphMaterialManager::QueueCandidates(sEntry* entry, const cKRRenderShaderContext& context,
                                                   uint32_t transforms, uint32_t morphs) {
    // A set, so variants reached by several routes are queued once per call. A request may still
    // match one queued by an earlier call; RunBuildQueue skips it if its shader exists by then.
    std::set<cKRRenderShaderContext, sContextLess> kept;
    auto keep = [&](const cKRRenderShaderContext& candidate) {
        if (entry->shaders.find(candidate) == entry->shaders.end()) kept.insert(candidate);
    };
    auto withLightSets = [&](const cKRRenderShaderContext& base) {
        for (size_t s = 0; s + kShaderCacheLightTypes <= entry->lightCountSets.size(); s += kShaderCacheLightTypes)
            keep(ShaderCacheWithLights(base, entry->lightCountSets.data() + s));
    };
    // The requested render type goes first and may be repeated in the entry's list; the repeats
    // collapse in kept.
    std::vector<uint32_t> renderTypes{context.GetRenderType()};
    for (int32_t type : entry->renderTypes) renderTypes.push_back(static_cast<uint32_t>(type));
    for (uint32_t type : renderTypes) {
        cKRRenderShaderContext b = context;
        // Old type bits are cleared before the new ones are set, otherwise the two types would be
        // merged.
        b.words[2] = (b.words[2] & ~(cKRRenderShaderContext::kRenderTypeMask << cKRRenderShaderContext::kRenderTypeShift)) |
                     ((type & cKRRenderShaderContext::kRenderTypeMask) << cKRRenderShaderContext::kRenderTypeShift);
        withLightSets(b);
        if (!entry->deformations) continue;
        // The requested pose and morph bits are removed so each variant starts undeformed.
        const uint32_t w = b.words[2] & ~kShaderCacheDeformationBits;
        const uint32_t poses = (transforms & cKRRenderShaderContext::kPoseCountMask)
                                   << cKRRenderShaderContext::kPoseCountShift |
                               cKRRenderShaderContext::kFlagSkinning;
        const uint32_t morphBits = (morphs & cKRRenderShaderContext::kMorphCountMask)
                                       << cKRRenderShaderContext::kMorphCountShift |
                                   cKRRenderShaderContext::kFlagMorphing;
        // Up to four words: plain, skinned, morphed and both. With 4 transforms, 2 morph targets
        // and 3 light sets, each word gives 1 + 3 candidates, 16 in total before duplicates go,
        // besides the 3 light variants offered above.
        std::vector<uint32_t> words{w};
        if (transforms != 0) words.push_back(w | poses);
        if (morphs != 0) words.push_back(w | morphBits);
        if (transforms != 0 && morphs != 0) words.push_back(w | poses | morphBits);
        for (uint32_t word : words) {
            cKRRenderShaderContext variant = b;
            variant.words[2] = word;
            keep(variant);
            withLightSets(variant);
        }
    }
    nKRGraphic4::cIVertexFormat* format =
        nKRGraphic4::GetVertexFormatRegistry()->GetFormat(context.GetVertexFormatIndex());
    for (const cKRRenderShaderContext& candidate : kept) mQueue.push_back({entry->name, candidate, format});
}

void cKRSceneGraphMaterialManager::RunBuildQueue() {
    if (mQueue.empty()) return;
    const uint64_t start = Now();
    // The time is looked at before each build: the first always runs.
    bool first = true;
    // A build is not interrupted, so one slow shader can run past the budget; the rest waits for
    // the next call.
    while (!mQueue.empty() && (first || Now() - start < kBuildBudgetMs)) {
        first = false;
        const sBuildRequest request = mQueue.front();
        mQueue.pop_front();
        // Requests carry a name, not an entry pointer, so a material removed since then is found
        // missing here and its request is dropped.
        sEntry* entry = Find(request.name.GetString());
        // The shader may have been built on demand while the request waited.
        if (entry != nullptr && entry->shaders.find(request.context) == entry->shaders.end())
            BuildShader(entry, request.context, false);
    }
}

std::vector<cIKRSceneGraphShader*> cKRSceneGraphMaterialManager::EnumerateShaders(int32_t index) {
    // One shader shared by three contexts is listed three times. The pointers are not counted
    // references, so they hold while something else, such as the entry, keeps the shaders.
    std::vector<cIKRSceneGraphShader*> out;
    if (const sEntry* entry = Live(index))
        for (const auto& [context, shader] : entry->shaders) out.push_back(shader.Get());
    return out;
}

cIKRMaterialAttributeTable* cKRSceneGraphMaterialManager::GetAttributeTable(int32_t index) const {
    const sEntry* entry = Live(index);
    return entry ? entry->attributes.Get() : nullptr;
}

std::vector<cKRRenderShaderContext> cKRSceneGraphMaterialManager::GetShaderContexts(int32_t index) const {
    // Walks the same map as EnumerateShaders, so the two lists match index by index while the
    // entry is unchanged.
    std::vector<cKRRenderShaderContext> out;
    if (const sEntry* entry = Live(index))
        for (const auto& [context, shader] : entry->shaders) out.push_back(context);
    return out;
}

// ---- dropping and rebuilding --------------------------------------------------------------

void cKRSceneGraphMaterialManager::ResetShaders(sEntry* entry) {
    // Attributes already read stay, so the next GetShader builds without parsing them again.
    entry->shaders.clear();
    entry->vertexFormats.clear();
    const int32_t name = entry->name.GetIndex();
    // Waiting requests go too, or the queue would refill the entry just emptied.
    std::erase_if(mQueue, [name](const sBuildRequest& request) { return request.name.GetIndex() == name; });
}

void cKRSceneGraphMaterialManager::RebuildEntry(sEntry* entry) {
    const tShaderMap previous = entry->shaders;  // the shaders live until the end
    // Emptied first so that BuildShader cannot pick an old shader from this map; contexts rebuilt
    // earlier in the loop can still be shared by later ones.
    entry->shaders.clear();
    for (const auto& [context, shader] : previous) BuildShader(entry, context, true);
}

void cKRSceneGraphMaterialManager::DropAllShaders() {
    // Entries stay in mTable with their attributes; shaders come back one by one as GetShader asks
    // for them.
    mShaderPool.Clear();
    mControllerPool.Clear();
    mQueue.clear();
    for (auto& [key, entry] : mTable) {
        entry->shaders.clear();
        entry->vertexFormats.clear();
    }
}

void cKRSceneGraphMaterialManager::FlushShaders(const char* name, uint32_t flags) {
    if (name != nullptr) {
        // Lowered before the lookup, so the case of the given name makes no difference; flags play
        // no part for a single material.
        if (sEntry* entry = Find(ShaderCacheLower(name).c_str())) ResetShaders(entry);
        return;
    }
    if (flags & 1) {
        // Has to run before DropAllShaders, which empties the pool this loop reads.
        for (cIKRShareableRenderObject* shader : mShaderPool.Members()) shader->ReleaseDeviceResources();
        GetKRSceneGraphTextureManager()->ReinitializeTextures();
    }
    DropAllShaders();
}

void cKRSceneGraphMaterialManager::RebuildShaders(const char* name, uint32_t flags) {
    if (name != nullptr) {
        if (sEntry* entry = Find(ShaderCacheLower(name).c_str())) RebuildEntry(entry);
        return;
    }
    std::vector<cKRAutoRef<cIKRShareableRenderObject>> kept;
    if (flags & 1) {
        // The references keep the old shaders alive until the function ends, past the clearing of
        // the pool and the maps.
        for (cIKRShareableRenderObject* shader : mShaderPool.Members()) kept.emplace_back(shader);
        for (auto& shader : kept) shader->ReleaseDeviceResources();
        // Emptied before the rebuild so that ShareObject does not find a pooled shader whose
        // device resources were just released.
        mShaderPool.Clear();
        mControllerPool.Clear();
        GetKRSceneGraphTextureManager()->ReinitializeTextures();
    }
    std::vector<sEntry*> entries;
    for (auto& [key, entry] : mTable) entries.push_back(entry.get());
    for (sEntry* entry : entries) RebuildEntry(entry);
}

// ---- validation buffers and device events -------------------------------------------------

void cKRSceneGraphMaterialManager::MakeValidationBuffers() {
    // Cleared first: each early return below leaves mBuffers null and mBuffersValid false, which
    // turns off the sharing test in BuildShader.
    mBuffersValid = false;
    mBuffers.fill(nullptr);
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    if (device == nullptr || !device->IsUsable()) return;
    // Made at the first usable device: the scene graph starts before the device does.
    for (uint32_t i = 0; i < cIKRSceneGraphShader::kValidationBufferCount; ++i) {
        // Buffer objects are kept from one device event to the next; Create is then called on them
        // again for the current device.
        if (mBufferObjects[i]) continue;
        const bool vertex = i < kShaderCacheHardwareIndices;
        const uint32_t classId = vertex ? nKRGraphic4::cVertexBuffer::kCLSID : nKRGraphic4::cIndexBuffer::kCLSID;
        if (!KRCreateInstance(classId, mBufferObjects[i].Receive()) || !mBufferObjects[i]) return;
    }
    for (uint32_t i = 0; i < cIKRSceneGraphShader::kValidationBufferCount; ++i) {
        const uint32_t kind = (i < kShaderCacheVertexBuffersPerKind || i == kShaderCacheHardwareIndices)
                                  ? nKRGraphic4::kBufferUsageHardware
                                  : nKRGraphic4::kBufferUsageSoftware;
        bool made = false;
        if (i < kShaderCacheHardwareIndices) {
            cKRAutoRef<nKRGraphic4::cIVertexBuffer> buffer;
            mBufferObjects[i]->QueryInterface(nKRGraphic4::cIVertexBuffer::kIID, buffer.ReceiveVoid());
            made = buffer && buffer->Create(device, kValidationVertexBytes, kind);
        } else {
            cKRAutoRef<nKRGraphic4::cIIndexBuffer> buffer;
            mBufferObjects[i]->QueryInterface(nKRGraphic4::cIIndexBuffer::kIID, buffer.ReceiveVoid());
            made = buffer && buffer->Create(device, kValidationIndexBytes, kind);
        }
        if (!made) return;
    }
    for (uint32_t i = 0; i < cIKRSceneGraphShader::kValidationBufferCount; ++i) {
        nKRGraphic4::cIBuffer* buffer = mBufferObjects[i].Get();
        void* bytes = buffer->Lock(true, 0, 0);
        if (bytes == nullptr) return;
        // Vertices are zeroed and the index buffers get 0, 1, 2, one triangle's worth.
        if (i < kShaderCacheHardwareIndices)
            std::memset(bytes, 0, kValidationVertexBytes);
        else
            std::memcpy(bytes, kShaderCacheIndices, sizeof kShaderCacheIndices);
        buffer->Unlock();
    }
    // Published after every buffer is created and filled, so a partial set is not seen.
    for (uint32_t i = 0; i < cIKRSceneGraphShader::kValidationBufferCount; ++i) mBuffers[i] = mBufferObjects[i].Get();
    mBuffersValid = true;
}

void cKRSceneGraphMaterialManager::OnDeviceEvent(int32_t kind) {
    if (kind != kShaderCacheDeviceUsable) return;
    // The buffers come first, since the rebuild hands them to the parser and to IsSupported. Flag
    // 1 then makes it release device resources and reinitialise the textures too.
    MakeValidationBuffers();
    RebuildShaders(nullptr, 1);
}

void cKRSceneGraphMaterialManager::Init() {
    KR_ASSERT(KRIsMainThread());
    mInitialized = true;
    ListenToDevice();
    // Leaves the buffers unset if no device is usable yet; the device event then makes them.
    MakeValidationBuffers();
}

void cKRSceneGraphMaterialManager::cDeviceListener::HandleMessage(uint32_t messageId, uintptr_t word, void* data,
                                                                  cIKRConnectable* source) {
    cKRConnectable::HandleMessage(messageId, word, data, source);
    if (messageId != kMsgCurrentDeviceEvent || data == nullptr) return;
    int32_t kind = 0;
    // memcpy reads the kind without assuming the message data is aligned or typed.
    std::memcpy(&kind, static_cast<const uint8_t*>(data) + kShaderCacheEventKindOffset, sizeof kind);
    mOwner->OnDeviceEvent(kind);
}

void cKRSceneGraphMaterialManager::ListenToDevice() {
    if (!mListener) mListener = new cDeviceListener(this);
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    if (!system) return;
    // A framework started again may put its system where the stopped one was: the
    // connection is made afresh.
    system->Disconnect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    system->Connect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = system.Get();
}

void cKRSceneGraphMaterialManager::StopListening() {
    if (mDeviceSource == nullptr) return;
    cKRServiceRef<cIKRConnectable> system(kSystemServiceID, cISystem::kIID);
    // The remembered pointer is used just when the service still returns that same object; a
    // system replaced or gone may have been destroyed, so it is not touched.
    if (system.Get() == mDeviceSource)
        mDeviceSource->Disconnect(kMsgCurrentDeviceEvent, mListener.Get(), kMsgCurrentDeviceEvent);
    mDeviceSource = nullptr;
}
