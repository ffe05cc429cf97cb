#pragma once
#include "geometry/node/GeometryNodeData.h"
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

namespace nKRGraphic4 {
class cIDevice;
class cIDeviceState;
class cIDynamicVertexBuffer;
class cIVertexDeclaration;
}  // namespace nKRGraphic4

// The drawing side of a geometry node's data (the operations its drawable interface
// forwards). Part indices past the parts are refused.

// Places the lists again for the device-adapted formats, makes the hardware stream-1
// buffer with the converted deformation data, the hardware declarations and the state
// blocks. True at once without makeStateBlocks or when done; false at once after a failure
// (until a device event of code 1 clears the failed flag). A failure sets the failed flag
// and releases the hardware objects.
bool PrepareGeometryForDevice(sGeometryNodeData& data, bool makeStateBlocks);
// Runs the part's vertices through the device's vertex processing into the dynamic
// buffer and binds the result for DrawGeometryProcessedPart; answers the first output
// vertex, or -1 (nothing bound) when the buffer cannot take them.
int32_t ProcessGeometryPartVertices(sGeometryNodeData& data, uint32_t part, nKRGraphic4::cIDevice* device,
                                    nKRGraphic4::cIDeviceState* state, nKRGraphic4::cIDynamicVertexBuffer* output,
                                    nKRGraphic4::cIVertexDeclaration* outputDeclaration);
HRESULT DrawGeometryProcessedPart(const sGeometryNodeData& data, uint32_t part, nKRGraphic4::cIDevice* device,
                                  uint32_t firstVertex);
// Draws the part with its state block (useStateBlock) or its software declarations, with
// or without stream 1; answers the base vertex used, or -1 when nothing was drawn.
int32_t DrawGeometryPart(sGeometryNodeData& data, uint32_t part, nKRGraphic4::cIDevice* device,
                         nKRGraphic4::cIDeviceState* state, bool useStateBlock, bool withStream1);
