#include "characters/faces/NQFaceSystem.h"

#include "characters/faces/NQFaceCodes.h"
#include "characters/faces/NQFaceCommands.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceResourceFactory.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/persist/KRStringSetResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/resources/IShape.h"

#include <cstdlib>
#include <new>

namespace {

constexpr const char* kNQFaceSystemPackageFile = "FaceInfo.package";
constexpr uint32_t kNQFaceSystemGameMode = 1;
constexpr float kNQFaceSystemOverlayOn = 0.5f;

cKRString NQFaceSystemFolderForm(const cKRString& folder) {
    cKRString form(folder);
    if (!form.IsEmpty() && !form.EndsWith("/") && !form.EndsWith("\\")) form += "/";
    return form;
}

}  // namespace

cNQFaceSystem::cNQFaceSystem() : cKRSystemService(kServiceID, kPriority), mHeap(std::malloc) {
    NQSetFaceSystemMemory(this);
    ClearFaceInfo();
    ResetFaceState();
}

cNQFaceSystem::~cNQFaceSystem() {
    ClearFaceInfo();
    ResetFaceState();
    // Empty every collaborator's containers while the counts can still be kept, then stop
    // being the face memory: a later face system must not reach this one.
    mGeometry.Empty();
    mParents.Empty();
    mBlending.Empty();
    mHistory.Empty();
    if (NQGetFaceSystemMemory() == this) NQSetFaceSystemMemory(nullptr);
}

cIKRUnknown* cNQFaceSystem::Create() { return static_cast<cIKRSystemService*>(new cNQFaceSystem); }

bool cNQFaceSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cINQFaceSystem::kIID) {
        *out = static_cast<cINQFaceSystem*>(this);
        AddRef();
        return true;
    }
    return cKRSystemService::QueryInterface(iid, out);
}

bool cNQFaceSystem::Init() {
    if (!cKRSystemService::Init()) return false;
    RegisterFaceResourceFactory();
    LoadFaceInfo();
    NQRegisterFaceCommands();
    if (cIKRCOM* com = KRGetCOM()) com->GenerateID(&mInstanceNumber);
    return true;
}

void cNQFaceSystem::RegisterFaceResourceFactory() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return;
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    factory.Adopt(static_cast<cNQFaceResourceFactory*>(
        static_cast<cKRPersistResourceFactory*>(cNQFaceResourceFactory::Create())));
    factory->AddRef();
    // The manager keeps the factory alive from here on.
    manager->RegisterFactory(cNQFaceResourceFactory::kCLSID, cNQFaceResource::kCLSID, factory);
}

bool cNQFaceSystem::Shutdown() {
    ClearFaceInfo();
    ResetFaceState();
    mGeometry.ClearSkeletons();
    return cKRSystemService::Shutdown();
}

void cNQFaceSystem::Reset(uint32_t flags) {
    if (flags & kResetMorphs) mBlending.ForgetMorphs();
    if (flags & (kResetMorphs | kResetRegions)) mGeometry.Clear();
    if (flags & kResetRegions) mBlending.ForgetRegions();
    if (flags & kResetEntries) {
        ClearFace();
        mHistory.ClearPresets();
    }
}

void cNQFaceSystem::AddFaceInfo(const sNQFaceInfo& info) { mParents.AddFaceInfo(info); }

void cNQFaceSystem::ResetFaceState() {
    mBlending.ForgetSources();
    // The face geometry records stay (marked for a rebuild): only the sources they were
    // built from are forgotten.
    mGeometry.ForgetSources();
    ClearFace();
    mMaterials.ResetTones();
    mBlending.ForgetRegionMasks();
}

void cNQFaceSystem::ClearFaceInfo() { mParents.ClearFaceInfo(); }

cIShape* cNQFaceSystem::GetNeutralFaceShape(int32_t ageCode, int32_t genderCode) {
    return mGeometry.GetNeutralFaceShape(ageCode, genderCode);
}

cIGeometryDataContainer* cNQFaceSystem::GetContainerCopy(const cKRResKey& key) {
    return mGeometry.GetContainerCopy(key);
}

cNQFaceGeometry* cNQFaceSystem::GetFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) {
    return mGeometry.GetFaceGeometry(ageCode, genderCode, level);
}

void cNQFaceSystem::BuildFaceGeometry(cNQFaceGeometry& record) { mGeometry.BuildFaceGeometry(record); }

