#pragma once
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceOverlayAttachment.h"
#include "framework/text/KRString.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class cIGeometryDataContainer;

// Fitting a mesh overlay to a face geometry, apart from the catalog and resource look-ups
// the face system does first.

// Closer than this (squared) an overlay vertex sits on a face vertex and copies it.
inline constexpr float kNQFaceOverlayOnVertex2 = 0.000001f;
// The face vertices a held overlay vertex follows, and the held vertices a free one does.
inline constexpr uint32_t kNQFaceOverlayFaceSources = 3;
inline constexpr uint32_t kNQFaceOverlayHeldSources = 5;

// How fitting finds nearest vertices: the index gives what the full scans give, faster.
enum class eNQFaceOverlaySearch { kIndexed, kScan };

// The positions of the mask mesh's corners whose colour alpha is above one half (groups
// without a colour or a position element are passed over).
void NQFaceReadOverlayMask(cIGeometryDataContainer* mask, std::vector<Vector3f>& points);

// Fills the attachment's vertex lists from the overlay mesh: one vertex per position
// entry its groups use, held by the face when no mask points are given or one of them is
// at its position. False, with the reason, for a mesh whose element or vertex numbers do
// not fit the attachment's 16-bit fields or whose indices reach past its data.
bool NQFaceReadOverlayMesh(cIGeometryDataContainer* overlay, const std::vector<Vector3f>& maskPoints,
                           cNQFaceOverlayAttachment& attachment, cKRString* reason);

// Fills the source list: a held vertex copies the first face vertex it sits on, or else
// takes the displacements of the three nearest; a free vertex follows the five nearest held
// ones. Face vertices that share a source position entry count once. False, with the
// reason, when the face has more groups than the source flags can name.
bool NQFaceFitOverlaySources(const cNQFaceGeometry& face, cNQFaceOverlayAttachment& attachment,
                             eNQFaceOverlaySearch search, cKRString* reason);
