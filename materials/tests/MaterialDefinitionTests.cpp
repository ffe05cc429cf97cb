// Material definition records of every version, the value forms, the lookups, the merge of
// vector components and records that lie about their counts or end early.
#include "materials/tests/MaterialTestSupport.h"

#include "materials/definitions/MaterialValueForms.h"

using namespace materialtest;

namespace {

constexpr uint32_t kOtherGroup = 0x12345678;

using MaterialDefinitionTest = MaterialFixture;

// The rules each version's record is read with: an old string after the name below 8,
// no textures up to 8, sorted after reading below 10, bracketed vectors up to 10.
TEST_F(MaterialDefinitionTest, EveryVersionReadsWithItsRules) {
    struct sCase {
        uint32_t version;
        std::vector<std::string> properties;
        std::vector<std::string> textures;
    };
    const std::vector<std::string> entries{"P:zeta=(1 2 3)", "P:alpha=[ 0.5  1 ]", "P:keep=(1,2,3)", "P:short=(12)",
                                           "T:B_tex", "T:a_tex"};
    const std::vector<std::string> normalized{"alpha= 0.5, 1 ", "keep=(1,2,3)", "short=(12)", "zeta=1,2,3"};
    const std::vector<sCase> cases{
        {7, normalized, {}},
        {8, normalized, {}},
        {9, normalized, {"a_tex", "b_tex"}},
        // From 10 on the lists are stored sorted: kept in the order they come.
        {10, {"zeta=1,2,3", "alpha= 0.5, 1 ", "keep=(1,2,3)", "short=(12)"}, {"b_tex", "a_tex"}},
        {11, {"zeta=(1 2 3)", "alpha=[ 0.5  1 ]", "keep=(1,2,3)", "short=(12)"}, {"b_tex", "a_tex"}},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.version);
        auto d = NewDefinition();
        ASSERT_TRUE(ReadInto(d.Get(), DefinitionRecord(c.version, "Wood", "StandardMaterial", entries)));
        cIMaterialDefinition* face = d.Get();
        EXPECT_STREQ(face->GetName(), "wood");
        EXPECT_STREQ(face->GetMaterialType(), "StandardMaterial");
        EXPECT_EQ(PropertyTexts(face), c.properties);
        EXPECT_EQ(TextureTexts(face), c.textures);
    }
}

TEST_F(MaterialDefinitionTest, NormalizationTable) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"(1 2 3)", "1,2,3"},     {"[ 0.5  1 ]", " 0.5, 1 "}, {"(1,2,3)", "(1,2,3)"}, {"(12)", "(12)"},
        {"(1 2)", "1,2"},         {"( 1 )", " 1 "},          {"1 2", "1,2"},         {"", ""},
        {"   ", "   "},           {"(1 2]", "1,2"},          {"[1 2 3", "[1,2,3"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(MaterialNormalizeValue(in), out) << in;
}

// Read, a version 11 record is written back byte for byte; texture names of a group's
// record are qualified with the group and written back bare; "##" names stay as they are.
TEST_F(MaterialDefinitionTest, TextureNamesTakeTheRecordsGroupAndLoseItWhenWritten) {
    const Bytes record = DefinitionRecord(11, "wood", "Std",
                                          {"P:diffuse=1,2,3", "P:textureName=oak", "P:texturename=##0x1!raw", "T:oak"});
    auto plain = NewDefinition();
    ASSERT_TRUE(ReadInto(plain.Get(), record));
    EXPECT_STREQ(plain->GetPropertyValue("textureName"), "oak");
    plain->cSGResource::SetName("wood_txmt", nullptr);
    EXPECT_EQ(Written(plain.Get()), record);

    auto grouped = NewDefinition();
    ASSERT_TRUE(ReadInto(grouped.Get(), record, kOtherGroup));
    EXPECT_STREQ(grouped->GetPropertyValue("textureName"), "#0x12345678!oak");
    EXPECT_STREQ(grouped->GetPropertyValue("texturename"), "##0x1!raw");
    EXPECT_STREQ(grouped->GetPropertyValue("diffuse"), "1,2,3");
    grouped->cSGResource::SetName("wood_txmt", nullptr);
    EXPECT_EQ(Written(grouped.Get()), record);
}

TEST_F(MaterialDefinitionTest, NamesAndLookups) {
    auto d = NewDefinition();
    cIMaterialDefinition* face = d.Get();
    EXPECT_EQ(face->GetName(), nullptr);
    face->SetName("Wood");
    face->SetMaterialType("StandardMaterial");
    face->SetProperty("color", "1");
    face->SetProperty("Alpha", "0.5");
    face->SetProperty("color", "2");
    EXPECT_STREQ(face->GetName(), "wood");
    EXPECT_STREQ(face->GetMaterialType(), "StandardMaterial");
    EXPECT_EQ(PropertyTexts(face), (std::vector<std::string>{"Alpha=0.5", "color=2"}));
    EXPECT_EQ(face->GetPropertyValue("Color"), nullptr);
    EXPECT_STREQ(face->FindPropertyValueNoCase("Color"), "2");
    EXPECT_STREQ(face->GetPropertyValue("Alpha"), "0.5");
    const char* untouched = "x";
    EXPECT_FALSE(face->GetProperty(2, &untouched, nullptr));
    EXPECT_STREQ(untouched, "x");
    face->ClearTypeAndProperties();
    EXPECT_EQ(face->GetMaterialType(), nullptr);
    EXPECT_EQ(face->GetPropertyCount(), 0u);
    EXPECT_STREQ(face->GetName(), "wood");
}

