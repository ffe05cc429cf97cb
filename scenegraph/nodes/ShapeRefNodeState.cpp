// The shape reference node's per-instance state: morph weights, the parameter block, the
// attributes that reach them, and the node's record.
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

// Keeps the node's derived data in step with its shape list and moves that data in and out.
// RebuildParameterBlock gathers what the shapes ask for: it re-matches the morph weights, then
// builds one block holding the bone table, the material floats and the pointer tables into those
// floats. SetAttribute and GetAttribute reach the floats by attribute id and row index, while
// FindAttributeInfo and GetAttributeGroupRange tell callers how many rows there are and what they
// are called. Read and Write go through the same fields in the same order, so a change to one
// needs the matching change to the other. Read needs the shapes in place before the weights,
// because the morph count comes from them.
constexpr char kShapeRefLogGroup[] = "KRPersist";
constexpr int32_t kShapeRefLogError = 2;
constexpr uint32_t kShapeRefFloatKinds = 4;
// This table, the value kinds below and the block's row tables are all indexed by float count
// minus one, so their order must agree: the three-float attribute sits at index 2 in each.
constexpr uint32_t kShapeRefMaterialAttributes[kShapeRefFloatKinds] = {kMaterialFloat1, kMaterialFloat2, kMaterialFloat3,
                                                       kMaterialFloat4};
constexpr uint32_t kShapeRefFloatValueKinds[kShapeRefFloatKinds] = {kKRTypedFloat1, kKRTypedFloat2, kKRTypedFloat3, kKRTypedFloat4};
constexpr char kShapeRefColorGroup[] = "shapeRefGroup";
constexpr char kShapeRefColorRow[] = "shapeColor";
constexpr uint32_t kShapeRefColorBytes = 4;
constexpr float kShapeRefColorScale = 256.0f;
constexpr float kShapeRefColorMax = 255.0f;

// The float count of a material attribute; 0 for any other id.
uint32_t ShapeRefMaterialFloats(uint32_t attributeId) {
    for (uint32_t k = 0; k < kShapeRefFloatKinds; ++k)
        if (kShapeRefMaterialAttributes[k] == attributeId) return k + 1;
    // Zero doubles as "not a material attribute", which lets callers test the result directly and
    // then use it minus one as an index.
    return 0;
}

// Joins group and channel into the single key by which weights are matched: "face" and "smile"
// give "face::smile". A null part counts as empty, so a target without a group gives "::smile".
std::string ShapeRefMorphName(cIShape* shape, uint32_t index) {
    const char* group = nullptr;
    const char* channel = nullptr;
    shape->GetMorphTargetNames(index, &group, &channel);
    return std::string(group ? group : "") + "::" + (channel ? channel : "");
}

// Only reports the damage; the caller still has to return false to stop reading.
void LogShapeRefDamaged(const char* what, uint32_t value, uint64_t left) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kShapeRefLogGroup, kShapeRefLogError, "shape reference node: %s %u, only %llu bytes left in its record\n", what,
             value, static_cast<unsigned long long>(left));
}

// The materials the node's shapes bind, each once, in the order first met, with their
// parameters (only those the manager knows and does not exclude).
struct sShapeRefCollected {
    int32_t index;
    // Borrowed from the material manager, not owned here.
    const sSGMaterialParameters* parameters;
    // Where this material's data starts in the node's joined material data.
    uint32_t offset;
};

