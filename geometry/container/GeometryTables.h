#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"
#include "math/KRRigidTransform.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The records a geometry data container holds; see cIGeometryDataContainer.

struct sGeometryElement {
    uint32_t index = 0;
    uint32_t valueCount = 0;
    uint32_t id = 0;
    uint32_t usageIndex = 0;
    uint32_t format = 0;
    uint32_t classKind = 0;
    std::vector<uint8_t> values;
    // Empty for a dense element; otherwise the class index of each value.
    std::vector<uint16_t> elemIndices;
};

struct sGeometryElementList {
    uint32_t index = 0;
    uint32_t elementCount = 0;
    uint32_t vertexCount = 0;
    std::vector<uint16_t> elements;
    // Position, surface and material class index per vertex; empty = identity.
    std::vector<uint16_t> classIndices[3];
};

struct sGeometryGroup {
    uint32_t index = 0;
    uint32_t primitiveType = 0;
    uint32_t indexCount = 0;
    uint32_t elementList = 0;
    int32_t flags = 0;
    std::string name;
    uint32_t boneCount = 0;
    std::vector<uint16_t> vertexIndices;
    std::vector<uint16_t> bones;
};

// Every table of a container: a read fills a fresh set and swaps it in only when the
// whole record was sound.
struct sGeometryTables {
    std::vector<sGeometryElement> elements;
    std::vector<sGeometryElementList> lists;
    std::vector<sGeometryGroup> groups;
    std::vector<cKRRigidTransform> bones;
    std::vector<std::pair<std::string, std::string>> morphNames;
    cKRAutoRef<cIKRShapeVolume> boundingMesh;
    std::vector<cKRAutoRef<cIKRShapeVolume>> boneMeshes;
};
