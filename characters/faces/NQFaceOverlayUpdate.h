#pragma once
#include "characters/faces/NQFaceGeometry.h"
#include "characters/faces/NQFaceOverlayAttachment.h"
#include "framework/text/KRString.h"

class cIGeometryDataContainer;

// Moving a fitted mesh overlay with its face. An attachment is made for one state of its
// overlay mesh and its face; when either changed since (a stale attachment), its numbers
// no longer name what they did, so each step checks them first and leaves the attachment
// alone when they do not fit.

// Whether every source names a vertex of the attachment and, for the face kinds, a vertex
// of the face's groups; false with the first that does not.
bool NQFaceCheckOverlaySources(const cNQFaceGeometry& face, const cNQFaceOverlayAttachment& attachment,
                               cKRString* reason);

// Moves the fitted positions: copies face vertices, averages the base positions moved by
// the face vertices' displacements, then averages the moves of the followed overlay
// vertices (as they stood before this pass). Only for checked sources.
void NQFaceMoveOverlay(const cNQFaceGeometry& face, cNQFaceOverlayAttachment& attachment);

// Whether there is a target per vertex and each names a position entry of a three-float
// element of the container; false with the first that does not.
bool NQFaceCheckOverlayTargets(cIGeometryDataContainer* container, const cNQFaceOverlayAttachment& attachment,
                               cKRString* reason);

// Writes the fitted positions into the container's elements through the targets, element
// by element in target order (an element named again later is read again, with the
// earlier writes). Only for checked targets.
void NQFaceWriteOverlayMesh(cIGeometryDataContainer* container, const cNQFaceOverlayAttachment& attachment);