// Lays the materials' data end to end: sizes 16, 32 and 48 get offsets 0, 16 and 48, and dataSize
// ends at 96. Without a manager the list is empty and dataSize is 0.
std::vector<sShapeRefCollected> CollectShapeRefMaterials(const std::vector<cKRAutoRef<cIShape>>& shapes, uint32_t* dataSize) {
    std::vector<sShapeRefCollected> collected;
    *dataSize = 0;
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    if (!manager) return collected;
    std::vector<sShapeBinding> bindings;
    for (const auto& shape : shapes) {
        shape->EnumerateBindings(&bindings, nullptr);
        for (const sShapeBinding& binding : bindings) {
            const sSGMaterialParameters* parameters = manager->GetMaterialParameters(binding.material);
            if (!parameters || parameters->excluded) continue;
            // A material bound by several shapes or parts gets one slice, so they all share its
            // values. The list keeps first-met order because that order decides the offsets and
            // the row numbers.
            if (std::any_of(collected.begin(), collected.end(),
                            [&](const sShapeRefCollected& c) { return c.index == binding.material; }))
                continue;
            collected.push_back({binding.material, parameters, *dataSize});
            *dataSize += parameters->dataSize;
        }
    }
    return collected;
}

}  // namespace

const std::vector<cKRRigidTransform>& cShapeRefNode::GetBones() const {
    // One shared empty table lets the method return a reference even when the node has no block.
    static const std::vector<cKRRigidTransform> none;
    return mBlock ? mBlock->bones : none;
}

uint32_t cShapeRefNode::GetMaterialDataSize() const { return mBlock ? uint32_t(mBlock->materialData.size()) : 0; }

// The position of a name in this list is the index of its weight, so shape order and target order
// within a shape both matter. Targets with the same name in two shapes appear twice.
std::vector<cSGNameHandle> cShapeRefNode::LiveMorphNames() {
    std::vector<cSGNameHandle> names;
    for (const auto& shape : mShapes) {
        const uint32_t count = [&] {
            sShapeRenderSummary summary;
            shape->GetRenderSummary(&summary);
            return summary.summary.morphTargetCount;
        }();
        for (uint32_t i = 0; i < count; ++i) names.emplace_back(ShapeRefMorphName(shape.Get(), i).c_str(), true);
    }
    return names;
}

// Carries weights over by name when positions shift. With old names A = 0.5 and B = 0.2 and new
// shapes offering C and B, the weights become C = 0, B = 0.2, followed by the kept A = 0.5, while
// mMorphCount is 2. If A is offered again later, it gets its 0.5 back.
void cShapeRefNode::RebuildMorphWeights() {
    std::map<int32_t, std::pair<cSGNameHandle, float>> remembered;
    // The old names and weights must be saved before the lists are replaced below. For a repeated
    // name, emplace keeps the first weight.
    for (size_t i = 0; i < mMorphNames.size() && i < mMorphWeights.size(); ++i)
        remembered.emplace(mMorphNames[i].GetIndex(), std::make_pair(mMorphNames[i], mMorphWeights[i]));
    mMorphNames = LiveMorphNames();
    mMorphCount = uint32_t(mMorphNames.size());
    mMorphWeights.assign(mMorphCount, 0.0f);
    for (uint32_t i = 0; i < mMorphCount; ++i) {
        auto found = remembered.find(mMorphNames[i].GetIndex());
        if (found == remembered.end()) continue;
        mMorphWeights[i] = found->second.second;
        // Taking the entry out leaves only the names that no live target claimed, which the last
        // loop appends. It also means that a second live target of the same name starts at 0.
        remembered.erase(found);
    }
    // Weights of names no shape offers any more are kept after the live ones.
    for (const auto& [index, entry] : remembered) {
        mMorphNames.push_back(entry.first);
        mMorphWeights.push_back(entry.second);
    }
}

void cShapeRefNode::UpdateMorphFlag() {
    // Looks at the live weights alone; the kept ones behind mMorphCount do not drive a shape now.
    // The sign does not matter and the limit itself counts: -0.5 and 0.001 set the flag, 0.0005
    // does not.
    const bool morphing = std::any_of(mMorphWeights.begin(), mMorphWeights.begin() + mMorphCount,
                                      [](float w) { return std::fabs(w) >= kNegligibleWeight; });
    mFlags = morphing ? uint16_t(mFlags | kFlagMorphing) : uint16_t(mFlags & ~kFlagMorphing);
}

