// The shared scheme: table routing, the three texel walks, the key test, the record builders
// and the shared same-format copy, through a filler whose routines write a tag naming their
// (mode, key, operation) beside the texel they read.
#include "buffers2d/spans/TovSpanRoutine.h"
#include "buffers2d/spans/tests/SpanTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using spanref::Walk;
using spantest::Surface;

// Bit 7 is set, the mode sits in bits 4 to 6, the key flag in bit 3 and the operation in bits 0 to
// 2, so mode 4, keyed, operation 3 gives 0xCB. Operations run from 0 to 4, so no tag equals 0xA5
// (its low bits would be operation 5) and a written pixel can't be mistaken for the surface's
// untouched fill.
constexpr uint32_t Tag(uint32_t mode, bool keyed, uint32_t operation) {
    return 0x80 | mode << 4 | uint32_t(keyed) << 3 | operation;
}

// An operation that ignores the destination and the parameters and writes its own template
// arguments as the top byte. A pixel then shows both which table entry produced it and which texel
// that entry fetched.
template <uint32_t Mode, bool Keyed, uint32_t Operation>
struct TagOp {
    using Pixel = uint32_t;
    using Source = TovSource<Mode>;
    // kWide follows the parity of the operation, so both of its settings pass through the same
    // checks.
    static constexpr bool kReadsTexel = true, kRawCopy = false, kWide = Operation % 2 == 1;
    explicit TagOp(const TovTextureParams&) {}
    uint32_t operator()(uint32_t, uint32_t texel) const { return Tag(Mode, Keyed, Operation) << 24 | (texel & 0xFFFFFF); }
    // Must give in each lane what the scalar operator gives for one texel, as the expected pixels
    // come from a single rule wherever they lie in a run.
    __m128i Apply4(__m128i, __m128i texels) const {
        return _mm_or_si128(_mm_and_si128(texels, _mm_set1_epi32(0xFFFFFF)),
                            _mm_set1_epi32(int32_t(Tag(Mode, Keyed, Operation) << 24)));
    }
};

struct TagFamily {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = TagOp<Mode, Keyed, Operation>;
};

constexpr TovSpanTable kTagTable = TovMakeSpanTable<TagFamily>();

// Only textured fills do any work here. The plain fills are overridden with empty bodies to make
// the class concrete, and the record builders come from the base class.
class TagFiller final : public cTovSpanFiller {
public:
    void FillSolid(const TovSpan*, uint32_t, const TovSurfaceDesc&, uint32_t) override {}
    void FillGradient(const TovSpan*, uint32_t, const TovSurfaceDesc&, const TovGradient&) override {}
    void FillSolidBlend(const TovSpan*, uint32_t, const TovSurfaceDesc&, uint32_t, uint32_t) override {}
    void FillGradientBlend(const TovSpan*, uint32_t, const TovSurfaceDesc&, const TovGradient&) override {}
    void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                      const TovTextureParams& params, uint32_t entry) override {
        // first stays untyped because its element type depends on the entry: plain spans for the
        // direct kind, scaled or tiled records for the other two.
        CallSpanRoutine(kTagTable, first, count, dest, source, params, entry);
    }
};

// The texel at the reference's coordinates, tagged as the routine tags it.
spanref::PixelRule TagRule(uint32_t mode, bool keyed, uint32_t operation) {
    // Captures by value, since the returned rule outlives this function's parameters. The low 24
    // bits keep the raw texel, so the top byte of a 32-bit texel gives way to the tag.
    return [=](uint32_t, uint32_t texel) { return Tag(mode, keyed, operation) << 24 | (texel & 0xFFFFFF); };
}

