#pragma once
#include "framework/com/KRUnknownCounted.h"

// The base of the log's component objects (records, filters, formatters, reporters): they
// travel between the logging threads and the output thread, so they count atomically.
// The object starts at 0 and is destroyed when the last reference goes.
template <class Interface>
class cKRLogObject : public cKRUnknownOfMT<Interface> {
protected:
    cKRLogObject() = default;
    ~cKRLogObject() override = default;
};
