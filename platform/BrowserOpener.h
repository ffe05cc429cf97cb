#pragma once
#include <string>

// Opens a web address in the user's browser. The opener program ("xdg-open", or the
// program the environment variable kBrowserOpenerVariable names) is started directly with
// the address as its one argument: no shell ever reads the address, so nothing in it can
// change what runs. The call does not wait for the browser; a reaper collects the opener.
namespace platform {

// Names another opener program (a path, or a name looked up in PATH); tests point it at a
// stub that records its argument.
inline constexpr const char* kBrowserOpenerVariable = "NQ2KEEPALL_BROWSER_OPENER";
inline constexpr const char* kDefaultBrowserOpener = "xdg-open";

// True when the opener started. False when it could not (error gets the reason: the
// program and the system's message); an empty address starts nothing.
bool OpenInBrowser(const std::string& address, std::string* error = nullptr);

}  // namespace platform
