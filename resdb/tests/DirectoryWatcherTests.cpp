// The directory watcher: its thread, its change messages and its clean stop.
#include "resdb/managers/KRPersistDirectoryWatcher.h"

#include "framework/text/KRString.h"
#include "platform/DirectoryChanges.h"
#include "platform/FolderWalkGuard.h"
#include "platform/tests/TempFolder.h"
#include "resdb/tests/WatcherTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Change {
    uint32_t type;
    uint32_t userValue;
    std::string path;
    std::thread::id thread;
};

class ChangeListener final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool DoMessage(cIKRMessage2* message) override {
        Change change{message->GetType(), message->GetData1(), "", std::this_thread::get_id()};
        cKRAutoRef<cIKRString> text;
        if (message->QueryObject1(cIKRString::kIID, text.ReceiveVoid())) change.path = text->CStr();
        std::lock_guard guard(lock);
        changes.push_back(change);
        return true;
    }
    size_t Count() {
        std::lock_guard guard(lock);
        return changes.size();
    }

    std::atomic<uint32_t> refs{0};
    std::mutex lock;
    std::vector<Change> changes;
};

class DirectoryWatcher : public WatcherFixture {
protected:
    void SetUp() override {
        WatcherFixture::SetUp();
        ASSERT_TRUE(KRGetCOM()->CreateInstance(cIKRPersistDirectoryWatcher::kCLSID, cIKRPersistDirectoryWatcher::kIID,
                                               watcher.ReceiveVoid()));
        ASSERT_TRUE(watcher->Init());
    }
    void TearDown() override {
        watcher.Reset();
        WatcherFixture::TearDown();
    }
    bool StopsBySelf() {
        return PumpUntil([&] { return !watcher->IsRunning(); });
    }

    TempFolder temp;
    ChangeListener listener;
    cKRAutoRef<cIKRPersistDirectoryWatcher> watcher;
};

TEST_F(DirectoryWatcher, StartNeedsAFilterAndAFolder) {
    EXPECT_FALSE(watcher->Stop());
    watcher->Configure(temp.Program().c_str(), 0, 0);
    EXPECT_FALSE(watcher->Start());
    watcher->Configure("", 0x18, 0);
    EXPECT_FALSE(watcher->Start());
    EXPECT_FALSE(watcher->IsRunning());
    cKRString path;
    watcher->GetPath(path);
    EXPECT_STREQ(path.CStr(), "");
}

TEST_F(DirectoryWatcher, ChangesReachTheListenerOnTheMainThreadWithUserValueAndPath) {
    watcher->SetListener(&listener);
    watcher->SetListener(&listener);  // the same listener again changes nothing
    EXPECT_EQ(listener.refs, 2u);  // the component and its listener face
    watcher->SetUserValue(77);
    watcher->Configure(temp.Program().c_str(), 0x18, 1);
    ASSERT_TRUE(watcher->Start());
    EXPECT_TRUE(watcher->IsRunning());
    EXPECT_FALSE(watcher->Start());
    watcher->Configure("Z:\\elsewhere", 0x01, 0);  // ignored while running
    EXPECT_EQ(watcher->GetFilter(), 0x18u);
    EXPECT_EQ(watcher->GetOptions(), 1u);

    ASSERT_TRUE(PumpUntil([&] { return listener.Count() > 0; }, [&] { Append(temp.HostPath("a.txt")); }));
    {
        std::lock_guard guard(listener.lock);
        const Change& change = listener.changes.front();
        EXPECT_EQ(change.type, 0x6AE76406u);
        EXPECT_EQ(change.userValue, 77u);
        EXPECT_EQ(change.path, temp.Program());
        EXPECT_EQ(change.thread, std::this_thread::get_id());
    }
    EXPECT_TRUE(watcher->Stop());
    EXPECT_FALSE(watcher->IsRunning());
    EXPECT_FALSE(watcher->Stop());
    // Stopped, it can be configured and started again.
    watcher->Configure(temp.Program().c_str(), 0x10, 0);
    ASSERT_TRUE(watcher->Start());
    EXPECT_TRUE(watcher->Shutdown());
    EXPECT_FALSE(watcher->IsRunning());
    KRGetMessageServer2()->DispatchPostedMessages();  // posts hold their target too
    EXPECT_EQ(listener.refs, 0u);  // Shutdown lets the listener go
}

TEST_F(DirectoryWatcher, SubfoldersMadeAfterTheStartAreWatchedWhenAsked) {
    watcher->SetListener(&listener);
    watcher->Configure(temp.Program().c_str(), 0x18, 1);
    ASSERT_TRUE(watcher->Start());
    std::filesystem::create_directories(temp.HostPath("new/deeper"));
    // Writes far below the watched folder, to a file that exists before the watch does.
    Append(temp.HostPath("new/deeper/s.txt"));
    ASSERT_TRUE(PumpUntil([&] { return listener.Count() > 0; }, [&] { Append(temp.HostPath("new/deeper/s.txt")); }));
    watcher->Stop();
}

