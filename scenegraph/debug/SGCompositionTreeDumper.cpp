/*
 * Walks a composition tree with an explicit stack and writes an indented text report of it to an
 * output stream. Visit takes each node in turn, sets the current depth and, when the optional
 * filter accepts the node, has it call back the visit method for its class. That method writes and
 * counts the node's head, then calls the section writers, which test the flag word and stay silent
 * when their bit is off. Depth and output stream are shared state that every writer relies on, so
 * both must be set before a node is visited. The counters are reset at the start of a walk and
 * printed at its end.
 */
#include "scenegraph/debug/SGCompositionTreeDumper.h"

#include "framework/files/KRDebugStream.h"
#include "framework/files/KRStream.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/nodes/IBoundedNode.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/ILightRefNode.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "framework/text/KRString.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/ILight.h"
#include "scenegraph/resources/IStandardLight.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGRenderGroups.h"
#include "framework/com/KRTypedValue.h"
#include "scenegraph/debug/SGLightTypeNames.h"
#include "scenegraph/debug/SGNodeNames.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kBanner[] =
    "================================================================================\n";
constexpr char kTitle[] = "=                               Composition tree                               =\n";
constexpr char kFilteredTitle[] =
    "=                               Composition tree (filtered)                    =\n";
constexpr uint32_t kMaskBitCount = 32;
// Mask bits below this number are printed by name, the remaining ones as numbered application
// bits.
constexpr uint32_t kNamedMaskBits = 14;
// Whole-space boxes are compared within this many units in the last place.
constexpr int64_t kInfiniteUlps = 32;

// Reads both floats as integers. For two floats of the same sign, neighbouring values have
// neighbouring bit patterns, so the integer difference counts the representable steps between
// them. FLT_MAX is 0x7f7fffff, so 0x7f7fffdf, 32 steps below, still matches and 0x7f7fffde does
// not. Infinity, one step above FLT_MAX, matches as well.
bool NearlyEqual(float a, float b) {
    int32_t ia, ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    // Patterns of opposite sign lie far apart even for equal values, so +0 and -0 have to be
    // compared as floats.
    if ((ia < 0) != (ib < 0)) return a == b;
    return std::llabs(int64_t(ia) - int64_t(ib)) <= kInfiniteUlps;
}

// All six sides must be at the limit; a box that is bounded on even one side is reported with its
// corners instead.
bool IsWholeSpace(const cKRBoundingBox& box) {
    for (float low : {box.min.x, box.min.y, box.min.z})
        if (!NearlyEqual(low, -FLT_MAX)) return false;
    for (float high : {box.max.x, box.max.y, box.max.z})
        if (!NearlyEqual(high, FLT_MAX)) return false;
    return true;
}

// Storage above this many bytes is shown in kilobytes.
constexpr uint64_t kDumpLargestByteCount = 2047;
constexpr uint64_t kDumpBytesPerIndex = 2;
// Index counts are derived from primitive counts at three indices each, with no allowance for
// strips or fans.
constexpr uint32_t kDumpIndicesPerTriangle = 3;

// Light types whose data the light section lists.
constexpr uint32_t kDumpPointLight = 2;
constexpr uint32_t kDumpSpotLight = 3;

// The attributes each node printer lists, in order.
using sDumpLabel = cSGCompositionTreeDumper::sAttributeLabel;
constexpr sDumpLabel kShapeRefAttributes[] = {{0x69c7eb40, "kMorphWeight"},
                                              {0x09f5fdb0, "kMaterialFloat1"},
                                              {0x09f5fdb6, "kMaterialFloat2"},
                                              {0x09f5fdbc, "kMaterialFloat3"},
                                              {0x09f5fdc0, "kMaterialFloat4"}};
constexpr sDumpLabel kLightRefAttributes[] = {{0xe9d24d51, "kLightDiffuseScale"},
                                              {0x69de427a, "kLightRelSpecularScale"},
                                              {0x29de3049, "kLightColor"},
                                              {0x49e37821, "kLightFalloffRate"},
                                              {0x0a5622e9, "kLightRange"},
                                              {0x29de5328, "kLightConeAngle"},
                                              {0x49de5331, "kLightConePenumbra"}};
constexpr sDumpLabel kViewerRefAttributes[] = {{0x4d40c00f, "kViewerFOV"}, {0x4d40c014, "kViewerNearFarClip"}};

