// Where the face material build hands its selected overlay entries to the mesh-overlay
// fitting. The fitting itself (attachment records kept in the face geometry) is not in
// this build yet: until it is, a face material is built without fitting mesh overlays.
#include "characters/faces/NQFaceSystem.h"

void cNQFaceSystem::FitSelectedMeshOverlays(int32_t, int32_t, const std::vector<const cNQFaceEntry*>&) {}
