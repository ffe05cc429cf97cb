/*
 * Gives material tests a parser with a device state, a vertex format and buffers to validate
 * against, plus short helpers to run script text and build shaders. SetUp makes the format first,
 * because Context packs its id into the word a shader is built for. Tests feed definitions through
 * Run, make a definition object with Material and pass it to Build, which returns the parser's
 * status and fills in the shader.
 */
#pragma once
// The material parser on the stand-in device: a device state with the adapter's own
// capabilities, a vertex format of position and one texture set, and software validation
// buffers, so that the scripts' shader blocks really validate.
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IndexBuffer.h"
#include "graphics/resources/KRGraphic4VertexBuffer.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/state/KRGraphic4DeviceStateDX.h"
#include "materials/tests/MaterialParserFixture.h"

#include <string>

namespace materialtest {

class MaterialScriptFixture : public MaterialParserFixture {
protected:
    // Room for 64 vertices of 20 bytes (1280 bytes) and 64 indices of 2 bytes (128 bytes).
    static constexpr uint32_t kVertexBytes = 64 * 20;
    static constexpr uint32_t kIndexBytes = 64 * 2;

    void SetUp() override {
        MaterialParserFixture::SetUp();
        if (HasFatalFailure()) return;
        UseStandInDeviceState();
        if (HasFatalFailure()) return;
        AddSceneGraphSystem();  // the shared-object pools
        nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
        registry->BeginFormat();
        registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
        registry->AddElement(0, nKRGraphic4::kElementFloat2, nKRGraphic4::kComponentTc, 0);
        registry->CommitFormat(format.Receive());
        ASSERT_TRUE(format);
        vertices = new nKRGraphic4::cVertexBuffer;
        ASSERT_TRUE(vertices->Create(device, kVertexBytes, nKRGraphic4::kBufferUsageSoftware));
        indices = new nKRGraphic4::cIndexBuffer;
        ASSERT_TRUE(indices->Create(device, kIndexBytes, nKRGraphic4::kBufferUsageSoftware));
        // One vertex buffer serves all 16 streams in slots 16 to 31, and the index buffer goes in
        // slot 33. The other slots stay null.
        for (uint32_t s = 0; s < 16; ++s) buffers[16 + s] = vertices;
        buffers[33] = indices;
    }
    void TearDown() override {
        // The parser goes first and the device state last, after the buffers and the format made
        // for it.
        parser.Reset();
        vertices.Reset();
        indices.Reset();
        format.Reset();
        DropDeviceState();
        MaterialParserFixture::TearDown();
    }

    // The context of the fixture's vertex format and a viewer render type.
    cKRRenderShaderContext Context(uint32_t renderType = 0) const {
        cKRRenderShaderContext context;
        context.words[2] = cKRRenderShaderContext::MakeFlagsWord(0, uint32_t(format->GetId()), renderType, 0, 0);
        return context;
    }
    void Run(const std::string& text) {
        // ParseBuffer is given writable characters, so it gets a copy and the caller's text stays
        // unchanged.
        std::string copy = text;
        parser->ParseBuffer(copy.data(), static_cast<uint32_t>(copy.size()), "test");
    }
    static cKRAutoRef<cMaterialDefinition> Material(const char* name, const char* type) {
        cKRAutoRef<cMaterialDefinition> d(new cMaterialDefinition);
        static_cast<cIMaterialDefinition*>(d.Get())->SetName(name);
        d->SetMaterialType(type);
        return d;
    }
    int32_t Build(cIMaterialDefinition* definition, cKRAutoRef<cIKRSceneGraphShader>& shader, uint32_t renderType = 0) {
        // Drops the shader of an earlier build, so a failed build cannot leave it behind.
        shader.Reset();
        return parser->CreateShader(shader.Receive(), definition, buffers, Context(renderType));
    }

    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    cKRAutoRef<nKRGraphic4::cVertexBuffer> vertices;
    cKRAutoRef<nKRGraphic4::cIndexBuffer> indices;
    nKRGraphic4::cIBuffer* buffers[cIKRSceneGraphShader::kValidationBufferCount] = {};
};

}  // namespace materialtest