// The number of floats of a float value kind; 0 for any other kind.
uint32_t DumpFloatCount(uint32_t kind) {
    switch (kind) {
        case kKRTypedFloat1: return 1;
        case kKRTypedFloat2: return 2;
        case kKRTypedFloat3: return 3;
        case kKRTypedFloat4: return 4;
        default: return 0;
    }
}

}  // namespace

// The dumper's own id is answered here and every other id is left to the base visitor. A null out
// pointer is refused before anything is written through it.
bool cSGCompositionTreeDumper::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cISGCompositionTreeDumper::kIID) return KRAnswerInterface<cISGCompositionTreeDumper>(this, out);
    return cSGNodeClassVisitor::QueryInterface(iid, out);
}

void cSGCompositionTreeDumper::Write(const char* text) { mOutput->WriteCString(text); }
void cSGCompositionTreeDumper::WriteUnsigned(uint32_t value) { mOutput->WriteUint32(value); }
void cSGCompositionTreeDumper::WriteSigned(int32_t value) { mOutput->WriteInt32(value); }
void cSGCompositionTreeDumper::WriteFloat(float value) { mOutput->WriteFloat(value); }

// Writes two spaces per level, counting the node's depth plus the extra levels: extra 2 at depth 3
// gives ten spaces. The sum is made in 64 bits because adding the signed depth to an unsigned
// value in 32 bits would turn a negative result into a huge count.
void cSGCompositionTreeDumper::Indent(uint32_t extra, bool newline) {
    if (newline) Write("\n");
    for (int64_t i = 0; i < int64_t(extra) + mDepth; ++i) Write("  ");
}

bool cSGCompositionTreeDumper::Visit(cICompositionTreeNode* root) {
    // The write helpers use the stream without testing it, so one must exist before the first
    // banner. A stream made here stays in the member and serves later walks too.
    if (!mOutput) mOutput = new cKRDebugOStream;
    Write(kBanner);
    Write(mFilter ? kFilteredTitle : kTitle);
    Write(kBanner);
    mNodeCount = 0;
    for (uint32_t& count : mTypeCounts) count = 0;
    // Pre-order with each node's depth; children are pushed last first.
    std::vector<std::pair<cKRAutoRef<cICompositionTreeNode>, int32_t>> stack;
    // A null root leaves the stack empty, so the report is just the banners and totals of zero.
    if (root) stack.emplace_back(root, 0);
    std::vector<cICompositionTreeNode*> children;
    while (!stack.empty()) {
        // The entry is moved out before the pop destroys its slot. The local keeps the node's
        // reference, so the node stays alive through its callback and the collection of its
        // children.
        auto [node, depth] = std::move(stack.back());
        stack.pop_back();
        mDepth = depth;
        // The filter hides only the node itself. Its children are still walked and keep their real
        // depth, so an accepted child of a rejected parent appears indented under whatever was
        // printed before it. Rejected nodes are also missing from the totals, because counting
        // happens in the callback.
        if (!mFilter || mFilter->Accept(node)) node->Accept(this);
        children.clear();
        for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
            children.push_back(child);
        // The stack hands back the last entry first, so children A, B, C are pushed as C, B, A. A
        // then comes off next, and its whole subtree is printed before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.emplace_back(*it, depth + 1);
    }
    Totals();
    return true;
}

// Prints a line for each known type, including those with a count of zero.
void cSGCompositionTreeDumper::Totals() {
    Write("\n\n[Total num nodes: ");
    WriteUnsigned(mNodeCount);
    Write("]\n");
    Write("[Node counts by type]");
    for (uint32_t type = 0; type < kSGNodeTypeCount; ++type) {
        Indent(1, true);
        Write(GetNodeTypeName(type));
        Write(" count: ");
        WriteUnsigned(mTypeCounts[type]);
    }
    Write("\n");
}

// A node adds one to the total but one to every type whose mask bit it carries. A node with two
// type bits set therefore raises two type counts, and the counts by type can add up to more than
// the total.
void cSGCompositionTreeDumper::Count(cICompositionTreeNode* node) {
    ++mNodeCount;
    for (uint32_t type = 0; type < kSGNodeTypeCount; ++type)
        if (node->TestMaskBit(type)) ++mTypeCounts[type];
}

// Each visit method calls this once, before its sections: it is the only place where nodes are
// counted, and it starts the line that the following sections extend.
void cSGCompositionTreeDumper::Head(cICompositionTreeNode* node, const char* head) {
    Count(node);
    Indent(0, true);
    Write(head);
}

