/*
 * Writes the text report of a configuration run and answers where such a report would be uploaded.
 * Write opens a replacement file in mFile, and Line and PropertyDump append to that open file,
 * with mLine as their shared formatting buffer. The finished file takes the place of the old log
 * only after it has been closed. The free functions are independent of the writer: they read the
 * command line to decide whether a log is wanted, build its path and settle the upload target, but
 * transfer nothing themselves.
 */
#include "console/NQConfigLog.h"

#include "console/NQConfigDeviceRecord.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRCommandLine.h"
#include "framework/text/KRPropertySet.h"
#include "framework/threads/KRDate.h"

#include <cctype>
#include <cstdarg>
#include <ctime>
#include <string>

namespace {

constexpr const char* kLogGroup = "ConfigurationManager";
constexpr int32_t kLogLevelWarning = 3;

cKRCommandLine* CommandLine() {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

// The switch's value in lower case; false when the switch carries none.
bool LowerSwitchValue(const char* name, std::string& out) {
    cKRCommandLine* line = CommandLine();
    cKRString value;
    if (!line || !line->GetSwitchValue(name, value, true)) return false;
    value.MakeLower();
    out = value.ToStdString();
    return true;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the cast to unsigned char first.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The host a server text names: after an optional "scheme://", up to the first '/', a
// port cut off. Empty when the text carries credentials ('@'), which are never taken.
std::string HostOf(std::string_view server) {
    const size_t scheme = server.find("://");
    if (scheme != std::string_view::npos) server.remove_prefix(scheme + 3);
    // Without a '/', find answers npos and substr keeps the whole text. The '@' test has to come
    // before the port is cut: "user:pw@host" would otherwise shrink to "user" and pass as a host.
    // "Host:81/a" ends as "host".
    std::string_view authority = server.substr(0, server.find('/'));
    if (authority.find('@') != std::string_view::npos) return {};
    authority = authority.substr(0, authority.find(':'));
    return Lower(authority);
}

void EmptyOutputs(cIKRString& server, cIKRString& folder, cIKRString& file) {
    server.Resize(0);
    folder.Resize(0);
    file.Resize(0);
}

}  // namespace

sNQLogTime NQLocalLogTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // When the conversion fails, the defaults of sNQLogTime stand, so the log is dated 1/1/1970,
    // 00:00.
    if (!localtime_r(&now, &local)) return {};
    // tm_mon counts from 0 and tm_year from 1900, so 2 and 124 become March 2024.
    return {uint32_t(local.tm_mon + 1), uint32_t(local.tm_mday), uint32_t(local.tm_year + 1900),
            uint32_t(local.tm_hour), uint32_t(local.tm_min)};
}

bool NQConfigLogEnabled() {
    cKRCommandLine* line = CommandLine();
    if (line && line->HasSwitch("cardConfig")) return false;
    std::string value;
    // A missing "writeLog" leaves the log on, as does a value other than "off".
    return !(LowerSwitchValue("writeLog", value) && value == "off");
}

cKRString NQConfigLogPath(const cKRString& logsFolder, const std::string& computerName) {
    std::string name = computerName;
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':') c = '_';
    cKRString path(logsFolder);
    path += name.c_str();
    path += "-config-log.txt";
    return path;
}

void cNQConfigLogWriter::Line(const char* format, ...) {
    // With no file open the line is dropped silently, so Write has to open mFile before it calls
    // this.
    if (!mFile.IsOpen()) return;
    va_list args;
    va_start(args, format);
    mLine.SprintfVarArgs(format, args);
    va_end(args);
    mFile.WriteLine(mLine);
}

void cNQConfigLogWriter::PropertyDump(cIKRPropertySet* set) {
    cKRString name;
    AnyValue* value = nullptr;
    // A null set writes no property, only the closing blank line, so callers need not check their
    // sets. Values of a type without a case below are left out of the report.
    for (bool more = set && set->First(&name, &value); more; more = set->Next(&name, &value)) {
        const char* key = name.CStr();
        switch (value->GetTypeId()) {
            case AnyBoolean::kTypeId:
                Line("boolProp   %s %s", key, static_cast<AnyBoolean*>(value)->Get() ? "true" : "false");
                break;
            case AnySint32::kTypeId: Line("sintProp   %s %d", key, static_cast<AnySint32*>(value)->Get()); break;
            case AnyUint32::kTypeId: Line("uintProp   %s %u", key, static_cast<AnyUint32*>(value)->Get()); break;
            case AnyFloat32::kTypeId:
                Line("floatProp  %s %g", key, double(static_cast<AnyFloat32*>(value)->Get()));
                break;
            case AnyString::kTypeId:
                Line("stringProp %s %s", key, static_cast<AnyString*>(value)->Text().CStr());
                break;
            default: break;
        }
    }
    Line("%s", "");
}

