#pragma once
#include <string_view>

namespace platform {

// True when another process of the machine runs the program of that name: its first
// argument ends in the name as a whole path component ('/' or '\' before it), compared
// without ASCII case. A Windows program under Wine shows its own Windows path there. A
// process whose WINEPREFIX differs from this one's runs in another installation and does
// not count. Best effort: processes whose command line cannot be read are not seen; one
// whose environment cannot be read counts.
bool AnyOtherProcessRuns(std::string_view programName);

}  // namespace platform
