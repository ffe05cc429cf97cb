#pragma once
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

#include <cstdint>
#include <string>
#include <vector>

// Render groups as bit sets over the process's name-index registry (at most 32 names).

inline constexpr uint32_t kSGAllRenderGroups = 0xFFFFFFFF;

// The registry's index of the name (registered when new), in *bit. False, and logged,
// when there is no registry or the full registry cannot take the name: a name the node
// cannot have must not land in group 0 ("Practical") and regroup the node.
bool SGRenderGroupBit(const char* name, uint32_t* bit);
// The number of groups: the set bits, or every registered name when all bits are set.
uint32_t SGRenderGroupCount(uint32_t groups);
// The registered names of the set bits, in bit order.
std::vector<std::string> SGRenderGroupNames(uint32_t groups);
// A count and that many strings; the count must fit the bytes left (a string takes at
// least its count byte). False, logged, for a damaged list.
bool SGReadRenderGroupNames(cIKRPersistInputSerializer* serializer, std::vector<std::string>* names);
bool SGWriteRenderGroupNames(cIKRPersistOutputSerializer* serializer, const std::vector<std::string>& names);
