/*
 * Pairs six class ids with the static Create functions of their classes in a director's
 * constructor, and hands out one shared director. Creation by class id reaches the concrete image
 * classes through these pairs.
 */
#include "imagecodecs/KRImageCOMDirector.h"

#include "imagecodecs/KRCursorResource.h"
#include "imagecodecs/KRImageFactory.h"
#include "imagecodecs/KRImageReader.h"
#include "imagecodecs/KRImageWriter.h"
#include "imagecodecs/KRTovImageFactory.h"
#include "imagecodecs/KRTovImageFactory2.h"

cKRImageCOMDirector::cKRImageCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cIKRImageFactory::kCLSID, &cKRImageFactory::Create);
    AddClass(cIKRImageReader::kCLSID, &cKRImageReader::Create);
    AddClass(cIKRImageWriter::kCLSID, &cKRImageWriter::Create);
    AddClass(cIKRTovImageFactory::kCLSID, &cKRTovImageFactory::Create);
    AddClass(cIKRTovImageFactory2::kCLSID, &cKRTovImageFactory2::Create);
    AddClass(cIKRCursorResourceFactory::kCLSID, &cKRCursorResourceFactory::Create);
}

cKRImageCOMDirector* GetKRImageCOMDirector() {
    // The static local is initialised once even when threads race for the first call. The object
    // is never deleted, so no destructor order at exit can affect it.
    static cKRImageCOMDirector* const sDirector = new cKRImageCOMDirector;
    return sDirector;
}
