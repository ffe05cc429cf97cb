// Programs linked from named fragments: sharing, linker lifetime, profiles and failures,
// with a scripted gatherer and linker (this platform cannot gather high-level fragments).
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/ShaderCompiler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// A scripted fragment text is "name=assembly;name=assembly...": the first fragment of a
// link gives the version line, the others add their instructions after it.
struct sScriptedFragment {
    std::string name;
    std::string assembly;
};

// Borrows the texts and logs of the ScriptedTools that made it, so the tools must outlive it. Its
// own map holds just the fragments added to this linker, which is how a fresh linker starts out
// empty.
class ScriptedLinker final : public cKRShaderFragmentLinker {
public:
    ScriptedLinker(const std::map<uint32_t, std::vector<sScriptedFragment>>* texts, std::vector<std::string>* profiles,
                   std::vector<uint32_t>* linkFlags)
        : mTexts(texts), mProfiles(profiles), mLinkFlags(linkFlags) {}

    HRESULT AddFragments(const std::vector<uint32_t>& buffer) override {
        // A gathered buffer is one number, the id under which ScriptedTools stored the parsed
        // fragments.
        if (buffer.size() != 1 || !mTexts->count(buffer[0])) return D3DERR_NOTFOUND;
        for (const sScriptedFragment& fragment : mTexts->at(buffer[0])) {
            // Names must be unique across all buffers given to one linker. Fragments copied before
            // the duplicate stay in the map.
            if (mFragments.count(fragment.name)) return D3DXERR_DUPLICATENAMEDFRAGMENT;
            mFragments[fragment.name] = fragment;
        }
        return D3D_OK;
    }
    tKRFragmentHandle GetFragmentHandleByName(const char* name) override {
        const auto found = mFragments.find(name);
        // The handle is the address of the map's value. A std::map does not move its elements on
        // insertion, so handles stay valid when more buffers are added.
        return found == mFragments.end() ? nullptr : &found->second;
    }
    HRESULT GetFragmentDesc(tKRFragmentHandle fragment, sKRFragmentDesc* out) override {
        const auto* scripted = static_cast<const sScriptedFragment*>(fragment);
        std::vector<uint32_t> tokens;
        std::string messages;
        // The fragment is assembled alone just to get its first token, the version, as the target.
        // Each fragment therefore needs its own version line and must assemble by itself.
        if (!KRAssembleShader(scripted->assembly, nullptr, &tokens, &messages)) return E_FAIL;
        *out = {scripted->name, tokens[0]};
        return D3D_OK;
    }
    HRESULT LinkShader(const char* profile, uint32_t flags, const tKRFragmentHandle* fragments, uint32_t count,
                       std::vector<uint32_t>* tokens, std::string* messages) override {
        // Logged before assembling, so a link that fails still shows its profile and flags.
        mProfiles->push_back(profile);
        mLinkFlags->push_back(flags);
        std::string text;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string& assembly = static_cast<const sScriptedFragment*>(fragments[i])->assembly;
            // Later fragments lose their version line but keep the line break, so they need one:
            // without it substr would throw. "position" and "colour" join to "vs_1_1\nmov oPos,
            // v0\n\nmov oD0, v1\n".
            text += i == 0 ? assembly : assembly.substr(assembly.find('\n'));
            text += '\n';
        }
        return KRAssembleShader(text, nullptr, tokens, messages) ? D3D_OK : E_FAIL;
    }

private:
    const std::map<uint32_t, std::vector<sScriptedFragment>>* mTexts;
    std::vector<std::string>* mProfiles;
    std::vector<uint32_t>* mLinkFlags;
    std::map<std::string, sScriptedFragment> mFragments;
};

