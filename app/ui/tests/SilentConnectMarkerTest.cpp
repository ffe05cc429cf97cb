/*
 * Drives cKPSilentConnectMarker over real files in a temporary folder. The marker's state lives on
 * disk: the first two bytes, a one character and a zero byte, decide whether ConfirmCheck goes on
 * at once or calls the question it was handed. The tests lay down a file, call the marker by its
 * program path with backslashes, and then look at the same file through its host path. Choosing
 * between the two possible folders is a separate static step, tested without writing a marker.
 */
#include "app/ui/KPSilentConnectMarker.h"

#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed at the end of the statement, before
// a marker reads it. Zero bytes are written too, because the string's length counts.
void WriteBytes(const std::string& host, const std::string& bytes) { std::ofstream(host, std::ios::binary) << bytes; }

TEST(SilentConnectMarker, OnlyOneAndAZeroByteSkipTheNotice) {
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // nothing: no marker
        bool silent;
        bool kept;
    };
    // The explicit lengths matter: without the 2, the string would end at the zero and repeat the
    // "one alone" case.
    const Case cases[] = {
        {"one and zero", std::string("1\0", 2), true, true},
        {"one and zero, then more", std::string("1\0xyz", 5), true, true},
        {"one alone", std::string("1"), false, true},
        {"one and another byte", std::string("10"), false, true},
        {"empty", std::string(), false, true},
        {"no marker", std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // An empty string still creates a file of no bytes, which must survive the reading, while
        // nullopt creates none.
        if (c.bytes) WriteBytes(folder.HostPath(kKPSilentConnectMarkerName), *c.bytes);
        cKPSilentConnectMarker marker(folder.Program(kKPSilentConnectMarkerName));
        EXPECT_EQ(marker.IsSilent(), c.silent) << c.name;
        EXPECT_EQ(fs::exists(folder.HostPath(kKPSilentConnectMarkerName)), c.kept) << c.name;
    }
}

TEST(SilentConnectMarker, AMarkerThatCannotBeReadIsDeleted) {
    TempFolder folder;
    const std::string host = folder.HostPath(kKPSilentConnectMarkerName);
    cKPSilentConnectMarker marker(folder.Program(kKPSilentConnectMarkerName));
    // A link to itself cannot be opened; a folder cannot be read.
    fs::create_symlink(kKPSilentConnectMarkerName, host);
    EXPECT_FALSE(marker.IsSilent());
    // Asks about the link itself; fs::exists would follow it.
    EXPECT_FALSE(fs::is_symlink(host));
    // Possible only because the link at this path is gone. The same marker object must then look
    // at the disk again.
    fs::create_directory(host);
    EXPECT_FALSE(marker.IsSilent());
    EXPECT_FALSE(fs::exists(host));
}

TEST(SilentConnectMarker, TheNoticeWritesExactlyTwoBytesOnlyWhenTheUserGoesOnWithTheToggle) {
    struct Case {
        sKPNoticeAnswer answer;
        bool goesOn;
        bool written;
    };
    const Case cases[] = {
        {{true, true}, true, true},
        {{true, false}, true, false},
        {{false, true}, false, false},
        {{false, false}, false, false},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // The configuration folder need not exist yet.
        cKPSilentConnectMarker marker(folder.Program("config\\" + std::string(kKPSilentConnectMarkerName)));
        int asked = 0;
        auto ask = [&] {
            ++asked;
            return c.answer;
        };
        EXPECT_EQ(marker.ConfirmCheck(ask), c.goesOn);
        const std::string host = folder.HostPath("config/" + std::string(kKPSilentConnectMarkerName));
        EXPECT_EQ(fs::exists(host), c.written);
        if (c.written) {
            EXPECT_EQ(testsupport::ReadHostFile(host), std::string("1\0", 2));
            // Once written, the next run goes on without asking.
            EXPECT_TRUE(marker.ConfirmCheck(ask));
        }
        // Holds for the written case too, although it calls ConfirmCheck twice.
        EXPECT_EQ(asked, 1);
    }
}

TEST(SilentConnectMarker, WritingReplacesALongerMarkerAndResetRemovesIt) {
    TempFolder folder;
    const std::string host = folder.HostPath(kKPSilentConnectMarkerName);
    // Sixteen old bytes: a write that did not truncate would leave fourteen of them behind the new
    // two.
    WriteBytes(host, "0123456789abcdef");
    cKPSilentConnectMarker marker(folder.Program(kKPSilentConnectMarkerName));
    ASSERT_TRUE(marker.Write());
    EXPECT_EQ(testsupport::ReadHostFile(host), std::string("1\0", 2));
    EXPECT_TRUE(marker.Remove());
    EXPECT_FALSE(fs::exists(host));
    // Removing a marker that is already gone counts as success.
    EXPECT_TRUE(marker.Remove());
}

TEST(SilentConnectMarker, TheUserDataFolderComesFirstThenTheConfigurationFolder) {
    TempFolder folder;
    fs::create_directory(folder.HostPath("user"));
    const std::string config = folder.Program("config");
    struct Case {
        std::string userData;
        std::string path;
        bool fallback;
    };
    const Case cases[] = {
        {folder.Program("user"), folder.Program("user\\KP_silentconnect"), false},
        {folder.Program("user") + "\\", folder.Program("user\\KP_silentconnect"), false},
        {folder.Program("missing"), config + "\\KP_silentconnect", true},
        {"", config + "\\KP_silentconnect", true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a ChoosePath that leaves it untouched
        // fails.
        bool fallback = !c.fallback;
        EXPECT_EQ(cKPSilentConnectMarker::ChoosePath(c.userData, config, &fallback), c.path) << c.userData;
        EXPECT_EQ(fallback, c.fallback) << c.userData;
    }
    EXPECT_EQ(cKPSilentConnectMarker::ChoosePath("", ""), "");
}

}  // namespace
