#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "characters/faces/NQFaceEntry.h"
#include "characters/faces/NQFaceGeometry.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIShape;
class cNQFaceGeometryCache;

// Mesh overlays on faces: fitting an overlay mesh to a face geometry, moving it with the
// face after every rebuild, and handing out the fitted overlays' shapes. The fittings live
// in the face geometry records they follow.
class cNQFaceOverlayFitting {
public:
    explicit cNQFaceOverlayFitting(cNQFaceGeometryCache& geometry) : mGeometry(geometry) {}

    // Fits the catalog's mesh overlay of the overlay entry's family (for the face's age and
    // gender and the tones) to the record, appending an attachment; false, appending
    // nothing, without the overlay, its shape, its mask or its mesh, or for a mesh too
    // large for the attachment's fields.
    bool FitMeshOverlay(const cNQFaceEntry& entry, cNQFaceGeometry& record, const cNQGUID& skinTone,
                        const cNQGUID& hairTone);
    // Moves every fitted overlay with the record's current positions and writes it into its
    // overlay mesh; a stale attachment (its mesh or face changed since fitting) is skipped.
    void UpdateOverlayAttachments(cNQFaceGeometry& record);
    void UpdateOverlayAttachment(cNQFaceGeometry& record, cNQFaceOverlayAttachment& attachment);
    // The fitted overlays' shapes of the face's first level, with their categories.
    void GetMeshOverlayAttachments(int32_t ageCode, int32_t genderCode, std::vector<cKRAutoRef<cIShape>>& shapes,
                                   std::vector<uint32_t>* categories);
    // Fits the selected mesh overlays to every level of the face of the age and gender,
    // after emptying that face's attachments.
    void FitSelectedMeshOverlays(int32_t ageCode, int32_t genderCode, const std::vector<const cNQFaceEntry*>& selected,
                                 const cNQGUID& skinTone, const cNQGUID& hairTone);

private:
    cNQFaceGeometryCache& mGeometry;
};