bool cNQConfigLogWriter::Write(const cKRString& path, const std::vector<cNQConfigDeviceRecord*>& records,
                               cIKRPropertySet* globals, const sNQLogTime& time) {
    if (!KRCreateReplacementFile(path, mFile)) {
        cBQDebugMessage(8, "NQConfigLog", __LINE__)
            .Log(kLogGroup, kLogLevelWarning, "configuration log '%s' not written: the file cannot be created",
                 path.CStr());
        return false;
    }
    // The path is fetched while the file is still open, because both the replacement and the
    // deletion after Close need it.
    cKRString temporary;
    mFile.GetPathCopy(temporary);

    cKRString date;
    date.Sprintf("%u/%u/%4u", time.month, time.day, time.year);
    Line("Log generated on %s, %02u:%02u", date.CStr(), time.hour, time.minute);
    Line("%s", "");
    // Record lines go through "%s", so a '%' in a script's text is printed and not taken as a
    // conversion.
    for (const cNQConfigDeviceRecord* record : records)
        for (const std::string& line : record->logLines) Line("%s", line.c_str());
    Line("%s", "");
    Line("Global properties");
    Line("-----------------");
    PropertyDump(globals);
    Line("%s", "");
    for (const cNQConfigDeviceRecord* record : records) {
        Line("Device %d", record->adapterNumber);
        Line("--------");
        Line("%s", "");
        Line("Options");
        Line("-------");
        for (const sNQConfigOption& option : record->options)
            Line("uintProp %s %u #default: %u", option.name.c_str(), option.value, option.defaultValue);
        Line("%s", "");
        Line("Option properties");
        Line("-----------------");
        PropertyDump(record->optionProperties.Get());
        Line("Device properties");
        Line("-----------------");
        PropertyDump(record->deviceProperties.Get());
    }
    // If Close fails, the replacement is not attempted and the old log stays as it was. Either
    // failure ends in deleting the temporary file, so no partial report is left beside the log.
    const bool written = mFile.Close();
    if (written && KRReplaceFile(temporary, path)) return true;
    KRDeleteFile(temporary);
    cBQDebugMessage(8, "NQConfigLog", __LINE__)
        .Log(kLogGroup, kLogLevelWarning, "configuration log '%s' not written: it could not replace the old one",
             path.CStr());
    return false;
}

bool NQGetLogUploadSettings(const cKRString& logPath, cIKRString& server, cIKRString& folder, cIKRString& file) {
    // Only an explicit request uploads: no property turns it on.
    std::string upload;
    // Each refusal empties all three outputs, so a caller's earlier contents can't be mistaken for
    // a target.
    if (!LowerSwitchValue("uploadLog", upload) || upload != "on" || logPath.Length() == 0) {
        EmptyOutputs(server, folder, file);
        return false;
    }
    std::string chosenServer = kNQConfigReportServer;
    std::string chosenFolder = kNQConfigReportFolder;
    cKRCommandLine* line = CommandLine();
    cKRString value;
    if (line && line->GetSwitchValue("configLog", value, true)) {
        // The lower-case copy serves only the comparisons with "off" and "on"; the text as given,
        // case included, is what would be used as the target.
        const std::string given = value.ToStdString();
        const std::string lower = Lower(given);
        if (lower == "off") {
            EmptyOutputs(server, folder, file);
            return false;
        }
        if (lower != "on" && !given.empty()) {
            // HostOf answers in lower case, so the host matches whatever its case in the switch.
            // For a text with credentials it answers an empty string, which differs from the
            // configured host and so ends in the refusal here.
            if (HostOf(given) != kNQConfigReportHost) {
                // The value is not repeated: it may carry credentials.
                cBQDebugMessage(8, "NQConfigLog", __LINE__)
                    .Log(kLogGroup, kLogLevelWarning, "configLog names a server other than %s: no upload",
                         kNQConfigReportHost);
                EmptyOutputs(server, folder, file);
                return false;
            }
            chosenServer = given + "/";
            chosenFolder = given;
        }
    }
    // The outputs are assigned only once every refusal is behind, with the log's own path as the
    // file.
    server.AssignCString(chosenServer.c_str());
    folder.AssignCString(chosenFolder.c_str());
    file.AssignCString(logPath.CStr());
    return true;
}
