/*
 * Draws text by one of two routes that BeginDraw picks by trying to lock the target. DrawGlyphs
 * and EndDraw follow that choice, so they belong after a BeginDraw on the same target. On the
 * device route each glyph is looked up by font and character, packed into the shared atlas if it
 * is missing, and painted as a textured rectangle. Pen, glyph maps and atlas pixels describe one
 * packing and are reset together.
 */
#include "buffers2d/canvas/TovTextDrawer.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRGraphic4App.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"

#include <algorithm>
#include <list>
#include <utility>

namespace {

constexpr uint32_t kAtlasFormat = kTovFormatA4R4G4B4;
constexpr uint32_t kAtlasBits = 16;
constexpr uint32_t kClearLock = kTovLockWrite | 0x01;
constexpr uint32_t kCopyLock = kTovLockWrite | 0x40;
constexpr size_t kMapBucketHint = 100;
// Textured fills take the texel's alpha times the colour, blended over the target.
constexpr int32_t kBlendModulated = 3;
constexpr int32_t kBlendOpaque = 0;

bool ClearBuffer(cITovBuffer* buffer) {
    if (!buffer->Lock(kClearLock)) return false;
    buffer->Clear(0, nullptr);
    buffer->Unlock(kClearLock);
    return true;
}

}  // namespace

cIKRUnknown* cTovTextDrawer::Create() { return static_cast<cIKRFontRenderer*>(new cTovTextDrawer); }

cTovTextDrawer::cTovTextDrawer() {
    mGlyphMaps.reserve(kMapBucketHint);
    // Every colour bit set, alpha the coverage's top four bits.
    for (uint32_t i = 0; i < 256; ++i) mCoverage[i] = uint16_t(0x0fff | (i >> 4) << 12);
    // When this yields no renderer, pass-through drawing reports failure.
    KRCreateInstance(kInnerRendererCLSID, mFontRenderer.Receive());
}

bool cTovTextDrawer::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRFontRenderer::kIID) return KRAnswerInterface<cIKRFontRenderer>(this, out);
    return false;
}

bool cTovTextDrawer::Attach(cIKRFont*) { return true; }

bool cTovTextDrawer::Detach(cIKRFont* font) {
    // The map is keyed by the font's address, so a later font at that address must not find these
    // positions.
    mGlyphMaps.erase(font);
    return true;
}

// --- atlas ------------------------------------------------------------------------------

bool cTovTextDrawer::SetAtlasSize(int32_t width, int32_t height) {
    mAtlasWidth = width;
    mAtlasHeight = height;
    // Dropping the old atlas first means a failed build leaves none, and the next device BeginDraw
    // tries again.
    mAtlas.Reset();
    return BuildAtlas();
}

bool cTovTextDrawer::BuildAtlas() {
    cKRAutoRef<cITovBuffer> atlas;
    if (!KRCreateInstance(cTovBuffer::kCLSID, atlas.Receive()) ||
        !atlas->Init(mAtlasWidth, mAtlasHeight, kAtlasFormat, kAtlasBits))
        return false;
    ClearBuffer(atlas);
    // Stored only once initialised, so mAtlas is never half built.
    mAtlas = atlas;
    ResetAtlas();
    return true;
}

void cTovTextDrawer::ResetAtlas() {
    mPenX = mPenY = mRowHeight = 0;
    // The atlas is shared, so every font's positions go; a kept one would point at a slot given to
    // another glyph.
    mGlyphMaps.clear();
    if (mAtlas && mAtlas->IsInitialized()) ClearBuffer(mAtlas);
}

bool cTovTextDrawer::FitsAtlas(const cKRGlyphPlacement& glyph) const {
    // The extra 1 is the gap kept after a glyph, so a 256 atlas takes at most 255 a side; 64-bit
    // sums cannot overflow.
    return glyph.width >= 0 && glyph.height >= 0 && int64_t(glyph.width) + 1 <= mAtlasWidth &&
           int64_t(glyph.height) + 1 <= mAtlasHeight;
}

cTovTextDrawer::GlyphMap& cTovTextDrawer::CurrentMap(cIKRFont* font) {
    auto [entry, added] = mGlyphMaps.try_emplace(font);
    if (added) entry->second.reserve(kMapBucketHint);
    return entry->second;
}

void cTovTextDrawer::CopyCoverage(cITovBuffer* buffer, const cKRGlyphPlacement& glyph, int32_t x, int32_t y) {
    if (buffer->GetBytesPerPixel() != 2 || !glyph.source) return;
    for (int32_t row = 0; row < glyph.height; ++row) {
        const uint8_t* from = glyph.source + intptr_t(row) * glyph.sourcePitch;
        auto* to = reinterpret_cast<uint16_t*>(buffer->GetData() + intptr_t(y + row) * buffer->GetPitch()) + x;
        // Coverage 0x80 becomes 0x8fff: white with alpha 8 of 15, which the text colour then
        // tints.
        for (int32_t column = 0; column < glyph.width; ++column) to[column] = mCoverage[from[column]];
    }
}