void cShapeRefNode::FillBoneTable(std::vector<cKRRigidTransform>* bones) {
    // The skeleton root: the nearest node up from this one (itself included) that is bone
    // 0; a scene node found that way, or none, gives no root.
    cICompositionTreeNode* root = nullptr;
    for (cICompositionTreeNode* node = this; node; node = node->GetParent()) {
        if (node->GetBoneID() != kSGRootBone) continue;
        if (!node->TestMaskBit(kSceneNodeMaskBit)) root = node;
        // The search ends at the first node with the root bone id, even when it is a scene node; a
        // skeleton further up is not considered.
        break;
    }
    if (!root) {
        std::fill(bones->begin(), bones->end(), cKRRigidTransform{});
        return;
    }
    cKRRigidTransform rootWorld;
    root->GetWorldRigidTransform(&rootWorld);
    // Gives the root its entry and also a fallback: a bone the shapes expect but the skeleton
    // lacks stays at the root's place.
    std::fill(bones->begin(), bones->end(), rootWorld);
    // Down from the root through every child that is a bone other than the root, on a heap
    // stack: skeletons come from content files.
    std::vector<std::pair<cICompositionTreeNode*, cKRRigidTransform>> stack{{root, rootWorld}};
    while (!stack.empty()) {
        // Copies the entry, since pop_back destroys it and emplace_back may move the stack's
        // storage.
        auto [node, placed] = stack.back();
        stack.pop_back();
        for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            const int32_t bone = child->GetBoneID();
            // Another root bone below starts a skeleton of its own, so it and its subtree are left
            // out.
            if (bone == kSGRootBone) continue;
            cKRRigidTransform childPlaced;
            child->ApplyLocalRigidTransform(&childPlaced, placed);
            // A child whose id is negative or past the table gets no entry, but it is still pushed
            // below, so the bones under it are reached and its transform counts towards theirs.
            if (bone >= 0 && size_t(bone) < bones->size()) (*bones)[size_t(bone)] = childPlaced;
            stack.emplace_back(child, childPlaced);
        }
    }
}

// Builds the new block aside and swaps it in only when complete. The bone table is sized for the
// shape that needs the most bones: shapes with 12 and 30 bones share one table of 30. Material
// values start again from their defaults.
void cShapeRefNode::RebuildParameterBlock() {
    uint32_t boneCount = 0;
    for (const auto& shape : mShapes) {
        sShapeRenderSummary summary;
        shape->GetRenderSummary(&summary);
        boneCount = std::max(boneCount, summary.summary.boneCount);
    }
    // Done before the early return, because a node without bones or material parameters can still
    // have morph targets, and before the broadcast, so that listeners see the new count.
    RebuildMorphWeights();
    uint32_t dataSize = 0;
    const std::vector<sShapeRefCollected> materials = CollectShapeRefMaterials(mShapes, &dataSize);
    cKRTypedNone empty;
    if (boneCount == 0 && materials.empty()) {
        mBlock.reset();
        BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, &empty);
        return;
    }
    auto block = std::make_unique<sParameterBlock>();
    block->bones.resize(boneCount);
    if (boneCount) FillBoneTable(&block->bones);
    // The size must be final here: the row and part tables take raw pointers into this buffer, and
    // growing it would leave them dangling. Moving the block's unique_ptr later does not move the
    // buffer.
    block->materialData.assign(dataSize, 0);
    for (const sShapeRefCollected& material : materials) {
        for (const sSGMaterialParameter& parameter : material.parameters->parameters) {
            // Keeps the count within the four row tables: 0 is treated as 1 and 7 as 4.
            const uint32_t floats = std::clamp(parameter.floatCount, 1u, kShapeRefFloatKinds);
            // The sum is made in 64 bits so that large offsets cannot wrap past the check. For a
            // material at offset 32 with 16 bytes, a parameter at 8 starts at 40: two floats end
            // at 48 and fit, three end at 52 and are skipped.
            const uint64_t at = uint64_t(material.offset) + parameter.offset;
            // A parameter placed past its material's data has no row.
            if (at + floats * sizeof(float) > uint64_t(material.offset) + material.parameters->dataSize) continue;
            std::memcpy(block->materialData.data() + at, parameter.defaults.data(), floats * sizeof(float));
            block->rows[floats - 1].push_back(reinterpret_cast<float*>(block->materialData.data() + at));
        }
    }
    for (const auto& shape : mShapes) {
        sShapeRenderSummary summary;
        shape->GetRenderSummary(&summary);
        for (uint32_t part = 0; part < summary.summary.partCount; ++part) {
            const int32_t material = summary.partMaterials ? summary.partMaterials[part].GetIndex() : -1;
            auto found = std::find_if(materials.begin(), materials.end(),
                                      [material](const sShapeRefCollected& c) { return c.index == material; });
            sSGPartData slice;
            // The part's slice is its material's own data: what its attribute offsets are
            // checked against when drawn.
            if (found != materials.end() && !block->materialData.empty())
                slice = {block->materialData.data() + found->offset, found->parameters->dataSize};
            // Pushed even when the part has no collected material, so that the table keeps one
            // entry per part and a part's running number across the shapes stays its index.
            block->partTable.push_back(slice);
        }
    }
    // Must come before the broadcast: a listener that asks for the attributes again then sees the
    // new rows.
    mBlock = std::move(block);
    MarkModifiedThisFrame();
    BroadcastMessage(kKRMsgAttributeInfosUpdated, 0, &empty);
}