class ScriptedTools final : public cKRShaderFragmentTools {
public:
    HRESULT GatherFragments(std::string_view text, const D3DXMACRO*, uint32_t, std::vector<uint32_t>* buffer,
                            std::string* messages) override {
        // A text that stands for a call failing with no message, as opposed to a fragment that
        // does not parse.
        if (text == "invalid call") return D3DERR_INVALIDCALL;
        std::vector<sScriptedFragment> fragments;
        for (size_t at = 0; at < text.size();) {
            // Without a further ';' find gives npos, the largest value, so min picks the end of
            // the text.
            const size_t end = std::min(text.find(';', at), text.size());
            const std::string_view item = text.substr(at, end - at);
            const size_t equals = item.find('=');
            if (equals == std::string_view::npos) {
                if (messages) *messages = "no '=' in " + std::string(item);
                return E_FAIL;
            }
            fragments.push_back({std::string(item.substr(0, equals)), std::string(item.substr(equals + 1))});
            at = end + 1;
        }
        // Reached only when the whole text has parsed, so a failed gather stores nothing. Entries
        // are never erased here, so size plus one is a new id each time, starting at 1.
        const uint32_t id = static_cast<uint32_t>(texts.size()) + 1;
        texts[id] = fragments;
        *buffer = {id};
        return D3D_OK;
    }
    HRESULT CreateFragmentLinker(IDirect3DDevice9*, uint32_t, std::unique_ptr<cKRShaderFragmentLinker>* out) override {
        // The count lets tests tell a reused linker from a new one.
        ++linkersMade;
        *out = std::make_unique<ScriptedLinker>(&texts, &profiles, &linkFlags);
        return D3D_OK;
    }

    std::map<uint32_t, std::vector<sScriptedFragment>> texts;
    std::vector<std::string> profiles;
    std::vector<uint32_t> linkFlags;
    int linkersMade = 0;
};

// Two fragments in one text, split at the ';'. Each starts with its version line because the
// linker assembles it alone to learn its target.
constexpr char kTransform[] = "position=vs_1_1\nmov oPos, v0;colour=vs_1_1\nmov oD0, v1";
constexpr char kTexture[] = "texcoord=vs_1_1\nmov oT0.xy, v2";

// The order of members matters: manager is declared after tools and so is destroyed first, while
// the tools it points to still exist.
class ShaderFragmentLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
        device->caps->limits = {{4, 2}, {5, 0}, {8, 1}, {9, 4}};
    }
    void TearDown() override { device->registry->ReleaseAll(); }

    int32_t Gather(const char* text, uint32_t flags = 0) {
        return manager.AddFragments(text, static_cast<uint32_t>(std::strlen(text)), &message, flags);
    }
    int32_t Link(std::initializer_list<const char*> names, cKRAutoRef<cIShaderProgram>* out,
                 cKRAutoRef<cIShaderConstantTable>* constants, uint32_t flags = 0) {
        // Names are added to whatever list the manager holds. After a failed link the old names
        // are still in front, so a test must call ClearFragmentList before it starts a new list.
        for (const char* name : names) manager.AddFragmentName(name);
        return manager.LinkProgram(device, out->Receive(), constants->Receive(), &message, flags);
    }

    StandInDirect3D standIn;
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    ScriptedTools tools;
    cShaderProgramsManager manager{&tools};
    cKRString message;
};

TEST_F(ShaderFragmentLinkTest, TheSameListSharesItsProgramAndOnlyTheFirstLinkGivesATable) {
    ASSERT_EQ(Gather(kTransform), kProgramMade);
    cKRAutoRef<cIShaderProgram> first, second;
    cKRAutoRef<cIShaderConstantTable> firstTable, secondTable;
    ASSERT_EQ(Link({"position", "colour"}, &first, &firstTable), kProgramMade) << message.CStr();
    EXPECT_NE(firstTable.Get(), nullptr);
    // The flags differ from the first link, yet the program is the same and no second profile is
    // logged: flags are not part of the key. No link runs, hence no constant table.
    ASSERT_EQ(Link({"position", "colour"}, &second, &secondTable, kShaderOptimize), kProgramMade);
    EXPECT_EQ(second.Get(), first.Get());
    EXPECT_EQ(secondTable.Get(), nullptr);
    EXPECT_EQ(tools.linkersMade, 1);
    EXPECT_EQ(tools.profiles, std::vector<std::string>{"vs_1_1"});
    // A link without kShaderOptimize asks for optimization to be skipped.
    EXPECT_EQ(tools.linkFlags, std::vector<uint32_t>{D3DXSHADER_SKIPOPTIMIZATION});

    // The order of the names is part of the key.
    cKRAutoRef<cIShaderProgram> reversed;
    cKRAutoRef<cIShaderConstantTable> reversedTable;
    ASSERT_EQ(Link({"colour", "position"}, &reversed, &reversedTable), kProgramMade);
    EXPECT_NE(reversed.Get(), first.Get());
}

