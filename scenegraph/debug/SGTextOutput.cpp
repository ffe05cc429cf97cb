/*
 * Builds, fills and removes text squares that hang under a scene node. Creation makes a material
 * definition, finds or registers a texture whose source is a ring of lines, registers the material
 * and then adds a shape node that refers to it by name. Later calls carry no handle: they rebuild
 * the texture name from parent and display name, reach the ring through the texture, change it and
 * refill the image. The table of parent serials is shared between calls, so a display must be
 * addressed with the same parent pointer. Removal detaches just the node.
 */
#include "scenegraph/debug/SGTextOutput.h"

#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "math/Vector3f.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr char kTextOutputPrefix[] = "@@TextOutput_";
constexpr char kTextOutputMaterialType[] = "BillboardTextOutputMaterial";
constexpr char kTextOutputSubset[] = "layer";
// How the material manager and texture manager are asked to keep what is registered.
constexpr uint32_t kTextOutputDefinitionFlags = 2;
constexpr uint32_t kTextOutputTextureFlags = 1;
// The square: half size 0.5 in the plane y = 0, texture unscaled and unshifted.
constexpr float kTextOutputHalfSize = 0.5f;
constexpr float kTextOutputTextureScale = 1.0f;
constexpr uint32_t kTextOutputLevels = 1;

// The format takes the name first (%s) and then one unsigned value (%u or %x); a null name prints
// as empty text.
void TextOutputLog(const char* format, const char* name, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRSceneGraph", 2, format, name ? name : "", value);
}

// Looks at direct children alone and answers the first match, or null. Unnamed children are
// skipped before the comparison, since a std::string cannot be compared with a null pointer. No
// reference is taken on the result.
cICompositionTreeNode* TextOutputChildNamed(cICompositionTreeNode* parent, const std::string& nodeName) {
    for (cICompositionTreeNode* child = parent->GetFirstChild(); child; child = child->GetNextSibling()) {
        const char* own = child->GetName();
        if (own && nodeName == own) return child;
    }
    return nullptr;
}

std::string TextOutputDecimal(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    return text;
}

// Writes red, green, blue, alpha although the struct keeps alpha first: the default background
// becomes "(0,0,0,1)".
std::string TextOutputColourText(const sSGTextOutputBackground& c) {
    char text[128];
    std::snprintf(text, sizeof text, "(%g,%g,%g,%g)", double(c.red), double(c.green), double(c.blue), double(c.alpha));
    return text;
}

// Answers an empty reference when the object cannot be made, and CreateTextOutput then stops
// before it registers anything.
cKRAutoRef<cIMaterialDefinition> TextOutputDefinition(const std::string& resourceName, uint32_t width,
                                                      uint32_t height, const sSGTextOutputBackground& background) {
    cKRAutoRef<cIMaterialDefinition> definition;
    if (!KRCreateInstance(kMaterialDefinitionCLSID, definition.Receive()) || !definition) {
        TextOutputLog("text display %s: material definition (class 0x%08x) cannot be made\n", resourceName.c_str(),
                      kMaterialDefinitionCLSID);
        return {};
    }
    // Blending stays on unless the background is exactly opaque.
    const bool blend = background.alpha != 1.0f;
    definition->SetName(resourceName.c_str());
    definition->SetMaterialType(kTextOutputMaterialType);
    definition->SetProperty("width", TextOutputDecimal(width).c_str());
    definition->SetProperty("height", TextOutputDecimal(height).c_str());
    // The material names its texture by the same resource name that TextOutputRegisterTexture
    // registers it under, so the two must change together.
    definition->SetProperty("textureName", resourceName.c_str());
    definition->SetProperty("enableAlphaBlend", blend ? "true" : "false");
    definition->SetProperty("backgroundColor", TextOutputColourText(background).c_str());
    return definition;
}

