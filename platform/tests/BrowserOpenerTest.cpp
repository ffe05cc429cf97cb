/*
 * Points the browser opener at a stub script that records its arguments, then compares the record
 * with the address passed in. This shows that an address with shell characters arrives whole, and
 * that a failed start is reported.
 */
#include "platform/BrowserOpener.h"

#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

// A stub opener that writes its arguments, one per line, into a file beside itself.
std::string WriteStubOpener(const TempFolder& folder) {
    const std::string stub = folder.HostPath("opener.sh");
    // The record is written under a temporary name and then renamed, so a polling test can't read
    // it half written.
    std::ofstream(stub) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                           "mv \"$0.args.tmp\" \"$0.args\"\n";
    chmod(stub.c_str(), 0755);
    return stub;
}

TEST(BrowserOpener, TheAddressIsTheOpenersOneArgumentAndNoShellReadsIt) {
    TempFolder folder;
    const std::string stub = WriteStubOpener(folder);
    EnvironmentOverride env;
    env.Set(platform::kBrowserOpenerVariable, stub.c_str());
    const std::string addresses[] = {
        "http://127.0.0.1:8080/swapmoot/crc_detail.php?crc=0123456789abcdef0123456789abcdef&locale=1",
        "http://h/x?a=$(touch pwned)&b=`id` ; rm -rf x | y > z 'q' \"r\"",
    };
    for (const std::string& address : addresses) {
        // Without this the wait below could be satisfied by the previous address's record.
        std::remove((stub + ".args").c_str());
        std::string error;
        ASSERT_TRUE(platform::OpenInBrowser(address, &error)) << error;
        // The opener runs as its own process, so its record may appear after the call returns.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return !testsupport::ReadHostFile(stub + ".args").empty(); }));
        // An address split at spaces would give several lines here.
        EXPECT_EQ(testsupport::ReadHostFile(stub + ".args"), address + "\n");
    }
    struct stat st {};
    EXPECT_NE(stat("pwned", &st), 0) << "a shell ran the address";
}

// The error must name the opener that was tried; an empty address is refused too.
TEST(BrowserOpener, AnOpenerThatCannotStartSaysWhy) {
    TempFolder folder;
    EnvironmentOverride env;
    env.Set(platform::kBrowserOpenerVariable, folder.HostPath("no-such-opener").c_str());
    std::string error;
    EXPECT_FALSE(platform::OpenInBrowser("http://127.0.0.1/", &error));
    EXPECT_NE(error.find("no-such-opener"), std::string::npos) << error;
    EXPECT_FALSE(platform::OpenInBrowser("", &error));
}

}  // namespace
