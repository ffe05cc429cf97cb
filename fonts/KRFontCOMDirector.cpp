/*
 * Registers three creatable classes by id and, on start, makes a font system, offers it to the
 * framework as a service and, once that is accepted, has the machine's fonts registered in it.
 * OnStart returns true on every path, so a missing framework or a failed creation does not report
 * a failed start.
 */
#include "fonts/KRFontCOMDirector.h"

#include "fonts/KRFont.h"
#include "fonts/KRFontRenderer.h"
#include "fonts/KRFontSystem.h"
#include "fonts/KRMachineFontFolders.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"

cKRFontCOMDirector::cKRFontCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddClass(cKRFontSystem::kCLSID, &cKRFontSystem::Create);
    AddClass(cKRFont::kCLSID, &cKRFont::Create);
    AddClass(cKRFontRenderer::kCLSID, &cKRFontRenderer::Create);
}

bool cKRFontCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    if (!framework) return true;
    cKRAutoRef<cIKRSystemService> service;
    if (!com->CreateInstance(cKRFontSystem::kCLSID, cIKRSystemService::kIID, service.ReceiveVoid())) return true;
    if (!framework->AddSystemService(service)) return true;  // started before: one font system
    // The program finds the fonts of the machine it runs on, whatever folders the
    // application registers later.
    cKRAutoRef<cIKRFontSystem> fonts;
    if (service->QueryInterface(cIKRFontSystem::kIID, fonts.ReceiveVoid())) KRRegisterMachineFonts(fonts);
    return true;
}

cKRFontCOMDirector* GetKRFontCOMDirector() {
    // Held through a pointer that is not deleted, so no destructor runs for it during static
    // teardown.
    static cKRFontCOMDirector* const sDirector = new cKRFontCOMDirector;
    return sDirector;
}
