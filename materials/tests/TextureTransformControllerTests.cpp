// The texture-transform controllers (stage matrices, animated matrices, atlas tiles) and
// the commands that make them.
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"
#include "materials/shaders/ShaderControllerTextureAnimation.h"
#include "materials/tests/MaterialStateFixture.h"
#include "materials/tests/RecordingDeviceState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace materialtest;
using namespace nKRGraphic4;

namespace texturetransformcontrollertest {

// Creates a controller and holds it in an auto reference, so a test has nothing to release by
// hand. The casts go through cIShaderController and are unchecked, so T must be the very class
// whose Create() is called.
template <class T>
cKRAutoRef<T> Make() {
    return cKRAutoRef<T>(static_cast<T*>(static_cast<cIShaderController*>(T::Create())));
}

// Tests use the controllers in two ways: made directly with Make() and driven by hand, or made by
// command lines through InPass() and looked up with Made(). Both end in plain values, either a
// controller's Parameters() or the states that the recording device state has kept.
class TextureTransformControllerTest : public MaterialStateFixture {
protected:
    // The controller the lines add after the fixed-function pass's own (null when none).
    template <class T>
    T* Made() {
        // The first controller of exactly this type or a derived one wins, so a pass with two of a
        // kind shows only the earlier. The pointer returned carries no reference; tests read
        // through it before they call Reset().
        std::vector<cIShaderController*> made = Controllers();
        for (cIShaderController* c : made)
            if (auto* found = dynamic_cast<T*>(c)) return found;
        return nullptr;
    }
    // Records pile up for the length of one test, since nothing here clears them between
    // controllers. A check after a second controller must therefore look at back() and not at the
    // first entry.
    RecordingDeviceState recording;
};

// Tiles at rate 1 over 4 x 4: tile 5 from t = 5 to 6 at offsets (0.25, 0.25); the count
// wraps after 16 tiles; before the start it is tile 0.
TEST_F(TextureTransformControllerTest, TileAnimationSteps) {
    cKRAutoRef<cShaderControllerTextureTileAnimation> tiles = Make<cShaderControllerTextureTileAnimation>();
    const struct {
        float time;
        uint32_t tile;
    } cases[] = {{5.0f, 5}, {5.99f, 5}, {6.0f, 6}, {16.5f, 0}, {-3.0f, 0}, {NAN, 0}};
    // A new controller already has rate 1 and 4 x 4 tiles. Time 5.99 rounds down to tile 5, and
    // 16.5 gives step 16, which wraps to 0. Negative and NaN times have no usable step and must
    // come out as tile 0.
    for (const auto& c : cases) EXPECT_EQ(tiles->TileAt(c.time), c.tile) << c.time;
    // The six values are two rows of three, with the offset last in each. Tile 5 of 4 columns is
    // column 5 % 4 = 1 and row 5 / 4 = 1, so both offsets are 1 * 0.25, and the scale is 1 / 4.
    const tShaderTextureRows rows = tiles->MatrixAt(5.5f);
    EXPECT_EQ(rows, (tShaderTextureRows{0.25f, 0.0f, 0.25f, 0.0f, 0.25f, 0.25f}));
    // Into two vertex-program registers at 4.
    tiles->SetTarget(1, 4);
    cKRRenderContext context;
    context.deviceState = &recording;
    context.frameTime = 5.5f;
    tiles->ApplyDynamicState(&context, nullptr);
    // A constant register holds four floats, so register 4 begins at float 4 * 4 = 16.
    const float* reg = recording.vertexFloats.data() + 16;
    // Each row of three fills a whole register, with 0 in the fourth float. The second row
    // therefore starts at reg[4] and not at reg[3].
    EXPECT_EQ(std::vector<float>(reg, reg + 8), (std::vector<float>{0.25f, 0, 0.25f, 0, 0, 0.25f, 0.25f, 0}));
    // Columns or rows below 1 are refused.
    tiles->SetTiles(0, 4);
    // SetTiles() itself reports nothing; the bad count shows up when the controller is validated.
    // MatrixAt() must still cope with it, and gives a scale of 1 instead of dividing by 0 columns.
    EXPECT_FALSE(tiles->InitDeviceResourcesAndValidate(nullptr, {}, false, false));
    EXPECT_EQ(tiles->MatrixAt(3.0f)[0], 1.0f);
}

// Three frequencies of 0 write the identity; a scroll alone moves by its wave.
TEST_F(TextureTransformControllerTest, MatrixAnimationParts) {
    cKRAutoRef<cShaderControllerTextureMatrixAnimation> animation =
        Make<cShaderControllerTextureMatrixAnimation>();
    EXPECT_EQ(animation->MatrixAt(3.0f), (tShaderTextureRows{1, 0, 0, 0, 1, 0}));
    // With no animation set, the controller still writes its stage state: an identity transform
    // and a count of 2 coordinates. The static matrix controller differs here, as it records
    // nothing when nothing is set.
    animation->ApplyForValidation(&recording, {});
    const auto transforms = recording.Of<cFFTextureTransformState>();
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0]->transform, Matrix4f::Identity());
    ASSERT_EQ(recording.Of<cFFTextureTransformTypeState>().size(), 1u);
    EXPECT_EQ(recording.Of<cFFTextureTransformTypeState>()[0]->count, 2);

    const float from[2] = {0.0f, 0.0f}, to[2] = {1.0f, 0.5f};
    animation->SetScroll(1.0f, 0.0f, from, to, 0);  // sawtooth: w = 0.25 at t = 0.25
    // The offset runs from "from" to "to" by w: u = 0 + 0.25 * 1 = 0.25 and v = 0 + 0.25 * 0.5 =
    // 0.125. They land in m[2] and m[5], the last value of each row.
    tShaderTextureRows m = animation->MatrixAt(0.25f);
    EXPECT_FLOAT_EQ(m[2], 0.25f);
    EXPECT_FLOAT_EQ(m[5], 0.125f);
    // A quarter turn about the centre (0.5, 0.5) maps (1, 0.5) to (0.5, 1).
    cKRAutoRef<cShaderControllerTextureMatrixAnimation> turn = Make<cShaderControllerTextureMatrixAnimation>();
    // Angles count in full turns, so 0.25 is 90 degrees. Both ends of the range are equal, which
    // makes the angle the same at any time, whatever the wave gives at 0.5.
    turn->SetRotation(1.0f, 0.0f, 0.25f, 0.25f, 0);
    m = turn->MatrixAt(0.5f);
    // The point (1, 0.5) lies (0.5, 0) from the centre; the turn makes that (0, 0.5), and adding
    // the centre back gives (0.5, 1). The tolerance is needed because the cosine of a quarter turn
    // is not exactly 0 in floats.
    EXPECT_NEAR(m[0] * 1.0f + m[1] * 0.5f + m[2], 0.5f, 1e-6f);
    EXPECT_NEAR(m[3] * 1.0f + m[4] * 0.5f + m[5], 1.0f, 1e-6f);
    // Scales are stored as reciprocals: a scale of 2 about the centre halves the offsets.
    cKRAutoRef<cShaderControllerTextureMatrixAnimation> scale = Make<cShaderControllerTextureMatrixAnimation>();
    const float two[2] = {2.0f, 2.0f};
    scale->SetScale(1.0f, 0.0f, two, two, 0);
    // Keeping the centre fixed needs an offset of 0.5 - 0.5 * 0.5 = 0.25 on each axis. All these
    // values are exact in binary, so plain equality works.
    m = scale->MatrixAt(0.0f);
    EXPECT_EQ(m, (tShaderTextureRows{0.5f, 0, 0.25f, 0, 0.5f, 0.25f}));
}

