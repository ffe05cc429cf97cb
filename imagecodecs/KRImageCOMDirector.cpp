#include "imagecodecs/KRImageCOMDirector.h"

#include "imagecodecs/KRImageFactory.h"
#include "imagecodecs/KRImageReader.h"
#include "imagecodecs/KRImageWriter.h"

cKRImageCOMDirector::cKRImageCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cIKRImageFactory::kCLSID, &cKRImageFactory::Create);
    AddClass(cIKRImageReader::kCLSID, &cKRImageReader::Create);
    AddClass(cIKRImageWriter::kCLSID, &cKRImageWriter::Create);
}

cKRImageCOMDirector* GetKRImageCOMDirector() {
    static cKRImageCOMDirector* const sDirector = new cKRImageCOMDirector;
    return sDirector;
}
