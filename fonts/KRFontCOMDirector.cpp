#include "fonts/KRFontCOMDirector.h"

#include "fonts/KRFont.h"
#include "fonts/KRFontRenderer.h"

cKRFontCOMDirector::cKRFontCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRFont::kCLSID, &cKRFont::Create);
    AddClass(cKRFontRenderer::kCLSID, &cKRFontRenderer::Create);
}

cKRFontCOMDirector* GetKRFontCOMDirector() {
    static cKRFontCOMDirector* const sDirector = new cKRFontCOMDirector;
    return sDirector;
}
