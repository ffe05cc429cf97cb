#pragma once
#include "geometry/builders/IndexedMeshData.h"

// The passes that turn a closed mesh's corner-indexed polygons into the form the container
// takes, in the order EndMesh runs them. Indices that address nothing are skipped.

// One material-class index per vertex instead of the six texture and colour indices; the
// texture and colour sets get one entry per distinct tuple, in ascending tuple order.
void MeshUnifyMaterialTuples(sIndexedMeshData& mesh);
// Vertices with equal class indices become one; face groups without vertices are skipped.
void MeshWeldVertices(sIndexedMeshData& mesh);
// Sets the bone and morph bits of face groups whose positions or normals are deformed.
void MeshUpdateDeformationFlags(sIndexedMeshData& mesh);
// One face group per attribute mask, ordered by mask; ranges follow their corners.
void MeshMergeFaceGroups(sIndexedMeshData& mesh);
// Per face group, one range per group name in name order; ranges without a valid name are
// dropped with their corners.
void MeshRegroupPrimitiveRanges(sIndexedMeshData& mesh);