void cSGCompositionTreeDumper::Address(const void* object) {
    // Eight digits is a minimum width, so a 64-bit address prints in full. With 16 digits the text
    // takes 27 bytes with its terminator, which fits the buffer.
    char text[32];
    std::snprintf(text, sizeof text, " [Addr 0x%08" PRIxPTR "]", reinterpret_cast<uintptr_t>(object));
    Write(text);
}

void cSGCompositionTreeDumper::ObjectSections(cIObjectGraphNode* object) {
    if (mFlags & kAddress) Address(object);
    if (mFlags & kRefCount) {
        // The count is read from what Release returns, after an AddRef that keeps the pair
        // neutral. An object with two references goes to 3 and back to 2, and 2 is printed. For a
        // node, the reference held by the walk itself is included in that number.
        object->AddRef();
        const uint32_t count = object->Release();
        Write(" [Ref ");
        WriteSigned(int32_t(count));
        Write("]");
    }
    if (mFlags & kTag) {
        const char* name = object->GetName();
        Write(" [Tag ");
        Write(name ? name : "NULL");
        Write("]");
    }
}

// Writes the sections that every node class shares, in a fixed order, so that reports of different
// node kinds line up.
void cSGCompositionTreeDumper::Common(cICompositionTreeNode* node) {
    ObjectSections(node);
    if (mFlags & (kExtensions | kExtensionNames)) Extensions(node);
    if ((mFlags & kBoneIndex) && node->GetBoneID() != kSGNoBone) {
        Write(" [boneID ");
        WriteSigned(node->GetBoneID());
        Write("]");
    }
    if (mFlags & kBoundingBox) BoundingBox(node);
    if (mFlags & kTransforms) Transforms(node);
    // This section comes last because it begins new lines, while those before it extend the node's
    // head line. Anything same-line added after it would end up behind the last mask bit.
    if (mFlags & kMaskBits) MaskBits(node);
}

// Either extension flag leads here, and the type names are written in both cases; the names flag
// adds each extension's own name. An object without extensions writes nothing, not even empty
// brackets.
void cSGCompositionTreeDumper::Extensions(cIObjectGraphNode* object) {
    cIExtension* extension = object->GetFirstExtension();
    if (!extension) return;
    Write(" [Exts");
    for (; extension; extension = extension->GetNext()) {
        Write(" ");
        Write(extension->GetTypeName());
        if (mFlags & kExtensionNames) {
            cKRString name;
            extension->GetName(name);
            Write(name.CStr());
        }
    }
    Write("]");
}

void cSGCompositionTreeDumper::BoundingBox(cICompositionTreeNode* node) {
    Write(" [Bounding box: ");
    cKRAutoRef<cIBoundedNode> bounded = SGQueryAs<cIBoundedNode>(node);
    // Both tests are needed: the mask bit says whether the node counts as bounded, and the query
    // gives the interface that the later branches call. Failing either one prints "None".
    if (!node->TestMaskBit(kBoundedNodeMaskBit) || !bounded) {
        Write("None");
    } else if (bounded->IsInfinite()) {
        Write("Infinite");
    } else {
        cKRBoundingBox box = cKRBoundingBox::Empty();
        bounded->GetWorldBox(&box);
        // One inverted axis is enough to make the box empty. A box whose min equals its max is a
        // single point, which is not empty and gets its corners printed.
        if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
            Write("Empty");
        } else if (IsWholeSpace(box)) {
            Write("Infinite");
        } else {
            const Vector3f* corners[2] = {&box.min, &box.max};
            const char* labels[2] = {"Min (", "Max ("};
            for (int i = 0; i < 2; ++i) {
                Write(labels[i]);
                WriteFloat(corners[i]->x);
                Write(", ");
                WriteFloat(corners[i]->y);
                Write(", ");
                WriteFloat(corners[i]->z);
                Write(i == 0 ? ") " : ")");
            }
        }
    }
    Write("]");
}

// Writes the world transform first and the local one second, each as a translation and three Euler
// angles. The angles come out of the quaternion in radians and are turned into degrees for the
// reader.
void cSGCompositionTreeDumper::Transforms(cICompositionTreeNode* node) {
    cKRRigidTransform transforms[2];
    node->GetWorldRigidTransform(&transforms[0]);
    node->GetLocalRigidTransform(&transforms[1]);
    const char* labels[2] = {" [Global Translation ", " [Translation "};
    for (int i = 0; i < 2; ++i) {
        Vector3f angles;
        Quaternionf::ToEulerAngles(angles, transforms[i].rotation);
        Write(labels[i]);
        WriteFloat(transforms[i].translation.x);
        Write(", ");
        WriteFloat(transforms[i].translation.y);
        Write(", ");
        WriteFloat(transforms[i].translation.z);
        Write(" Rot XYZ ");
        WriteFloat(RadiansToDegrees(angles.x));
        Write(" ");
        WriteFloat(RadiansToDegrees(angles.y));
        Write(" ");
        WriteFloat(RadiansToDegrees(angles.z));
        Write("]");
    }
}

