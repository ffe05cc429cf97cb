// Reads arbitrary bytes as the records of a geometry node and of the container it may
// name, through the persist serializer, with a device current: the container record is
// read and held by the resource manager under the key the seeds' nodes refer to, then the
// node's builder list is created by class id and run, its container reference resolved
// and its device data built and filled from what it gets. A node that reads is asked for
// its parts and names, its parts are drawn on the device, and it is written again.
//
// Input: [node record length, 16 bits little-endian][node record][container record].
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/FuzzStandInDevice.h"
#include "fuzz/GeometryFuzzUse.h"
#include "fuzz/PersistFuzzSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNode.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxLen = 1 << 16;
constexpr uint32_t kNodeType = 0x7ba3838c;
// The key of the container the seeds' nodes refer to.
constexpr cKRResKey kContainerKey{cGeometryDataContainer::kCLSID, 0x7f000001, 2, 0};
constexpr size_t kLengthBytes = 2;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] { GeometryAddClasses(); }, [] { FuzzStandInDevice(); });
}

cIKRPersistResourceManager* Manager() {
    static cKRServiceRef<cIKRPersistResourceManager> sManager(cKRPersistResourceManager::kServiceID);
    return sManager.Get();
}

// The container record read and held by the manager under the key the nodes name; false
// when it does not read.
bool HoldContainer(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cGeometryDataContainer> container(new cGeometryDataContainer);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    container->SetKey(kContainerKey);
    return reader->ReadGraph(static_cast<cISGResource*>(container.Get()), record->GetIStream(), nullptr) &&
           Manager()->AddResourceWithKey(kContainerKey, container->GetPersistResource());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, kMaxLen); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader || size < kLengthBytes) return 0;
    const size_t nodeBytes = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - kLengthBytes);
    const uint8_t* node0 = data + kLengthBytes;
    HoldContainer(reader, node0 + nodeBytes, size - kLengthBytes - nodeBytes);
    cKRAutoRef<cIGeometryNode> made;
    cGeometryNode::Create()->QueryInterface(cIGeometryNode::kIID, made.ReceiveVoid());
    auto* node = static_cast<cGeometryNode*>(made.Get());
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(node0, node0 + nodeBytes)));
    record->Release();  // the record starts with a count of its own
    node->SetKey({kNodeType, 0x7f000001, 1, 0});
    if (reader->ReadGraph(static_cast<cISGResource*>(node), record->GetIStream(), nullptr)) {
        FuzzUseGeometryNode(node);
        node->SetFlags(node->GetFlags() ^ cGeometryNode::kFlagVisualize);
        cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
        if (PersistFuzzWriter()) PersistFuzzWriter()->WriteGraph(static_cast<cISGResource*>(node), out->GetOStream(), nullptr);
        // A write names a container after the node and registers it: the manager would keep
        // one per name the inputs make up.
        Manager()->RemoveResource(node->GetContainerKey());
    }
    Manager()->RemoveResource(kContainerKey);
    return 0;
}