// Registers a texture drawn from a fresh ring of lines and lists it in the definition.
void TextOutputRegisterTexture(cIKRSceneGraphTextureManager* textures, cIMaterialDefinition* definition,
                               const std::string& resourceName, uint32_t width, uint32_t height,
                               uint32_t fontSize) {
    cKRAutoRef<cSGTextOutputTextureInit> lines(new cSGTextOutputTextureInit(height, fontSize));
    cKRAutoRef<cIKRImageTextureInit> init;
    if (!KRCreateInstance(kKRImageTextureInitCLSID, init.Receive()) || !init) {
        TextOutputLog("text display %s: image texture (class 0x%08x) cannot be made\n", resourceName.c_str(),
                      kKRImageTextureInitCLSID);
        return;
    }
    // A format with alpha, so the transparent rows between lines stay transparent.
    init->Setup2D(lines.Get(), width, height, kTextOutputLevels, SGImagePixelFormat(kSGImageARGB32),
                  kTextOutputTextureScale);
    cSGTextureHandle texture;
    texture.Attach(textures->RegisterTexture(init.Get(), resourceName.c_str(), kTextOutputTextureFlags));
    if (texture.IsEmpty()) {
        TextOutputLog("text display %s: texture not registered (flags %u)\n", resourceName.c_str(),
                      kTextOutputTextureFlags);
        return;
    }
    definition->AddTexture(texture.GetIndex());
}

// The shape reference node at position holding the square bound to the material.
cKRAutoRef<cICompositionTreeNode> TextOutputNode(const std::string& nodeName, const std::string& materialName,
                                                 const Vector3f& position) {
    cKRAutoRef<cICompositionTreeNode> node;
    cKRAutoRef<cIShape> shape;
    if (!KRCreateInstance(cShapeRefNode::kCLSID, node.Receive()) || !node ||
        !KRCreateInstance(cShape::kCLSID, shape.Receive()) || !shape) {
        TextOutputLog("text display %s: shape or shape reference node (class 0x%08x) cannot be made\n",
                      nodeName.c_str(), cShapeRefNode::kCLSID);
        return {};
    }
    cKRAutoRef<cIGeometryNode> square;
    square.Adopt(CreateRectGeometryNode(kTextOutputHalfSize, 0.0f, kTextOutputTextureScale, 0.0f, 0.0f));
    cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(node.Get());
    cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(node.Get());
    // Checked before the node is touched, so a failure returns nothing and no half-built display
    // reaches the parent.
    if (!square || !transform || !holder) {
        TextOutputLog("text display %s: square or node interfaces missing (class 0x%08x)\n", nodeName.c_str(),
                      cShapeRefNode::kCLSID);
        return {};
    }
    transform->SetTranslation(position);
    node->SetName(nodeName.c_str());
    holder->AddShape(shape.Get());
    shape->AddGeometry(square.Get(), 0);
    // The shape finds its material by name: this must be the name the definition was given, which
    // is the resource name, not the node name.
    shape->SetMaterialBinding(materialName.c_str(), kTextOutputSubset);
    return node;
}

}  // namespace

std::string SGTextOutputNodeName(const char* name) { return std::string(kTextOutputPrefix) + (name ? name : ""); }

std::string SGTextOutputResourceName(cICompositionTreeNode* parent, const char* name) {
    // Serials per parent address instead of the address cut to 32 bits, which two parents
    // could share. Displays are few and made on request, so the table stays small.
    static std::mutex guard;
    static std::unordered_map<const void*, uint32_t> serials;
    uint32_t serial;
    {
        // The lock covers lookup and insertion together; otherwise two threads could read the same
        // size and share a serial.
        std::lock_guard<std::mutex> lock(guard);
        // The size is read before the insertion: the first parent gets 0, the next 1, so a display
        // "fps" under the second becomes "@@TextOutput_1_fps". For a parent already in the table
        // emplace changes nothing and the stored serial comes back. Entries are not erased, which
        // keeps the size a number not yet handed out.
        serial = serials.emplace(parent, uint32_t(serials.size())).first->second;
    }
    return std::string(kTextOutputPrefix) + TextOutputDecimal(serial) + "_" + (name ? name : "");
}

