#pragma once
#include <atomic>
#include <cstdint>

// A number per object, drawn when the object is made, that stands for the object where its
// identity is hashed or ordered: addresses change from run to run, creation order does not.
// Never 0; wraps after 2^32 objects. One counter for the process (an inline function's
// static is one object in every file).
inline uint32_t KRNextCreationSerial() {
    static std::atomic<uint32_t> next{0};
    uint32_t serial = ++next;
    while (serial == 0) serial = ++next;
    return serial;
}
