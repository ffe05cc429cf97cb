/*
 * Tests how Direct3D 9 vertex declarations are derived from vertex formats, shared, dropped at a
 * device reset and refused. MakeFormat turns a list of elements into a format through the
 * process-wide registry, the declaration table turns that format into a declaration for a fake
 * device, and Elements reads the result back from Direct3D. The last test needs no device and
 * checks only the semantic renames.
 */
#include "framework/com/KRAutoRef.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9PipelineConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

struct sAdd {
    uint32_t stream;
    int32_t type;
    uint32_t component;
    uint32_t usage;
};

// Begin, add and commit must run in this order, since the registry gathers one format at a time
// between them.
cKRAutoRef<cIVertexFormat> MakeFormat(const std::vector<sAdd>& adds) {
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    for (const sAdd& add : adds) registry->AddElement(add.stream, add.type, add.component, add.usage);
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    return format;
}

class VertexDeclarationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
    }
    // The declarations leave the process-wide table with the device.
    void TearDown() override { device->registry->ReleaseAll(); }

    // Asks twice: with a null array GetDeclaration only reports the count, which sizes the vector
    // for the second call. The count includes the closing D3DDECL_END, so five declared elements
    // come back as six.
    std::vector<D3DVERTEXELEMENT9> Elements(cIVertexDeclaration* declaration) {
        uint32_t count = 0;
        declaration->GetD3DDeclaration()->GetDeclaration(nullptr, &count);
        std::vector<D3DVERTEXELEMENT9> elements(count);
        declaration->GetD3DDeclaration()->GetDeclaration(elements.data(), &count);
        return elements;
    }

    // Declared before heldDevice and so destroyed after it, because the fake device is built on
    // standIn.device.
    StandInDirect3D standIn;
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cIVertexDeclarationTable* table = GetVertexDeclarationTable();
};

TEST_F(VertexDeclarationTest, UsagesTypesAndOffsetsOfEveryComponent) {
    // Elements come out in the format's order, not the order added: in stream 0 the colour goes
    // before the indices, so the offsets run 0, 12, 16 and the stride is 20.
    auto format = MakeFormat({{0, kElementFloat3, kComponentPos, 0},
                              {0, kElementUByte4, kComponentTargetIdx, 1},
                              {0, kElementARGB, kComponentCol, 0},
                              {1, kElementFloat2, kComponentUVDelta, 2},
                              {1, kElementFloat1, 0x1234, 0}});
    cKRAutoRef<cIVertexDeclaration> declaration;
    ASSERT_TRUE(table->CreateDeclaration(device, format, declaration.Receive()));
    const auto elements = Elements(declaration);
    ASSERT_EQ(elements.size(), 6u);
    struct sExpected {
        uint16_t stream, offset;
        uint8_t type, usage, usageIndex;
    };
    const sExpected expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
        {0, 16, D3DDECLTYPE_UBYTE4, D3DDECLUSAGE_BLENDINDICES, 5},  // targetidx +4
        {1, 0, D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_POSITION, 0},       // unknown component
        {1, 4, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 8},       // uvdelta +6
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].Stream, expected[i].stream);
        EXPECT_EQ(elements[i].Offset, expected[i].offset);
        EXPECT_EQ(elements[i].Type, expected[i].type);
        EXPECT_EQ(elements[i].Method, 0);
        EXPECT_EQ(elements[i].Usage, expected[i].usage);
        EXPECT_EQ(elements[i].UsageIndex, expected[i].usageIndex);
    }
    EXPECT_EQ(std::memcmp(&elements[5], &D3DDECL_END, sizeof D3DDECL_END), 0);
    EXPECT_EQ(declaration->GetStreamStride(0), 20u);
    EXPECT_EQ(declaration->GetStreamStride(1), 12u);
    EXPECT_EQ(declaration->GetStreamStride(2), 0u);
    EXPECT_EQ(declaration->GetStreamStride(99), 0u);
    // 88 bytes for the object and 8 for each of the six elements, end marker included.
    EXPECT_EQ(declaration->GetMemoryFootprint(), 88u + 8u * 6u);
    EXPECT_EQ(declaration->GetVertexFormat(), format.Get());
}

