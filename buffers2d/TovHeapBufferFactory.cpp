/*
 * Makes one heap buffer and returns it through its heap-buffer interface.
 */
#include "buffers2d/TovHeapBufferFactory.h"

#include "buffers2d/TovHeapBuffer.h"

cIKRUnknown* cTovHeapBufferFactory::Create() { return static_cast<cITovHeapBuffer*>(new cTovHeapBuffer); }
