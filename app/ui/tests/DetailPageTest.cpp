/*
 * Runs KPOpenDetailPage with a stub shell script as the browser opener and reads back the
 * arguments the script was given. The cases vary the item's checksum and the opener's path, and
 * the file the script leaves behind tells whether it ran.
 */
#include "app/ui/KPDetailPage.h"

#include "platform/BrowserOpener.h"
#include "platform/tests/EnvironmentOverride.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

TEST(DetailPage, TheItemsPageGoesToTheOpenerOrBackToTheUser) {
    TempFolder folder;
    const std::string stub = folder.HostPath("opener.sh");
    const std::string args = folder.HostPath("args");
    // The script writes to a temporary name and then renames it, so the awaited file is complete
    // as soon as it exists.
    std::ofstream(stub) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << args << ".tmp\"\nmv \"" << args << ".tmp\" \""
                        << args << "\"\n";
    chmod(stub.c_str(), 0755);
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:8080", host));
    const std::string crc = "0123456789abcdef0123456789abcdef";
    const std::string page = "http://127.0.0.1:8080/swapmoot/crc_detail.php?crc=" + crc + "&locale=1";
    struct Case {
        const char* name;
        std::string checksum;
        std::string opener;
        sKPDetailPageOpening::eOutcome outcome;
        std::string address;
        bool opened;
    };
    const Case cases[] = {
        {"listed item", crc, stub, sKPDetailPageOpening::kOpened, page, true},
        {"damaged item", "", stub, sKPDetailPageOpening::kNoChecksum, "", false},
        {"no opener", crc, folder.HostPath("missing-opener"), sKPDetailPageOpening::kOpenerFailed, page, false},
    };
    EnvironmentOverride env;
    for (const Case& c : cases) {
        // Without this, the file from an earlier case would look like a run of the opener in this
        // one.
        std::filesystem::remove(args);
        env.Set(platform::kBrowserOpenerVariable, c.opener.c_str());
        sKPItemRecord item;
        item.fullPath = "Z:\\Downloads\\a.package";
        item.checksumText = c.checksum;
        const sKPDetailPageOpening opening = KPOpenDetailPage(host, item, 1);
        EXPECT_EQ(opening.outcome, c.outcome) << c.name;
        EXPECT_EQ(opening.address, c.address) << c.name;
        if (c.opened) {
            // The script runs as a process of its own and may finish after the call returns, hence
            // the wait.
            ASSERT_TRUE(testsupport::WaitUntil([&] { return std::filesystem::exists(args); })) << c.name;
            EXPECT_EQ(testsupport::ReadHostFile(args), page + "\n") << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(args)) << c.name;
        }
        // A reason is given just when the opener failed; a missing checksum is told by the outcome
        // alone.
        EXPECT_EQ(opening.reason.empty(), c.outcome != sKPDetailPageOpening::kOpenerFailed) << c.name;
    }
}

}  // namespace