std::optional<cTovTextDrawer::AtlasPosition> cTovTextDrawer::AddGlyph(cIKRFont* font, const cKRGlyphPlacement& glyph,
                                                                      bool resetAllowed) {
    // A glyph larger than the atlas would be copied past its end.
    if (!FitsAtlas(glyph)) return std::nullopt;
    const int32_t w = glyph.width, h = glyph.height;
    // Glyphs are packed left to right in rows. In a 256 wide atlas with the pen at 250, a glyph 10
    // wide needs 261 and goes to the next row.
    if (mPenX + w + 1 > mAtlasWidth || mPenY + h + 1 > mAtlasHeight) {
        mPenY += mRowHeight;
        mPenX = 0;
        if (mPenY + h + 1 > mAtlasHeight) {
            if (!resetAllowed) return std::nullopt;
            // The pen is back at 0, 0, where the size test above guarantees a fit.
            ResetAtlas();
        }
        mRowHeight = h;
    } else {
        mRowHeight = std::max(mRowHeight, h + 1);
    }
    const AtlasPosition position{mPenX, mPenY};
    // Recorded after any reset, which would have wiped the entry.
    CurrentMap(font)[glyph.character] = position;
    if (mAtlas && mAtlas->Lock(kCopyLock)) {
        CopyCoverage(mAtlas, glyph, mPenX, mPenY);
        mAtlas->Unlock(kCopyLock);
    }
    mPenX += w + 1;
    return position;
}

// --- drawing ----------------------------------------------------------------------------

bool cTovTextDrawer::BeginDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) {
    mPassThrough = true;
    mOriginX = mOriginY = 0;
    cKRAutoRef<cITovBufferCanvas> canvas;
    if (KRQueryInterface(target, canvas.Receive())) {
        if (cITovShapeRenderer* renderer = canvas->BeginCanvas()) {
            TovSurfaceDesc surface;
            // The lock serves only as a test of whether the pixels can be reached; the inner
            // renderer does the drawing and needs the origin read here.
            if (renderer->LockSurface(&surface, true)) {
                renderer->GetOrigin(&mOriginX, &mOriginY);
                renderer->UnlockSurface();
                canvas->EndCanvas();
            } else {
                renderer->UnlockSurface();
                // The canvas stays open for DrawGlyphs and is closed by EndDraw.
                mShapeRenderer = renderer;
                mPassThrough = false;
            }
        }
    }
    if (mPassThrough) return mFontRenderer && mFontRenderer->BeginDraw(font, target, mode);
    if (!mAtlas) BuildAtlas();
    CurrentMap(font);
    return true;
}

void cTovTextDrawer::EndDraw(cIKRFont* font, cITovBuffer* target, int32_t mode) {
    if (mPassThrough) {
        if (mFontRenderer) mFontRenderer->EndDraw(font, target, mode);
        return;
    }
    cKRAutoRef<cITovBufferCanvas> canvas;
    if (KRQueryInterface(target, canvas.Receive())) canvas->EndCanvas();
}

bool cTovTextDrawer::DrawGlyphs(cIKRFont* font, cITovBuffer* target, const cKRGlyphPlacement* placements,
                                uint32_t count, int32_t mode, const uint32_t* colour, const cKRRect* clip) {
    if (mPassThrough) {
        if (!mFontRenderer) return false;
        // The caller's records stay as they are: a copy moves by the origin.
        std::vector<cKRGlyphPlacement> moved(placements, placements + count);
        for (cKRGlyphPlacement& p : moved) {
            p.left += mOriginX, p.right += mOriginX;
            p.top += mOriginY, p.bottom += mOriginY;
        }
        cKRRect movedClip;
        if (clip)
            movedClip = {clip->left + mOriginX, clip->top + mOriginY, clip->right + mOriginX, clip->bottom + mOriginY};
        return mFontRenderer->DrawGlyphs(font, target, moved.data(), count, mode, colour, clip ? &movedClip : nullptr);
    }
    if (!mShapeRenderer || !colour) return false;
    return DrawOnDevice(font, placements, count, *colour, clip);
}

