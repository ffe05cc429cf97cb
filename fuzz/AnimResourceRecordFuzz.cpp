// Reads arbitrary bytes as the record of an editable animation, an animation scene or a
// cinematic scene (the first byte chooses which; the rest is the record). A resource that
// reads is then queried and edited as the tools use it (targets, channels and IK chains
// searched and classified, detail channels stripped, entries and actors walked) and
// written again.
#include "animation/channels/ISharedChannel.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKTarget.h"
#include "animation/packed/IAnimTarget.h"
#include "animation/resources/AnimResource.h"
#include "animation/resources/AnimScene.h"
#include "animation/resources/CinematicScene.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRString.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "math/KRMathCOMDirector.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <vector>

namespace {

// Records of a few targets, chains and entries are a few kilobytes.
constexpr size_t kMaxLen = 16384;
// The first byte modulo 3 indexes this table, so its order gives the meaning of existing inputs,
// and the modulus must change with its length.
constexpr uint32_t kTypes[] = {cAnimResource::kCLSID, cAnimScene::kCLSID, cCinematicScene::kCLSID};

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRAnimCOMDirector());
    });
}

void UseChain(cIIKChain* chain, cISharedChannel* channel) {
    // A null channel is searched for as id 0 and type 0, so the chain's lookups run either way.
    const uint32_t id = channel ? channel->GetNameId() : 0;
    chain->MatchesChannel(id, channel ? channel->GetTypeParam() : 0);
    chain->IsPositionChannel(id);
    for (uint32_t t = 0; t < chain->GetTargetCount(); ++t) {
        const cIIKTarget* target = chain->GetTarget(t);
        target->IsFirstPosition(id);
        // The chain is asked to find a target it has just handed out, which takes the lookup down
        // its matching path.
        chain->FindTarget(target);
    }
}

void UseAnim(cIAnimResource* anim) {
    anim->GetSidePhase(false);
    anim->GetSidePhase(true);
    cKRString value;
    anim->GetProperty("speed", value);
    // The property is set after it has been looked up, so the lookup sees the content that was
    // read, while the record written at the end is made from the edited animation.
    anim->SetProperty("speed", "3");
    anim->HasIKTargetIndex(1);
    anim->CountBoneTargets();
    for (uint32_t t = 0; t < anim->GetTargetCount(); ++t) {
        cIAnimTarget* target = anim->GetTarget(t);
        anim->IndexOfTarget(target);
        for (uint32_t c = 0; c < target->GetChannelCount(); ++c) {
            target->IsChannelOutsideIK(c);
            target->IsIKPositionChannel(c);
            cISharedChannel* channel = target->GetChannel(c);
            target->FindChannel(channel->GetName(), channel->GetTypeParam());
            // Every chain of the target is tried with every channel, not only with the channels it
            // drives, so both matching and non-matching pairs occur. The cost grows with channels
            // times chains times chain targets.
            for (uint32_t k = 0; k < target->GetIKChainCount(); ++k) UseChain(target->GetIKChain(k), channel);
        }
        for (uint32_t k = 0; k < target->GetIKChainCount(); ++k)
            target->FindIKChain(target->GetIKChain(k)->GetName());
    }
    // Stripping edits the animation, so it comes after the loops above, which hold channel
    // pointers and indices. The write that follows works on the stripped result.
    anim->StripDetailChannels();
}

void UseScene(cIAnimScene* scene) {
    for (int32_t i = 0; i < scene->GetEntryCount(); ++i) scene->GetOtherObjectName(i);
    // The entry is added after the walk and before the ticks are made relative, so the conversion
    // runs on a scene that has been edited, not just read.
    scene->AddEntry(25.0f, "added", nullptr, nullptr, nullptr, nullptr);
    scene->MakeTicksRelative();
}

void UseCinematic(cICinematicScene* scene) {
    for (int32_t i = 0; i < scene->GetActorCount(); ++i) scene->GetActorAutoAnimList(i);
    scene->SetActorAutoAnimList(0, "list");
    // The index is the last actor: 2 for three actors, and -1 for a scene with none. The count is
    // signed, so the subtraction does not wrap.
    scene->RemoveActor(scene->GetActorCount() - 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader || size == 0) return 0;
    // A first byte of 7 gives 7 % 3 = 1, an animation scene. The byte is not part of the record,
    // which starts at data + 1 and may be empty.
    const uint32_t type = kTypes[data[0] % 3];
    cKRAutoRef<cIKRPersistObject> root;
    if (!KRCreateInstance(type, root.Receive()) || !root) return 0;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data + 1, data + size)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cISGResource> resource;
    if (!root->QueryInterface(cISGResource::kIID, resource.ReceiveVoid())) return 0;
    // The cast relies on each class in kTypes deriving from cSGResource; a type added there must
    // do so too. The key carries the same type as the object created and is set before the graph
    // is read.
    static_cast<cSGResource*>(resource.Get())->SetKey({type, 0x7f000001, 1, 0});
    // Only a resource that read completely goes on to the queries, edits and write below.
    if (!reader->ReadGraph(root.Get(), record->GetIStream(), nullptr)) return 0;
    cKRAutoRef<cIAnimResource> anim;
    // The interfaces the root answers decide which exercises run, so the type chosen above need
    // not be tested again.
    if (root->QueryInterface(cIAnimResource::kIID, anim.ReceiveVoid())) UseAnim(anim);
    cKRAutoRef<cIAnimScene> scene;
    if (root->QueryInterface(cIAnimScene::kIID, scene.ReceiveVoid())) UseScene(scene);
    cKRAutoRef<cICinematicScene> cinematic;
    if (root->QueryInterface(cICinematicScene::kIID, cinematic.ReceiveVoid())) UseCinematic(cinematic);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    // The graph is written after the edits, so the writer meets added entries, removed actors and
    // stripped channels. Without a writer this step is skipped.
    if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(root.Get(), out->GetOStream(), nullptr);
    return 0;
}
