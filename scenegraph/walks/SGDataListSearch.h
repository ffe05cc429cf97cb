#pragma once

class cIDataListExtension;
class cIObjectGraphNode;

// Finding a node's data-list extensions by their set name (ASCII case ignored; an
// unnamed set never matches).

// The first matching data-list extension after previous on the node's list (from the
// first when previous is null), without a reference; null when none is left.
cIDataListExtension* FindDataListExtension(cIObjectGraphNode* node, const char* name, cIDataListExtension* previous);
// Takes every matching data-list extension off the node.
void RemoveDataListExtensions(cIObjectGraphNode* node, const char* name);
