/*
 * Holds a roof pattern's own data on top of the shared pattern item and hands it out through the
 * roof interface. Read, CopyFrom and the setters fill the fields; Write and the getters use them.
 */
#pragma once
#include "catalogs/patterns/NQPatternItem.h"

// Roof patterns: five texture names and whether the roof may use bump maps.
class cNQPatternItemRoof final : public cNQPatternItemOfKind<cINQPatternItemRoof> {
public:
    cNQPatternItemRoof() : cNQPatternItemOfKind(kNQPatternKindRoof) {}

    uint32_t GetMayUseBump() override { return mMayUseBump; }
    // Points into the field itself, so the pointer holds only until that field is next changed;
    // the same goes for the other texts.
    const char* GetTextureTop() override { return mTextureTop.c_str(); }
    const char* GetTextureTopBump() override { return mTextureTopBump.c_str(); }
    const char* GetTextureUnder() override { return mTextureUnder.c_str(); }
    const char* GetTextureEdges() override { return mTextureEdges.c_str(); }
    const char* GetTextureTrim() override { return mTextureTrim.c_str(); }

    bool Write(cIKRPropertySet& set) override;
    // Absent keys keep their field.
    bool Read(cIKRPropertySet& set) override;
    void CopyFrom(cINQPatternItem* other) override;

    // Null is stored as an empty text, here and in the other text setters.
    void SetTextureTop(const char* text) { mTextureTop = text ? text : ""; }
    void SetTextureTopBump(const char* text) { mTextureTopBump = text ? text : ""; }
    void SetTextureUnder(const char* text) { mTextureUnder = text ? text : ""; }
    void SetTextureEdges(const char* text) { mTextureEdges = text ? text : ""; }
    void SetTextureTrim(const char* text) { mTextureTrim = text ? text : ""; }
    void SetMayUseBump(uint32_t value) { mMayUseBump = value; }

private:
    ~cNQPatternItemRoof() override = default;
    std::string mTextureTop;
    std::string mTextureTopBump;
    std::string mTextureUnder;
    std::string mTextureEdges;
    std::string mTextureTrim;
    // A new item keeps 1 when its record has no "mayusebump" value.
    uint32_t mMayUseBump = 1;
};
