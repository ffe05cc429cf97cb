#pragma once
#include "camera/effects/INQEffectsExtension.h"
#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/Extension.h"

#include <cstdint>
#include <string>
#include <vector>

class cINQEffectsComponent;

// The effects extension. Its table keeps its entries in the order they were added, so
// saving, listing and the status text come out in the same order every run; a node
// carries a handful of effects, so lookups walk it. As a scene-graph record it is the
// "cExtension" part alone: the effects are saved through Write and Read.
class cNQEffectsExtension final : public cExtension, public cINQEffectsExtension {
public:
    static constexpr uint16_t kStreamVersion = 1;
    // Saved tables of this many entries or more are refused as damaged.
    static constexpr uint32_t kMaxStreamCount = 1000;
    static constexpr int32_t kDefaultLogLevel = 6;
    static constexpr int32_t kProblemLogLevel = 3;
    // Bones are searched for below the owner without entering subtrees of this mask bit.
    static constexpr int32_t kBoneSearchPruneBit = 14;
    static constexpr const char* kDebugEffectName = "debugEffect";
    static constexpr const char* kLocatorName = "locator";

    struct sKey {
        std::string effectName;
        std::string boneName;
        uint32_t id = 0;
        bool operator==(const sKey&) const = default;
    };
    struct sEntry {
        sKey key;
        cKRAutoRef<cINQEffect> effect;
        uint32_t tag = 0;
    };

    cNQEffectsExtension() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }
    // A new extension with this one's options and none of its effects (an effect is
    // bound to one node).
    cIExtension* Clone() override;
    bool IsSupportedInterface(uint32_t iid) override;
    const char* GetTypeName() override { return "effectActions"; }
    using cExtension::Read;
    using cExtension::Write;

    bool UpdateOwnerName() override;
    bool DoEffectAction(const sNQEffectAction& action) override;
    cINQEffect* AddEffect(uint32_t tag, const char* effectName, const char* boneName, uint32_t id) override;
    bool GetEffectIdsOnBone(const char* boneName, std::vector<uint16_t>* out) override;
    bool RemoveEffectObject(cINQEffect* effect) override;
    bool RemoveEffect(const char* effectName, const char* boneName, uint32_t id) override;
    cINQEffect* FindEffect(const char* effectName, const char* boneName, uint32_t id) override;
    void StopEffects(bool remove, uint32_t tag) override;
    void RemoveEffects(uint32_t tag) override;
    void Flush(bool force) override;
    void SetEffectOptionA(bool on) override;
    void SetEffectOptionB(bool on) override;
    void NotifyEffects(uint32_t a, uint32_t b, uint32_t c) override;
    void AttachEffects(int32_t kind, cIKRUnknown* target) override;
    void UnbindEffects() override;
    void RebindEffects() override;
    bool IsBound() override { return mBound; }
    bool AnyEffectRunning() override;
    void Read(cIKRIStream* stream) override;
    void Write(cIKROStream* stream) override;
    void SetDebugEffect(bool on) override { mDebugEffect = on; }
    void SetLogLevel(int32_t level) override { mLogLevel = level; }
    void DumpStatus() override;

    // "Effects status for '<owner>':", bound or unbound, then one line per entry.
    std::string FormatStatus() const;
    const std::vector<sEntry>& GetEntries() const { return mEntries; }
    const std::string& GetOwnerName() const { return mOwnerName; }

private:
    ~cNQEffectsExtension() override = default;

    // The node a bone name names: the owner for null, "" or "locator" (any case), else the
    // owner or the first transform node below it of that name; null when none.
    cIKRUnknown* ResolveBone(const char* boneName);
    // The effects component of the game set-up service, or null.
    static cINQEffectsComponent* EffectsComponent();
    // A new effect of that name from the component; null when it cannot be made.
    static cKRAutoRef<cINQEffect> MakeEffect(cINQEffectsComponent* component, const char* name, uint32_t tag);
    // Passes the extension's options on to the effect.
    void ApplyOptions(cINQEffect* effect) const;
    // The entry's index, or -1.
    int32_t FindEntry(const sKey& key) const;
    // Logs under "EffectsAction" at the level.
    void LogAction(int32_t level, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    std::vector<sEntry> mEntries;
    bool mBound = false;
    bool mOptionA = false;
    bool mOptionB = false;
    bool mDebugEffect = false;
    int32_t mLogLevel = kDefaultLogLevel;
    std::string mOwnerName;
};
