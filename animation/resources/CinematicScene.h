/*
 * Declares a reference-counted resource that is reached through two bases, the resource one and
 * the cinematic one. Objects start in Create and end through Release, as constructor and
 * destructor are private. The setters and Read fill the same four members that the getters and
 * Write use, and the version constants tell Read which fields a record holds.
 */
#pragma once
#include "animation/resources/ICinematicScene.h"
#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <vector>

// The "_cine" resource: the actors of a cinematic and three scene values.
class cCinematicScene final : public cSGResource, public cICinematicScene {
public:
    // Also written as the tag of each saved record, so a new value would no longer match the
    // records already saved.
    static constexpr uint32_t kCLSID = 0x4d51f042;
    static constexpr char kClassName[] = "cCinematicScene";
    static constexpr uint32_t kVersion = 4;
    // Version 2 added scene value A; version 3 the actor's object, groups and automatic
    // creation (and, in that version only, two strings nobody reads).
    static constexpr uint32_t kValueAVersion = 2;
    static constexpr uint32_t kFullActorVersion = 3;
    // Compared for equality, while the other two thresholds mean that version or later: version 4
    // has the full actors but not the two strings.
    static constexpr uint32_t kDiscardedStringsVersion = 3;

    // A new empty scene, answered through its resource interface.
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new cCinematicScene); }

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both bases bring their own reference counting methods. Sending them to cSGResource gives the
    // object one count, whichever interface a caller holds.
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }
    // Appends the actors read; below version 2 scene value A keeps its value.
    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    const char* GetNameSuffix() override { return "_cine"; }
    const char* GetTypeCode() override { return "5cs"; }

    void SetSceneValueA(int32_t value) override { mValueA = value; }
    void SetSceneString(const char* text) override { mSceneString.AssignCString(text ? text : ""); }
    void AddActor(const char* name, const char* sgObjectName, uint32_t renderGroups, bool required, bool autoCreate,
                  bool autoOrigin, const char* autoModel, const char* autoAnimList) override;
    void RemoveActor(int32_t index) override;
    void SetActorAutoAnimList(int32_t index, const char* text) override;
    void SetSceneValueB(int32_t value) override { mValueB = value; }
    int32_t GetSceneValueA() const override { return mValueA; }
    const char* GetSceneString() const override { return mSceneString.CStr(); }
    const char* GetActorName(int32_t index) const override;
    const char* GetActorSGObjectName(int32_t index) const override;
    uint32_t GetActorCinematicRenderGroups(int32_t index) const override;
    bool IsActorRequired(int32_t index) const override;
    bool IsActorAutoCreate(int32_t index) const override;
    bool IsActorAutoOrigin(int32_t index) const override;
    const char* GetActorAutoModel(int32_t index) const override;
    const char* GetActorAutoAnimList(int32_t index) const override;
    // Signed like the index arguments, so a loop from 0 up to this count needs no casts.
    int32_t GetActorCount() const override { return int32_t(mActors.size()); }
    int32_t GetSceneValueB() const override { return mValueB; }

private:
    // The initial values matter for loading: an actor from a record below version 3 keeps no
    // groups, both automatic flags off and empty texts.
    struct sActor {
        cKRString name;
        cKRString sgObjectName;
        uint32_t renderGroups = 0;
        bool required = false;
        bool autoCreate = false;
        bool autoOrigin = false;
        cKRString autoModel;
        cKRString autoAnimList;
    };

    cCinematicScene() = default;
    ~cCinematicScene() override = default;

    // Null outside the range.
    const sActor* Actor(int32_t index) const;
    // Static because it fills just the caller's actor, so a failure halfway leaves the scene's
    // list alone.
    static bool ReadActor(cIKRPersistInputSerializer* serializer, uint32_t version, sActor& actor);

    // A new scene that reads a version 1 record keeps this 1, since such a record has no value A.
    int32_t mValueA = 1;
    cKRString mSceneString;
    std::vector<sActor> mActors;
    // Present in every record version, so a successful Read always replaces it.
    int32_t mValueB = 0;
};
