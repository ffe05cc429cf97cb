/*
 * Shows a message box request through SDL and returns the id of the chosen button. The request's
 * flags select the buttons, the icon and the default answer, and that default is also the result
 * when SDL yields no choice.
 */
#include "platform/DebugOutput.h"
#include "platform/WindowState.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// Message boxes shown by SDL while a display is seen.
namespace platform {
namespace {

// Only the first count entries are meaningful; the rest are zero ids and null texts.
struct ButtonSet {
    int32_t ids[3];
    const char* texts[3];
    int count;
};

// A type not listed gets the single OK button, so there is always at least one.
ButtonSet ButtonsOf(uint32_t flags) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{IDOK, IDCANCEL}, {"OK", "Cancel"}, 2};
        case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, 3};
        case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, 3};
        case MB_YESNO: return {{IDYES, IDNO}, {"Yes", "No"}, 2};
        case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, 2};
        case MB_CANCELTRYCONTINUE:
            return {{IDCANCEL, IDTRYAGAIN, IDCONTINUE}, {"Cancel", "Try Again", "Continue"}, 3};
        default: return {{IDOK}, {"OK"}, 1};
    }
}

uint32_t SDLIconFlags(uint32_t flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
        default: return SDL_MESSAGEBOX_INFORMATION;
    }
}

}  // namespace

int32_t ShowSDLMessageBox(const MessageBoxRequest& request) {
    const ButtonSet set = ButtonsOf(request.flags);
    const int32_t defaultAnswer = DefaultMessageBoxAnswer(request.flags);
    const bool hasCancel = std::find(set.ids, set.ids + set.count, IDCANCEL) != set.ids + set.count;
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int i = 0; i < set.count; ++i) {
        uint32_t buttonFlags = 0;
        if (set.ids[i] == defaultAnswer) buttonFlags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape answers Cancel where there is one, else the only button.
        if (set.ids[i] == IDCANCEL || (!hasCancel && set.count == 1)) buttonFlags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        // The Win32 id doubles as SDL's button id, so the answer can be returned without mapping
        // it back.
        buttons.push_back({buttonFlags, set.ids[i], set.texts[i]});
    }
    SDL_MessageBoxData data{};
    data.flags = SDLIconFlags(request.flags);
    data.window = GetSDLWindow(request.owner);
    data.title = request.caption.c_str();
    data.message = request.text.c_str();
    data.numbuttons = int(buttons.size());
    // SDL borrows these pointers: the vector must be complete by now, and it and the request must
    // live until the box closes.
    data.buttons = buttons.data();
    int answer = 0;
    // SDL answers -1 when the box is closed without a button. A Yes/No box has no Escape button,
    // so dismissing it that way gives defaultAnswer.
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
        // No box could be shown: the default button answers, and the text is not lost.
        WriteDebuggerText(std::string("[message box] ") + request.caption + "\n" + request.text + "\n");
        std::fprintf(stderr, "[message box] %s\n%s\n", request.caption.c_str(), request.text.c_str());
        return defaultAnswer;
    }
    return answer;
}

}  // namespace platform
