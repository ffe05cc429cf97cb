/*
 * Runs the log configuration scripts through a private command parser. The first call to any of
 * the public functions builds the one settings object, whose parser carries the log commands and
 * whose context those commands work on. Loading picks a file from the configuration folders,
 * refreshes the context and then parses the file.
 */
#include "console/NQLogSettings.h"

#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/IKRLogWindowService.h"
#include "framework/log/KRLog.h"
#include "framework/script/KRCommandParser.h"

namespace {

// The private parser and the record its commands carry; built on first use, kept until
// program exit.
class cNQLogSettings {
public:
    cNQLogSettings() {
        mParser.Adopt(static_cast<cKRCommandParser*>(cKRCommandParser::Create()));
        mParser->AddRef();
        mParser->Init(false);
        // The commands keep the address of mContext, so this object must stay where it is; the
        // function-local static below ensures that.
        NQRegisterLogCommands(mParser.Get(), &mContext);
    }
    ~cNQLogSettings() { mParser->Shutdown(); }

    cIKRCommandParser* Parser() { return mParser.Get(); }

    void RunFile(const char* path) {
        if (!KRFileExists(cKRString(path))) return;
        mContext.logsFolder.Clear();
        NQGetDirectoryPath(kNQDirLogs, &mContext.logsFolder);
        // The framework keeps the service alive; the record holds it without a count.
        cKRServiceRef<cIKRLogService> log(cIKRLogService::kServiceID);
        mContext.log = log.Get();
        cKRServiceRef<cIKRLogWindowService> logWindow(cIKRLogWindowService::kServiceID);
        mContext.logWindow = logWindow.Get();
        try {
            // The same parser serves each file, so its state is reset before the next one is
            // parsed.
            mParser->ResetParseState();
            mParser->ParseFile(path, 0);
        } catch (const cIKRExceptionBase& error) {
            cBQDebugMessage(8, "NQCheatCommon", __LINE__).Log("NQCheatSystem", 2, "%s", error.GetMessage());
        }
    }

private:
    cKRAutoRef<cKRCommandParser> mParser;
    sNQLogSettingsContext mContext;
};

cNQLogSettings& LogSettings() {
    static cNQLogSettings settings;
    return settings;
}

// The first configuration folder's copy of the file, run.
void RunFirst(const tNQPathList& folders, const char* name) {
    for (const cKRString& folder : folders) {
        cKRString path(folder);
        // Appending adds no separator, so each folder path has to end with its own.
        path += name;
        if (!KRFileExists(path)) continue;
        NQLoadLogSettingsFile(path.CStr());
        return;
    }
}

}  // namespace

void NQLoadLogSettings() {
    tNQPathList folders;
    NQGetDirectoryPathList(kNQDirConfig, &folders);
    RunFirst(folders, "LogSettings.cheat");
    RunFirst(folders, "UserLogSettings.cheat");
}

void NQLoadLogSettingsFile(const char* path) { LogSettings().RunFile(path); }

// The pointer is borrowed. Before a settings file has run, the commands behind it see null
// services and an empty logs folder.
cIKRCommandParser* NQGetLogSettingsParser() { return LogSettings().Parser(); }
