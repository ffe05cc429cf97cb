#pragma once
#include <functional>
#include <string>

// The "don't show again" answer to the notice before the web check: a small file whose
// first two bytes are "1" and a zero byte. It lives in the user-data folder, else in the
// program's own per-user configuration folder, never in a shared temporary folder where
// another user could plant it.
inline constexpr const char* kKPSilentConnectMarkerName = "KP_silentconnect";

// The user's answer to the notice.
struct sKPNoticeAnswer {
    bool goOn = false;         // the notice's go-on button
    bool dontShowAgain = false;  // its toggle
};

class cKPSilentConnectMarker {
public:
    // Bytes read at most, and the two that mean "check without asking".
    static constexpr size_t kReadLimit = 10;
    static constexpr char kSilentBytes[2] = {'1', '\0'};

    explicit cKPSilentConnectMarker(std::string path) : mPath(std::move(path)) {}

    // The marker in the user-data folder (drive form, with or without a trailing
    // separator) when that folder exists, else in the configuration folder. usedFallback
    // (when given) tells which. Empty when neither folder is known.
    static std::string ChoosePath(const std::string& userDataFolder, const std::string& configurationFolder,
                                  bool* usedFallback = nullptr);
    // The marker of this run: the game's user-data folder, else the program's
    // configuration folder (with the log line the fallback deserves).
    static cKPSilentConnectMarker ForThisUser();

    // True when the marker holds "1" and a zero byte. A marker that exists but cannot be
    // read is deleted, so that it asks again and is written afresh.
    bool IsSilent();
    // Writes exactly the two bytes, creating the configuration folder when needed.
    bool Write();
    // Deletes the marker ("resetPrefs"); true when none is left.
    bool Remove();

    // The notice step before the check: silent when the marker says so; else asks, and an
    // answer to go on with the toggle on writes the marker. True when the check goes on.
    bool ConfirmCheck(const std::function<sKPNoticeAnswer()>& ask);

    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
};
