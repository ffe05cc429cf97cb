// The HTTP client against curl, both fetching from the same loopback server in the same run:
// a 100 MB download written to a file, and 1,000 small GETs over one kept connection.
#include <benchmark/benchmark.h>

#include "bench/BenchRatio.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/BQHTTPClient.h"
#include "content/net/tests/HTTPTestServer.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr size_t kLargeBytes = 100u * 1000u * 1000u;
constexpr int kSmallGets = 1000;

ScriptedServer& Server() {
    static const std::string large = LengthReply(std::string(kLargeBytes, 'z'));
    static const std::string small = LengthReply("small answer\n");
    static ScriptedServer server([](const std::string& head, int) {
        return ScriptedServer::Reply{head.rfind("GET /large", 0) == 0 ? large : small};
    });
    return server;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// Counts completions; the benchmark thread waits for them.
class Waiter : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        if (message->GetType() != cBQHTTPClient::kMessageRequestDone) return true;
        std::lock_guard<std::mutex> lock(mMutex);
        ++mDone;
        if (message->GetData2() != 1) ++mFailed;
        mChanged.notify_all();
        return true;
    }
    void WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mDone >= count; });
        mDone = 0;
    }
    int Failed() const { return mFailed; }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mDone = 0;
    int mFailed = 0;
};

// A framework with the connection manager and one client, for the whole run.
struct ClientSetup {
    ClientSetup() {
        framework = new cKRFrameWork;
        KRSetFrameWork(framework);
        auto* manager = new cBQConnectionManager;
        framework->AddSystemService(manager);
        manager->Init();
        client = new cBQHTTPClient;
        client->AddRef();
        client->Init();
        client->SetListener(&waiter);
    }
    cKRFrameWork* framework;
    cBQHTTPClient* client;
    Waiter waiter;
};

ClientSetup& Setup() {
    static ClientSetup setup;
    return setup;
}

bool RunCurl(std::vector<std::string> args) {
    args.insert(args.begin(), "curl");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Download100MB_BQHTTPClient(benchmark::State& state) {
    ClientSetup& setup = Setup();
    const std::string url = Server().Url("/large.bin");
    for (auto _ : state) {
        setup.client->Get(cKRString(url.c_str()), 0);
        setup.waiter.WaitFor(1);
    }
    if (setup.waiter.Failed()) state.SkipWithError("a download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_Download100MB_curl(benchmark::State& state) {
    const std::string url = Server().Url("/large.bin");
    const std::string out = TempPath("curlbench");
    for (auto _ : state)
        if (!RunCurl({"-s", "-o", out, url})) state.SkipWithError("curl failed");
    std::remove(out.c_str());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_SmallGets1000_BQHTTPClient(benchmark::State& state) {
    ClientSetup& setup = Setup();
    const std::string url = Server().Url("/small.txt");
    for (auto _ : state) {
        for (int i = 0; i < kSmallGets; ++i) setup.client->Get(cKRString(url.c_str()), 0);
        setup.waiter.WaitFor(kSmallGets);
    }
    if (setup.waiter.Failed()) state.SkipWithError("a request failed");
}

void BM_SmallGets1000_curl(benchmark::State& state) {
    const std::string url = Server().Url("/small.txt");
    std::vector<std::string> args = {"-s"};
    for (int i = 0; i < kSmallGets; ++i) {
        args.push_back("-o");
        args.push_back("/dev/null");
        args.push_back(url);
    }
    for (auto _ : state)
        if (!RunCurl(args)) state.SkipWithError("curl failed");
}

BENCHMARK(BM_Download100MB_BQHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Download100MB_curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallGets1000_BQHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallGets1000_curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    cBenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_Download100MB_BQHTTPClient/iterations:5/real_time",
                        "BM_Download100MB_curl/iterations:5/real_time");
    reporter.PrintRatio("BM_SmallGets1000_BQHTTPClient/iterations:5/real_time",
                        "BM_SmallGets1000_curl/iterations:5/real_time");
    benchmark::Shutdown();
    // The server thread and the client live until exit.
    std::fflush(stdout);
    _exit(0);
}
