#pragma once

// Installs the materials library into the scene graph: the scene-graph system's start
// then initialises the texture manager, and the texture initializers become classes of
// the scene-graph module. The program calls it once before the services start; a second
// call changes nothing.
void KRLinkMaterialsLibrary();