// ---- attributes ----

void cShapeRefNode::SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) {
    if (const uint32_t floats = ShapeRefMaterialFloats(attributeId)) {
        // The kind must match the attribute's float count exactly; nothing is converted, and a
        // mismatch is ignored without a report.
        if (!value || value->kind != kShapeRefFloatValueKinds[floats - 1] || !mBlock) return;
        const std::vector<float*>& rows = mBlock->rows[floats - 1];
        if (index >= rows.size()) return;
        float given[kShapeRefFloatKinds] = {};
        std::memcpy(given, value->Words(), floats * sizeof(float));
        bool changed = false;
        for (uint32_t i = 0; i < floats; ++i) changed = changed || std::fabs(rows[index][i] - given[i]) > kFloatTolerance;
        if (changed) MarkModifiedThisFrame();
        // Stored even when the difference is within the tolerance; the tolerance only decides
        // whether the frame is marked as modified.
        std::memcpy(rows[index], given, floats * sizeof(float));
        return;
    }
    if (attributeId == kMorphWeight) {
        // The bound is the full list, so an index from mMorphCount up reaches a kept weight.
        // Setting one does not affect the morphing flag.
        if (!value || value->kind != kKRTypedFloat1 || index >= mMorphWeights.size()) return;
        MarkModifiedThisFrame();
        float weight = 0.0f;
        std::memcpy(&weight, value->Words(), sizeof(weight));
        mMorphWeights[index] = weight;
        UpdateMorphFlag();
        return;
    }
    if (attributeId == kShapeColor) {
        if (!value || value->kind != kKRTypedFloat4 || index != 0) return;
        float color[kShapeRefColorBytes] = {};
        std::memcpy(color, value->Words(), sizeof(color));
        uint32_t packed = 0;
        for (float c : color) {
            // NaN is caught first because clamp would let it through and converting it to an
            // integer is undefined. Clamping also brings 1.0, which scales to 256, down to 255.
            const float scaled = std::isnan(c) ? 0.0f : std::clamp(std::nearbyint(c * kShapeRefColorScale), 0.0f, kShapeRefColorMax);
            // The first component ends up in the highest byte: 1, 0.5, 0, 1 become 255, 128, 0,
            // 255 and pack to 0xFF8000FF.
            packed = (packed << 8) | uint32_t(scaled);
        }
        if (packed != mColor) MarkModifiedThisFrame();
        mColor = packed;
        return;
    }
    Base::SetAttribute(attributeId, index, value);
}

