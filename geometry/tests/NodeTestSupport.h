#pragma once
// Geometry node tests: containers made in memory element by element, a listener that
// counts what a node tells it, node records from the Python encoder, and nodes loaded
// through the resource manager.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRConnectable.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNode.h"
#include "geometry/tests/GeometryTestSupport.h"
#include "scenegraph/tests/PythonScript.h"

#include <cstring>
#include <string>
#include <vector>

namespace nodetest {

using geomtest::Bytes;

inline constexpr uint32_t kNodeType = 0x7ba3838c;

// One element of a list: per-vertex values (floats, or words for the packed and four-word
// formats), one value per vertex.
struct sElement {
    uint32_t id;
    uint32_t format;
    std::vector<float> floats;
    std::vector<uint32_t> words;
    uint32_t usage = 0;
};

// A container built through its interface.
class ContainerMaker {
public:
    ContainerMaker() {
        cGeometryDataContainer::Create()->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
    }

    uint32_t AddList(uint32_t vertexCount, const std::vector<sElement>& elements) {
        const uint32_t list = container->GetElementListCount();
        container->AddElementList();
        for (const sElement& e : elements) {
            const uint32_t index = container->AddVertexElement(e.id, e.usage, e.format, kGeometryPerVertex);
            std::vector<uint8_t> bytes(e.floats.size() * 4 + e.words.size() * 4);
            if (!e.floats.empty()) std::memcpy(bytes.data(), e.floats.data(), e.floats.size() * 4);
            if (!e.words.empty()) std::memcpy(bytes.data(), e.words.data(), e.words.size() * 4);
            const uint32_t size = GeometryValueSize(e.format);
            container->SetVertexElementData(index, size ? uint32_t(bytes.size() / size) : 0, bytes.data(),
                                            uint32_t(bytes.size()), nullptr, 0);
            container->AddElementToList(list, index);
        }
        container->SetListVertexCount(list, vertexCount);
        return list;
    }
    void AddGroup(uint32_t primitive, const char* name, uint32_t list, const std::vector<uint16_t>& indices,
                  const std::vector<uint16_t>& bones = {}) {
        const uint32_t group = container->GetGroupCount();
        container->AddGroup(primitive, name, list, 0);
        container->SetGroupIndices(group, indices.data(), uint32_t(indices.size()), bones.data(),
                                   uint32_t(bones.size()));
    }
    void AddBones(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) container->AddBoneTransform(cKRRigidTransform{});
    }

    cKRAutoRef<cIGeometryDataContainer> container;

};

// Positions of n vertices along x (x = 0, 1, 2, ...).
inline std::vector<float> Positions(uint32_t count) {
    std::vector<float> values;
    for (uint32_t i = 0; i < count; ++i) values.insert(values.end(), {float(i), float(i % 2), 0.5f});
    return values;
}
inline std::vector<float> Repeated(uint32_t count, std::vector<float> value) {
    std::vector<float> values;
    for (uint32_t i = 0; i < count; ++i) values.insert(values.end(), value.begin(), value.end());
    return values;
}

inline sElement Pos(uint32_t count) { return {nGeometryElement::kPosition, kGeometryFloat3, Positions(count), {}}; }

// Counts the node's "GeometryNodeUpdated" messages and answers its queries.
class UpdateListener final : public cKRConnectable {
public:
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        if (id == kGeometryMsgNodeUpdated) ++updates;
    }
    bool HandleQuery(uint32_t id, uintptr_t, void*) override {
        if (id == kGeometryMsgHandleNodeUpdated) ++queries;
        return answer;
    }
    int updates = 0;
    int queries = 0;
    bool answer = true;
};

inline cKRAutoRef<cGeometryNode> NewNode() {
    cKRAutoRef<cIGeometryNode> node;
    cGeometryNode::Create()->QueryInterface(cIGeometryNode::kIID, node.ReceiveVoid());
    return cKRAutoRef<cGeometryNode>(static_cast<cGeometryNode*>(node.Get()));
}

// The encoder's record of a node (see noderecord.py for the options).
inline Bytes NodeRecord(uint32_t version, const char* resourceName, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{std::to_string(version), resourceName};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return geomtest::FromHex(RunSourceScript("geometry/tests/noderecord.py", arguments));
}

}  // namespace nodetest