// Writes the whole word in hexadecimal, then one line for each set bit from the lowest up. For
// 0x00004001 that is the name of bit 0, followed by "App bit 14".
void cSGCompositionTreeDumper::MaskBits(cICompositionTreeNode* node) {
    const uint32_t bits = node->GetMaskBits();
    char text[32];
    std::snprintf(text, sizeof text, "[Mask bits: 0x%08" PRIx32 "]", bits);
    Indent(1, true);
    Write(text);
    for (uint32_t bit = 0; bit < kMaskBitCount; ++bit) {
        if (!((bits >> bit) & 1u)) continue;
        Indent(3, true);
        if (bit < kNamedMaskBits) {
            Write(GetMaskBitName(bit));
        } else {
            Write("App bit ");
            WriteUnsigned(bit);
        }
    }
}

// For each label, asks the node for its rows of that attribute and lists them under a heading. The
// rows form a half-open range, and a row's distance from the start is both the number shown and
// the index used to read its value.
void cSGCompositionTreeDumper::Attributes(cICompositionTreeNode* node, const sAttributeLabel* labels,
                                          size_t count) {
    if (!(mFlags & kAttributes)) return;
    for (size_t i = 0; i < count; ++i) {
        sSGAttributeGroupRange range;
        node->GetAttributeGroupRange(&range, labels[i].id);
        const auto* begin = static_cast<const sSGAttributeGroupRow*>(range.begin);
        const auto* end = static_cast<const sSGAttributeGroupRow*>(range.end);
        // An attribute the node has no rows for is passed over before its heading is written.
        if (!begin || !end || begin >= end) continue;
        Indent(1, true);
        Write("[");
        Write(labels[i].label);
        Write(" attributes]");
        for (const sSGAttributeGroupRow* row = begin; row < end; ++row) {
            Indent(1, true);
            Write(" #");
            WriteUnsigned(uint32_t(row - begin));
            Write(" ");
            Write(row->group.c_str());
            Write("::");
            Write(row->name ? row->name : "");
            Write(" ");
            AttributeValue(node, labels[i].id, uint32_t(row - begin));
        }
    }
}

void cSGCompositionTreeDumper::AttributeValue(cICompositionTreeNode* node, uint32_t id, uint32_t index) {
    // The value is read only for the float kinds, whose size the record below holds.
    sKREventType info;
    node->FindAttributeInfo(&info, id);
    const uint32_t floats = DumpFloatCount(info.parameterType);
    // Other kinds get a placeholder and are never fetched, since their data might not fit the
    // four-float record.
    if (floats == 0) {
        Write("????");
        return;
    }
    cKRTypedFloat4 value;
    value.kind = info.parameterType;
    node->GetAttribute(&value, id, index);
    // Only the floats that belong to the kind are printed: a kKRTypedFloat2 value gives two
    // numbers with one space between them, and the other two slots are ignored.
    for (uint32_t i = 0; i < floats; ++i) {
        if (i > 0) Write(" ");
        WriteFloat(value.values[i]);
    }
}

void cSGCompositionTreeDumper::DisplayListFlags(cICompositionTreeNode* node) {
    if (!(mFlags & kDisplayListFlags)) return;
    cKRAutoRef<cIShapeRefNode> shapeRef = SGQueryAs<cIShapeRefNode>(node);
    if (!shapeRef) return;
    Write(" [GeomDisplayListFlags ");
    WriteSigned(int32_t(shapeRef->GetFlags()));
    Write("]");
}

