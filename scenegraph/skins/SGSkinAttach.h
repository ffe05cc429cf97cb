#pragma once
#include <cstdint>
#include <vector>

class cICompositionTreeNode;
class cISkinExtension;
class cSGNamedNodeCollector;

// Putting skins onto a character's node tree (its skeleton). A skin is a resource
// collection ("_cres") whose named transform nodes carry shapes and bone data; each
// target node of the same name gets those shapes through a shape reference node, and
// bone adjustments, dynamics behaviours and inverse-kinematics morphs are copied onto
// the target. What was placed is recorded in a skin extension on the target, which
// SGSkinBinding.h's RemoveSkin undoes. The skins answered are held by the target's
// extension list (no reference for the caller).

// A skin on node that owns every shape already shown by the shape reference nodes
// below it (a child with the prune bit set is not entered; a negative bit prunes none).
cISkinExtension* CreateSkinForShapes(cICompositionTreeNode* node, const char* name, uint32_t userValue,
                                     int32_t pruneBit);
// Puts the collection's shapes and bone data on target. Without a collection, the
// collection name + "_cres" is loaded and its own user value is used; when it cannot be
// loaded nothing changes, the name is logged and the answer is null.
cISkinExtension* AttachSkinFromCollection(cICompositionTreeNode* target, const char* name,
                                          cICompositionTreeNode* collection, uint32_t userValue, int32_t pruneBit);
// Copies bone adjustments, dynamics behaviours (for the skin whose user value the
// behaviour names) and inverse-kinematics morphs from the collection onto the collected
// target nodes. False when an argument is missing or the skin list is empty.
bool ApplyCollectionBoneData(cICompositionTreeNode* target, cICompositionTreeNode* collection,
                             const std::vector<cISkinExtension*>& skins, cSGNamedNodeCollector* collector,
                             int32_t pruneBit);
