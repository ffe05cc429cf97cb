#pragma once
#include "platform/d3d9/D3D9DeviceState.h"

#include <cstdint>
#include <string>
#include <vector>

// The vertices a draw of count primitives of the type consumes.
uint64_t KRD3DPrimitiveVertexCount(D3DPRIMITIVETYPE type, uint32_t count);
// Vertices per primitive: 1 point, 2 line, 3 triangle; 0 for an unknown type.
uint32_t KRD3DVerticesPerPrimitive(D3DPRIMITIVETYPE type);

// The vertex numbers of a draw in primitive order: points one each, lines two, triangles
// three, strips and fans unrolled (strip triangles keep their winding). Indexed draws
// read the indices (16 or 32 bits) and add the base vertex. False with the reason when
// the type is unknown or indices lie outside their buffer.
bool KRD3DAssemblePrimitives(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call,
                             std::vector<uint32_t>* vertices, std::string* error);