TEST(SpanRoutine, EveryEntryWalksItsKindAndKeysAsTheModelDoes) {
    std::mt19937 random(11);
    TagFiller filler;
    // A selector index is twice the mode plus the key flag, and an entry is five times the address
    // kind plus the operation. Index 9 with entry 13 is therefore mode 4, keyed, tiled, operation
    // 3.
    for (uint32_t index = 0; index < kTovSpanSelectorCount; ++index) {
        const uint32_t mode = index / 2;
        // The alpha-only mode has no key colour bits, so its odd index is expected to behave and
        // be tagged as unkeyed.
        const bool keyed = index % 2 == 1 && mode != kTovSourceAlpha8;
        for (uint32_t entry = 0; entry < kTovSpanEntryCount; ++entry) {
            for (int trial = 0; trial < 3; ++trial) {
                TovTextureParams params;
                params.sourceMode = mode;
                // At an even index this is 0xABCD00, a nonzero word that must still select the
                // unkeyed block.
                params.keyFlag = (index % 2) | 0xABCD00;  // only the low byte counts
                params.colorKey = random() & spanref::KeyMask(mode);
                // Also fills the start and step fields of params, so it has to run before the
                // model and the filler read them.
                const Walk walk = spantest::RandomWalk(random, entry / 5, params);
                spanref::Texture texture = spantest::RandomTexture(random, mode, 48, 16, params.colorKey);
                Surface source = spantest::MakeTextureSurface(texture, trial == 1);
                // Trial 1 has a bottom-up source and trial 2 a bottom-up destination, so negative
                // pitches are met on each side separately. The 40 by 12 size is what RandomWalk
                // relies on to stay inside a 48 by 16 texture: at most column 39 + 8 = 47 in the
                // direct kind.
                Surface dest(40, 12, 4, 3, trial == 2);
                const std::vector<TovSpan> spans = spantest::RandomSpans(random, 40, 12);
                // Taken before the fill, so pixels outside the runs and skipped by the key are
                // expected to keep their old value.
                std::vector<uint32_t> expected = dest.Pixels<uint32_t>();
                spanref::Textured(expected, 40, spans, texture, params, walk, keyed, TagRule(mode, keyed, entry % 5));
                spantest::FillTextured(filler, dest, spans, source, walk, params, entry % 5);
                ASSERT_EQ(dest.Pixels<uint32_t>(), expected) << "selector " << index << " entry " << entry;
                ASSERT_TRUE(dest.PaddingUntouched());
            }
        }
    }
}

TEST(SpanRoutine, TiledRunLongerThanItsTileWraps) {
    TagFiller filler;
    spanref::Texture texture{kTovSourceA8R8G8B8, 4, 1, {10, 11, 12, 13}};
    Surface source = spantest::MakeTextureSurface(texture), dest(12, 1, 4);
    Walk walk;
    walk.kind = kTovAddressTiled;
    walk.tileX = 1;
    walk.tileWidth = 3;  // texels 11, 12, 13
    TovTextureParams params;
    params.sourceMode = kTovSourceA8R8G8B8;
    // The phase is 2, so column 1, the run's first, reads tile column (2 + 1) % 3 = 0, which is
    // texel 11. The ten pixels then pass the tile's right edge three times.
    params.xStart = TovTilePhase(-2, 3);  // destination column 0 reads tile column 2
    spantest::FillTextured(filler, dest, {TovMakeSpan(0, 1, 10)}, source, walk, params, kTovSpanBlend);
    const uint32_t tag = Tag(4, false, kTovSpanBlend) << 24;
    const uint32_t expected[] = {0, 11, 12, 13, 11, 12, 13, 11, 12, 13, 11, 0};
    for (uint32_t x = 1; x < 11; ++x) EXPECT_EQ(dest.Get(x, 0), tag | expected[x]) << x;
    EXPECT_EQ(dest.Get(0, 0), 0xA5A5A5A5u);
    EXPECT_EQ(dest.Get(11, 0), 0xA5A5A5A5u);
}

// Origin -7 with size 3 gives phase 1, and so do origins -4 and -16. The phase must stay below the
// size, and moving the origin by whole tiles must not change it.
TEST(SpanRoutine, TilePhaseOfANegativeOriginEqualsThatOfTheOriginPlusTheTileSize) {
    for (uint32_t size : {1u, 3u, 7u, 64u, 1000u}) {
        for (int32_t origin : {-2000, -65, -7, -1, 0, 1, 5, 640}) {
            const uint32_t phase = TovTilePhase(origin, size);
            EXPECT_LT(phase, size);
            EXPECT_EQ(phase, TovTilePhase(origin + int32_t(size), size)) << origin << " " << size;
            EXPECT_EQ(phase, TovTilePhase(origin - 3 * int32_t(size), size)) << origin << " " << size;
            // Column origin reads tile column 0.
            EXPECT_EQ((int64_t(phase) + origin) % int64_t(size), 0) << origin << " " << size;
        }
    }
}

