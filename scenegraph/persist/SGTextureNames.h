#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// The names of the textures a node's materials use, for callers that load them ahead of
// the node. The walk belongs to the node library, which builds on this one: it installs
// its collector here, and until it does no node reports a texture.

// The interface every composition-tree node answers.
inline constexpr uint32_t kSGCompositionTreeNodeIID = 0x4512dd13;

// Appends the texture names (folded to lower case, duplicates kept) of the node's subtree.
using tSGTextureNameCollector = void (*)(std::vector<cKRString>& out, cIKRUnknown* node);

// Installs the collector (null removes it).
void SGSetTextureNameCollector(tSGTextureNameCollector collector);
// Appends the names the installed collector reports for the node; nothing without one.
void CollectMaterialTextureNames(std::vector<cKRString>& out, cIKRUnknown* node);
