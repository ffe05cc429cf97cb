// The HTTP client against libcurl in the same process, both fetching from the same
// loopback server in the same run: a 100 MB download written to a file, and 1,000 small
// GETs over one kept connection. Each answer is checked: the file's size for the download,
// the body for the small GETs.
#include "bench/BenchRatio.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/BQHTTPClient.h"
#include "content/net/tests/HTTPTestServer.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRFrameWork.h"
#include "platform/Drives.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

namespace {

constexpr size_t kLargeBytes = 100u * 1000u * 1000u;
constexpr int kSmallGets = 1000;

constexpr const char* kSmallBody = "small answer\n";

ScriptedServer& Server() {
    static const std::string large = LengthReply(std::string(kLargeBytes, 'z'));
    static const std::string small = LengthReply(kSmallBody);
    static ScriptedServer server([](const std::string& head, int) {
        return ScriptedServer::Reply{head.rfind("GET /large", 0) == 0 ? large : small};
    });
    return server;
}

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()))).string();
}

// The size of a body file, or -1.
int64_t BodyFileSize(const std::string& programPath) {
    std::string host;
    platform::HostPathFromProgramPath(programPath, host);
    std::error_code error;
    const auto size = std::filesystem::file_size(host, error);
    return error ? -1 : int64_t(size);
}

// Whether an answer is the one the server sends: the large one spilled to a file of its
// size, the small one's bytes in memory.
bool IsExpectedAnswer(const cBQHTTPMessage* response) {
    if (!response) return false;
    if (response->IsBodyInFile()) return BodyFileSize(response->GetBody()) == int64_t(kLargeBytes);
    return response->GetBody() == kSmallBody;
}

// Counts completions and wrong answers; the benchmark thread waits for them.
class Waiter : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        if (message->GetType() != cBQHTTPClient::kMessageRequestDone) return true;
        std::lock_guard<std::mutex> lock(mMutex);
        ++mDone;
        const cBQHTTPRequestRecord* record = cBQHTTPClient::RecordOf(message);
        if (message->GetData2() != 1 || !record || !IsExpectedAnswer(record->response)) ++mFailed;
        mChanged.notify_all();
        return true;
    }
    void WaitFor(int count) {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mDone >= count; });
        mDone = 0;
    }
    // Failed or wrong answers since the last call.
    int TakeFailed() {
        std::lock_guard<std::mutex> lock(mMutex);
        return std::exchange(mFailed, 0);
    }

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

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

size_t AppendToString(char* data, size_t size, size_t count, void* text) {
    static_cast<std::string*>(text)->append(data, size * count);
    return size * count;
}

// A libcurl easy handle for one benchmark: it keeps its connection between requests, as
// the client does, and closes it at the end (the server serves one connection at a time).
class cCurl {
public:
    cCurl() : mCurl(curl_easy_init()) {}
    cCurl(const cCurl&) = delete;
    cCurl& operator=(const cCurl&) = delete;
    ~cCurl() {
        if (mCurl) curl_easy_cleanup(mCurl);
    }
    // One GET, its body handed to write; false when it fails or the status is not 200.
    bool Get(const std::string& url, curl_write_callback write, void* target) {
        if (!mCurl) return false;
        curl_easy_setopt(mCurl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(mCurl, CURLOPT_WRITEFUNCTION, write);
        curl_easy_setopt(mCurl, CURLOPT_WRITEDATA, target);
        long status = 0;
        return curl_easy_perform(mCurl) == CURLE_OK &&
               curl_easy_getinfo(mCurl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
    }

private:
    CURL* mCurl;
};

void BM_Download100MB_BQHTTPClient(benchmark::State& state) {
    ClientSetup& setup = Setup();
    const std::string url = Server().Url("/large.bin");
    for (auto _ : state) {
        setup.client->Get(cKRString(url.c_str()), 0);
        setup.waiter.WaitFor(1);
    }
    if (setup.waiter.TakeFailed()) state.SkipWithError("a download failed or is not the server's file");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLargeBytes));
}

void BM_Download100MB_curl(benchmark::State& state) {
    const std::string url = Server().Url("/large.bin");
    const std::string out = TempPath("curlbench");
    cCurl curl;
    for (auto _ : state) {
        FILE* file = std::fopen(out.c_str(), "wb");
        const bool got = file && curl.Get(url, WriteToFile, file);
        const bool closed = file && std::fclose(file) == 0;
        if (!got || !closed || std::filesystem::file_size(out) != kLargeBytes) {
            state.SkipWithError("libcurl's download failed or is not the server's file");
            break;
        }
    }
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
    if (setup.waiter.TakeFailed()) state.SkipWithError("a request failed or brought another body");
}

void BM_SmallGets1000_curl(benchmark::State& state) {
    const std::string url = Server().Url("/small.txt");
    std::string body;
    cCurl curl;
    for (auto _ : state)
        for (int i = 0; i < kSmallGets; ++i) {
            body.clear();
            if (!curl.Get(url, AppendToString, &body) || body != kSmallBody) {
                state.SkipWithError("a libcurl request failed or brought another body");
                return;
            }
        }
}

BENCHMARK(BM_Download100MB_BQHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Download100MB_curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallGets1000_BQHTTPClient)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallGets1000_curl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const int code = KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_Download100MB_BQHTTPClient/iterations:5/real_time", "BM_Download100MB_curl/iterations:5/real_time"},
        {"BM_SmallGets1000_BQHTTPClient/iterations:5/real_time", "BM_SmallGets1000_curl/iterations:5/real_time"},
    });
    // The server thread and the client live until exit.
    std::fflush(stdout);
    _exit(code);
}