// The steps are left at their defaults, and the test relies on those being zero. The starts are
// 16.16 fixed point: column 2 of row 1 in a texture 4 wide is index 6, which holds 7.
TEST(SpanRoutine, ScaledStepZeroRepeatsOneTexel) {
    TagFiller filler;
    spanref::Texture texture{kTovSourceA8R8G8B8, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
    Surface source = spantest::MakeTextureSurface(texture), dest(9, 1, 4);
    TovTextureParams params;
    params.sourceMode = kTovSourceA8R8G8B8;
    params.xStart = 0x28000;  // texel 2
    params.yStart = 0x18000;  // row 1
    spantest::FillTextured(filler, dest, {TovMakeSpan(0, 0, 9)}, source, {kTovAddressScaled}, params, kTovSpanCopy);
    for (uint32_t x = 0; x < 9; ++x) EXPECT_EQ(dest.Get(x, 0) & 0xFFFFFF, 7u) << x;
}

TEST(SpanRoutine, EmptyRunsWriteNothingInEveryKind) {
    TagFiller filler;
    spanref::Texture texture{kTovSourceR5G6B5, 4, 4, std::vector<uint32_t>(16, 0x1234)};
    Surface source = spantest::MakeTextureSurface(texture);
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (uint32_t operation = 0; operation < 5; ++operation) {
            Surface dest(4, 4, 4);
            Walk walk;
            walk.kind = kind;
            // Only the tiled walk reads the tile size, but it must be nonzero there even for empty
            // runs, since columns and rows are wrapped by it.
            walk.tileWidth = walk.tileHeight = 4;
            TovTextureParams params;
            params.sourceMode = kTovSourceR5G6B5;
            params.xStep = params.yStep = 0x10000;
            spantest::FillTextured(filler, dest, {TovMakeSpan(1, 2, 0), TovMakeSpan(3, 0, 0)}, source, walk, params,
                                   operation);
            EXPECT_EQ(dest.Pixels<uint32_t>(), std::vector<uint32_t>(16, 0xA5A5A5A5u)) << kind << " " << operation;
        }
    }
}

TEST(SpanRoutine, KeyedTexelDifferingOnlyInAlphaIsSkipped) {
    TagFiller filler;
    struct Case {
        uint32_t mode, key, texel;
    } const cases[] = {
        {kTovSourceA1R5G5B5, 0x7C00, 0xFC00}, {kTovSourceX1R5G5B5, 0x7C00, 0xFC00},
        {kTovSourceA4R4G4B4, 0x0F00, 0x3F00}, {kTovSourceA8R8G8B8, 0x00FF00, 0x7F00FF00},
        {kTovSourceX8R8G8B8, 0x00FF00, 0xFF00FF00},
    };
    for (const Case& c : cases) {
        // Columns 0, 1 and 3 match the key once the bits outside its mask are ignored. Columns 2
        // and 4 differ in the lowest colour bit and must be written.
        spanref::Texture texture{c.mode, 5, 1, {c.texel, c.key, c.key ^ 1, c.texel, c.texel ^ 1}};
        Surface source = spantest::MakeTextureSurface(texture), dest(5, 1, 4);
        TovTextureParams params;
        params.sourceMode = c.mode;
        params.keyFlag = 1;
        params.colorKey = c.key;
        for (uint32_t operation = 0; operation < 5; ++operation) {
            spantest::FillTextured(filler, dest, {TovMakeSpan(0, 0, 5)}, source, {kTovAddressDirect}, params, operation);
            for (uint32_t x : {0u, 1u, 3u}) EXPECT_EQ(dest.Get(x, 0), 0xA5A5A5A5u) << c.mode << " " << x;
            for (uint32_t x : {2u, 4u}) EXPECT_NE(dest.Get(x, 0), 0xA5A5A5A5u) << c.mode << " " << x;
        }
    }
}

TEST(SpanRoutine, AlphaOnlySourceUsesOneBlockWhateverTheKeyFlag) {
    for (uint32_t entry = 0; entry < kTovSpanEntryCount; ++entry)
        EXPECT_EQ(kTagTable.Routine(6, 0, entry), kTagTable.Routine(6, 1, entry)) << entry;
    // Mode 5 is the contrast: a mode with colour bits has separate routines for keyed and unkeyed
    // fills.
    EXPECT_NE(kTagTable.Routine(5, 0, 0), kTagTable.Routine(5, 1, 0));
}

