#pragma once
#include <type_traits>
#include <typeinfo>

// The software device's own object behind an interface pointer, or null for a null
// pointer or another implementation. The classes it serves are final, so comparing the
// dynamic type answers exactly as dynamic_cast would, without a walk of the class
// hierarchy on every draw.
template <class tFinal, class tInterface>
tFinal* KRD3DExactCast(tInterface* object) {
    static_assert(std::is_final_v<tFinal> && std::is_base_of_v<tInterface, tFinal>);
    if (!object || typeid(*object) != typeid(tFinal)) return nullptr;
    return static_cast<tFinal*>(object);
}