bool cNQFaceSystem::GetFaceBoneTransform(int32_t ageCode, int32_t genderCode, const char* boneName,
                                         Vector3f* position, Quaternionf* rotation) {
    return mGeometry.GetFaceBoneTransform(ageCode, genderCode, boneName, position, rotation);
}

void cNQFaceSystem::GetMeshOverlayAttachments(int32_t ageCode, int32_t genderCode,
                                              std::vector<cKRAutoRef<cIShape>>& shapes,
                                              std::vector<uint32_t>* categories) {
    mOverlays.GetMeshOverlayAttachments(ageCode, genderCode, shapes, categories);
}

bool cNQFaceSystem::FitMeshOverlay(const cNQFaceEntry& entry, cNQFaceGeometry& record) {
    return mOverlays.FitMeshOverlay(entry, record, mMaterials.GetSkinTone(), mMaterials.GetHairTone());
}

void cNQFaceSystem::UpdateOverlayAttachments(cNQFaceGeometry& record) { mOverlays.UpdateOverlayAttachments(record); }

void cNQFaceSystem::UpdateOverlayAttachment(cNQFaceGeometry& record, cNQFaceOverlayAttachment& attachment) {
    mOverlays.UpdateOverlayAttachment(record, attachment);
}

void cNQFaceSystem::FitSelectedMeshOverlays(int32_t ageCode, int32_t genderCode,
                                            const std::vector<const cNQFaceEntry*>& selected) {
    mOverlays.FitSelectedMeshOverlays(ageCode, genderCode, selected, mMaterials.GetSkinTone(),
                                      mMaterials.GetHairTone());
}

void cNQFaceSystem::BlendParents(cINQFaceResource* parentA, cINQFaceResource* parentB,
                                 const std::vector<cKRString>& selections, std::vector<cKRString>& report) {
    mParents.BlendParents(parentA, parentB, selections, report);
}

void cNQFaceSystem::AddBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float minimum, float maximum) {
    mParents.AddBlendLimits(ageCode, genderCode, regionA, regionB, minimum, maximum);
}

void cNQFaceSystem::GetBlendLimits(int32_t ageCode, int32_t genderCode, const char* regionA, const char* regionB,
                                   float* minimum, float* maximum) {
    mParents.GetBlendLimits(ageCode, genderCode, regionA, regionB, minimum, maximum);
}

void cNQFaceSystem::ListRegionPairs(std::vector<cKRString>& out) { mParents.ListRegionPairs(out); }

bool cNQFaceSystem::GetRegionDisplacement(int32_t ageCode, int32_t genderCode, const char* region,
                                          Vector3f* displacement) {
    return mBlending.GetRegionDisplacement(ageCode, genderCode, region, displacement);
}

void cNQFaceSystem::RegisterCustomFace(cINQFaceResource* face, const char* name) {
    mBlending.RegisterCustomFace(face, name);
}

void cNQFaceSystem::UnregisterCustomFace(const char* name) { mBlending.UnregisterCustomFace(name); }

void cNQFaceSystem::EncodeFaceResource(cINQFaceResource* source, cINQFaceResource* target) {
    mConverter.EncodeFaceResource(source, target);
}

void cNQFaceSystem::DecodeFaceResourceV2(cINQFaceResource* stored, cINQFaceResource* target) {
    mConverter.DecodeFaceResourceV2(stored, target);
}

void cNQFaceSystem::DecodeFaceResource(cINQFaceResource* stored, cINQFaceResource* target, uint32_t version) {
    mConverter.DecodeFaceResource(stored, target, version);
}

void cNQFaceSystem::ExportFace(cINQFaceResource* face) { mConverter.ExportFace(face); }

void cNQFaceSystem::BlendFace(cNQFaceGeometry& record) { mBlending.BlendFace(record); }

void cNQFaceSystem::ApplyCustomFaceEntry(const cNQFaceEntry& entry, cNQFaceGeometry& record) {
    mBlending.ApplyCustomFaceEntry(entry, record);
}

void cNQFaceSystem::ApplyMorphEntry(const cNQFaceEntry& entry, const tNQFaceVector<float>& weights,
                                    cNQFaceGeometry& record) {
    mBlending.ApplyMorphEntry(entry, weights, record);
}

const cNQFaceSystem::tWeights* cNQFaceSystem::GetRegionWeights(int32_t ageCode, int32_t genderCode, int32_t level,
                                                               const char* region) {
    return mBlending.GetRegionWeights(ageCode, genderCode, level, region);
}

