/*
 * Drives the shader programs manager through a fake device laid over a software Direct3D device,
 * and checks what it makes, shares, refuses and reports. The fixture passes assembly text to the
 * manager, gets back a result code, a program and perhaps a message, and compares them with what
 * the device's version limits call for. The manager is shared by the whole process, so a device's
 * registry has to release its programs before that device goes, or they would show up in a later
 * test's counts. The placement test builds its own devices, whose Direct3D layer accepts a vertex
 * program of whatever version. The last test runs an assembled program through the rasterizer and
 * reads the pixels back.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStreamText.h"
#include "framework/text/KRString.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "graphics/shaders/KRGraphic4ShaderProgramsManager.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"
#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/ShaderAssembler.h"
#include "platform/d3d9/ShaderCompiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// The 2D drawing program, 133 characters.
constexpr char kDraw2DProgram[] =
    "vs_1_1\ndcl_position0 v0\ndcl_color0    v1\ndcl_texcoord0 v2\nmul r0, v0, c0\nadd r0, r0, c1\n"
    "mov oPos,   r0\nmov oD0,    v1\nmov oT0.xy, v2\n";
// The array holds the 133 characters and the terminating null. Assemble measures with strlen, so
// the manager is given 133 and the null is not part of the program text.
static_assert(sizeof kDraw2DProgram == 134);

// This assembles to five tokens: the version, three for the mov and the end token. That is the 20
// bytes the DumpInfo test expects as the average pixel program size.
constexpr char kPixelProgram[] = "ps_1_1\nmov r0, v0\n";

// A vertex shader as a driver that runs every version would hold it.
class DriverVertexShader final : public IDirect3DVertexShader9 {
public:
    HRESULT QueryInterface(const GUID&, void** out) override {
        *out = nullptr;
        return D3DERR_INVALIDCALL;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    // The count is copied to a local before the delete, because mRefCount no longer exists once
    // the object has destroyed itself.
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    HRESULT GetDevice(IDirect3DDevice9**) override { return D3DERR_INVALIDCALL; }
    HRESULT GetFunction(void*, uint32_t*) override { return D3DERR_INVALIDCALL; }

private:
    // A private destructor leaves Release as the way to destroy the object, so an instance must
    // come from new and cannot live on the stack.
    ~DriverVertexShader() override = default;
    // The count starts at one for the reference that CreateVertexShader hands to its caller, so
    // the first matching Release deletes the object.
    uint32_t mRefCount = 1;
};

// The software device taking vertex programs of every version, as a hardware driver
// does.
class AnyVersionDevice final : public cKRSoftwareDirect3DDevice9 {
public:
    AnyVersionDevice(IDirect3D9* owner, const D3DCAPS9& caps)
        : cKRSoftwareDirect3DDevice9(owner, {0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING}, caps,
                                     {1024, 768, 60, D3DFMT_X8R8G8B8}) {}
    // The tokens are not read beyond the null check. Text such as vs_3_0, which the software
    // device's own interpreter could not run, therefore gets a shader object, and the placement
    // cases depend on the manager's decisions alone.
    HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) override {
        if (!function) return D3DERR_INVALIDCALL;
        *out = new DriverVertexShader;
        return D3D_OK;
    }
};

// The text written to it.
class StringStream final : public cKRTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        data += text;
        return true;
    }
    std::string data;
};

// Gives each test a fresh fake device over its own software Direct3D, while the manager stays the
// same object throughout. Locals of a test body are gone before TearDown runs, and the members are
// destroyed after it.
class ShaderProgramsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        heldDevice = device;
    }
    // Programs leave the process-wide manager with the device.
    void TearDown() override { device->registry->ReleaseAll(); }

    // Passes the text with its length, without the terminator, to the manager. A null "on" means
    // the fixture's device. Message text goes to the shared message member, which keeps its
    // content from an earlier call when the manager writes nothing.
    int32_t Assemble(const char* text, uint32_t flags, cKRAutoRef<cIShaderProgram>* out, cIDevice* on = nullptr) {
        return manager->CreateProgramFromAssembly(on ? on : device, text, static_cast<uint32_t>(std::strlen(text)),
                                                  out->Receive(), &message, flags);
    }
    // The device reports these hardware vertex and pixel shader versions.
    static void SetVersions(FakeDevice* target, uint32_t vsMajor, uint32_t vsMinor, uint32_t psMajor,
                            uint32_t psMinor) {
        // The assignment replaces the whole set of limits, so values from an earlier call do not
        // linger. For example, SetVersions(device, 1, 1, 0, 0) leaves vertex version 1.1 under
        // keys 4 and 5 and pixel version 0.0 under keys 8 and 9.
        target->caps->limits = {{4, vsMajor}, {5, vsMinor}, {8, psMajor}, {9, psMinor}};
    }

    // Declared first so that it is destroyed last: members go in reverse order, and heldDevice
    // must drop the fake device while the Direct3D device under it still exists.
    StandInDirect3D standIn;
    // A plain pointer for reaching members of the fake such as caps, registry and usable. The
    // reference that keeps the object alive is in heldDevice.
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> heldDevice;
    cIShaderProgramsManager* manager = GetShaderProgramsManager();
    cKRString message;
};

TEST_F(ShaderProgramsManagerTest, TheSameTextIsSharedAndTheSoftwareFlagMakesAnother) {
    SetVersions(device, 1, 1, 0, 0);
    cKRAutoRef<cIShaderProgram> first, second, software;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &first), kProgramMade) << message.CStr();
    // The optimize flag does not tell programs apart here: this call returns the object made with
    // flags 0. The software flag does, as the next request shows.
    ASSERT_EQ(Assemble(kDraw2DProgram, kShaderOptimize, &second), kProgramMade);
    EXPECT_EQ(first.Get(), second.Get());
    ASSERT_EQ(Assemble(kDraw2DProgram, kShaderSoftware, &software), kProgramMade);
    EXPECT_NE(software.Get(), first.Get());
    // Shader passes hash programs by creation serial: the shared one keeps its serial.
    EXPECT_NE(first->GetCreationSerial(), 0u);
    // Serials rise in order of creation. The software program was made later, so its serial must
    // be the greater one.
    EXPECT_GT(software->GetCreationSerial(), first->GetCreationSerial());

    const sShaderProgramInfo hardwareInfo = first->GetInfo();
    EXPECT_EQ(hardwareInfo.kind, kVertexProgramKind);
    EXPECT_EQ(hardwareInfo.major, 1);
    EXPECT_EQ(hardwareInfo.minor, 1);
    EXPECT_EQ(hardwareInfo.software, 0);
    EXPECT_EQ(hardwareInfo.hardware, 1);
    EXPECT_EQ(software->GetInfo().software, 1);
    EXPECT_EQ(software->GetInfo().hardware, 0);

    // Registered with the device, holding the assembled tokens and the Direct3D shader.
    const tRegisteredObjects registered = device->registry->EnumerateResources();
    // The count is one although the same text was requested twice, so finding an existing program
    // does not register it again.
    EXPECT_EQ(std::count(registered.begin(), registered.end(), static_cast<cIDeviceObject*>(first.Get())), 1);
    // The 28 tokens are one for the version, three for each of the three dcl lines, four each for
    // mul and add, three for each of the three movs, and one for the end: 1 + 9 + 8 + 9 + 1. Each
    // token is four bytes, giving 112.
    EXPECT_EQ(first->GetTokenSize(), 28u * 4u);
    // This comes to 40 + 224 = 264 bytes. The 40 does not depend on the tokens, and it is what the
    // reset test still finds once a vertex program has been emptied.
    EXPECT_EQ(first->GetMemoryFootprint(), 40u + 2u * 28u * 4u);
    void* raw = nullptr;
    EXPECT_TRUE(first->QueryInterface(kD3DVertexShaderQuery, &raw));
    EXPECT_EQ(raw, first->GetD3DShader());
    cIVertexProgram* vertex = nullptr;
    ASSERT_TRUE(KRQueryInterface(first.Get(), &vertex));
    // A successful query adds a reference that must be given back. The pixel query below fails, so
    // there is nothing to release for it.
    vertex->Release();
    cIPixelProgram* pixel = nullptr;
    EXPECT_FALSE(KRQueryInterface(first.Get(), &pixel));

    // Among many programs each text still finds its own: the lookup keeps them sorted.
    std::vector<cKRAutoRef<cIShaderProgram>> many(8);
    // The texts are created in a shuffled order, so a lookup that only worked for programs
    // arriving in sorted order would return the wrong one or make a duplicate.
    const int order[] = {5, 2, 7, 0, 3, 6, 1, 4};
    auto text = [](int i) {
        // For i from 0 to 7 the constant index runs 0, 4, 8, 1, 5, 9, 2, 6. All are single digits,
        // so the eight texts have equal length and differ only in content; i = 3 gives c1 and v3.
        return "vs_1_1\nmov oPos, c" + std::to_string(i * 37 % 11) + "\nmov oD0, v" + std::to_string(i);
    };
    for (int i : order) ASSERT_EQ(Assemble(text(i).c_str(), 0, &many[i]), kProgramMade);
    for (int i = 0; i < 8; ++i) {
        cKRAutoRef<cIShaderProgram> again;
        ASSERT_EQ(Assemble(text(i).c_str(), 0, &again), kProgramMade);
        EXPECT_EQ(again.Get(), many[i].Get()) << i;
        EXPECT_NE(again.Get(), first.Get());
    }

    // Another device gets its own program for the same text.
    cKRAutoRef<cIDevice> otherDevice = new FakeDevice(standIn.device);
    cKRAutoRef<cIShaderProgram> other;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &other, otherDevice), kProgramMade);
    EXPECT_NE(other.Get(), first.Get());
    // TearDown clears the fixture's device only, so this second device's programs have to be
    // released here, before it goes.
    static_cast<FakeDevice*>(otherDevice.Get())->registry->ReleaseAll();
}

// Placement and version checks on a device whose driver takes every vertex version.
TEST(ShaderProgramPlacement, VersionsDecideHardwareSoftwareOrNothing) {
    StandInDirect3D standIn;
    D3DCAPS9 caps{};
    ASSERT_GE(standIn.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), 0);
    struct sCase {
        const char* text;
        uint32_t flags;
        uint32_t vsMajor, vsMinor;  // the device's hardware vertex shader version
        bool softwareVertexShaders;
        int32_t result;
        // Both are compared only when a program is made. Both being zero is a valid outcome:
        // vs_3_0 on a 2.0 device with software vertex shaders is made, yet reports neither
        // hardware nor software.
        uint8_t hardware, software;
        const char* message;
    };
    // A vertex version above the hardware's, or one that is not a plain hardware version, needs
    // software vertex shaders. So vs_2_x on a 2.0 device is made but not marked as hardware, and
    // vs_3_0 there fails once those shaders are missing. Pixel programs have no such way out: with
    // pixel version 1.4, ps_1_4 is made and ps_2_0 is refused.
    const sCase cases[] = {
        {"vs_1_1\nmov oPos, v0", 0, 2, 0, true, kProgramMade, 1, 0, ""},
        {"vs_2_0\nmov oPos, v0", 0, 2, 0, true, kProgramMade, 1, 0, ""},
        {"vs_2_x\nmov oPos, v0", 0, 2, 0, true, kProgramMade, 0, 0, ""},
        {"vs_3_0\nmov r0, c0", 0, 2, 0, true, kProgramMade, 0, 0, ""},
        {"vs_2_sw\nmov oPos, v0", 0, 3, 0, true, kProgramMade, 0, 0, ""},
        {"vs_2_sw\nmov oPos, v0", kShaderSoftware, 3, 0, true, kProgramMade, 0, 1, ""},
        {"vs_1_1\nmov oPos, v0", kShaderSoftware, 3, 0, true, kProgramMade, 0, 1, ""},
        {"vs_3_0\nmov r0, c0", 0, 2, 0, false, kProgramNotMade, 0, 0,
         "Software vertex processing not supported by device"},
        {"vs_2_sw\nmov oPos, v0", 0, 3, 0, false, kProgramNotMade, 0, 0,
         "Software vertex processing not supported by device"},
        {"ps_1_1\nmov r0, v0", kShaderSoftware, 3, 0, true, kProgramNotMade, 0, 0,
         "Software processing not supported for pixel programs"},
        {"ps_2_0\nmov r0, v0", 0, 3, 0, true, kProgramNotMade, 0, 0, "Pixel shader program version not supported"},
        {"ps_1_4\nmov r0, v0", 0, 3, 0, true, kProgramMade, 1, 0, ""},
        {"vs_1_1\nfoo r0, v0", 0, 3, 0, true, kProgramNotCompiled, 0, 0, "line 2: "},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " flags " + std::to_string(c.flags));
        // The raw pointer holds the reference from new, given back after the inner block. That
        // block ends first, so the fake device and the program are gone before this reference is.
        IDirect3DDevice9* d3d = new AnyVersionDevice(standIn.d3d, caps);
        {
            cKRAutoRef<FakeDevice> device = new FakeDevice(d3d);
            device->caps->limits = {{4, c.vsMajor}, {5, c.vsMinor}, {8, 1}, {9, 4}};
            device->caps->flags[kFlagSWVertexShaders] = c.softwareVertexShaders;
            cKRAutoRef<cIShaderProgram> program;
            // The sentinel shows that a successful call leaves the caller's message alone.
            cKRString message("untouched");
            const int32_t result = GetShaderProgramsManager()->CreateProgramFromAssembly(
                device, c.text, static_cast<uint32_t>(std::strlen(c.text)), program.Receive(), &message, c.flags);
            EXPECT_EQ(result, c.result);
            if (c.result == kProgramMade) {
                ASSERT_NE(program.Get(), nullptr);
                EXPECT_EQ(program->GetInfo().hardware, c.hardware);
                EXPECT_EQ(program->GetInfo().software, c.software);
                EXPECT_EQ(std::string(message.CStr()), "untouched");
            } else {
                EXPECT_EQ(program.Get(), nullptr);
                // Searching backwards from position 0 can only match at the very start, so a
                // result of 0 means the message begins with the expected text; otherwise the
                // result is npos.
                EXPECT_EQ(std::string(message.CStr()).rfind(c.message, 0), 0u) << message.CStr();
            }
            program.Reset();
            device->registry->ReleaseAll();
        }
        d3d->Release();
    }
}

TEST_F(ShaderProgramsManagerTest, AVertexProgramTheStandInCannotRunIsNotMade) {
    // The stand-in's vertex processing is software and its interpreter runs version 1.
    cKRAutoRef<cIShaderProgram> program;
    // The text assembles, so the result is kProgramNotMade rather than kProgramNotCompiled: the
    // failure comes from the Direct3D device refusing the finished tokens, and the message names
    // that call.
    EXPECT_EQ(Assemble("vs_2_0\nmov oPos, v0", kShaderSoftware, &program), kProgramNotMade);
    EXPECT_EQ(program.Get(), nullptr);
    EXPECT_STREQ(message.CStr(), "Failed CreateVertexShader");
}

TEST_F(ShaderProgramsManagerTest, NothingIsMadeOnAnUnusableDeviceAndANullTextThrows) {
    device->usable = false;
    cKRAutoRef<cIShaderProgram> program;
    message.AssignCString("untouched");
    EXPECT_EQ(Assemble(kDraw2DProgram, 0, &program), kProgramNotMade);
    EXPECT_EQ(program.Get(), nullptr);
    EXPECT_STREQ(message.CStr(), "untouched");
    device->usable = true;
    // The device is usable again, so it is the null text that decides the outcome. A length of 4
    // does not excuse the missing text.
    EXPECT_THROW(manager->CreateProgramFromAssembly(device, nullptr, 4, program.Receive(), nullptr, 0),
                 nBQGraphic4::cD3DException);
    // Without an error text the messages are dropped.
    EXPECT_EQ(manager->CreateProgramFromAssembly(device, "vs_9_9", 6, program.Receive(), nullptr, 0),
              kProgramNotCompiled);
}

TEST_F(ShaderProgramsManagerTest, HighLevelTextDoesNotCompile) {
    const char text[] = "float4 main(float4 p : POSITION) : POSITION { return p; }";
    cKRAutoRef<cIShaderProgram> program;
    cKRAutoRef<cIShaderConstantTable> constants;
    // The length leaves out the terminator. Neither the program nor the constant table may be
    // handed out when compiling fails.
    EXPECT_EQ(manager->CompileProgram(device, "main", "vs_2_0", text, sizeof text - 1, program.Receive(),
                                      constants.Receive(), &message, 0),
              kProgramNotCompiled);
    EXPECT_STREQ(message.CStr(), kKRNoShaderCompilerMessage);
    EXPECT_EQ(program.Get(), nullptr);
    EXPECT_EQ(constants.Get(), nullptr);
    // The same text now gives kProgramNotMade instead of kProgramNotCompiled, so an unusable
    // device is noticed ahead of the compile failure.
    device->usable = false;
    EXPECT_EQ(manager->CompileProgram(device, "main", "vs_2_0", text, sizeof text - 1, program.Receive(),
                                      constants.Receive(), &message, 0),
              kProgramNotMade);
}

TEST_F(ShaderProgramsManagerTest, AResetEmptiesProgramsAndTheNextRequestMakesANewOne) {
    SetVersions(device, 0, 0, 1, 4);
    cKRAutoRef<cIShaderProgram> vertex, pixel, again;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &vertex), kProgramMade);
    ASSERT_EQ(Assemble(kPixelProgram, 0, &pixel), kProgramMade);
    EXPECT_EQ(pixel->GetInfo().kind, kPixelProgramKind);
    EXPECT_EQ(pixel->GetInfo().hardware, 1);

    // Programs are emptied in place, not destroyed: the references held here keep the objects
    // alive, and they must answer with null and zero instead of pointing at a Direct3D shader that
    // has been let go.
    device->registry->ReleaseBeforeReset();
    for (cIShaderProgram* program : {vertex.Get(), pixel.Get()}) {
        EXPECT_FALSE(program->IsValid());
        EXPECT_EQ(program->GetTokens(), nullptr);
        EXPECT_EQ(program->GetTokenSize(), 0u);
        EXPECT_EQ(program->GetDevice(), nullptr);
        EXPECT_EQ(program->GetD3DShader(), nullptr);
    }
    EXPECT_EQ(vertex->GetMemoryFootprint(), 40u);
    EXPECT_EQ(pixel->GetMemoryFootprint(), 0u);
    cKRString text;
    EXPECT_FALSE(manager->Disassemble(&text, vertex));

    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &again), kProgramMade);
    // The old object is still referenced by vertex, yet the manager no longer offers it for the
    // same text. Whoever held a program across a reset has to request it again.
    EXPECT_NE(again.Get(), vertex.Get());
    EXPECT_TRUE(again->IsValid());
}

TEST_F(ShaderProgramsManagerTest, DisassemblyAssemblesToTheSameTokens) {
    cKRAutoRef<cIShaderProgram> program;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &program), kProgramMade);
    cKRString text("old");
    ASSERT_TRUE(manager->Disassemble(&text, program));
    std::vector<uint32_t> tokens;
    std::string messages;
    ASSERT_TRUE(KRAssembleShader(text.CStr(), nullptr, &tokens, &messages)) << messages;
    ASSERT_EQ(tokens.size() * 4, program->GetTokenSize());
    // Comparing tokens instead of text lets the disassembler choose its own spacing and layout, as
    // long as the meaning survives the round trip.
    EXPECT_EQ(std::memcmp(tokens.data(), program->GetTokens(), program->GetTokenSize()), 0);

    // Not a program.
    EXPECT_FALSE(manager->Disassemble(&text, device));
    EXPECT_STREQ(text.CStr(), "");
}

TEST_F(ShaderProgramsManagerTest, DumpInfoCountsProgramsAndTheirSizes) {
    SetVersions(device, 1, 1, 1, 4);
    cKRAutoRef<cIShaderProgram> hardware, software, pixel;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &hardware), kProgramMade);
    ASSERT_EQ(Assemble(kDraw2DProgram, kShaderSoftware, &software), kProgramMade);
    ASSERT_EQ(Assemble(kPixelProgram, 0, &pixel), kProgramMade);
    cKRAutoRef<StringStream> stream = new StringStream;
    // The counts rely on earlier tests having emptied the manager. Two vertex programs of 112
    // bytes make 224 bytes, printed as 0.2KB, and one of them runs in hardware. The single pixel
    // program has 20 bytes, which rounds to 0.0KB.
    manager->DumpInfo(stream);
    EXPECT_EQ(stream->data,
              "================================================================================\n"
              "=                            Shader programs manager                           =\n"
              "================================================================================\n"
              "Fragment buffers count: 0\n"
              "Fragment buffers alloc size: 0.0KB, avg: 0.0bytes\n"
              "Vertex program count: 2, HW processing: 1\n"
              "Vertex program alloc size: 0.2KB, avg: 112.0bytes\n"
              "Pixel program count: 1\n"
              "Pixel program alloc size: 0.0KB, avg: 20.0bytes\n");
}

// The 2D drawing path: the program assembled here, the declaration of the 2D vertex
// format and the stand-in's rasterizer. A quad over the pixel square (0, 0)-(1, 1)
// colours exactly that pixel.
TEST_F(ShaderProgramsManagerTest, TheAssembledDraw2DProgramColoursExactlyPixelZero) {
    cIVertexFormatRegistry* formats = GetVertexFormatRegistry();
    // Elements are collected between BeginFormat and CommitFormat. The vertex struct further down
    // holds colour, texture coordinates and position in that order, which is not the order of
    // these calls, so the struct has to follow the committed format.
    formats->BeginFormat();
    formats->AddElement(0, kElementFloat2, kComponentPos, 0);
    formats->AddElement(0, kElementARGB, kComponentCol, 0);
    formats->AddElement(0, kElementFloat2, kComponentTc, 0);
    cKRAutoRef<cIVertexFormat> format;
    formats->CommitFormat(format.Receive());
    cKRAutoRef<cIVertexDeclaration> declaration;
    ASSERT_TRUE(GetVertexDeclarationTable()->CreateDeclaration(device, format, declaration.Receive()));
    cKRAutoRef<cIShaderProgram> program;
    ASSERT_EQ(Assemble(kDraw2DProgram, 0, &program), kProgramMade) << message.CStr();
    void* shader = nullptr;
    ASSERT_TRUE(program->QueryInterface(kD3DVertexShaderQuery, &shader));

    IDirect3DDevice9* d3d = standIn.device;
    const uint32_t width = 64, height = 32;  // the stand-in's back buffer
    ASSERT_EQ(d3d->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_LIGHTING, 0);
    d3d->SetVertexDeclaration(declaration->GetD3DDeclaration());
    d3d->SetVertexShader(static_cast<IDirect3DVertexShader9*>(shader));
    // Pixel coordinates to clip space, half a pixel up and left as the 2D drawer maps them.
    const float w = float(width), h = float(height);
    // With 64 by 32 pixels, c0 is (0.03125, -0.0625, 0, 1) and c1 is (-1.015625, 1.03125, 0.5, 0).
    // The corner (0, 0) lands at screen position (-0.5, -0.5) and (1, 1) at (0.5, 0.5). Direct3D 9
    // puts pixel centres on whole coordinates, so only the centre of pixel (0, 0) is inside;
    // without the half pixel the edges would run through centres.
    const float constants[8] = {2.0f / w, -2.0f / h, 0.0f, 1.0f, -1.0f - 1.0f / w, 1.0f + 1.0f / h, 0.5f, 0.0f};
    d3d->SetVertexShaderConstantF(0, constants, 2);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    struct sVertex {
        uint32_t colour;
        float u, v, x, y;
    };
    static_assert(sizeof(sVertex) == 20);
    const uint32_t colour = 0xFF336699;
    const sVertex quad[4] = {{colour, 0, 0, 0, 0}, {colour, 1, 0, 1, 0}, {colour, 1, 1, 1, 1}, {colour, 0, 1, 0, 1}};
    // The two triangles share the diagonal from corner 0 to corner 2, which passes exactly through
    // the centre of pixel (0, 0). The fill rule has to give that pixel to one of them, not drop
    // it.
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(d3d->BeginScene(), D3D_OK);
    ASSERT_EQ(d3d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, indices, D3DFMT_INDEX16, quad, sizeof(sVertex)),
              D3D_OK);
    ASSERT_EQ(d3d->EndScene(), D3D_OK);

    IDirect3DSurface9* back = nullptr;
    IDirect3DSurface9* copy = nullptr;
    ASSERT_EQ(d3d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // The render target is copied into a system memory surface of the same size and format,
    // because an ordinary Direct3D 9 back buffer cannot be locked.
    ASSERT_EQ(d3d->CreateOffscreenPlainSurface(width, height, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
              D3D_OK);
    ASSERT_EQ(d3d->GetRenderTargetData(back, copy), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    int coloured = 0;
    for (uint32_t y = 0; y < height; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch);
        for (uint32_t x = 0; x < width; ++x) {
            // The top byte of X8R8G8B8 carries no colour, so it is masked off. The target was
            // cleared to 0, which makes a zero colour mean that the pixel was not drawn.
            if ((row[x] & 0x00FFFFFF) == 0) continue;
            ++coloured;
            EXPECT_TRUE(x == 0 && y == 0) << x << "," << y;
            EXPECT_EQ(row[x] & 0x00FFFFFF, colour & 0x00FFFFFF);
        }
    }
    // Needed besides the checks in the loop, which would all pass on a picture where nothing was
    // drawn.
    EXPECT_EQ(coloured, 1);
    copy->UnlockRect();
    copy->Release();
    back->Release();
    d3d->SetVertexShader(nullptr);
    d3d->SetVertexDeclaration(nullptr);
}

}  // namespace
