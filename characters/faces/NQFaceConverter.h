#pragma once
#include <cstdint>

class cINQFaceResource;
class cNQFaceBlending;
class cNQFaceGeometryCache;

// Conversions between face resources and the face system's faces: the stored form of a
// face record (differences from the neutral faces) both ways, and the export of the
// current face.
class cNQFaceConverter {
public:
    cNQFaceConverter(cNQFaceGeometryCache& geometry, cNQFaceBlending& blending)
        : mGeometry(geometry), mBlending(blending) {}

    // The stored form of a face resource: per id the differences from the neutral face
    // paired with the texture coordinates they belong to.
    void EncodeFaceResource(cINQFaceResource* source, cINQFaceResource* target);
    // Absolute positions from a version-2 stored form (one difference per vertex).
    void DecodeFaceResourceV2(cINQFaceResource* stored, cINQFaceResource* target);
    // Absolute positions from a version-3 to 5 stored form, matched by texture coordinate.
    void DecodeFaceResource(cINQFaceResource* stored, cINQFaceResource* target, uint32_t version);
    // Fills the face resource with the blended positions and normals of every age, gender
    // and level of the neutral faces.
    void ExportFace(cINQFaceResource* face);

private:
    cNQFaceGeometryCache& mGeometry;
    cNQFaceBlending& mBlending;
};
