#pragma once

class cKRCOMDirector;

// Adds the geometry library's classes (the container, the node and the builders) to the scene-graph
// module director, each made by its class id, and declares them persistable, so records
// may name them. Call once at start-up before the scene-graph module starts; calling again
// changes nothing.
void GeometryAddClasses();

// Adds the game-side classes the geometry library builds to the game-component directors
// below it, which cannot name them: the pool-water surface to the common components'
// director, the face-mesh settings builder to the character components' director. Call before the directors start.
void GeometryAddGameClasses(cKRCOMDirector* common, cKRCOMDirector* character);
