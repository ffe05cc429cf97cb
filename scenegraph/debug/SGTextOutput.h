#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"
#include "scenegraph/imagesources/SGTextOutputTextureInit.h"

#include <cstdint>
#include <string>

class cICompositionTreeNode;

// Text displays: coloured lines floating in the scene on a flat square under a parent node,
// drawn with "DebugFont". Every operation finds the display's objects by names made from the
// display name, so callers keep no handles. The node is named "@@TextOutput_<name>"; the
// material and the texture share "@@TextOutput_<serial>_<name>", where the serial stands for
// the parent (two parents may each show a display of the same name).

// The texture of a display and its ring of lines; both null when the display is missing.
struct sSGTextOutput {
    cKRAutoRef<cIKRImageTextureInit> texture;
    cKRAutoRef<cISGTextOutputTextureInit> lines;
};

// The background colour, alpha first as callers pass it.
struct sSGTextOutputBackground {
    float alpha = 1.0f;
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};

// Builds the display under parent at position: a shape reference node holding a unit
// square with a billboard material whose width x height texture shows the lines. Nothing
// happens when parent already has a child of the display's node name (even with other
// sizes); an existing texture of the display's name is reused with its lines.
void CreateTextOutput(cICompositionTreeNode* parent, float x, float y, float z, const char* name, uint32_t width,
                      uint32_t height, const sSGTextOutputBackground& background, uint32_t fontSize);
// Adds a line (colour 0xAARRGGBB, drawn opaque) and redraws; nothing without the display.
void AddTextOutputLine(cICompositionTreeNode* parent, const char* name, const uint32_t* color, const char* text);
// Empties every line and redraws; nothing without the display.
void ClearTextOutput(cICompositionTreeNode* parent, const char* name);
// Removes the first child named "@@TextOutput_<name>"; the material and texture stay
// registered, so a display made again shows the old lines.
void RemoveTextOutput(cICompositionTreeNode* parent, const char* name);
sSGTextOutput FindTextOutput(cICompositionTreeNode* parent, const char* name);

// "@@TextOutput_<name>".
std::string SGTextOutputNodeName(const char* name);
// "@@TextOutput_<serial>_<name>": the serial is the parent's, the same for as long as the
// parent's address is, distinct between parents alive together.
std::string SGTextOutputResourceName(cICompositionTreeNode* parent, const char* name);