void CreateTextOutput(cICompositionTreeNode* parent, float x, float y, float z, const char* name, uint32_t width,
                      uint32_t height, const sSGTextOutputBackground& background, uint32_t fontSize) {
    if (!parent || !name) return;
    const std::string nodeName = SGTextOutputNodeName(name);
    if (TextOutputChildNamed(parent, nodeName)) return;
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!materials || !textures) {
        TextOutputLog("text display %s: no material or texture manager (flags %u)\n", name, 0);
        return;
    }
    const std::string resourceName = SGTextOutputResourceName(parent, name);
    // Made before the texture and registered after it, so that the definition already lists its
    // texture when the manager receives it.
    cKRAutoRef<cIMaterialDefinition> definition = TextOutputDefinition(resourceName, width, height, background);
    if (!definition) return;
    // A texture can outlive its node, for example after RemoveTextOutput. It is then reused as it
    // stands: the new width and height go into the definition's properties, and the font size is
    // not used.
    if (!textures->HasTexture(resourceName.c_str())) {
        TextOutputRegisterTexture(textures, definition.Get(), resourceName, width, height, fontSize);
    } else {
        // The new definition replaces the old one, whose handle was all that kept the
        // texture: listing it here keeps the texture and its lines for this display.
        cSGTextureHandle kept(resourceName.c_str());
        definition->AddTexture(kept.GetIndex());
    }
    // The manager keeps the definition; the handle it answers is not kept here.
    cSGMaterialHandle material;
    material.Attach(materials->RegisterDefinition(definition.Get(), kTextOutputDefinitionFlags));
    // The node comes last, so an early return above leaves the parent's children unchanged. If the
    // node itself cannot be made, the material stays registered without it.
    cKRAutoRef<cICompositionTreeNode> node = TextOutputNode(nodeName, resourceName, Vector3f{x, y, z});
    if (node) parent->AddChild(node.Get());
}

// Answers both references or neither. The search goes by texture, not by node, so a display whose
// node was removed is still found while its texture stays registered. Asking under a new parent
// also gives that parent a serial.
sSGTextOutput FindTextOutput(cICompositionTreeNode* parent, const char* name) {
    sSGTextOutput found;
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    if (!parent || !name || !textures) return found;
    const std::string resourceName = SGTextOutputResourceName(parent, name);
    if (!textures->HasTexture(resourceName.c_str())) return found;
    cSGTextureHandle texture(resourceName.c_str());
    // A texture of this name that is not an image texture, or that has another kind of source,
    // counts as no display.
    cKRAutoRef<cIKRImageTextureInit> image = SGQueryAs<cIKRImageTextureInit>(texture.GetTexture());
    if (!image || !image->GetSource()) return found;
    cKRAutoRef<cISGTextOutputTextureInit> lines = SGQueryAs<cISGTextOutputTextureInit>(image->GetSource());
    if (!lines) return found;
    found.texture = image;
    found.lines = lines;
    return found;
}

// A null colour adds nothing, while null text adds an empty line.
void AddTextOutputLine(cICompositionTreeNode* parent, const char* name, const uint32_t* color, const char* text) {
    sSGTextOutput display = FindTextOutput(parent, name);
    if (!display.lines || !color) return;
    display.lines->AddLine(*color, text ? text : "");
    // The ring is the source and the image a drawing of it, so a changed ring needs this refill
    // before it shows.
    display.texture->FillFromSource();
}

void ClearTextOutput(cICompositionTreeNode* parent, const char* name) {
    sSGTextOutput display = FindTextOutput(parent, name);
    if (!display.lines) return;
    display.lines->ClearLines();
    display.texture->FillFromSource();
}

void RemoveTextOutput(cICompositionTreeNode* parent, const char* name) {
    if (!parent || !name) return;
    // The lookup uses the node name, which has no serial: searching one parent's children already
    // tells displays of the same name apart.
    if (cICompositionTreeNode* child = TextOutputChildNamed(parent, SGTextOutputNodeName(name)))
        parent->RemoveChild(child);
}
