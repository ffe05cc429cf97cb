/*
 * Checks how the text of a host setting is parsed and how request addresses are built on the
 * parsed host. Both tests walk a table: the first passes text to KPParseWebHost and compares the
 * origin and authority of what it accepts, the second parses one host and compares the list and
 * detail page addresses made from it. A refused checksum shows up as an empty address, not as an
 * error.
 */
#include "app/ui/KPWebService.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WebService, TheHostSettingIsHostAndPortOnly) {
    struct Case {
        const char* text;
        bool accepted;
        const char* origin;
        const char* authority;
    };
    // A missing scheme becomes http, the scheme is matched without regard to case, and a lone
    // trailing slash is dropped. Ports 0 and 65536 sit just outside the usable range of 1 to
    // 65535.
    const Case cases[] = {
        {"127.0.0.1:8080", true, "http://127.0.0.1:8080", "127.0.0.1:8080"},
        {"content.example", true, "http://content.example", "content.example"},
        {"http://content.example:81/", true, "http://content.example:81", "content.example:81"},
        {"HTTP://h", true, "http://h", "h"},
        {"https://secure.example", true, "https://secure.example", "secure.example"},
        {"", false, "", ""},
        {"http://", false, "", ""},
        {"h:0", false, "", ""},
        {"h:65536", false, "", ""},
        {"h:", false, "", ""},
        {"h:80x", false, "", ""},
        {"user:pw@h", false, "", ""},
        {"h/path", false, "", ""},
        {"h?q=1", false, "", ""},
        {"h h", false, "", ""},
        {"ftp://h", false, "", ""},
    };
    for (const Case& c : cases) {
        sKPWebHost host;
        std::string reason;
        ASSERT_EQ(KPParseWebHost(c.text, host, &reason), c.accepted) << c.text;
        if (!c.accepted) {
            EXPECT_NE(reason.find(c.text), std::string::npos) << c.text << ": " << reason;
            continue;
        }
        EXPECT_EQ(host.Origin(), c.origin) << c.text;
        EXPECT_EQ(host.Authority(), c.authority) << c.text;
    }
}

TEST(WebService, AddressesOnTheHost) {
    sKPWebHost host;
    ASSERT_TRUE(KPParseWebHost("127.0.0.1:8080", host));
    EXPECT_EQ(KPChecksumListAddress(host), "http://127.0.0.1:8080/zums2_swapmoot/velmoid_crcs.txt");
    // These 32 hexadecimal digits are the valid form. The refused rows have 31 digits, 33 digits,
    // and 32 characters ending in '&', so the last one can only fail on its character and not on
    // its length.
    const std::string crc = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string checksum;
        uint32_t language;
        std::string address;
    };
    const Case cases[] = {
        {crc, 1, "http://127.0.0.1:8080/swapmoot/crc_detail.php?crc=" + crc + "&locale=1"},
        {crc, 17, "http://127.0.0.1:8080/swapmoot/crc_detail.php?crc=" + crc + "&locale=17"},
        {"", 1, ""},                                         // a damaged item has no checksum
        {crc.substr(1), 1, ""},                              // too short
        {crc + "0", 1, ""},                                  // too long
        {"0123456789abcdef0123456789abcde&", 1, ""},         // not hexadecimal
    };
    for (const Case& c : cases) EXPECT_EQ(KPDetailPageAddress(host, c.checksum, c.language), c.address) << c.checksum;
}

}  // namespace
