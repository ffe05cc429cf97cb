#pragma once
#include <map>
#include <string>

class cIKRWin;

// The main menu's layout settings: the layout carries them as the captions "name=value" of
// the children of one settings window.
class cKPUIMenuProperties {
public:
    // Replaces the map by the settings of the window's direct children; captions without
    // "=" are not settings.
    void ReadFrom(cIKRWin* settings);
    // Splits at the first "=" (a value may hold "=" itself); false when there is none.
    bool AddCaption(const std::string& caption);
    // The value of the setting, or null when the layout has none.
    const std::string* Find(const char* name) const;
    size_t Size() const { return mValues.size(); }

private:
    std::map<std::string, std::string> mValues;
};