TEST(SpanRoutine, BuildersFillRecordsAndReuseTheirArrays) {
    TagFiller filler;
    Surface dest(20, 8, 2, 6), source(10, 6, 4, 2, true);
    const TovSurfaceDesc destDesc = dest.Desc(), sourceDesc = source.Desc();
    TovTextureParams params;
    params.xStart = 0x8000;
    params.xStep = 0x4000;
    params.yStart = 0x4000;
    params.yStep = 0xC000;
    const std::vector<TovSpan> spans = {TovMakeSpan(5, 3, 9), TovMakeSpan(7, 0, 0)};
    // The last argument is the destination's bytes per pixel, here 2 against the source's 4. The
    // source row is 5 x 0.75 + 0.25 = 4, and the source is bottom-up, so the row pointer must
    // follow a negative pitch. sourceX stays in 16.16 and takes in the run's first column: 0.5 + 3
    // x 0.25 = 1.25.
    const TovScaledSpan* scaled = filler.BuildScaledSpans(spans.data(), 2, destDesc, sourceDesc, params, 2);
    EXPECT_EQ(scaled[0].dest, dest.At(3, 5));
    EXPECT_EQ(scaled[0].sourceRow, source.Row((5 * 0xC000 + 0x4000) >> 16));
    EXPECT_EQ(scaled[0].count, 9u);
    EXPECT_EQ(scaled[0].sourceX, 0x8000u + 3 * 0x4000);
    EXPECT_EQ(scaled[1].count, 0u);

    // The tiled kind reads the starts as whole texel phases, not as 16.16 values.
    params.xStart = 4;
    params.yStart = 2;
    const TovSurfaceDesc tile = source.Part(1, 1, 7, 3);
    const TovTiledSpan* tiled = filler.BuildTiledSpans(spans.data(), 2, destDesc, tile, params, 2);
    EXPECT_EQ(tiled[0].dest, dest.At(3, 5));
    // The row pointer is to the tile's left edge, not the surface's. The tile row is (2 + 5) % 3 =
    // 1, thus surface row 2, and the tile column is (4 + 3) % 7 = 0.
    EXPECT_EQ(tiled[0].sourceRow, source.At(1, 1 + (2 + 5) % 3));
    EXPECT_EQ(tiled[0].sourceColumn, (4u + 3) % 7);
    EXPECT_EQ(tiled[0].count, 9u);

    // A shorter list reuses the array's storage.
    const TovTiledSpan* again = filler.BuildTiledSpans(spans.data(), 1, destDesc, tile, params, 2);
    // The records belong to the filler, and a later build writes over them, so a caller must use
    // them before building again.
    EXPECT_EQ(again, tiled);
}

TEST(SpanRoutine, SameFormatCopyMovesTexelsUnchangedInEveryKind) {
    // These routines are called directly and not through a table, so the test itself does the
    // descriptor and record work that FillTextured in the support header does. The array's order
    // must match the values of the address kinds.
    std::mt19937 random(5);
    TagFiller filler;  // for its builders
    const tTovSpanRoutine routines[3] = {&TovSpanRoutine<TovSameFormatCopy16, kTovAddressDirect, false>,
                                         &TovSpanRoutine<TovSameFormatCopy16, kTovAddressScaled, false>,
                                         &TovSpanRoutine<TovSameFormatCopy16, kTovAddressTiled, false>};
    for (uint32_t kind = 0; kind < 3; ++kind) {
        for (int trial = 0; trial < 20; ++trial) {
            TovTextureParams params;
            const Walk walk = spantest::RandomWalk(random, kind, params);
            spanref::Texture texture = spantest::RandomTexture(random, kTovSourceR5G6B5, 48, 16, 0);
            Surface source = spantest::MakeTextureSurface(texture, trial % 2 == 1), dest(40, 12, 2);
            const std::vector<TovSpan> spans = spantest::RandomSpans(random, 40, 12);
            std::vector<uint16_t> expected = dest.Pixels<uint16_t>();
            spanref::Textured(expected, 40, spans, texture, params, walk, false,
                              [](uint32_t, uint32_t texel) { return texel; });
            TovSurfaceDesc destDesc = dest.Desc(), sourceDesc = source.Desc();
            const uint32_t count = uint32_t(spans.size());
            if (kind == kTovAddressDirect) {
                // Moves the base so that destination column x reads texel x - originX: with
                // originX -8 the pointer advances 16 bytes and column 0 reads texel 8. The pitch
                // is signed, so this also holds for bottom-up sources.
                sourceDesc.data -= walk.originX * 2 + walk.originY * sourceDesc.pitch;
                routines[kind](spans.data(), count, destDesc, sourceDesc, params);
            } else if (kind == kTovAddressScaled) {
                routines[kind](filler.BuildScaledSpans(spans.data(), count, destDesc, sourceDesc, params, 2), count,
                               destDesc, sourceDesc, params);
            } else {
                // The descriptor is narrowed to the tile before the build, because the builder
                // wraps rows and columns by the descriptor's own width and height.
                sourceDesc = source.Part(walk.tileX, walk.tileY, walk.tileWidth, walk.tileHeight);
                routines[kind](filler.BuildTiledSpans(spans.data(), count, destDesc, sourceDesc, params, 2), count,
                               destDesc, sourceDesc, params);
            }
            ASSERT_EQ(dest.Pixels<uint16_t>(), expected) << "kind " << kind << " trial " << trial;
            ASSERT_TRUE(dest.PaddingUntouched());
        }
    }
}