cNQFaceSystem::tWeights& cNQFaceSystem::GetRegionMask(int32_t ageCode, int32_t genderCode, int32_t level) {
    return mBlending.GetRegionMask(ageCode, genderCode, level);
}

void cNQFaceSystem::RecomputeFaceNormals(cNQFaceGeometry& record) { mBlending.RecomputeFaceNormals(record); }

void cNQFaceSystem::WriteBackFaceGeometry(int32_t ageCode, int32_t genderCode, int32_t level) {
    mBlending.WriteBackFaceGeometry(ageCode, genderCode, level);
}

void* cNQFaceSystem::Allocate(uint32_t size) {
    // A failed heap raises before anything is counted: the containers rely on it.
    void* block = mHeap(size ? size : 1);
    if (!block) throw std::bad_alloc();
    mCurrentBytes += size;
    if (mCurrentBytes > mPeakBytes) mPeakBytes = mCurrentBytes;
    return block;
}

void cNQFaceSystem::Free(void* block, uint32_t size) {
    if (mCurrentBytes >= size) mCurrentBytes -= size;
    std::free(block);
}

void cNQFaceSystem::LoadFaceInfo() {
    tNQPathList folders;
    NQGetDirectoryPathList(kFaceInfoDirectory, &folders);
    for (const cKRString& folder : folders) {
        cKRString path(folder);
        // A folder entry names the folder; the file is the package within it.
        if (KRDirectoryExists(path)) {
            path = NQFaceSystemFolderForm(folder);
            path += kNQFaceSystemPackageFile;
        }
        if (!KRFileExists(path) || KRDirectoryExists(path)) continue;
        if (LoadFaceInfoFrom(path)) return;
    }
}

bool cNQFaceSystem::LoadFaceInfoFrom(const cKRString& path) {
    cKRString drive, directory, name;
    KRSplitPath(path, &drive, &directory, &name, nullptr);
    drive += directory.CStr();
    cINQPersistSystem* game = nullptr;
    if (!NQGetPersistSystem(&game)) return false;
    cKRAutoRef<cINQPersistSystem> hold;
    hold.Adopt(game);
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!game->OpenPackage(cIKRResKeyMapper::kIID, mapper.ReceiveVoid(), kNQFaceSystemGameMode, drive, name,
                           kNQKindPackage, true) ||
        !mapper || !mapper->GetSegment())
        return false;
    cIKRDBSegment* segment = mapper->GetSegment();
    // The game's face information is only ever read.
    if (segment->IsOpenForWrite()) segment->Close();
    segment->SetOpenOptions(1, 0);
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    const cKRResKey key{kNQFaceInfoType, mapper->GetGroup(), kNQFaceInfoInstance, 0};
    cKRAutoRef<cIKRDBRecord> record;
    if (!manager->OpenRecordForKey(key, record.Receive(), false) || !record) return false;
    cKRAutoRef<cIKRDBRecordStream> stream;
    bool opened = record->QueryInterface(cIKRDBRecordStream::kIID, stream.ReceiveVoid());
    if (opened) {
        sNQFaceInfo info;
        // A damaged record still gives what it held before the damage.
        NQReadFaceInfoRecord(stream, info);
        AddFaceInfo(info);
    }
    stream.Reset();
    manager->CloseRecordAndRelease(record.Get());
    record.Detach();
    return opened;
}


void cNQFaceSystem::AddRegionEntry(const char* regions) { mHistory.Append(regions, cNQFaceEntry::kRegion, 0.0f); }

void cNQFaceSystem::AddMarkerEntry() { mHistory.Append("", cNQFaceEntry::kMarker, 0.0f); }

void cNQFaceSystem::SetOverlayEntry(const char* guidText, bool on) { mHistory.SetOverlay(guidText, on); }

void cNQFaceSystem::AddCustomFaceEntry(const char* name, float amount) {
    if (const cNQFaceEntry* last = mHistory.AddCustomFace(name, amount)) mBlending.StepCustomFace(*last);
}

void cNQFaceSystem::AddMorphEntry(const char* guidText, float amount) {
    tNQFaceVector<float> changes;
    if (const cNQFaceEntry* last = mHistory.AddMorph(guidText, amount, changes)) mBlending.StepMorph(*last, changes);
}

