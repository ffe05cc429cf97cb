#pragma once
#include "framework/files/KRTextFile.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

class cIKRPropertySet;
class cNQConfigDeviceRecord;

// The local time the log's first line names.
struct sNQLogTime {
    uint32_t month = 1, day = 1, year = 1970, hour = 0, minute = 0;
};
sNQLogTime NQLocalLogTime();

// Whether the command line lets the configuration log be written: not with "cardConfig",
// not with "writeLog" "off" (any case).
bool NQConfigLogEnabled();

// The log's path: the folder (ending in a separator) and the computer name with
// "-config-log.txt". Separators and ':' in the name become '_', so a name never leaves
// the folder.
cKRString NQConfigLogPath(const cKRString& logsFolder, const std::string& computerName);

// The report of one configuration run: the records' log lines, the global properties and
// each record's options and properties. Its property lines are property commands, so parts
// of it run again as a script. The report goes to a new file that replaces the old one
// only once complete; false when it could not be written.
class cNQConfigLogWriter {
public:
    bool Write(const cKRString& path, const std::vector<cNQConfigDeviceRecord*>& records,
               cIKRPropertySet* globals, const sNQLogTime& time);

private:
    void Line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PropertyDump(cIKRPropertySet* set);

    cKRString mLine;
    cKRTextFile mFile;
};

// Where the configuration reports go. No transfer exists in this program; these only
// answer where one would go.
inline constexpr const char* kNQConfigReportHost = "configs.zebgames.example";
inline constexpr const char* kNQConfigReportServer = "https://configs.zebgames.example/";
inline constexpr const char* kNQConfigReportFolder = "pub/incoming/configs/";

// The upload decision: wanted only with "uploadLog" "on" (any case) and a log path; a
// "configLog" of "off" refuses it, another value replaces the server only when it names
// the configured host (with no credentials in it), otherwise the upload is refused.
// False leaves nothing to upload.
bool NQGetLogUploadSettings(const cKRString& logPath, cIKRString& server, cIKRString& folder, cIKRString& file);
