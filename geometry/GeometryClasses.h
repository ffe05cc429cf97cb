#pragma once

// Adds the geometry library's classes (the container, the node and the builders) to the scene-graph
// module director, each made by its class id, and declares them persistable, so records
// may name them. Call once at start-up before the scene-graph module starts; calling again
// changes nothing.
void GeometryAddClasses();