TEST(SpanScheme, OperationAndAddressKindFollowTheCanvasSwitches) {
    struct Case {
        bool blend, modulate, premultiplied;
        uint32_t operation;
    } const cases[] = {
        {false, false, false, kTovSpanCopy},          {false, false, true, kTovSpanCopy},
        {false, true, false, kTovSpanModulate},       {false, true, true, kTovSpanModulate},
        {true, false, false, kTovSpanBlend},          {true, false, true, kTovSpanBlend},
        {true, true, false, kTovSpanModulateBlend},   {true, true, true, kTovSpanModulateAdd},
    };
    // Premultiplied alpha changes the choice only when blending and modulating are both on, where
    // it turns modulate-blend into modulate-add.
    for (const Case& c : cases)
        EXPECT_EQ(TovChooseSpanOperation(c.blend, c.modulate, c.premultiplied), c.operation)
            << c.blend << c.modulate << c.premultiplied;
    // Tiling wins over scaling when both are asked for.
    EXPECT_EQ(TovChooseAddressKind(true, true), kTovAddressTiled);
    EXPECT_EQ(TovChooseAddressKind(false, true), kTovAddressScaled);
    EXPECT_EQ(TovChooseAddressKind(false, false), kTovAddressDirect);
    EXPECT_EQ(TovSpanEntry(kTovAddressTiled, kTovSpanModulateBlend), 13u);
}

TEST(SpanScheme, SourceModesComeFromTheTextureFormat) {
    // Indexed by texture format. -1 marks a format that can't be a span source, and each of the
    // modes 0 to 6 appears once.
    const int32_t modes[] = {-1, -1, 6, -1, 2, 3, 1, 0, 5, 4, -1};
    for (uint32_t format = 0; format < std::size(modes); ++format)
        EXPECT_EQ(TovSourceModeOf(format), modes[format]) << format;
    EXPECT_EQ(TovSourceKeyMask(kTovSourceA1R5G5B5), 0x7FFFu);
    EXPECT_EQ(TovSourceKeyMask(kTovSourceAlpha8), 0u);
    EXPECT_EQ(TovSourceBytes(kTovSourceAlpha8), 1u);
}

TEST(SpanScheme, SpanInsideChecksRowColumnsAndOrder) {
    // 20 columns by 10 rows, so row 9 is the last and a run from column 15 may hold 5 pixels, not
    // 6. An empty run passes even on row 99. The last two cases give the start and end words
    // directly, to form pairs that don't run forward within one row.
    TovSurfaceDesc dest{nullptr, 80, 20, 10, 8, 4};
    struct Case {
        TovSpan span;
        bool inside;
    } const cases[] = {
        {TovMakeSpan(9, 0, 20), true},  {TovMakeSpan(10, 0, 1), false}, {TovMakeSpan(0, 15, 6), false},
        {TovMakeSpan(99, 5, 0), true},  {{0x00050003, 0x00050002}, false}, {{0x00010003, 0x00020001}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TovSpanInside(c.span, dest), c.inside) << std::hex << c.span.start << " " << c.span.end;
    TovSurfaceDesc source{nullptr, 40, 10, 4, 9, 4};
    // Ten steps of one texel from 0.5 end at 9.5, still in the last of 10 columns, while an
    // eleventh would read column 10. Row 4 is outside a source of 4 rows even when the step is 0.
    EXPECT_TRUE(TovScaledSpanInside(3, 0x8000, 0x10000, 10, source));
    EXPECT_FALSE(TovScaledSpanInside(3, 0x8000, 0x10000, 11, source));
    EXPECT_FALSE(TovScaledSpanInside(4, 0, 0, 1, source));
    // The second position overflows 32 bits to 0x10000, column 1, which looks valid by itself. The
    // first, column 65535, is not, so testing the last position alone would let this run through.
    EXPECT_FALSE(TovScaledSpanInside(0, 0xFFFF0000, 0x20000, 2, source)) << "a wrap on the way is outside";
}

}  // namespace
