#pragma once
#include "app/ui/tests/UiTestSupport.h"
#include "platform/MessageQueue.h"
#include "windows/tests/ModalStepFixture.h"

#include <functional>

namespace uitest {

// The UI fixture with the window manager's modal loop running as in the program.
class ModalFixture : public ModalStepFixture<UiFixture> {
protected:
    // A left click in the middle of the window with the id.
    void Click(uint32_t id) {
        cIKRWin* button = root->FindDescendant(id);
        ASSERT_NE(button, nullptr) << std::hex << id;
        for (uint32_t kind : {kKRWinLeftDown, kKRWinLeftUp}) {
            cKRWinMessage m = Mouse(kind, button->GetWidth() / 2, button->GetHeight() / 2);
            button->DoMessage(&m);
        }
    }
    // The code the framework was asked to quit with (its WM_QUIT waits in the queue), or -1.
    static int64_t QuitCode() {
        platform::Message m{};
        if (!platform::PeekMessage(&m, 0, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE)) return -1;
        return int64_t(m.wParam);
    }
};

// A dialog layout in the application's conventions: the framed window 0x10000 with the
// message text 0x10005 (unless left out) and the given buttons.
inline std::string DialogLayout(std::initializer_list<uint32_t> buttons, bool withText = true) {
    std::string script = "<LEGACY clsid=KRWinGen id=0x10000 area=(0,0,300,200)><children>";
    if (withText) script += "<LEGACY clsid=KRWinText id=0x10005 area=(10,30,290,100)>";
    int left = 10;
    for (uint32_t id : buttons) {
        char element[160];
        std::snprintf(element, sizeof element, "<LEGACY clsid=KRWinBtn id=0x%x area=(%d,150,%d,180)>", id, left,
                      left + 60);
        script += element;
        left += 70;
    }
    return script + "</children>";
}

}  // namespace uitest
