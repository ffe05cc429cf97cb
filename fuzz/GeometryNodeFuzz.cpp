// Reads arbitrary bytes as the record of a geometry node through the persist serializer:
// the node's builder list is created by class id and run, its container reference resolved
// (the resource manager holds a small container under the key the seeds name), and the
// device data built from what it gets. A node that reads is asked for its parts and names
// and written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/PersistFuzzSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNode.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 16;
constexpr uint32_t kNodeType = 0x7ba3838c;
// The key of the container the seeds refer to.
constexpr cKRResKey kContainerKey{cGeometryDataContainer::kCLSID, 0x7f000001, 2, 0};

// Four vertices with positions and normals, two triangles and a line.
void CacheContainer() {
    cKRAutoRef<cIGeometryDataContainer> container;
    cGeometryDataContainer::Create()->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
    const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    const uint32_t pos = container->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, 3);
    container->SetVertexElementData(pos, 4, positions, sizeof positions, nullptr, 0);
    const uint32_t norm = container->AddVertexElement(nGeometryElement::kNormal, 0, kGeometryFloat3, 3);
    container->SetVertexElementData(norm, 4, normals, sizeof normals, nullptr, 0);
    container->AddElementList();
    container->AddElementToList(0, pos);
    container->AddElementToList(0, norm);
    container->SetListVertexCount(0, 4);
    const uint16_t triangles[] = {0, 1, 2, 2, 3, 0};
    const uint16_t line[] = {1, 3};
    container->AddGroup(kGeometryTriangleList, "Body", 0, 0);
    container->SetGroupVertexIndices(0, triangles, 6);
    container->AddGroup(kGeometryLineList, "Seam", 0, 0);
    container->SetGroupVertexIndices(1, line, 2);
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    if (manager) manager->AddResourceWithKey(kContainerKey, container->GetPersistResource());
    container.Detach();  // the process's for good
}

cIKRPersistInputSerializer* Reader() { return PersistFuzzReader([] { GeometryAddClasses(); }, CacheContainer); }

void Ask(cGeometryNode* node) {
    const sGeometryDescription* description = node->GetDescription();
    for (uint32_t part = 0; part < description->partCount; ++part) {
        node->GetPartName(part);
        node->GetPart(part);
    }
    node->CountPartsNamed("body");
    cGeometryNameRange names;
    node->GetAllPartNames(&names);
    for (uint32_t n = 0; n < description->partCount && !names.first->Equals(names.end.Get()); ++n)
        names.first->Next();
    for (uint32_t i = 0; i < description->morphTargetCount; ++i) node->GetMorphTargetGroupName(i);
    cKRAutoRef<cIGeometryDataContainer> container;
    node->GetGeometryDataContainer(container.Receive());
    node->PrepareForDevice(true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    cKRAutoRef<cIGeometryNode> made;
    cGeometryNode::Create()->QueryInterface(cIGeometryNode::kIID, made.ReceiveVoid());
    auto* node = static_cast<cGeometryNode*>(made.Get());
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    node->SetKey({kNodeType, 0x7f000001, 1, 0});
    if (!reader->ReadGraph(static_cast<cISGResource*>(node), record->GetIStream(), nullptr)) return 0;
    Ask(node);
    node->SetFlags(node->GetFlags() ^ cGeometryNode::kFlagVisualize);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(static_cast<cISGResource*>(node), out->GetOStream(), nullptr);
    // A write names a container after the node and registers it: the manager would keep one
    // per name the inputs make up.
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    const cKRResKey key = node->GetContainerKey();
    if (manager && std::memcmp(&key, &kContainerKey, sizeof key) != 0) manager->RemoveResource(key);
    return 0;
}