// Writes the light that a light reference points to, beneath the reference's own line. The light
// is used through a plain pointer, so lightRef has to stay in scope until the section is done.
void cSGCompositionTreeDumper::Light(cICompositionTreeNode* node) {
    if (!(mFlags & kLight)) return;
    cKRAutoRef<cILightRefNode> lightRef = SGQueryAs<cILightRefNode>(node);
    cILight* light = lightRef ? lightRef->GetLight() : nullptr;
    if (!light) return;
    Indent(1, true);
    Write("->Light ");
    ObjectSections(light);
    const uint32_t type = light->GetLightType();
    Indent(2, true);
    Write("[");
    Write(GetLightTypeName(type));
    Write("]");
    cIStandardLight* standard = light->GetStandardLight();
    // The type has already been printed by now; a light without standard data ends there, as all
    // the values below come from it.
    if (!standard) return;
    Vector3f diffuse;
    standard->GetColor(&diffuse);
    diffuse = diffuse * standard->GetDiffuseScale();
    // The specular scale is relative to the already scaled diffuse colour. A colour of (1, 0.5, 0)
    // with a diffuse scale of 2 and a specular scale of 0.25 prints diffuse (2, 1, 0) and specular
    // (0.5, 0.25, 0).
    const Vector3f specular = diffuse * standard->GetRelSpecularScale();
    const char* labels[2] = {" Diffuse color  ", " Specular color "};
    const Vector3f* colours[2] = {&diffuse, &specular};
    for (int i = 0; i < 2; ++i) {
        Indent(2, true);
        Write(labels[i]);
        WriteFloat(colours[i]->x);
        Write(" ");
        WriteFloat(colours[i]->y);
        Write(" ");
        WriteFloat(colours[i]->z);
    }
    if (type == kDumpSpotLight) {
        Indent(2, true);
        Write(" ConeAngle ");
        WriteFloat(standard->GetConeAngle());
        Indent(2, true);
        Write(" Penumbra ");
        WriteFloat(standard->GetConePenumbra());
    }
    // Falloff and range are listed for point and spot lights alike, the cone values above for spot
    // lights alone. Other types stop after the two colours.
    if (type == kDumpPointLight || type == kDumpSpotLight) {
        Indent(2, true);
        Write(" FalloffRate ");
        WriteFloat(standard->GetFalloffRate());
        Indent(2, true);
        Write(" Range ");
        WriteFloat(standard->GetRange());
    }
}

void cSGCompositionTreeDumper::ViewerClear(cICompositionTreeNode* node) {
    if (!(mFlags & kViewerClear)) return;
    cKRAutoRef<cIViewerRefNode> viewer = SGQueryAs<cIViewerRefNode>(node);
    if (!viewer) return;
    sSGClearParameters clear;
    viewer->GetClearParameters(&clear);
    char colour[96];
    // The colour is printed alpha first, as its label says, whatever order the structure keeps its
    // members in.
    std::snprintf(colour, sizeof colour, " ARGB:(%.1f,%.1f,%.1f,%.1f)", double(clear.a), double(clear.r),
                  double(clear.g), double(clear.b));
    Indent(1, true);
    Write(" Clear flags:");
    WriteUnsigned(clear.flags);
    Write(colour);
    Write(" Z:");
    WriteFloat(clear.depth);
    Write(" Stencil:");
    WriteUnsigned(clear.stencil);
}

// Lists the views of a standard viewer. It has no flag of its own and is switched on together with
// the clear parameters.
void cSGCompositionTreeDumper::Views(cICompositionTreeNode* node) {
    if (!(mFlags & kViewerClear)) return;
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(node);
    if (!viewer) return;
    for (uint32_t i = 0; i < viewer->GetViewCount(); ++i) {
        const cViewerRecord* view = viewer->GetViewerRecord(i);
        // A missing record is skipped without renumbering, so the numbers shown remain valid
        // indices for GetViewerRecord.
        if (!view) continue;
        Indent(1, true);
        Write("->View #");
        WriteUnsigned(i);
        Indent(2, true);
        // Pairing each label with its value keeps the six viewport numbers on one line through a
        // single loop; the separators are part of the labels.
        const std::pair<const char*, float> viewport[] = {
            {" Viewport X:", view->viewport.x},     {", Y:", view->viewport.y}, {", W:", view->viewport.width},
            {", H:", view->viewport.height},        {", Zmin:", view->zMin},    {", Zmax:", view->zMax}};
        for (const auto& [label, value] : viewport) {
            Write(label);
            WriteFloat(value);
        }
        Indent(2, true);
        Write(" Near clip:");
        WriteFloat(view->nearClip);
        Write(", far clip:");
        WriteFloat(view->farClip);
        Indent(2, true);
        Write(" FOV:");
        WriteFloat(RadiansToDegrees(view->fov));
        Indent(2, true);
        Write(" COP:(");
        WriteFloat(view->projectionOffsetX);
        Write(",");
        WriteFloat(view->projectionOffsetY);
        Write(")");
        Vector3f angles;
        Quaternionf::ToEulerAngles(angles, view->eyeOffset.rotation);
        const Vector3f& place = view->eyeOffset.translation;
        Indent(2, true);
        Write(" RelTf trans:(");
        WriteFloat(place.x);
        Write(",");
        WriteFloat(place.y);
        Write(",");
        WriteFloat(place.z);
        Write(") rot:");
        WriteFloat(RadiansToDegrees(angles.x));
        Write(",");
        WriteFloat(RadiansToDegrees(angles.y));
        Write(",");
        WriteFloat(RadiansToDegrees(angles.z));
        Write(")");
    }
}

