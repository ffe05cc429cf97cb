/*
 * Writes a text report of what the views draw, over a set number of frames. Start opens the file
 * and sets the frame count; WriteScene then heads a frame, WriteView lists the entries of one
 * view, and EndScene counts down and closes the file after the last frame. WriteScene and
 * WriteView use the stream without testing it, so IsOn must hold before they are called. Lights
 * are printed as a table with one column per light, built from the cells of DisplayListLightCells.
 */
#include "materials/displaylist/KRDisplayListDump.h"

#include "framework/files/KRFileStream.h"
#include "framework/log/BQDebugMessage.h"
#include "materials/displaylist/KRDisplayListLights.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/ILight.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/drawing/SGDrawKey.h"
#include "scenegraph/debug/SGLightTypeNames.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr char kDisplayListDumpLog[] = "KRDisplayList";
constexpr int32_t kDisplayListDumpLogError = 2;
constexpr uint32_t kDisplayListDumpParameters = 8;
constexpr size_t kDisplayListDumpColumns = 7;

template <class... tArgs>
std::string DisplayListDumpFormat(const char* format, tArgs... values) {
    char buffer[128];
    const int written = std::snprintf(buffer, sizeof buffer, format, values...);
    // snprintf returns the length the whole text would need, so a text of 200 characters is cut to
    // the 127 that fit before the terminator. A negative result, an encoding error, gives an empty
    // string.
    return written > 0 ? std::string(buffer, std::min(size_t(written), sizeof buffer - 1)) : std::string();
}

// The seven cells of one light.
std::array<std::string, kDisplayListDumpColumns> DisplayListLightCells(const cKRDisplayListLight& light,
                                                                       uint32_t identity) {
    std::array<std::string, kDisplayListDumpColumns> cells;
    cells[0] = GetLightTypeName(light.type);
    cells[1] = DisplayListDumpFormat("%08x", identity);
    cells[2] = DisplayListDumpFormat("%d", light.node ? int(light.node->GetLastModifiedFrame()) : 0);
    cIStandardLight* standard = light.light ? light.light->GetStandardLight() : nullptr;
    // Without a standard light there are no shader parameters to read, so cells 3 to 6 say NA and
    // the table keeps its seven rows.
    if (!standard) {
        for (size_t c = 3; c < kDisplayListDumpColumns; ++c) cells[c] = "NA";
        return cells;
    }
    // Zeroed first, so a parameter that GetShaderParameters leaves alone prints as 0. The order is
    // three diffuse values, specular, falloff, range, cone angle and penumbra, matching the row
    // labels in WriteView.
    float p[kDisplayListDumpParameters] = {};
    standard->GetShaderParameters(p, nullptr);
    cells[3] = DisplayListDumpFormat("%.2g %.2g %.2g", double(p[0]), double(p[1]), double(p[2]));
    cells[4] = DisplayListDumpFormat("%.2g", double(p[3]));
    cells[5] = DisplayListDumpFormat("%.2g, %.2g", double(p[4]), double(p[5]));
    cells[6] = DisplayListDumpFormat("%.2g, %.2g", double(p[6]), double(p[7]));
    return cells;
}

}  // namespace

cKRDisplayListDump::cKRDisplayListDump() = default;

cKRDisplayListDump::~cKRDisplayListDump() = default;

bool cKRDisplayListDump::Start(const char* path, uint32_t frames) {
    // A running dump ends before the arguments are looked at, so a call with a null path or zero
    // frames stops it and returns false.
    mStream.reset();
    mFrames = 0;
    if (!path || frames == 0) return false;
    // Held in a local until it is known to be open, so IsOn stays false after a failure.
    auto stream = std::make_unique<cKRFileOStream>(path);
    if (!stream->IsOpen()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kDisplayListDumpLog, kDisplayListDumpLogError, "display list: the frame dump '%s' cannot be opened\n",
                 path);
        return false;
    }
    mStream = std::move(stream);
    mFrames = frames;
    return true;
}

void cKRDisplayListDump::EndScene() {
    if (!mStream) return;
    // Started with 2 frames, the first call leaves 1 and the second reaches 0 and closes the file.
    if (mFrames > 0) --mFrames;
    if (mFrames == 0) {
        mStream->Close();
        mStream.reset();
    }
}

// Numbers objects 1, 2, 3 in the order they are first asked for, with 0 kept for null. Start does
// not clear the table, so a later dump from the same object goes on with the same numbers.
uint32_t cKRDisplayListDump::IdentityOf(const void* object) {
    if (!object) return 0;
    // try_emplace leaves a known object's number as it is, and the counter moves on only when a
    // new one was added.
    auto [at, added] = mIdentities.try_emplace(object, mNextIdentity);
    if (added) ++mNextIdentity;
    return at->second;
}

// Uses the shader's own creation serial instead of the table behind IdentityOf, which lets it be
// static; null gives 0.
uint32_t cKRDisplayListDump::ShaderIdentity(cIKRSceneGraphShader* shader) {
    return shader ? shader->GetCreationSerial() : 0;
}

void cKRDisplayListDump::WriteScene(uint32_t frameNumber) {
    mStream->WriteCString("-----Scene-----\n");
    mStream->WriteCString("Frame number: ");
    mStream->WriteUint32(frameNumber);
    mStream->WriteCString("\n");
}

