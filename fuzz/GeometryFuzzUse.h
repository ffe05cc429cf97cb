#pragma once
// What the geometry fuzz targets do with a container or node that read, as the engine
// does: a container's lists walked in vertex order and gathered sparsely, its groups'
// indices walked, a clone rewritten by the compactor and the deformations builder; a
// node's parts, names and container asked, its device data prepared with state blocks
// and every part drawn on the current device (when there is one) in each way.
#include "framework/com/KRAutoRef.h"
#include "geometry/access/SGGeometryElementAccess.h"
#include "geometry/builders/CompactorBuilder.h"
#include "geometry/builders/ProcessDeformationsBuilder.h"
#include "geometry/container/GeometryDataContainer.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"

#include <cstdint>
#include <vector>

inline void FuzzWalkContainer(cIGeometryDataContainer* c) {
    for (uint32_t list = 0; list < c->GetElementListCount(); ++list) {
        sGeometryListInfo info;
        c->GetElementList(&info, list);
        for (uint32_t position = 0; position < info.elementCount; ++position) {
            cGeometryVector3Range values;
            GetElementVector3Range(&values, c, list, position);
            for (uint32_t n = 0; n <= info.vertexCount && !values.first->Equals(values.end.Get()); ++n)
                values.first->Next();
            std::vector<uint16_t> vertices;
            std::vector<float> floats;
            GatherSparseFloats(c, list, position, vertices, floats);
        }
    }
    for (uint32_t group = 0; group < c->GetGroupCount(); ++group) {
        cGeometryIndexRange indices;
        c->GetGroupVertexIndices(&indices, group);
        for (; !indices.first->Equals(indices.end.Get()); indices.first->Next()) indices.first->Get();
    }
}

// The container walked, then a clone of it rewritten by the builders and walked again.
inline void FuzzUseContainer(cIGeometryDataContainer* container) {
    FuzzWalkContainer(container);
    cKRAutoRef<cIGeometryDataContainer> copy;
    if (!container->Clone(cIGeometryDataContainer::kIID, copy.ReceiveVoid()) || !copy) return;
    cKRAutoRef<cCompactorBuilder> compactor(new cCompactorBuilder);
    cKRAutoRef<cProcessDeformationsBuilder> deformations(new cProcessDeformationsBuilder);
    compactor->BuildGeometry(copy.Get());
    deformations->BuildGeometry(copy.Get());
    FuzzWalkContainer(copy.Get());
}

// The device data prepared with state blocks, then every part drawn with its declarations
// and (when prepared) its state block, with and without stream 1, in one scene of the
// current device.
inline void FuzzDrawParts(cIGeometryParts* parts) {
    nKRGraphic4::cIDevice* device = nKRGraphic4::GetCurrentDevice();
    if (!device) return;
    const bool prepared = parts->PrepareForDevice(true);
    cKRRenderContext context;
    context.device = device;
    context.deviceState = device->GetDeviceState();
    device->BeginScene();
    for (uint32_t part = 0; part < parts->GetDescription()->partCount; ++part)
        for (bool stateBlock : {false, prepared})
            for (bool stream1 : {false, true}) parts->DrawPart(part, &context, stateBlock, stream1);
    device->EndScene();
}

// A node's parts and names asked, its container taken, its device data prepared and its
// parts drawn.
inline void FuzzUseGeometryNode(cIGeometryNode* node) {
    cIGeometryParts* parts = node->GetGeometryParts();
    if (!parts) return;
    const sGeometryDescription* description = parts->GetDescription();
    for (uint32_t part = 0; part < description->partCount; ++part) {
        node->GetPartName(part);
        parts->GetPart(part);
    }
    node->CountPartsNamed("body");
    cGeometryNameRange names;
    node->GetAllPartNames(&names);
    for (uint32_t n = 0; n < description->partCount && !names.first->Equals(names.end.Get()); ++n)
        names.first->Next();
    for (uint32_t i = 0; i < description->morphTargetCount; ++i) node->GetMorphTargetGroupName(i);
    cKRAutoRef<cIGeometryDataContainer> container;
    node->GetGeometryDataContainer(container.Receive());
    FuzzDrawParts(parts);
}