void cSGCompositionTreeDumper::Shapes(cICompositionTreeNode* node) {
    // Any one of these flags needs the shape lines, since the geometry details are nested below
    // them.
    if (!(mFlags & (kVertexFormats | kMaterialBindings | kShapeCounts | kGeometryStorage))) return;
    cKRAutoRef<cIShapeRefNode> shapeRef = SGQueryAs<cIShapeRefNode>(node);
    if (!shapeRef) return;
    std::vector<cIKRUnknown*> shapes;
    shapeRef->GetShapes(&shapes);
    // The index counts every entry of the list, including those that do not answer as a shape, so
    // the printed numbers can have gaps.
    for (uint32_t i = 0; i < shapes.size(); ++i)
        if (cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(shapes[i])) Shape(shape.Get(), i);
}

void cSGCompositionTreeDumper::Shape(cIShape* shape, uint32_t index) {
    Indent(1, true);
    Write("->Shape #");
    WriteUnsigned(index);
    ObjectSections(shape);
    if (mFlags & (kExtensions | kExtensionNames)) Extensions(shape);
    if (mFlags & kShapeCounts) {
        sShapeRenderSummary summary;
        shape->GetRenderSummary(&summary);
        Write(" [bones ");
        WriteSigned(int32_t(summary.summary.boneCount));
        Write("] [morphs ");
        WriteSigned(int32_t(summary.summary.morphTargetCount));
        Write("]");
        // The bounds label appears only when the shape has volumes, and the bone count decides
        // whether they are described as belonging to bones.
        if (summary.volumeCount > 0)
            Write(summary.summary.boneCount > 0 ? " [boneIntersectionBounds]" : " [intersectionBounds]");
    }
    // The remaining output is about geometry. With only the shape counts asked for, the levels are
    // not even fetched.
    if (!(mFlags & (kVertexFormats | kMaterialBindings | kGeometryStorage))) return;
    std::vector<int32_t> levels;
    shape->GetLevels(&levels);
    // The position in the list and the level value are separate numbers: levels of 0 and 5 print
    // as geometry #0 with LOD 0 and geometry #1 with LOD 5. Levels without geometry are left out.
    for (uint32_t j = 0; j < levels.size(); ++j)
        if (cIGeometryNode* geometry = shape->GetGeometry(levels[j])) Geometry(shape, geometry, j, levels[j]);
}

// Writes one level of a shape in three passes: subsets with their parts, then material bindings,
// then the storage total. All three depend on the part description, so without one only the head
// line with its LOD is written.
void cSGCompositionTreeDumper::Geometry(cIShape* shape, cIGeometryNode* geometry, uint32_t index, int32_t level) {
    char text[32];
    std::snprintf(text, sizeof text, "->Geometry #%u", index);
    Indent(2, true);
    Write(text);
    ObjectSections(geometry);
    if (mFlags & (kExtensions | kExtensionNames)) Extensions(geometry);
    cIGeometryParts* parts = geometry->GetGeometryParts();
    const sGeometryDescription* description = parts ? parts->GetDescription() : nullptr;
    if (description && description->boneCount > 0) {
        Write(" [bones ");
        WriteSigned(int32_t(description->boneCount));
        Write("]");
    }
    Write(" [LOD ");
    WriteSigned(level);
    Write("]");
    if (!description) return;
    // Subsets are the part names in the order of their first part.
    std::vector<std::string> subsets;
    // A linear search keeps first-seen order, which a sorted set would lose. Parts named a, b, a
    // give the subsets a, b.
    for (const sGeometryPart& part : description->parts)
        if (std::find(subsets.begin(), subsets.end(), part.name.GetString()) == subsets.end())
            subsets.emplace_back(part.name.GetString());
    uint64_t total = 0;
    for (const std::string& subset : subsets) {
        Indent(3, true);
        Write("subset '");
        Write(subset.c_str());
        Write("'");
        std::vector<sShapeBinding> bindings;
        shape->EnumerateBindings(&bindings, subset.c_str());
        // The first binding stands for the whole subset; further bindings are not shown. A subset
        // with no bindings writes no group line, and the test also guards the front() calls.
        if ((mFlags & kRenderGroups) && !bindings.empty()) {
            // A binding's render group: its value, and its mask of name-index registry names.
            char groups[32];
            std::snprintf(groups, sizeof groups, " [RenderGroups %08x]", bindings.front().mask);
            Indent(4, true);
            Write("[RenderGroupID #");
            WriteUnsigned(bindings.front().value);
            Write("]");
            Write(groups);
        }
        // Parts are grouped by subset but keep their index in the description: with names a, b, a,
        // subset a lists parts #0 and #2 and subset b lists #1. Subset names are unique, so each
        // part is printed once and added to the total once.
        for (uint32_t i = 0; i < description->parts.size(); ++i)
            if (subset == description->parts[i].name.GetString()) total += GeometryPart(description->parts[i], i);
    }
    if (mFlags & kMaterialBindings) {
        for (const std::string& subset : subsets) {
            Indent(3, true);
            Write("subset '");
            Write(subset.c_str());
            const char* material = shape->GetBoundMaterialName(subset.c_str());
            if (material) {
                Write("' bound to '");
                Write(material);
                Write("'");
            } else {
                Write("' not bound");
            }
        }
    }
    if (mFlags & kGeometryStorage) {
        Indent(3, true);
        Write("Total geom storage: ");
        Storage(total);
    }
}

