#pragma once
#include <string>

class cICompositionTreeNode;

// Whether a character model's shapes (those of its first shape reference) have the subset
// "face"; material (when given) receives the first such subset's bound material, empty
// when none is bound. Models come from packages, so a model without shapes is no error.
bool NQModelHasFaceSubset(cICompositionTreeNode* model, std::string* material);
// The same, but only a face subset that has a material counts.
bool NQModelFaceMaterial(cICompositionTreeNode* model, std::string& material);
