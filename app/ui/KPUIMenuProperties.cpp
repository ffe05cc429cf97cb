/*
 * Turns window captions into a lookup table: ReadFrom passes itself as the enumeration's user
 * pointer, so the callback can hand each child's caption to AddCaption, and Find reads the result.
 */
#include "app/ui/KPUIMenuProperties.h"

#include "windows/IKRWin.h"

void cKPUIMenuProperties::ReadFrom(cIKRWin* settings) {
    mValues.clear();
    if (!settings) return;
    settings->EnumerateChildren(
        cIKRWin::kIID,
        [](cIKRWin*, uint32_t, cIKRUnknown* child, void* user) {
            static_cast<cKPUIMenuProperties*>(user)->AddCaption(static_cast<cIKRWin*>(child)->GetCaption());
            return true;
        },
        this);
}

bool cKPUIMenuProperties::AddCaption(const std::string& caption) {
    const size_t equals = caption.find('=');
    if (equals == std::string::npos) return false;
    // A repeated name overwrites the earlier value; "a=b=c" stores "b=c" under "a".
    mValues[caption.substr(0, equals)] = caption.substr(equals + 1);
    return true;
}

const std::string* cKPUIMenuProperties::Find(const char* name) const {
    const auto it = mValues.find(name);
    // The pointer leads into the map, so it dies with the next ReadFrom.
    return it == mValues.end() ? nullptr : &it->second;
}