// Writes one part's line and returns its storage in bytes, so the caller can add up a geometry's
// total while printing.
uint64_t cSGCompositionTreeDumper::GeometryPart(const sGeometryPart& part, uint32_t index) {
    Indent(4, true);
    Write("part #");
    WriteUnsigned(index);
    Write(part.hardwareFormat ? " [hwvp]" : " [swvp]");
    if (part.boneCount > 0 && part.boneIndices) {
        Write(" [bonesUsed");
        for (uint32_t i = 0; i < part.boneCount; ++i) {
            Write(" ");
            WriteUnsigned(part.boneIndices[i]);
        }
        Write("]");
    }
    // Widened before the multiplication, because three times a count above 1431655765 no longer
    // fits in 32 bits.
    const uint64_t indices = uint64_t(part.primitiveCount) * kDumpIndicesPerTriangle;
    uint64_t storage = 0;
    if (part.vertexFormat) {
        uint64_t vertexBytes = 0;
        for (uint32_t stream = 0; stream < part.vertexFormat->GetStreamCount(); ++stream)
            for (uint32_t e = 0; e < part.vertexFormat->GetElementCount(stream); ++e)
                vertexBytes += part.vertexFormat->GetElementSize(stream, e);
        // The size of one vertex is summed over the elements of all streams, then multiplied by
        // the vertex span. With 24 bytes per vertex, 100 vertices and 50 triangles this is 2400 +
        // 2 * 150 = 2700 bytes. Without a vertex format the storage stays 0, index bytes included.
        storage = vertexBytes * part.vertexSpan + kDumpBytesPerIndex * indices;
    }
    if (mFlags & kVertexFormats) {
        cKRString text;
        if (part.vertexFormat) part.vertexFormat->ToText(&text);
        Write(" [");
        Write(text.CStr());
        Write("] [storage ");
        Storage(storage);
        Write("]");
    }
    // Vertex and index counts are written whichever flags led here.
    Write(" [#verts ");
    WriteUnsigned(part.vertexSpan);
    Write("] [#indices ");
    mOutput->WriteUint64(indices);
    Write("]");
    return (mFlags & (kVertexFormats | kGeometryStorage)) ? storage : 0;
}

// Kilobytes are whole and rounded down: 2047 prints as "2047B", 2048 as "2K" and 3071 still as
// "2K".
void cSGCompositionTreeDumper::Storage(uint64_t bytes) {
    const bool kilobytes = bytes > kDumpLargestByteCount;
    mOutput->WriteUint64(kilobytes ? bytes / 1024 : bytes);
    Write(kilobytes ? "K" : "B");
}

