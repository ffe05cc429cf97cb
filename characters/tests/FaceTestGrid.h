#pragma once
#include "framework/com/KRAutoRef.h"
#include "geometry/container/GeometryDataContainer.h"
#include "math/Vector3f.h"
#include "scenegraph/api/IGeometryDataContainer.h"
#include "scenegraph/api/IGeometryValueIterator.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// A face-like test mesh: a square of n x n quads (two triangles each) over (n + 1)^2
// shared vertices, vertex (i, j) at (i, j, height(i, j)) with texture coordinate
// (kFaceGridOffset + i / n, j / n), the same normal everywhere and, when alpha is given, a colour
// whose top byte is alpha(i, j). Every element is per vertex.
inline constexpr float kFaceGridOffset = 0.00005f;

struct sFaceTestGrid {
    uint32_t n = 4;
    std::function<float(uint32_t, uint32_t)> height = [](uint32_t, uint32_t) { return 0.0f; };
    std::function<uint8_t(uint32_t, uint32_t)> alpha;  // no colour element when empty
    Vector3f normal{0.0f, 0.0f, 1.0f};
    // Adds a degenerate triangle (three corners on one vertex) as a second group.
    bool degenerate = false;

    cKRAutoRef<cIGeometryDataContainer> Build() const {
        cKRAutoRef<cIGeometryDataContainer> container;
        cKRAutoRef<cIKRUnknown> made(cGeometryDataContainer::Create());
        made->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
        const uint32_t side = n + 1;
        std::vector<float> positions, normals, texture;
        std::vector<uint32_t> colours;
        for (uint32_t j = 0; j < side; ++j)
            for (uint32_t i = 0; i < side; ++i) {
                positions.insert(positions.end(), {float(i), float(j), height(i, j)});
                normals.insert(normals.end(), {normal.x, normal.y, normal.z});
                texture.insert(texture.end(), {kFaceGridOffset + float(i) / float(n), float(j) / float(n)});
                if (alpha) colours.push_back(uint32_t(alpha(i, j)) << 24 | 0x00FFFFFF);
            }
        container->AddElementList();
        Element(container, nGeometryElement::kPosition, kGeometryFloat3, positions.data(), positions.size() * 4);
        Element(container, nGeometryElement::kNormal, kGeometryFloat3, normals.data(), normals.size() * 4);
        Element(container, nGeometryElement::kTexCoord, kGeometryFloat2, texture.data(), texture.size() * 4);
        if (alpha) Element(container, nGeometryElement::kColour, kGeometryPacked, colours.data(), colours.size() * 4);
        container->SetListVertexCount(0, side * side);
        std::vector<uint16_t> indices;
        for (uint32_t j = 0; j < n; ++j)
            for (uint32_t i = 0; i < n; ++i) {
                const uint16_t a = uint16_t(j * side + i), b = uint16_t(a + 1), c = uint16_t(a + side),
                               d = uint16_t(c + 1);
                indices.insert(indices.end(), {a, b, c, c, b, d});
            }
        container->AddGroup(kGeometryTriangleList, "face", 0, 0);
        container->SetGroupVertexIndices(0, indices.data(), uint32_t(indices.size()));
        if (degenerate) {
            const uint16_t same[] = {0, 0, 0};
            container->AddGroup(kGeometryTriangleList, "flat", 0, 0);
            container->SetGroupVertexIndices(1, same, 3);
        }
        return container;
    }

private:
    static void Element(cIGeometryDataContainer* container, uint32_t id, uint32_t format, const void* values,
                        size_t bytes) {
        const uint32_t element = container->AddVertexElement(id, 0, format, kGeometryPerVertex);
        container->SetVertexElementData(element, uint32_t(bytes / GeometryValueSize(format)), values, uint32_t(bytes),
                                        nullptr, 0);
        container->AddElementToList(0, element);
    }
};

// An overlay test mesh: one list of the positions and, when colours are given, their packed
// colours (the overlay's mask); one triangle group "beard" of the indices.
inline cKRAutoRef<cIGeometryDataContainer> FaceTestOverlayMesh(const std::vector<Vector3f>& positions,
                                                               const std::vector<uint16_t>& indices,
                                                               const std::vector<uint32_t>& colours) {
    cKRAutoRef<cIGeometryDataContainer> container;
    cKRAutoRef<cIKRUnknown> made(cGeometryDataContainer::Create());
    made->QueryInterface(cIGeometryDataContainer::kIID, container.ReceiveVoid());
    container->AddElementList();
    const uint32_t position =
        container->AddVertexElement(nGeometryElement::kPosition, 0, kGeometryFloat3, kGeometryPerVertex);
    container->SetVertexElementData(position, uint32_t(positions.size()), positions.data(),
                                    uint32_t(positions.size() * sizeof(Vector3f)), nullptr, 0);
    container->AddElementToList(0, position);
    if (!colours.empty()) {
        const uint32_t colour =
            container->AddVertexElement(nGeometryElement::kColour, 0, kGeometryPacked, kGeometryPerVertex);
        container->SetVertexElementData(colour, uint32_t(colours.size()), colours.data(),
                                        uint32_t(colours.size() * sizeof(uint32_t)), nullptr, 0);
        container->AddElementToList(0, colour);
    }
    container->SetListVertexCount(0, uint32_t(positions.size()));
    container->AddGroup(kGeometryTriangleList, "beard", 0, 0);
    container->SetGroupVertexIndices(0, indices.data(), uint32_t(indices.size()));
    return container;
}

// The three-float values of a container's element, in order.
inline std::vector<Vector3f> FaceTestVectorValues(cIGeometryDataContainer* container, uint32_t element) {
    cGeometryVector3Range range;
    container->GetVector3Values(&range, element);
    std::vector<Vector3f> out;
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) out.push_back(range.first->Get());
    return out;
}

// Points as a JSON list of [x, y, z] for the numpy references, each float exact.
inline std::string FaceTestJsonPoints(const std::vector<Vector3f>& points) {
    std::string out = "[";
    char text[96];
    for (size_t i = 0; i < points.size(); ++i) {
        std::snprintf(text, sizeof text, "%s[%.9g, %.9g, %.9g]", i ? ", " : "", points[i].x, points[i].y, points[i].z);
        out += text;
    }
    return out + "]";
}
