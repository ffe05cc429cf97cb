#pragma once

class cIKRUnknown;

// The heap buffer's class factory: a new buffer from the general heap with a count of 0,
// handed to the component system as its heap-buffer face.
class cTovHeapBufferFactory {
public:
    static cIKRUnknown* Create();
};
