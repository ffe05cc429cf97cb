/*
 * Passes each written text on to the log service, which is looked up anew on every write, so text
 * written while there is no service is refused, not kept for later.
 */
#include "framework/log/KRLogOStream.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/log/KRLog.h"

cKRLogOStream::cKRLogOStream(bool error, const char* name) : mError(error), mName(name) {}

bool cKRLogOStream::WriteCString(const char* text) {
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return false;
    cKRAutoRef<cIKRLogService> log;
    if (!framework->GetSystemService(cIKRLogService::kServiceID, cIKRLogService::kIID, log.ReceiveVoid()) || !log)
        return false;
    log->Log(nullptr, 0, mName.CStr(), mError ? kKRLogError : kKRLogAlways, text ? text : "", nullptr);
    return true;
}
