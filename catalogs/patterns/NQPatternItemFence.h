/*
 * Declares the fence item: its values, plain accessors for them, and the overrides that carry them
 * through property sets and copies. The base template supplies the reference count and the answer
 * to the fence interface id.
 */
#pragma once
#include "catalogs/patterns/NQPatternItem.h"

// Fences: rail, diagonal rail and post models, height and walking rules.
class cNQPatternItemFence final : public cNQPatternItemOfKind<cINQPatternItemFence> {
public:
    cNQPatternItemFence() : cNQPatternItemOfKind(kNQPatternKindFence) {}

    // Points into the member string, so the text is valid only until the rail is changed or the
    // item is destroyed.
    const char* GetRail() override { return mRail.c_str(); }
    const char* GetDiagRail() override { return mDiagRail.c_str(); }
    const char* GetPost() override { return mPost.c_str(); }
    uint32_t GetShowInCatalog() override { return mShowInCatalog; }
    float GetHeight() override { return mHeight; }
    uint32_t GetMayWalkOver() override { return mMayWalkOver; }
    uint32_t GetPostTileSpacing() override { return mPostTileSpacing; }

    bool Write(cIKRPropertySet& set) override;
    // Without "maywalkover" it becomes 0, without "posttilespacing" 1; other absent keys
    // keep their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;

    // Null becomes an empty string, as std::string must not be assigned a null pointer.
    void SetRail(const char* text) { mRail = text ? text : ""; }
    void SetDiagRail(const char* text) { mDiagRail = text ? text : ""; }
    void SetPost(const char* text) { mPost = text ? text : ""; }
    void SetShowInCatalog(uint32_t value) { mShowInCatalog = value; }
    void SetMayWalkOver(uint32_t value) { mMayWalkOver = value; }
    void SetPostTileSpacing(uint32_t value) { mPostTileSpacing = value; }
    void SetHeight(float value) { mHeight = value; }

private:
    // Private, so outside code can neither delete a fence nor place one on the stack; it lives by
    // its reference count.
    ~cNQPatternItemFence() override = default;
    std::string mRail;
    std::string mDiagRail;
    std::string mPost;
    uint32_t mShowInCatalog = 1;
    uint32_t mMayWalkOver = 0;
    // Same value as kDefaultPostTileSpacing, which Read uses; change both together so that new and
    // loaded fences agree.
    uint32_t mPostTileSpacing = 1;
    float mHeight = 0.0f;
};