bool cTovTextDrawer::DrawOnDevice(cIKRFont* font, const cKRGlyphPlacement* placements, uint32_t count,
                                  uint32_t colour, const cKRRect* clip) {
    cITovShapeRenderer* r = mShapeRenderer.Get();
    uint8_t red = uint8_t(colour >> 16), green = uint8_t(colour >> 8), blue = uint8_t(colour);
    // The byte split stands when there is no graphics system; otherwise its own split replaces it.
    if (nKRGraphic4::cIApp* graphics = KRGetGraphicsSystem()) graphics->SplitColor(colour, &red, &green, &blue);
    r->SetColor0(0xff000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    r->SaveView();
    if (clip) r->SetClip(clip);
    r->SaveState();
    r->SetBlendMode(kBlendModulated);
    r->SetModulate(true);

    std::list<const cKRGlyphPlacement*> pending;
    for (uint32_t i = 0; i < count; ++i) pending.push_back(&placements[i]);
    // Each pass draws what it can, and the flags open up only when a pass placed nothing: first
    // adding, then a reset. Cached glyphs are thus drawn before a reset could wipe them. With A
    // cached and B and C new, pass one draws A, pass two sets allowAdd, and pass three adds and
    // draws B and C.
    bool allowAdd = false, allowReset = false;
    std::vector<std::pair<const cKRGlyphPlacement*, AtlasPosition>> batch;
    std::vector<const cKRGlyphPlacement*> alone;
    // Every pass removes a glyph, raises a flag or leaves, so the loop ends.
    while (!pending.empty()) {
        batch.clear();
        alone.clear();
        for (auto it = pending.begin(); it != pending.end() && batch.size() < kBatchSize;) {
            const cKRGlyphPlacement* glyph = *it;
            // Fetched again for each glyph, because a reset in AddGlyph clears the maps and would
            // leave an older reference dangling.
            GlyphMap& map = CurrentMap(font);
            std::optional<AtlasPosition> position;
            if (auto found = map.find(glyph->character); found != map.end()) {
                position = found->second;
            } else if (!FitsAtlas(*glyph)) {
                // Never copied into the atlas: drawn from a buffer of its own.
                alone.push_back(glyph);
                it = pending.erase(it);
                continue;
            } else if (allowAdd) {
                // The atlas is unset as texture before AddGlyph writes to it.
                r->ClearTexture();
                // A reset clears every slot: only before anything joined this batch.
                position = AddGlyph(font, *glyph, allowReset && batch.empty());
            }
            if (position) {
                batch.emplace_back(glyph, *position);
                it = pending.erase(it);
            } else {
                // Left in the list for a later pass.
                ++it;
            }
        }
        if (!batch.empty() || !alone.empty()) {
            // Progress closes both flags again, so the next pass once more starts with cached
            // glyphs.
            allowAdd = allowReset = false;
            DrawBatch(batch);
            for (const cKRGlyphPlacement* glyph : alone) DrawAlone(*glyph);
        } else if (!allowAdd) {
            allowAdd = true;
        } else if (!allowReset) {
            allowReset = true;
        } else {
            break;  // nothing can be placed at all
        }
    }
    r->ClearTexture();
    r->SetBlendMode(kBlendOpaque);
    r->SetModulate(false);
    r->RestoreState();
    r->RestoreView();
    return true;
}

void cTovTextDrawer::DrawBatch(const std::vector<std::pair<const cKRGlyphPlacement*, AtlasPosition>>& batch) {
    cITovShapeRenderer* r = mShapeRenderer.Get();
    for (const auto& [glyph, position] : batch) {
        // The texture's origin is set so that the atlas slot lands on the glyph: left 100 with
        // slot x 30 gives 70, and texel 30 falls on pixel 100.
        r->SetTexture(mAtlas, float(glyph->left - position.x), float(glyph->top - position.y), 1.0f, 1.0f);
        const cKRRect rect{glyph->left, glyph->top, glyph->right, glyph->bottom};
        r->FillRect(&rect);
    }
}

void cTovTextDrawer::DrawAlone(const cKRGlyphPlacement& glyph) {
    cKRAutoRef<cITovBuffer> own;
    if (glyph.width <= 0 || glyph.height <= 0 || !KRCreateInstance(cTovBuffer::kCLSID, own.Receive()) ||
        !own->Init(glyph.width, glyph.height, kAtlasFormat, kAtlasBits) || !own->Lock(kCopyLock))
        return;
    CopyCoverage(own, glyph, 0, 0);
    own->Unlock(kCopyLock);
    cITovShapeRenderer* r = mShapeRenderer.Get();
    r->SetTexture(own, float(glyph.left), float(glyph.top), 1.0f, 1.0f);
    const cKRRect rect{glyph.left, glyph.top, glyph.right, glyph.bottom};
    r->FillRect(&rect);
    // The canvas may still read the texture until it is flushed.
    r->Flush();
    // own lets go of the buffer on return, so the texture is unset first.
    r->ClearTexture();
}
