#pragma once
#include "scenegraph/api/IGeometryParts.h"

#include <cstdint>

class cIKRSceneGraphMaterialManager;

// How a material meets a geometry part. A material's shaders (its variants, one per draw
// key) tell through their render info whether a geometry must record its state blocks
// (some pass uses hardware vertex processing and sets streams); the geometry's
// PrepareForDevice takes that as its argument.

// Asks the material manager (the scene graph's when none is given) for the variant of the
// material that fits part of the geometry, then prepares the geometry for every variant
// the material has that draws anything. Nothing for material -1, a null geometry, a part
// beyond its count or without a material manager.
void ApplyMaterialToPart(cIGeometryParts* geometry, uint32_t part, int32_t material,
                         cIKRSceneGraphMaterialManager* manager = nullptr);

// Fills the display-list entry that draws the geometry's first part in the render context
// (the default instance, an identity transform, clipping required and drawn always) and
// asks the manager for the material's variant. True when the variant has passes and the
// geometry is ready for it; false for material -1, no render context, no geometry or
// part, no manager or no variant (the entry is then filled as far as it got).
bool PrepareDrawItem(cKRDisplayListEntry* item, cIGeometryParts* geometry, cIKRSceneGraphMaterialManager* manager,
                     int32_t material, cKRRenderContext* context);

// The identity transform the entries of PrepareDrawItem point at (one static record).
const cKRTransform* GetDefaultEntryTransform();