TEST_F(ShaderFragmentLinkTest, GatheringAgainDropsTheLinkerAndTheNextOneHoldsEveryBuffer) {
    ASSERT_EQ(Gather(kTransform), kProgramMade);
    cKRAutoRef<cIShaderProgram> first, again, textured;
    cKRAutoRef<cIShaderConstantTable> table;
    ASSERT_EQ(Link({"position", "colour"}, &first, &table), kProgramMade);
    ASSERT_EQ(Gather(kTexture), kProgramMade);
    // Needs one fragment from each gathered text, which works only if the second linker was given
    // the earlier buffer as well as the new one.
    ASSERT_EQ(Link({"position", "texcoord"}, &textured, &table), kProgramMade) << message.CStr();
    EXPECT_EQ(tools.linkersMade, 2);
    // The program is found by its list of names, so it outlasts the linker that made it.
    ASSERT_EQ(Link({"position", "colour"}, &again, &table), kProgramMade);
    EXPECT_EQ(again.Get(), first.Get());
    // A released linker is made again at the next link that needs one.
    manager.ReleaseLinker(0);
    // An index that belongs to no linker must be accepted quietly.
    manager.ReleaseLinker(99);
    cKRAutoRef<cIShaderProgram> texturedOnly;
    // A list not linked before, since a known one would be answered without a linker and the count
    // would stay at 2.
    ASSERT_EQ(Link({"texcoord"}, &texturedOnly, &table), kProgramMade);
    EXPECT_EQ(tools.linkersMade, 3);
}

TEST_F(ShaderFragmentLinkTest, FailuresSayWhyAndKeepTheList) {
    cKRAutoRef<cIShaderProgram> program;
    cKRAutoRef<cIShaderConstantTable> table;
    EXPECT_EQ(Link({}, &program, &table), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "No fragments added");

    ASSERT_EQ(Gather(kTransform), kProgramMade);
    EXPECT_EQ(Link({"position", "x"}, &program, &table), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "Unknown fragment: x");
    // The failed list is still there: the next link sees three names.
    EXPECT_EQ(Link({"colour"}, &program, &table), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "Unknown fragment: x");
    EXPECT_FALSE(manager.IsFragmentListCleared());
    // Needed because the failed links left "position", "x" and "colour" in the list, and "x" would
    // fail every further link.
    manager.ClearFragmentList();
    EXPECT_TRUE(manager.IsFragmentListCleared());
    ASSERT_EQ(Link({"colour"}, &program, &table), kProgramMade);
    // Success does not clear the list either, but the next name added starts a new one, as the
    // repeated links in the tests above rely on.
    EXPECT_FALSE(manager.IsFragmentListCleared());

    EXPECT_EQ(Gather("no equals sign"), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "no '=' in no equals sign");
    // D3DERR_INVALIDCALL comes with no message and is thrown, whereas the E_FAIL above is returned
    // as kProgramNotCompiled with its text.
    EXPECT_THROW(Gather("invalid call"), nBQGraphic4::cD3DException);

    // A name defined twice across the buffers is found when the new linker is filled.
    ASSERT_EQ(Gather("colour=vs_1_1\nmov oD0, v2"), kProgramMade);
    // "position" itself is unique, but the linker is filled with all gathered buffers, so the
    // second "colour" fails this link too.
    EXPECT_EQ(Link({"position"}, &program, &table), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "Duplicate named fragment");

    // An unusable device answers 2 and leaves the message alone.
    manager.ClearFragmentList();
    // The duplicate "colour" is still gathered, so filling a linker would fail with a message. The
    // untouched message shows that the device is checked first.
    device->usable = false;
    message.AssignCString("before");
    EXPECT_EQ(Link({"position"}, &program, &table), kProgramNotMade);
    EXPECT_STREQ(message.CStr(), "before");
}