TEST_F(VertexDeclarationTest, SharedPerDeviceAndFormatAndRemadeAfterReset) {
    auto format = MakeFormat({{0, kElementFloat2, kComponentPos, 0}, {0, kElementARGB, kComponentCol, 0}});
    cKRAutoRef<cIVertexDeclaration> first, second, other;
    ASSERT_TRUE(table->CreateDeclaration(device, format, first.Receive()));
    ASSERT_TRUE(table->CreateDeclaration(device, format, second.Receive()));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(table->GetDeclaration(first->GetId()), first.Get());
    void* raw = nullptr;
    EXPECT_TRUE(first->QueryInterface(kD3DVertexDeclarationQuery, &raw));
    EXPECT_EQ(raw, first->GetD3DDeclaration());

    // The same format on a second device gives a separate declaration. That device needs its own
    // ReleaseAll, since TearDown handles only the fixture's.
    cKRAutoRef<cIDevice> otherDevice = new FakeDevice(standIn.device);
    ASSERT_TRUE(table->CreateDeclaration(otherDevice, format, other.Receive()));
    EXPECT_NE(other.Get(), first.Get());
    static_cast<FakeDevice*>(otherDevice.Get())->registry->ReleaseAll();

    // Saved first, because the reset sets the declaration's own id to 0 and the lookup below needs
    // the old one.
    const int32_t id = first->GetId();
    device->registry->ReleaseBeforeReset();
    EXPECT_FALSE(first->IsValid());
    EXPECT_EQ(first->GetId(), 0);
    EXPECT_EQ(first->GetMemoryFootprint(), 88u);
    EXPECT_EQ(table->GetDeclaration(id), nullptr);
    cKRAutoRef<cIVertexDeclaration> remade;
    ASSERT_TRUE(table->CreateDeclaration(device, format, remade.Receive()));
    // The first declaration is still held, so its address cannot have been reused and the
    // comparison proves a new object.
    EXPECT_NE(remade.Get(), first.Get());
    EXPECT_TRUE(remade->IsValid());
}

TEST_F(VertexDeclarationTest, RefusedWithoutADeviceOrForUndeclarableFormats) {
    auto plain = MakeFormat({{0, kElementFloat3, kComponentPos, 0}});
    // Direct3D 9 numbers its streams 0 to 15, so 16 is one too many.
    auto tooManyStreams = MakeFormat({{16, kElementFloat3, kComponentPos, 0}});
    // The uvdelta component adds 6 to the index: 250 + 6 is 256, one more than the 8-bit
    // UsageIndex can hold.
    auto usageTooHigh = MakeFormat({{0, kElementFloat2, kComponentUVDelta, 250}});
    cKRAutoRef<cIVertexDeclaration> out;
    EXPECT_FALSE(table->CreateDeclaration(device, tooManyStreams, out.Receive()));
    EXPECT_FALSE(table->CreateDeclaration(device, usageTooHigh, out.Receive()));
    // Switched off last, so that the two refusals above come from the formats and not from the
    // device.
    device->usable = false;
    EXPECT_FALSE(table->CreateDeclaration(device, plain, out.Receive()));
    EXPECT_EQ(out.Get(), nullptr);
    EXPECT_EQ(table->GetDeclaration(table->GetSlotCount()), nullptr);
}

TEST(VertexDeclarationTable, SemanticRenames) {
    std::map<std::string, std::string> renames;
    size_t count = 0;
    // An entry with a null Name ends the array. Pairs are counted apart from the map, which would
    // merge duplicate names.
    for (const D3DXMACRO* pair = GetVertexDeclarationTable()->GetSemanticRenames(); pair->Name; ++pair, ++count)
        renames[pair->Name] = pair->Definition;
    EXPECT_EQ(count, 50u);
    // The shifts agree with those in the declarations: 1 + 4 gives 5 for target indices, 3 + 6
    // gives 9 for texture coordinate deltas.
    EXPECT_EQ(renames["TARGETINDICES1"], "BLENDINDICES5");
    EXPECT_EQ(renames["dcl_texcoorddelta3"], "dcl_texcoord9");
    EXPECT_EQ(renames["dcl_blendweights"], "dcl_blendweight");
    EXPECT_EQ(renames["POSITIONDELTA0"], "POSITION4");
    EXPECT_EQ(renames["COLORDELTA2"], "COLOR6");
}

}  // namespace
