// The log service's calls against plain C: a record of an enabled group formatted and
// written to a null stream against fprintf of a line of the same shape to /dev/null, and a
// call for a group no reporter takes against a plain function that compares the group
// with the one taken and returns.
#include "bench/BenchRatio.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRNullStream.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLogService.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A running log service in a framework, with one reporter on a null stream that takes
// every level of the group "Loud" (formatted with the default DebugFormat) and nothing of
// any other group.
class LogSetup {
public:
    LogSetup() {
        mFrameWork = new cKRFrameWork;
        KRSetFrameWork(mFrameWork);
        mService = new cKRLogService();
        mService->AddRef();
        mFrameWork->AddSystemService(mService);
        mService->SetServiceRunning(true);
        cKRAutoRef<cKRNullOStream> sink(new cKRNullOStream());
        mService->AddStreamReporter("Null", sink);
        mService->SetReporterGroupLevel("Null", "Loud", kKRLogAll);
    }
    ~LogSetup() {
        mFrameWork->RemoveSystemService(mService);
        mService->Shutdown();
        mService->Release();
        KRClearFrameWork();
        delete mFrameWork;
    }
    cKRLogService* Service() { return mService; }

private:
    cKRFrameWork* mFrameWork;
    cKRLogService* mService;
};

[[gnu::format(printf, 4, 5)]] void ServiceLog(cIKRLogService* log, const char* group, int32_t level,
                                              const char* format, ...) {
    va_list args;
    va_start(args, format);
    log->Log(__FILE__, __LINE__, group, level, format, &args);
    va_end(args);
}

// The service's own Log for a group no reporter takes.
void BM_ServiceLogDisabledGroup(benchmark::State& state) {
    LogSetup setup;
    int i = 0;
    for (auto _ : state) ServiceLog(setup.Service(), "Quiet", kKRLogDebug, "value %d", ++i);
}
BENCHMARK(BM_ServiceLogDisabledGroup);

// What subsystems write: a debug message logged under a disabled group (includes finding
// the log service through the framework).
void BM_DebugMessageLogDisabledGroup(benchmark::State& state) {
    LogSetup setup;
    int i = 0;
    for (auto _ : state) cBQDebugMessage(8, __FILE__, __LINE__).Log("Quiet", kKRLogDebug, "value %d", ++i);
}
BENCHMARK(BM_DebugMessageLogDisabledGroup);

// An enabled record formatted with DebugFormat and written to a null stream.
void BM_ServiceLogEnabledToNullStream(benchmark::State& state) {
    LogSetup setup;
    int i = 0;
    for (auto _ : state) ServiceLog(setup.Service(), "Loud", kKRLogError, "value %d", ++i);
}
BENCHMARK(BM_ServiceLogEnabledToNullStream);

void BM_DebugMessageLogEnabledToNullStream(benchmark::State& state) {
    LogSetup setup;
    int i = 0;
    for (auto _ : state) cBQDebugMessage(8, __FILE__, __LINE__).Log("Loud", kKRLogError, "value %d", ++i);
}
BENCHMARK(BM_DebugMessageLogEnabledToNullStream);

// Reference: a line of the same shape printed with fprintf to /dev/null.
void BM_FprintfToDevNull(benchmark::State& state) {
    FILE* sink = std::fopen("/dev/null", "w");
    if (!sink) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        std::fprintf(sink, "#%d %s %d %s %s\n%s(%d)\nvalue %d\n", i, "14:05:09:045", 0, "ERROR", "Loud",
                     __FILE__, __LINE__, i);
        ++i;
    }
    std::fclose(sink);
}
BENCHMARK(BM_FprintfToDevNull);

// The group a plain logger takes, out of the compiler's sight.
const char* volatile gTakenGroup = "Loud";

// A plain logger's call: nothing but the group compare when the group is not taken. Kept
// opaque to the optimiser, as the service's call is.
[[gnu::noipa, gnu::format(printf, 3, 4)]] void PlainLog(FILE* sink, const char* group, const char* format, ...) {
    if (std::strcmp(group, gTakenGroup) != 0) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(sink, format, args);
    va_end(args);
}

// Reference for the disabled calls.
void BM_PlainLogDisabledGroup(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) PlainLog(stderr, "Quiet", "value %d", ++i);
}
BENCHMARK(BM_PlainLogDisabledGroup);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_ServiceLogDisabledGroup", "BM_PlainLogDisabledGroup"},
        {"BM_DebugMessageLogDisabledGroup", "BM_PlainLogDisabledGroup"},
        {"BM_ServiceLogEnabledToNullStream", "BM_FprintfToDevNull"},
        {"BM_DebugMessageLogEnabledToNullStream", "BM_FprintfToDevNull"},
    });
}