TEST_F(MaterialDefinitionTest, MergeTable) {
    struct sCase {
        std::vector<std::pair<const char*, const char*>> properties;
        bool clean;
        std::vector<std::string> after;
    };
    const std::vector<sCase> cases{
        {{{"colorX", "1"}, {"colorY", "2"}, {"colorZ", "3"}}, true, {"color=1,2,3"}},
        {{{"color", "1,2,3"}, {"colorX", "1"}, {"colorY", "2"}, {"colorZ", "3"}},
         true,
         {"color=1,2,3", "colorX=1", "colorY=2", "colorZ=3"}},
        {{{"color", "0,0,0"}, {"colorX", "1"}, {"colorY", "2"}, {"colorZ", "3"}},
         false,
         {"color=0,0,0", "colorX=1", "colorY=2", "colorZ=3"}},
        // Two components merge; a lone one or a short name does not; runs start only
        // below count - 2.
        {{{"sizeX", "4"}, {"sizeY", "5"}, {"zed", "1"}}, true, {"size=4,5", "zed=1"}},
        {{{"a", "0"}, {"sizeX", "4"}, {"sizeY", "5"}}, true, {"a=0", "sizeX=4", "sizeY=5"}},
        {{{"X", "1"}, {"Y", "2"}, {"Z", "3"}}, true, {"X=1", "Y=2", "Z=3"}},
        {{{"posX", "1"}, {"rotY", "2"}, {"zed", "3"}}, true, {"posX=1", "rotY=2", "zed=3"}},
        // Fewer than three properties: nothing (and no unsigned wrap of count - 2).
        {{{"colorX", "1"}, {"colorY", "2"}}, true, {"colorX=1", "colorY=2"}},
        {{}, true, {}},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        auto d = NewDefinition();
        for (const auto& [name, value] : cases[n].properties) d->SetProperty(name, value);
        EXPECT_EQ(d->MergeVectorComponentProperties(), cases[n].clean);
        EXPECT_EQ(PropertyTexts(d.Get()), cases[n].after);
    }
}

TEST_F(MaterialDefinitionTest, EquivalenceIgnoresTexturesIdentityDoesNot) {
    auto a = NewDefinition();
    a->SetName("wood");
    a->SetProperty("p", "1");
    cKRAutoRef<cIMaterialDefinition> b(a->Clone());
    EXPECT_TRUE(a->IsIdentical(b.Get()));
    b->AddTextureName("oak");
    EXPECT_TRUE(a->IsEquivalent(b.Get()));
    EXPECT_FALSE(a->IsIdentical(b.Get()));
    b->AddTextureName("oak");  // listed once only
    EXPECT_EQ(TextureTexts(b.Get()), std::vector<std::string>{"oak"});
    b->SetProperty("p", "2");
    EXPECT_FALSE(a->IsEquivalent(b.Get()));
    EXPECT_FALSE(a->IsEquivalent(nullptr));
}

// Records that end early or claim more entries than their bytes hold fail with the field
// named, and the definition keeps what it held.
TEST_F(MaterialDefinitionTest, DamagedRecordsFailAndKeepTheDefinition) {
    const Bytes good = DefinitionRecord(11, "wood", "Std", {"P:diffuse=1", "T:oak"});
    struct sCase {
        Bytes record;
        const char* field;
    };
    std::vector<sCase> cases{
        {DefinitionRecord(11, "wood", "Std", {"P:diffuse=1", "T:oak", "bad=props"}), "property count"},
        {DefinitionRecord(11, "wood", "Std", {"P:diffuse=1", "T:oak", "bad=textures"}), "texture count"},
        // Cut inside the fields: some field is named.
        {Bytes(good.begin(), good.end() - 1), "is damaged: "},
        {Bytes(good.begin(), good.end() - 6), "is damaged: "},
    };
    for (size_t length = 16; length + 1 < good.size(); ++length)
        cases.push_back({Bytes(good.begin(), good.begin() + length), ""});
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        auto d = NewDefinition();
        d->SetName("kept");
        d->SetProperty("k", "v");
        texturetest::MessageCapture messages;
        EXPECT_FALSE(ReadInto(d.Get(), cases[n].record));
        cIMaterialDefinition* face = d.Get();
        EXPECT_STREQ(face->GetName(), "kept");
        EXPECT_EQ(PropertyTexts(face), std::vector<std::string>{"k=v"});
        if (*cases[n].field) {
            EXPECT_EQ(messages.Count(cases[n].field), 1u) << messages.Text();
        }
    }
}

}  // namespace
