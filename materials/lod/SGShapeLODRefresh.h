#pragma once

class cIKRUnknown;

// Makes every shape of the scene choose its level of detail again: the shapes of each
// shape-reference node below it, then those listed by the skin extensions of each bounded
// node. The walk keeps its path on the heap and visits each node once (trees come from
// content files and may hold loops).
void SGRefreshSceneShapeLODs(cIKRUnknown* scene);