TEST_F(DirectoryWatcher, FirstChangeOnlyEndsTheThreadBySelf) {
    watcher->SetListener(&listener);
    watcher->Configure(temp.Program().c_str(), 0x18, 2);
    ASSERT_TRUE(watcher->Start());
    ASSERT_TRUE(PumpUntil([&] { return !watcher->IsRunning(); }, [&] { Append(temp.HostPath("b.txt")); }));
    EXPECT_EQ(listener.Count(), 1u);
    EXPECT_FALSE(watcher->Stop());
}

TEST_F(DirectoryWatcher, WithoutAListenerChangesGoToEveryListenerOfTheType) {
    KRGetMessageServer2()->AddNotification(&listener, cIKRPersistDirectoryWatcher::kMessageChanged);
    watcher->Configure(temp.Program().c_str(), 0x01, 0);
    ASSERT_TRUE(watcher->Start());
    int made = 0;
    ASSERT_TRUE(PumpUntil([&] { return listener.Count() > 0; },
                          [&] { Append(temp.HostPath("n" + std::to_string(made++) + ".txt")); }));
    watcher->Stop();
    KRGetMessageServer2()->RemoveNotification(&listener, cIKRPersistDirectoryWatcher::kMessageChanged);
}

TEST_F(DirectoryWatcher, AFolderThatCannotBeWatchedEndsTheThread) {
    watcher->SetListener(&listener);
    watcher->Configure((temp.Program() + "\\missing").c_str(), 0x18, 1);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(watcher->Start());
    EXPECT_TRUE(StopsBySelf());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(listener.Count(), 0u);
}

TEST_F(DirectoryWatcher, StopRightAfterStartEndsTheThreadThroughItsSignal) {
    // A deep tree keeps the thread busy setting up its watches when the stop comes.
    std::string deep = temp.HostPath("d");
    for (int i = 0; i < 40; ++i) deep += "/d";
    std::filesystem::create_directories(deep);
    watcher->Configure(temp.Program().c_str(), 0x18, 1);
    for (int round = 0; round < 20; ++round) {
        ASSERT_TRUE(watcher->Start());
        EXPECT_TRUE(watcher->Stop());
        ASSERT_FALSE(watcher->IsRunning()) << round;
    }
}

TEST(DirectoryWatcherFilter, SecurityMovesAndUnknownBitsAreDropped) {
    const struct {
        uint32_t filter, system;
    } cases[] = {{0x18, 0x18}, {0x1F, 0x1F}, {0x20, 0x100}, {0x40, 0}, {0xFFFFFFFF, 0x11F}};
    for (const auto& c : cases) EXPECT_EQ(cKRPersistDirectoryWatcher::SystemFilter(c.filter), c.system) << c.filter;
}

// The change source alone: which kinds of change count, and symbolic links below the
// folder are never followed.
TEST(DirectoryChanges, SelectedKindsAndNoLinksFollowed) {
    TempFolder temp;
    TempFolder outside;
    std::filesystem::create_directories(temp.HostPath("sub"));
    std::filesystem::create_directory_symlink(outside.Host(), temp.HostPath("link"));
    platform::WakeSignal stop;
    platform::DirectoryChanges changes;
    ASSERT_TRUE(changes.Open(temp.Program(), true, platform::kChangeFileName, stop));
    EXPECT_EQ(changes.WatchCount(), 2u);  // the folder and "sub", not the link
    // A new folder is no file name change, but the file made in it is.
    std::filesystem::create_directories(temp.HostPath("sub/two"));
    WatcherFixture::Append(temp.HostPath("sub/two/f.txt"));
    EXPECT_EQ(changes.Wait(stop), platform::ChangeWait::Changed);
    stop.Set();
    EXPECT_EQ(changes.Wait(stop), platform::ChangeWait::Stopped);

    platform::WakeSignal fresh;
    EXPECT_FALSE(changes.Open(temp.Program() + "\\none", false, platform::kChangeSize, fresh));
    EXPECT_NE(changes.Error().find("none"), std::string::npos) << changes.Error();
}

// The walk of the tree ends at the depth bound, however deep the tree, and says where.
TEST(DirectoryChanges, WatchesNoDeeperThanTheWalkBound) {
    TempFolder temp;
    std::string chain = temp.Host();
    for (uint32_t depth = 1; depth <= platform::kMaxFolderWalkDepth + 3; ++depth) chain += "/d";
    std::filesystem::create_directories(chain);
    platform::WakeSignal stop;
    platform::DirectoryChanges changes;
    ASSERT_TRUE(changes.Open(temp.Program(), true, platform::kChangeFileName, stop));
    EXPECT_EQ(changes.WatchCount(), size_t(platform::kMaxFolderWalkDepth) + 1);
    EXPECT_NE(changes.Skipped().find("deeper than 64 folders"), std::string::npos) << changes.Skipped();
}

}  // namespace