void cNQFaceSystem::PopEntry(bool keep) {
    if (mHistory.Pop(keep)) mBlending.Invalidate();
}

void cNQFaceSystem::RedoEntry() {
    cNQFaceEntry entry;
    if (!mHistory.TakeRedo(entry)) return;
    const char* name = entry.name.c_str();
    switch (entry.kind) {
    case cNQFaceEntry::kRegion: AddRegionEntry(name); break;
    case cNQFaceEntry::kCustomFace: AddCustomFaceEntry(name, entry.amount); break;
    case cNQFaceEntry::kMorph: AddMorphEntry(name, entry.amount); break;
    case cNQFaceEntry::kOverlay: SetOverlayEntry(name, entry.amount > kNQFaceSystemOverlayOn); break;
    case cNQFaceEntry::kMarker: AddMarkerEntry(); break;
    default: break;
    }
}

void cNQFaceSystem::ClearFace() {
    mHistory.Clear();
    mBlending.Invalidate();
}

void cNQFaceSystem::SavePreset(int32_t key) { mHistory.SavePreset(key); }

void cNQFaceSystem::RestorePreset(int32_t key) {
    if (mHistory.RestorePreset(key)) mBlending.Invalidate();
}

void cNQFaceSystem::ZeroOverlayEntries(int32_t subtype, int32_t bin) {
    mHistory.ZeroOverlayEntries(subtype, bin, &mMaterials.GetSkinTone(), &mMaterials.GetHairTone());
}

float cNQFaceSystem::GetMorphWeight(const char* name) { return mHistory.GetMorphWeight(name); }

float cNQFaceSystem::GetCustomFaceWeight(const char* name) { return mHistory.GetCustomFaceWeight(name); }

bool cNQFaceSystem::IsLevelEnabled(int32_t level) {
    if (level == 0) return true;
    return level > 0 && mHigherLevelsEnabled;
}

std::vector<std::string> cNQFaceSystem::MakeFaceLayers(int32_t ageCode, int32_t genderCode, bool retry) {
    return mMaterials.MakeFaceLayers(ageCode, genderCode, retry);
}

int32_t cNQFaceSystem::BuildFaceMaterial(int32_t ageCode, int32_t genderCode, int32_t option) {
    return mMaterials.BuildFaceMaterial(ageCode, genderCode, option);
}

int32_t cNQFaceSystem::CreateCustomFaceMaterial(const char* sourceName, cIKRDBSegment* segment, const char* name,
                                                uint32_t group, uint32_t) {
    return mMaterials.CreateCustomFaceMaterial(sourceName, segment, name, group);
}

bool cNQFaceSystem::IsOverlaySelected(int32_t ageCode, int32_t genderCode, const char* guidText) {
    return mMaterials.IsOverlaySelected(ageCode, genderCode, guidText);
}

void cNQFaceSystem::ApplyCustomAppearance(const char* materialName, bool clearFirst) {
    if (clearFirst) ClearFace();
    mMaterials.ReadCustomAppearance(materialName, [this](const char* guid) { SetOverlayEntry(guid, true); });
}

void cNQFaceSystem::RebuildFace(int32_t ageCode, int32_t genderCode, bool all) {
    cIShape* shape = GetNeutralFaceShape(ageCode, genderCode);
    if (!shape) return;
    std::vector<int32_t> levels;
    shape->GetLevels(&levels);
    // Without all, the level the shape shows now (its first when it shows none).
    if (!all && !levels.empty()) {
        const int32_t current = shape->GetCurrentLevel();
        levels.assign(1, current >= 0 ? current : levels.front());
    }
    for (int32_t level : levels) {
        if (!shape->GetGeometry(level)) continue;
        for (uint32_t i = 0; i < kNQFaceCombinations; ++i) {
            const int32_t age = all ? int32_t(i >> 1) : NQFaceFoldAge(ageCode);
            const int32_t gender = all ? int32_t(i & 1) : (genderCode & 1);
            if (!all && i != NQFaceCombination(ageCode, genderCode)) continue;
            cNQFaceGeometry* record = GetFaceGeometry(age, gender, level);
            if (!record) continue;
            BlendFace(*record);
            RecomputeFaceNormals(*record);
            WriteBackFaceGeometry(age, gender, level);
            UpdateOverlayAttachments(*record);
        }
        mBlending.SetCurrentFace(NQFaceFoldAge(ageCode), genderCode, level);
    }
}