// ffTextureMatrix: nothing set in mode 0 sets no stage transform; an order code reorders the
// static matrix's rows; a translation goes to column 2.
TEST_F(TextureTransformControllerTest, FFTextureMatrixStaticState) {
    cKRAutoRef<cShaderControllerFFTextureMatrix> plain = Make<cShaderControllerFFTextureMatrix>();
    EXPECT_EQ(plain->GetDynamicStateFlags(), 0);
    plain->AddStaticState(&recording, {});
    EXPECT_TRUE(recording.records.empty());

    cKRAutoRef<cShaderControllerFFTextureMatrix> swapped = Make<cShaderControllerFFTextureMatrix>();
    swapped->SetStage(2);
    // The code has one hex digit per component, the first component leftmost, with x, y, z, w as 0
    // to 3. So 0x1023 is y, x, z, w, which swaps the first two rows.
    swapped->SetOrder(0x1023);
    sShaderVector2Source translation;
    translation.value[0] = 0.5f;
    translation.value[1] = 0.25f;
    swapped->SetTranslation(translation);
    swapped->AddStaticState(&recording, {});
    const auto transforms = recording.Of<cFFTextureTransformState>();
    ASSERT_EQ(transforms.size(), 1u);
    EXPECT_EQ(transforms[0]->stage, 2u);
    // The translation is in the matrix before its rows are reordered, so it travels with them: the
    // x offset 0.5 ends in row 1 and the y offset 0.25 in row 0.
    const Matrix4f& x = transforms[0]->transform;
    EXPECT_EQ(x.At(1, 0), 1.0f);  // row 0 moved to row 1
    EXPECT_EQ(x.At(1, 2), 0.5f);
    EXPECT_EQ(x.At(0, 1), 1.0f);
    EXPECT_EQ(x.At(0, 2), 0.25f);
    EXPECT_EQ(recording.Of<cFFTextureTransformTypeState>()[0]->count, 2);

    // A uniform scale of 2 inverted gives 0.5 on the diagonal.
    cKRAutoRef<cShaderControllerFFTextureMatrix> inverted = Make<cShaderControllerFFTextureMatrix>();
    inverted->SetScale(sShaderScalarSource{-1, 2.0f});
    inverted->SetInvert(true);
    // The attribute data passed in is empty, so the scale has to come from the literal 2.0 in the
    // source. Only the two coordinate axes are scaled; the last diagonal element stays 1.
    const Matrix3f m = inverted->BuildMatrix(sShaderAttributeData{});
    EXPECT_FLOAT_EQ(m.At(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(m.At(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(m.At(2, 2), 1.0f);
    // A mode other than 0 is dynamic and projects in camera-to-clip mode.
    cKRAutoRef<cShaderControllerFFTextureMatrix> clip = Make<cShaderControllerFFTextureMatrix>();
    clip->SetMode(cShaderControllerFFTextureMatrix::kModeCameraToClip);
    EXPECT_TRUE(clip->InitDeviceResourcesAndValidate(nullptr, {}, false, false));
    EXPECT_EQ(clip->GetDynamicStateFlags(), 1);
    cKRRenderContext context;
    context.deviceState = &recording;
    // An unusual value in the context's projection shows where the stage transform comes from: the
    // same 3 must arrive at element (0, 0).
    context.projection.At(0, 0) = 3.0f;
    clip->ApplyDynamicState(&context, nullptr);
    EXPECT_EQ(recording.Of<cFFTextureTransformState>().back()->transform.At(0, 0), 3.0f);
    // All four coordinates go out, with the projected flag set so that the stage divides by the
    // last one.
    EXPECT_EQ(recording.Of<cFFTextureTransformTypeState>().back()->count, 4);
    EXPECT_EQ(recording.Of<cFFTextureTransformTypeState>().back()->projected, 1);
}

// The commands hand their words to the controllers.
TEST_F(TextureTransformControllerTest, CommandsMakeTheirControllers) {
    InPass("stage\nffTextureMatrix -order zyx -trans (0.5, 0.25) -rot 0.125 -cameraToClip -orientToCamera\n"
           "textureTileAnimation 2.5 -targetType fixedFunction -tiles (8, 2)\n"
           "textureMatrixAnimation -targetType fixedFunction -arot sine 2 0.5 (0, 1) -ascale sawtooth 1 0 (2, 4) "
           "-aorigin (0.25, 0.75)\n",
           "-fixedFunction");
    const auto* matrix = Made<cShaderControllerFFTextureMatrix>();
    ASSERT_NE(matrix, nullptr);
    // The letters zyx give the digits 2, 1, 0, and the component left out keeps its own place as
    // 3, hence 0x2103.
    EXPECT_EQ(matrix->Parameters().order, 0x2103);
    EXPECT_EQ(matrix->Parameters().mode, 3);  // orientToCamera is tested before cameraToClip
    EXPECT_EQ(matrix->Parameters().translation.value[0], 0.5f);
    EXPECT_EQ(matrix->Parameters().angle.value, 0.125f);
    // A -rot with a single number gives only the angle; the axis then has 1 as its z component.
    EXPECT_EQ(matrix->Parameters().axis.value[2], 1.0f);
    EXPECT_EQ(matrix->Parameters().rotation3D, 1);
    const auto* tiles = Made<cShaderControllerTextureTileAnimation>();
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->Parameters().rate, 2.5f);
    EXPECT_EQ(tiles->Parameters().columns, 8);
    EXPECT_EQ(tiles->Parameters().rows, 2);
    // Targets are numbered 0 for fixed function, 1 for vertex constants and 2 for pixel constants.
    // The next field is a stage for target 0 and a register otherwise; the single stage line makes
    // it 0 here.
    EXPECT_EQ(tiles->Parameters().target, 0);
    EXPECT_EQ(tiles->Parameters().stageOrRegister, 0);
    const auto* animation = Made<cShaderControllerTextureMatrixAnimation>();
    ASSERT_NE(animation, nullptr);
    const auto& p = animation->Parameters();
    EXPECT_EQ(p.rotation.wave, 2);
    EXPECT_EQ(p.rotation.frequency, 2.0f);
    EXPECT_EQ(p.rotation.to[0], 1.0f);
    // The pair (2, 4) is a range from 2 to 4, not an x and a y scale. Each end is stored as its
    // reciprocal, 1 / 2 = 0.5 and 1 / 4 = 0.25.
    EXPECT_EQ(p.scale.from[0], 0.5f);
    EXPECT_EQ(p.scale.to[1], 0.25f);
    EXPECT_EQ(p.centre[1], 0.75f);
    Reset();
    // A programmable pass writes constant registers.
    InPass("textureTileAnimation 1 -targetType psConstants -targetRegister 3\n");
    ASSERT_NE(Made<cShaderControllerTextureTileAnimation>(), nullptr);
    EXPECT_EQ(Made<cShaderControllerTextureTileAnimation>()->Parameters().target, 2);
    EXPECT_EQ(Made<cShaderControllerTextureTileAnimation>()->Parameters().stageOrRegister, 3);
    Reset();
}

// Rows with empty switches run in a programmable pass. Some rows also fix the order of checks: the
// one without -targetType has no stage either, yet must complain about the target type first. A
// scale of 0 has to be refused because scales are kept as reciprocals.
TEST_F(TextureTransformControllerTest, CommandErrors) {
    const struct {
        const char* lines;
        const char* passSwitches;
        const char* error;
    } cases[] = {
        {"stage\ntextureTileAnimation 1 -targetType vsConstants\n", "-fixedFunction",
         "Must specify fixed function target in fixed function pass"},
        {"textureTileAnimation 1\n", "-fixedFunction", "Must specify -targetType switch"},
        {"textureTileAnimation 1 -targetType fixedFunction\n", "-fixedFunction", "Bad texture stage #"},
        {"textureTileAnimation 1 -targetType vsConstants\n", "",
         "Must use -targetRegister (reg) switch when destination is a constant register"},
        {"stage\ntextureTileAnimation 1 -targetType fixedFunction -tiles (0, 4)\n", "-fixedFunction",
         "Bad -tiles 0 x 4 (at least 1 x 1)"},
        {"stage\ntextureTileAnimation 1 -targetType fixedFunction -tiles (4, -1)\n", "-fixedFunction",
         "Bad -tiles 4 x -1"},
        {"textureMatrixAnimation 1 -targetType vsConstants -targetRegister 0\n", "", "Wrong number of arguments"},
        {"textureMatrixAnimation -targetType vsConstants -targetRegister 0 -ascale sine 1 0 (0, 1)\n", "",
         "Bad scale 0"},
        {"stage\nffTextureMatrix -order zyxwx\n", "-fixedFunction", "Too many reordering components"},
        {"stage\nffTextureMatrix -order xq\n", "-fixedFunction", "Illegal component 'q'"},
        {"stage\nffTextureMatrix -order \"\"\n", "-fixedFunction", "Must specify at least one component"},
        {"stage\nffTextureMatrix -scale @missing\n", "-fixedFunction", "unknown attribute name"},
        {"outVertexFormat position vector3f -1\n", "", "Bad element index -1"},
    };
    for (const auto& c : cases) {
        // The expected text need only occur somewhere in the message, so a row may give just the
        // part that matters, such as "Bad -tiles 4 x -1".
        const std::string message = ErrorOf(c.lines, c.passSwitches);
        EXPECT_NE(message.find(c.error), std::string::npos) << c.lines << " gave: " << message;
    }
}

// outVertexFormat appends the pass's output elements.
TEST_F(TextureTransformControllerTest, OutVertexFormatElements) {
    // Elements keep the order of their lines. The optional last number is the usage index, which
    // lets a format hold several texcoord elements.
    InPass("outVertexFormat position vector3f\noutVertexFormat texcoord vector2f 1\n");
    const auto& elements = parser->BlockState().outputFormat;
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[0].usage, kComponentPos);
    EXPECT_EQ(elements[0].type, int32_t(kElementFloat3));
    EXPECT_EQ(elements[1].type, int32_t(kElementFloat2));
    EXPECT_EQ(elements[1].usageIndex, 1u);
    Reset();
}

}  // namespace texturetransformcontrollertest