void cShapeRefNode::GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) {
    if (const uint32_t floats = ShapeRefMaterialFloats(attributeId)) {
        // The caller sets the kind of out beforehand to say what it expects. On a mismatch, a
        // missing block or an index past the rows, out is left untouched.
        if (!out || out->kind != kShapeRefFloatValueKinds[floats - 1] || !mBlock || index >= mBlock->rows[floats - 1].size())
            return;
        std::memcpy(out->Words(), mBlock->rows[floats - 1][index], floats * sizeof(float));
        return;
    }
    if (attributeId == kMorphWeight) {
        if (out && out->kind == kKRTypedFloat1 && index < mMorphWeights.size())
            std::memcpy(out->Words(), &mMorphWeights[index], sizeof(float));
        return;
    }
    if (attributeId == kShapeColor) {
        if (!out || out->kind != kKRTypedFloat4) return;
        float color[kShapeRefColorBytes];
        // Unpacks from the highest byte down with shifts of 24, 16, 8 and 0, so 0xFF8000FF gives
        // 1, about 0.502, 0 and 1.
        for (uint32_t i = 0; i < kShapeRefColorBytes; ++i) color[i] = float((mColor >> (24 - 8 * i)) & 0xFF) / kShapeRefColorMax;
        std::memcpy(out->Words(), color, sizeof(color));
        return;
    }
    Base::GetAttribute(out, attributeId, index);
}

sKREventType* cShapeRefNode::FindAttributeInfo(sKREventType* out, uint32_t messageId) {
    // The base fills the record first; the counts below then replace its parameter count with what
    // this node has at the moment.
    Base::FindAttributeInfo(out, messageId);
    if (messageId == kMorphWeight) out->parameterCount = mMorphCount;
    if (const uint32_t floats = ShapeRefMaterialFloats(messageId))
        out->parameterCount = mBlock ? uint32_t(mBlock->rows[floats - 1].size()) : 0;
    return out;
}

void cShapeRefNode::GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t attributeId) {
    const uint32_t floats = ShapeRefMaterialFloats(attributeId);
    if (attributeId != kMorphWeight && attributeId != kShapeColor && floats == 0)
        return Base::GetAttributeGroupRange(out, attributeId);
    if (!out) return;
    mRowNames.clear();
    if (attributeId == kShapeColor) mRowNames.emplace_back(kShapeRefColorGroup, kShapeRefColorRow);
    if (attributeId == kMorphWeight) {
        for (const auto& shape : mShapes) {
            sShapeRenderSummary summary;
            shape->GetRenderSummary(&summary);
            for (uint32_t i = 0; i < summary.summary.morphTargetCount; ++i) {
                const char* group = nullptr;
                const char* channel = nullptr;
                shape->GetMorphTargetNames(i, &group, &channel);
                mRowNames.emplace_back(group ? group : "", channel ? channel : "");
            }
        }
    }
    if (floats != 0) {
        uint32_t dataSize = 0;
        cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
        for (const sShapeRefCollected& material : CollectShapeRefMaterials(mShapes, &dataSize)) {
            const char* name = manager ? manager->GetMaterialName(material.index) : nullptr;
            for (const sSGMaterialParameter& parameter : material.parameters->parameters)
                if (std::clamp(parameter.floatCount, 1u, kShapeRefFloatKinds) == floats)
                    mRowNames.emplace_back(name ? name : "", parameter.name);
        }
    }
    // Built only after mRowNames is complete, because the rows point into its strings and a
    // growing vector would move them.
    mRows.clear();
    for (const tRow& row : mRowNames) mRows.push_back({row.first, row.second.c_str()});
    out->begin = mRows.data();
    out->end = mRows.data() + mRows.size();
}

// ---- record ----

void cShapeRefNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cShapeRefNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadRenderablePart(serializer)) return false;
    const uint32_t shapes = serializer->ReadUint32();
    // A reference takes at least one byte.
    if (shapes > serializer->GetBytesLeft()) {
        LogShapeRefDamaged("shape count", shapes, serializer->GetBytesLeft());
        return false;
    }
    // The shapes come first because the morph count that the stored weights are compared with is
    // taken from them.
    for (uint32_t i = 0; i < shapes; ++i) {
        cKRAutoRef<cIShape> shape;
        serializer->ReadRef(cIShape::kIID, shape.ReceiveVoid());
        AddShape(shape.Get());
    }
    mFlags = uint16_t(serializer->ReadUint32());
    const uint32_t weights = serializer->ReadUint32();
    mMorphNames.clear();
    mMorphWeights.clear();
    mMorphNames = LiveMorphNames();
    mMorphCount = uint32_t(mMorphNames.size());
    mMorphWeights.assign(mMorphCount, 0.0f);
    if (weights != 0) {
        // Multiplied in 64 bits: a damaged count of 0x40000000 would give 0 in 32 bits and pass
        // the check.
        if (uint64_t(weights) * sizeof(float) > serializer->GetBytesLeft()) {
            LogShapeRefDamaged("morph weight count", weights, serializer->GetBytesLeft());
            return false;
        }
        // Stored weights are taken by position, and only if their count equals that of the live
        // targets. Otherwise they are skipped, which keeps the following fields aligned and leaves
        // the weights at 0.
        if (weights == mMorphCount) {
            if (!serializer->ReadFloat32Array(mMorphWeights.data(), weights)) return false;
        } else if (!serializer->Skip(uint32_t(uint64_t(weights) * sizeof(float)))) {
            return false;
        }
        if (header.mVersion >= kFirstVersionWithMorphNames) {
            if (weights > serializer->GetBytesLeft()) {
                LogShapeRefDamaged("morph name count", weights, serializer->GetBytesLeft());
                return false;
            }
            // The names are read only to get past them; they do not influence the weights placed
            // above.
            for (uint32_t i = 0; i < weights; ++i) {
                cKRString name;
                if (!serializer->ReadString(name)) return false;
            }
        }
    }
    const uint32_t dataSize = serializer->ReadUint32();
    if (dataSize > serializer->GetBytesLeft()) {
        LogShapeRefDamaged("material data size", dataSize, serializer->GetBytesLeft());
        return false;
    }
    if (dataSize != 0) {
        // Values are read into the existing buffer, so the row and part pointers stay valid. If
        // there is no block or its size differs, the bytes are skipped and the current values
        // stay.
        if (mBlock && mBlock->materialData.size() == dataSize) {
            if (!serializer->ReadUint8Array(mBlock->materialData.data(), dataSize)) return false;
        } else if (!serializer->Skip(dataSize)) {
            return false;
        }
    }
    // The morphing bit read with the flags may not fit the weights now held, for instance after
    // they were skipped, so it is worked out again.
    UpdateMorphFlag();
    // Older records end before the colour, and the node then keeps the one it has.
    if (header.mVersion >= kFirstVersionWithColor) mColor = serializer->ReadUint32();
    return true;
}

bool cShapeRefNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !WriteRenderablePart(serializer) ||
        !serializer->WriteUint32(uint32_t(mShapes.size())))
        return false;
    for (const auto& shape : mShapes)
        if (!serializer->WriteRef(static_cast<cIKRPersistObject*>(shape->GetShapeResource()))) return false;
    // Only live weights are written; the kept ones behind mMorphCount are not part of the record.
    const uint32_t weights = mMorphWeights.empty() ? 0 : mMorphCount;
    if (!serializer->WriteUint32(mFlags) || !serializer->WriteUint32(weights)) return false;
    if (weights != 0) {
        if (!serializer->WriteFloat32Array(mMorphWeights.data(), weights)) return false;
        for (uint32_t i = 0; i < weights; ++i)
            if (!serializer->WriteCString(mMorphNames[i].GetString() ? mMorphNames[i].GetString() : "")) return false;
    }
    const uint32_t dataSize = GetMaterialDataSize();
    if (!serializer->WriteUint32(dataSize)) return false;
    // A size above 0 implies that mBlock exists, since GetMaterialDataSize gives 0 without one.
    if (dataSize != 0 && !serializer->WriteUint8Array(mBlock->materialData.data(), dataSize)) return false;
    return serializer->WriteUint32(mColor);
}
