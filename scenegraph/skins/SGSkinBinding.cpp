/*
 * Finds, removes and recolours skins that already sit in a node's extension list. The skin's own
 * records drive the work: its attachments pair a holder node with a shape, and its added
 * extensions list what else was put on the tree. Code that swaps a shape on a holder must update
 * the matching attachment too, or removal will no longer find the shape. Skins are answered as
 * bare pointers that stay good as long as the owner's list holds them.
 */
#include "scenegraph/skins/SGSkinBinding.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"

namespace {

// Deep copy, as the shape reference node clones its shapes.
constexpr uint32_t kCloneDeep = 1;

// The extension's answer as a skin, without a reference (the node's list holds it).
cISkinExtension* SkinOf(cIExtension* extension) {
    cKRAutoRef<cISkinExtension> skin = SGQueryAs<cISkinExtension>(extension);
    return skin.Get();
}

// The first skin from extension on (that one included).
cISkinExtension* FindSkinFrom(cIExtension* extension) {
    for (; extension; extension = extension->GetNext())
        if (cISkinExtension* skin = SkinOf(extension)) return skin;
    return nullptr;
}

// A copy of the shape for the skin alone, put in the shape's place on holder.
cKRAutoRef<cIShape> CopyOnWrite(cISkinExtension* skin, uint32_t index, cIShapeRefNode* holder, cIShape* shape) {
    cKRAutoRef<cIObjectGraphNode> node = SGQueryAs<cIObjectGraphNode>(shape);
    cKRAutoRef<cIShape> copy;
    // The clone comes first, so if it fails the holder and the skin still have the old shape.
    if (!node || !node->Clone(kCloneDeep, cIShape::kIID, copy.ReceiveVoid(), nullptr) || !copy) return {};
    holder->RemoveShape(shape);
    holder->AddShape(copy);
    // Keeps the record in line with the holder, since RemoveSkin and SetSkinMaterial look up the
    // shape through it.
    skin->SetAttachmentChild(index, copy);
    return copy;
}

}  // namespace

cISkinExtension* FindSkin(cIObjectGraphNode* node, cISkinExtension* previous) {
    if (!node) return nullptr;
    cIExtension* extension = node->GetFirstExtension();
    if (previous) {
        // With previous given, the search starts just behind it; node is then merely checked for
        // null.
        cKRAutoRef<cIExtension> before = SGQueryAs<cIExtension>(previous);
        extension = before ? before->GetNext() : nullptr;
    }
    return FindSkinFrom(extension);
}

cISkinExtension* FindSkinByName(cIObjectGraphNode* node, const char* name, cISkinExtension* previous) {
    if (!name) return nullptr;
    for (cISkinExtension* skin = FindSkin(node, previous); skin; skin = FindSkin(node, skin)) {
        const char* own = skin->GetSkinName();
        if (own && SGEqualsNoCase(own, name)) return skin;
    }
    return nullptr;
}

void RemoveSkin(cISkinExtension* skin) {
    if (!skin) return;
    // The node's list may hold the last reference, and skin is still used after its own removal
    // from that list has begun.
    cKRAutoRef<cISkinExtension> hold(skin);
    // Going backwards keeps the remaining indexes valid while entries are removed.
    for (uint32_t i = skin->GetAttachmentCount(); i-- > 0;) {
        cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(skin->GetAttachmentParent(i));
        // Taken before RemoveAttachment, which may drop the skin's reference to the shape.
        cKRAutoRef<cIKRUnknown> shape(skin->GetAttachmentChild(i));
        skin->RemoveAttachment(i);
        // The holder may have lost the shape in the meantime, in which case just the record goes.
        if (holder && holder->HasShape(shape)) holder->RemoveShape(shape);
    }
    for (uint32_t i = skin->GetAddedExtensionCount(); i-- > 0;) {
        cKRAutoRef<cIExtension> added(skin->GetAddedExtension(i));
        if (added && added->GetOwner()) added->GetOwner()->RemoveExtension(added);
        skin->RemoveAddedExtension(i);
    }
    // The skin leaves its owner last, after its records have been used up.
    cKRAutoRef<cIExtension> self = SGQueryAs<cIExtension>(skin);
    if (self && self->GetOwner()) self->GetOwner()->RemoveExtension(self);
}

void RemoveSkinsWithUserValue(cIObjectGraphNode* node, uint32_t value) {
    cISkinExtension* skin = FindSkin(node, nullptr);
    while (skin) {
        cKRAutoRef<cIExtension> self = SGQueryAs<cIExtension>(skin);
        // The search goes on from the extension after this skin (that one included).
        cKRAutoRef<cIExtension> next(self ? self->GetNext() : nullptr);
        if (skin->GetUserValue() == value) RemoveSkin(skin);
        skin = FindSkinFrom(next);
    }
}

void SetSkinMaterial(cISkinExtension* skin, const char* material, const char* part) {
    if (!skin) return;
    for (uint32_t i = 0; i < skin->GetAttachmentCount(); ++i) {
        cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(skin->GetAttachmentParent(i));
        cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(skin->GetAttachmentChild(i));
        // Skips attachments whose holder no longer shows the recorded shape.
        if (!holder || !shape || !holder->HasShape(skin->GetAttachmentChild(i))) continue;
        // A shape with other users is replaced by a private copy, so they keep their material. If
        // copying fails, shape becomes null and the attachment is skipped.
        if (shape->GetUserCount() > 1) shape = CopyOnWrite(skin, i, holder, shape);
        if (!shape) continue;
        if (part)
            shape->SetMaterialBinding(material, part);
        else
            shape->SetMaterialForAllParts(material);
    }
    // Stored even when no attachment was changed.
    skin->SetNamePair(material, part);
}

bool IsAncestorOf(cICompositionTreeNode* a, cICompositionTreeNode* b) {
    if (!a || !b) return false;
    // The climb starts at b's parent, so a node is not its own ancestor.
    for (cICompositionTreeNode* node = b->GetParent(); node; node = node->GetParent())
        if (node == a) return true;
    return false;
}
