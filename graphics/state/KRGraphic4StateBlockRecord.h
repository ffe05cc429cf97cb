#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

// The record, byte by byte (little-endian, no alignment, no gaps). Direct3D pointers sit
// in pointer-sized fields (kRecordPointerBytes); sharing compares the records' bytes.
//   header (8): total size (16), flags (8), change count (8), pixel part offset (16, -1 when
//     absent), vertex part offset (16, -1 when absent)
//   pixel part: mask block (84, sPixelMasks); textures: n, n x {sampler, pointer};
//     vertex shader: present, then {software vertex processing, pointer}; pixel shader:
//     present, then {pointer}; render states: n, n x {index, value 32}; stage states:
//     stages, per stage {stage, n, n x {index, value 32}}; sampler states: samplers, per
//     sampler {sampler, n, n x {index, value 32}}; texture transforms: n, n x {stage,
//     D3DMATRIX}; material: present, then {D3DMATERIAL9}
//   vertex part: mask word (4, sVertexMasks); declaration: present, then {pointer};
//     streams: n, n x {stream, pointer, stride 32, offset 32}; index buffer: present, then
//     {pointer}
using cStateBlockRecord = std::vector<uint8_t>;

inline constexpr size_t kRecordHeaderBytes = 8;
inline constexpr size_t kRecordPointerBytes = sizeof(uintptr_t);

}  // namespace nKRGraphic4