TEST_F(ShaderFragmentLinkTest, TheFirstFragmentsTargetNamesTheProfile) {
    const struct {
        const char* version;
        const char* profile;
    } cases[] = {{"vs_1_1", "vs_1_1"}, {"vs_2_0", "vs_2_0"}, {"vs_2_x", "vs_2_x"},
                 {"vs_2_sw", "vs_2_sw"}, {"ps_1_4", "ps_1_4"}, {"ps_2_x", "ps_2_x"}};
    for (const auto& c : cases) {
        // Buffers pile up in the manager over the loop, so each case needs its own fragment name;
        // a repeated one would be refused as a duplicate.
        const std::string name = std::string("f_") + c.version;
        const std::string text = name + "=" + c.version + "\nmov r0, c0";
        ASSERT_EQ(Gather(text.c_str()), kProgramMade) << c.version;
        cKRAutoRef<cIShaderProgram> program;
        cKRAutoRef<cIShaderConstantTable> table;
        // The result is left unchecked because the profile and flags are logged before assembly.
        // The list is cleared afterwards so that a failed case cannot leave its fragment first in
        // the next link.
        Link({name.c_str()}, &program, &table, kShaderDebug | kShaderOptimize);
        manager.ClearFragmentList();
        ASSERT_FALSE(tools.profiles.empty());
        EXPECT_EQ(tools.profiles.back(), c.profile);
        // kShaderOptimize removes the skip-optimization flag and kShaderDebug adds its own, which
        // leaves D3DXSHADER_DEBUG alone.
        EXPECT_EQ(tools.linkFlags.back(), D3DXSHADER_DEBUG);
    }
}

TEST_F(ShaderFragmentLinkTest, AfterResetNamesAreUnknownAndLinkedProgramsAreKeyedByTokens) {
    ASSERT_EQ(Gather(kTransform), kProgramMade);
    cKRAutoRef<cIShaderProgram> linked;
    cKRAutoRef<cIShaderConstantTable> table;
    ASSERT_EQ(Link({"position", "colour"}, &linked, &table), kProgramMade);
    manager.Reset();
    // Reset forgets the gathered buffers, so even a name that linked a moment ago is unknown.
    EXPECT_EQ(Link({"position"}, &linked, &table), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), "Unknown fragment: position");
    manager.ClearFragmentList();

    // The same tokens from a whole text now find the program that was linked.
    cKRAutoRef<cIShaderProgram> linkedBefore;
    // Gathering the same text again works because Reset dropped the first buffer; otherwise the
    // next link would report a duplicate.
    ASSERT_EQ(Gather(kTransform), kProgramMade);
    ASSERT_EQ(Link({"position", "colour"}, &linkedBefore, &table), kProgramMade);
    manager.Reset();
    cKRAutoRef<cIShaderProgram> whole;
    const char text[] = "vs_1_1\nmov oPos, v0\nmov oD0, v1\n";
    // The length leaves out the terminating zero. The linked text differs from this one by a blank
    // line, which yields no token, so both assemble to the same tokens.
    ASSERT_EQ(manager.CreateProgramFromAssembly(device, text, sizeof text - 1, whole.Receive(), &message, 0),
              kProgramMade);
    EXPECT_EQ(whole.Get(), linkedBefore.Get());
}

TEST(ShaderFragmentPlatform, GatheringFailsWithTheCompilersMessage) {
    // Made without scripted tools, so the platform's own gatherer answers, and its message must
    // reach the caller unchanged.
    cShaderProgramsManager manager;
    cKRString message;
    EXPECT_EQ(manager.AddFragments("x", 1, &message, 0), kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), kKRNoShaderCompilerMessage);
}

}  // namespace
