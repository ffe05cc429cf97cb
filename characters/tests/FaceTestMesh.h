/*
 * Builds a small geometry container in memory for tests. Each added group gets an element list of
 * its own, filled from the same four vertices, and a triangle-list group named "face" that carries
 * the caller's indices. The constructor creates the container, AddGroup extends it, and Element
 * does the create, fill and link steps for one vertex element. Tests read the result through the
 * public container reference.
 */
#pragma once
#include "framework/com/KRAutoRef.h"
#include "geometry/container/GeometryDataContainer.h"
#include "scenegraph/api/IGeometryDataContainer.h"

#include <cstdint>
#include <vector>

// What one test group holds: which of the three elements it has and its index list.
struct sFaceTestGroup {
    // Position has no switch, because AddGroup adds it to every list.
    bool texture = true;
    bool normals = true;
    std::vector<uint16_t> indices;
};

// Four list vertices of a unit square; positions and texture coordinates through class
// index arrays (the texture's reversed), normals per vertex.
class cFaceTestMesh {
public:
    cFaceTestMesh() {
        // The local reference ends with the constructor; container keeps the object through the
        // reference that QueryInterface hands out.
        cKRAutoRef<cIKRUnknown> made(cGeometryDataContainer::Create());
        made->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
    }
    void AddGroup(const sFaceTestGroup& group) {
        // Taken before the list is added, so the old count is the new list's index: with two lists
        // present the new one is 2. The group index below is found the same way.
        const uint32_t list = container->GetElementListCount();
        container->AddElementList();
        const float positions[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0.5f};
        const float normals[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0.6f, 0.8f};
        const float texture[] = {0.75f, 0.75f, 0.5f, 0.5f, 0.25f, 0.25f, 0, 0};
        Element(list, nGeometryElement::kPosition, kGeometryFloat3, kGeometryPositionClass, positions, sizeof positions);
        if (group.normals)
            Element(list, nGeometryElement::kNormal, kGeometryFloat3, kGeometryPerVertex, normals, sizeof normals);
        if (group.texture)
            Element(list, nGeometryElement::kTexCoord, kGeometryFloat2, kGeometrySurfaceClass, texture, sizeof texture);
        container->SetListVertexCount(list, 4);
        const uint16_t straight[] = {0, 1, 2, 3};
        // List vertex 0 takes texture value 3, (0, 0), and vertex 3 takes value 0, (0.75, 0.75).
        // Code that skips the class indices therefore gets visibly swapped coordinates.
        const uint16_t reversed[] = {3, 2, 1, 0};
        container->SetListClassIndices(list, kGeometryPositionClass, straight, 4);
        container->SetListClassIndices(list, kGeometrySurfaceClass, reversed, 4);
        const uint32_t index = container->GetGroupCount();
        container->AddGroup(kGeometryTriangleList, "face", list, 0);
        // An empty index list gives a count of 0, and data() may then be null.
        container->SetGroupVertexIndices(index, group.indices.data(), uint32_t(group.indices.size()));
    }
    cKRAutoRef<cIGeometryDataContainer> container;

private:
    // The value count is derived from the byte size: 48 bytes of positions at 12 bytes a value
    // make 4. Callers must pass the size of the whole array, not of a pointer.
    void Element(uint32_t list, uint32_t id, uint32_t format, uint32_t kind, const float* values, uint32_t bytes) {
        const uint32_t element = container->AddVertexElement(id, 0, format, kind);
        container->SetVertexElementData(element, bytes / GeometryValueSize(format), values, bytes, nullptr, 0);
        container->AddElementToList(list, element);
    }
};
