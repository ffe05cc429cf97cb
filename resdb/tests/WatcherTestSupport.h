#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/threads/KRMessageServer2.h"
#include "resdb/persist/KRPersistCOMDirector.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

// A framework with the second message server and the persistence module's classes.
class WatcherFixture : public FrameWorkFixture {
public:
    static void Append(const std::string& hostPath, const std::string& text = "x") {
        std::ofstream(hostPath, std::ios::binary | std::ios::app) << text;
    }

protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetKRPersistCOMDirector()});
        cKRAutoRef<cIKRSystemService> server(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_NE(KRGetMessageServer2(), nullptr);
    }

    // Delivers posted messages on this (the main) thread until done() holds, for at most
    // ten seconds; poke() runs before every round, so a change made before the watcher's
    // thread has set up its watches is made again. Answers done().
    static bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& poke = nullptr) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < limit) {
            if (poke) poke();
            KRGetMessageServer2()->DispatchPostedMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        KRGetMessageServer2()->DispatchPostedMessages();
        return done();
    }
};
