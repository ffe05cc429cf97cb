/*
 * Connects debug messages to the framework's level, streams and log service. Each function that
 * needs the framework asks for it anew and keeps no pointer, so a message sent before it exists or
 * after it is gone gets null or false, and the caller falls back to other output.
 */
#include "framework/log/DebugMessageRouting.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/files/KRStream.h"
#include "framework/log/KRLog.h"

cIKRFrameWork* KRDebugMessageFrameWork() { return KRGetFrameWork(); }

bool KRDebugMessageFrameWorkLevel(int32_t* level) {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return false;
    *level = framework->GetDebugLevel();
    return true;
}

cIKROStream* KRDebugMessageStream(bool first) {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return nullptr;
    return first ? framework->GetStream0() : framework->GetStream1();
}

bool KRDebugMessageWriteToStream(cIKROStream* stream, const char* text) {
    return stream && stream->WriteCString(text);
}

bool KRDebugMessageToLogService(const char* file, int32_t line, const char* group,
                                int32_t logLevel, const char* format, va_list* args) {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return false;
    cKRAutoRef<cIKRLogService> log;
    if (!framework->GetSystemService(cIKRLogService::kServiceID, cIKRLogService::kIID, log.ReceiveVoid()) || !log)
        return false;
    // Finding the service is not enough: it may be registered but stopped, and false then lets the
    // caller print the message itself.
    cKRAutoRef<cIKRSystemService> service;
    if (!KRQueryInterface(log.Get(), service.Receive()) || !service || !service->IsServiceRunning())
        return false;
    // Log's outcome is not looked at; once handed over, the message counts as taken and the caller
    // does not print it.
    log->Log(file, line, group, logLevel, format, args);
    return true;
}
