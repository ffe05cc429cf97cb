#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"
#include "math/KRRigidTransform.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// The records a geometry data container holds; see cIGeometryDataContainer.

// Leaves bytes a resize adds unset: a read sizes an element's value bytes and fills them
// from the record at once (or drops the whole table set when it cannot), so zeroing tens
// of megabytes first would only be written over.
template <class T>
struct sGeometryUnsetAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = sGeometryUnsetAllocator<U>;
    };
    sGeometryUnsetAllocator() = default;
    template <class U>
    sGeometryUnsetAllocator(const sGeometryUnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... tArgs>
    void construct(U* at, tArgs&&... args) {
        std::allocator_traits<std::allocator<T>>::construct(*static_cast<std::allocator<T>*>(this), at,
                                                              std::forward<tArgs>(args)...);
    }
};
using tGeometryValueBytes = std::vector<uint8_t, sGeometryUnsetAllocator<uint8_t>>;

struct sGeometryElement {
    uint32_t index = 0;
    uint32_t valueCount = 0;
    uint32_t id = 0;
    uint32_t usageIndex = 0;
    uint32_t format = 0;
    uint32_t classKind = 0;
    tGeometryValueBytes values;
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
