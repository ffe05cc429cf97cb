/*
 * Sets up the math module's class table, mapping the gradient-noise id to its creation function,
 * behind one shared director.
 */
#include "math/KRMathCOMDirector.h"

#include "math/KRGradientNoise.h"

cKRMathCOMDirector::cKRMathCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRGradientNoise::kCLSID, &KRMathClassFactory);
}

cIKRUnknown* KRMathClassFactory() { return cKRGradientNoise::Create(); }

cKRMathCOMDirector* GetKRMathCOMDirector() {
    static cKRMathCOMDirector* const sDirector = new cKRMathCOMDirector;
    return sDirector;
}
