#pragma once
#include <cstdint>

class cICompositionTreeNode;
class cIObjectGraphNode;
class cISkinExtension;

// Finding skins on a node and taking them off again (the character code puts skins on
// with SGSkinAttach.h). A skin is a skin extension of the node that received it; it
// records what it placed where, so that taking it off undoes the shape attachments and
// the extensions it added. None of the finders keeps a reference on what it answers.

// The node's next skin after previous (from the first extension when null); null when
// none is left or previous is the node's last extension.
cISkinExtension* FindSkin(cIObjectGraphNode* node, cISkinExtension* previous);
// The next skin after previous whose name equals name (ASCII case ignored).
cISkinExtension* FindSkinByName(cIObjectGraphNode* node, const char* name, cISkinExtension* previous);
// Takes each recorded shape off its shape reference node (the nodes stay, perhaps
// empty), removes each recorded extension from its owner, then the skin from its node.
void RemoveSkin(cISkinExtension* skin);
// RemoveSkin for every skin of the node with that user value.
void RemoveSkinsWithUserValue(cIObjectGraphNode* node, uint32_t value);
// Binds the material to the part (every part when part is null) on each shape the skin
// still shows; a shape that other shape reference nodes show too is copied first, so
// they keep theirs. The pair is recorded in the skin.
void SetSkinMaterial(cISkinExtension* skin, const char* material, const char* part);
// Whether a is a proper ancestor of b.
bool IsAncestorOf(cICompositionTreeNode* a, cICompositionTreeNode* b);