void cKRDisplayListDump::WriteView(const cKRRenderContext& context, const std::vector<cKRDisplayListEntry>& entries,
                                   cIKRSceneGraphMaterialManager* materials) {
    cIKROStream* out = mStream.get();
    out->WriteCString("   -----View (viewer render type = ");
    out->WriteUint32(context.viewerRenderType);
    out->WriteCString(")-----\n   Num geom parts: ");
    out->WriteUint32(uint32_t(entries.size()));
    out->WriteCString("\n");
    for (size_t i = 0; i < entries.size(); ++i) {
        const cKRDisplayListEntry& e = entries[i];
        out->WriteCString("      >>>");
        out->WriteUint32(uint32_t(i));
        out->WriteCString("<<<\n      Layer:                 ");
        out->WriteInt32(e.layer);
        out->WriteCString(("\n      Shader:                " + DisplayListDumpFormat("%08x", ShaderIdentity(e.shader)) +
                           "\n      Material:              '")
                              .c_str());
        // Without a material manager or a name, the quotes are written with nothing between them.
        const char* name = materials ? materials->GetMaterialName(e.material) : nullptr;
        out->WriteCString(name ? name : "");
        out->WriteCString("', Handle: ");
        out->WriteInt32(e.material);
        out->WriteCString(("\n      Geometry:              " +
                           DisplayListDumpFormat("%08x", e.geometry ? e.geometry->GetCreationSerial() : 0u) +
                           "\n      Global part index:     ")
                              .c_str());
        out->WriteUint32(e.globalPartIndex);
        out->WriteCString("\n      Part index:            ");
        out->WriteUint32(e.partIndex);
        out->WriteCString("\n      Flags:                ");
        // The zero is written only when no bit is set; otherwise the names of the set flags follow
        // one another on the line.
        if (e.flags == 0) out->WriteCString(" 0");
        if (e.flags & cKRDisplayListEntry::kFlagRenderAlways) out->WriteCString(" kFlagRenderAlways");
        if (e.flags & cKRDisplayListEntry::kFlagClippingRequired) out->WriteCString(" kFlagClippingRequired");
        if (e.flags & cKRDisplayListEntry::kFlagModifiedThisFrame) out->WriteCString(" kFlagModifiedThisFrame");
        out->WriteCString("\n      Alpha sort:            ");
        out->WriteInt32(e.alphaSortKey);
        out->WriteCString(", ");
        out->WriteFloat(e.depth);
        cIRenderableNode* node = e.instance ? e.instance->node : nullptr;
        out->WriteCString(("\n      Renderable node:       " +
                           DisplayListDumpFormat("%08x", node ? node->GetCreationSerial() : 0u) +
                           "\n      Last modified frame:   ")
                              .c_str());
        out->WriteUint32(node ? node->GetLastModifiedFrame() : 0);
        std::string key;
        DescribeDrawKey(&key, e.context);
        out->WriteCString(("\n      Render shader context: " + key + "\n").c_str());
        // The count fields are running totals over the light types, so the field of the last type
        // is the number of lights in the whole list.
        const uint32_t total = e.context.GetLightField(kKRLastLightType);
        if (e.lights && total != 0) {
            std::array<std::string, kDisplayListDumpColumns> columns;
            const cKRDisplayListLight* const* lights = KRLightListLights(e.lights);
            for (uint32_t l = 0; l < total; ++l) {
                // The address row shows the number from IdentityOf, so a light used by several
                // entries can be followed through the file.
                const auto cells = DisplayListLightCells(*lights[l], IdentityOf(lights[l]->light));
                size_t longest = 0;
                for (size_t c = 0; c < kDisplayListDumpColumns; ++c) {
                    columns[c] += cells[c];
                    longest = std::max(longest, columns[c].size());
                }
                // All rows are padded to the longest plus one space, so the next light starts at
                // the same offset in each. If the first light's cells are at most 8 characters
                // long, each row becomes 9 long and the second light starts at offset 9.
                for (std::string& column : columns) column.resize(longest + 1, ' ');
            }
            static constexpr const char* kLabels[kDisplayListDumpColumns] = {
                "      Lights:                ", "      Address:               ", "      Last modified frame:   ",
                "      Diffuse color:         ", "      Specular color:        ", "      Falloff, range:        ",
                "      Cone angle, penumbra:  "};
            // The table is gathered by light but written by property: each line holds one property
            // of all the entry's lights.
            for (size_t c = 0; c < kDisplayListDumpColumns; ++c)
                out->WriteCString((kLabels[c] + columns[c] + "\n").c_str());
        }
        // SelectLights leaves the list null for a part with no lights and black ambient, so zeros
        // are the right values to print then.
        const float* ambient = e.lights ? KRLightListAmbient(e.lights) : nullptr;
        const float zero[3] = {0, 0, 0};
        if (!ambient) ambient = zero;
        out->WriteCString(("      Ambient:               " +
                           DisplayListDumpFormat("%.2g %.2g %.2g", double(ambient[0]), double(ambient[1]),
                                                 double(ambient[2])) +
                           "\n")
                              .c_str());
    }
    out->WriteCString("\n");
}