// Shows where a bounded node sits in the spatial partition. The partition pointer is only printed
// as a number, never followed, so a node outside any partition needs no special case.
void cSGCompositionTreeDumper::Partition(cICompositionTreeNode* node) {
    if (!(mFlags & kPartition)) return;
    cKRAutoRef<cIBoundedNode> bounded = SGQueryAs<cIBoundedNode>(node);
    if (!bounded) return;
    char text[48];
    std::snprintf(text, sizeof text, "[Partition Addr %08" PRIxPTR,
                  reinterpret_cast<uintptr_t>(bounded->GetPartition()));
    Indent(1, true);
    Write(text);
    Write(", Handle ");
    mOutput->WriteUint64(uint64_t(bounded->GetPartitionHandle()));
    Write("]");
    Write(" [Partitioning ");
    mOutput->WriteUint8(uint8_t(node->TestMaskBit(kIncludeInPartitionMaskBit)));
    Write(", Infinite ");
    mOutput->WriteUint8(bounded->IsInfinite() ? 1 : 0);
    Write("]");
}

// Writes the render group of a renderable node, its names and its last modified frame. The
// comparison argument adds how the group is matched: lights and viewers pass true, shapes pass
// false.
void cSGCompositionTreeDumper::RenderGroups(cICompositionTreeNode* node, bool comparison) {
    if (!(mFlags & kRenderGroups)) return;
    cKRAutoRef<cIRenderableNode> renderable = SGQueryAs<cIRenderableNode>(node);
    if (!renderable) return;
    sSGRenderGroups groups;
    renderable->GetRenderGroups(&groups);
    Indent(1, true);
    Write("[RenderGroupID #");
    WriteUnsigned(groups.id);
    if (comparison) {
        const uint8_t kind = renderable->GetRenderByte();
        // Byte 0 means equal and 1 means not equal; any other value is shown as not applicable.
        Write(kind == 0 ? " ==" : kind == 1 ? " !=" : " NA");
    }
    Write("]");
    // The names are fetched only when there are some, and each gets its own line.
    if (renderable->GetRenderGroupCount() > 0) {
        sSGRenderGroupNameRange names;
        renderable->GetRenderGroupNames(&names);
        for (const std::string& name : names.names) {
            Indent(1, true);
            Write(" ");
            Write(name.c_str());
        }
    }
    Indent(1, true);
    Write("[LastModifiedFrame #");
    WriteUnsigned(renderable->GetLastModifiedFrame());
    Write("]");
}

bool cSGCompositionTreeDumper::VisitCompositionTreeNode(cICompositionTreeNode* node) {
    Head(node, "Composition");
    Common(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitTransformNode(cITransformNode* node) {
    Head(node, "Transform");
    Common(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitShapeRefNode(cIRenderableNode* node) {
    Head(node, "ShapeRef");
    // This goes before the common sections because it extends the head line, which the mask bits
    // at their end would break.
    DisplayListFlags(node);
    Common(node);
    Partition(node);
    Attributes(node, kShapeRefAttributes, std::size(kShapeRefAttributes));
    RenderGroups(node, false);
    Shapes(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitLightRefNode(cIRenderableNode* node) {
    Head(node, "LightRef");
    Common(node);
    Partition(node);
    Attributes(node, kLightRefAttributes, std::size(kLightRefAttributes));
    RenderGroups(node, true);
    Light(node);
    return true;
}

// The base viewer has neither the attribute list nor the per-view records of the standard viewer,
// so those sections are absent here.
bool cSGCompositionTreeDumper::VisitViewerRefNodeBase(cIRenderableNode* node) {
    Head(node, "ViewerRefBase");
    Common(node);
    Partition(node);
    RenderGroups(node, true);
    ViewerClear(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitViewerRefNode(cIRenderableNode* node) {
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(node);
    // The view count is part of the head, so the viewer is queried before anything is written; a
    // node that does not answer as a standard viewer shows 0. The string is a named local because
    // Head receives a pointer into it.
    const std::string head = "ViewerRef [View count: " + std::to_string(viewer ? viewer->GetViewCount() : 0) + "]";
    Head(node, head.c_str());
    Common(node);
    Partition(node);
    Attributes(node, kViewerRefAttributes, std::size(kViewerRefAttributes));
    RenderGroups(node, true);
    ViewerClear(node);
    Views(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitResourceNode(cIResourceNode* node) {
    Head(node, "Resource");
    Common(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitPartitionNode(cIBoundedNode* node) {
    Head(node, "Partition");
    Common(node);
    Partition(node);
    return true;
}

// Unlike the other bounded nodes, a scene node gets no partition section.
bool cSGCompositionTreeDumper::VisitSceneNode(cIBoundedNode* node) {
    Head(node, "Scene");
    Common(node);
    return true;
}

bool cSGCompositionTreeDumper::VisitExplicitBoundNode(cIBoundedNode* node) {
    Head(node, "ExplicitBound");
    Common(node);
    Partition(node);
    return true;
}
