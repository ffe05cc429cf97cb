#pragma once
#include <cstdint>
#include <vector>

class cSGNameHandle;

class cICompositionTreeNode;
class cIObjectGraphNode;
class cITransformNode;

// Finding nodes in trees by name, name hash and interface (animation finds its bones,
// cameras and effects their named nodes). The searches walk pre-order in child order;
// a prune bit of 0 or more skips a node below the root that has that mask bit, with its
// subtree (the root is always examined); a negative one skips nothing. Names compare
// without regard to ASCII case. No search keeps a reference on what it answers, except
// where stated.

// The node's name text, or null.
const char* GetObjectName(cIObjectGraphNode* node);
void SetObjectName(cIObjectGraphNode* node, const char* text);

// The first node that answers iid and has the name; out receives it as iid with a
// reference. False (out untouched) when none.
bool FindNodeByNameAndQuery(const char* name, cICompositionTreeNode* root, int32_t pruneBit, uint32_t iid,
                            void** out);
// The first transform node with the name, or null.
cITransformNode* FindNodeByName(const char* name, cICompositionTreeNode* root, int32_t pruneBit);
// The first transform node whose name's lower-cased hash (the name registry's folded
// CRC) equals hash, or null. Nodes without a name never match.
cITransformNode* FindNodeByNameHash(uint32_t hash, cICompositionTreeNode* root, int32_t pruneBit);
// The node or its nearest ancestor with bone id 0 (a skeleton's root); null when the
// parent chain ends first or that node is a scene.
cICompositionTreeNode* FindRootBoneNode(cICompositionTreeNode* node);
// The node itself when it is a shape reference node, else its first direct child that
// is; null when none.
cICompositionTreeNode* FindShapeRefNodeOrChild(cICompositionTreeNode* node);
// Appends, for every shape reference node of the subtree (pre-order), for each shape and
// each of its material bindings, the names of the bound material's textures (lower-cased,
// in the definition's order; duplicates kept). Without a material manager nothing is added.
void CollectMaterialTextureNames(std::vector<cSGNameHandle>* out, cICompositionTreeNode* root);
