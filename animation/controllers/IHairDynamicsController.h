#pragma once
#include "animation/controllers/ISimpleController.h"

// The hair dynamics controller: a simple controller whose Attach starts the spring of a
// hair channel's bone and whose Detach stops it.
class cIHairDynamicsController : public cISimpleController {
public:
    static constexpr uint32_t kIID = 0xcc1e8548;
};
