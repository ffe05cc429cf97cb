/*
 * Checks how URL text is split into parts, put together again and resolved against a base. Parsing
 * is driven by a table with one expected value for each getter, and the other tests cover
 * validity, composing, relative forms and the removal of dot segments. Resolving builds on the
 * rest: it merges a relative text with a base, tidies the path and leaves the object holding the
 * result, so its text and parts can both be read afterwards.
 */
#include "content/net/BQURL.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Params, query and fragment include their leading mark (";p", "?q", "#f"), so an empty string
// means the part is absent. A port of 0 means the text names none. The kind is compared as a plain
// number.
struct ParseCase {
    const char* text;
    int32_t kind;
    const char* scheme;
    const char* user;
    const char* password;
    const char* host;
    int32_t port;
    const char* path;
    const char* params;
    const char* query;
    const char* fragment;
};

// The rows marked (py) agree with urllib.parse.urlparse (tests/urls.py prints them); the
// others pin rules of our own that urllib does not share (kinds, scheme forms, ports with
// trailing letters, drive paths).
const ParseCase kParseCases[] = {
    {"http://Host:8080/a/b;p?q#f", 2, "http", "", "", "Host", 8080, "/a/b", ";p", "?q", "#f"},  // (py)
    {"http://user:pw@h/p", 2, "http", "user", "pw", "h", 0, "/p", "", "", ""},                   // (py)
    {"http://h/p?a=1;b=2#frag", 2, "http", "", "", "h", 0, "/p", "", "?a=1;b=2", "#frag"},       // (py)
    {"http://h/dir/file.txt", 2, "http", "", "", "h", 0, "/dir/file.txt", "", "", ""},           // (py)
    {"HTTP://x/", 2, "http", "", "", "x", 0, "/", "", "", ""},
    {"https://x", 3, "https", "", "", "x", 0, "/", "", "", ""},
    {"https://x?q", 3, "https", "", "", "x", 0, "/", "", "?q", ""},
    {"//host/p", 9, "", "", "", "host", 0, "/p", "", "", ""},
    {"/p", 9, "", "", "", "", 0, "/p", "", "", ""},
    {"www.example.com", 9, "", "", "", "", 0, "www.example.com", "", "", ""},
    {"mailto:someone", 6, "mailto", "", "", "", 0, "someone", "", "", ""},
    {"Mailto:someone", 1, "Mailto", "", "", "", 0, "someone", "", "", ""},
    {"news:comp.x", 1, "news", "", "", "", 0, "comp.x", "", "", ""},
    {"URL:http://h/", 2, "http", "", "", "h", 0, "/", "", "", ""},
    {"gopher://h/x", 9, "gopher", "", "", "h", 0, "/x", "", "", ""},
    {"http://h:80x/p", 2, "http", "", "", "h", 80, "x/p", "", "", ""},
    {"http://h:/p", 2, "http", "", "", "h", 0, "/p", "", "", ""},
    {"file:///C:/dir/f.txt", 4, "file", "", "", "", 0, "C:/dir/f.txt", "", "", ""},
    {"ftp://u@h/pub;type=i", 5, "ftp", "u", "", "h", 0, "/pub", ";type=i", "", ""},
    {"ftp://h", 5, "ftp", "", "", "h", 0, "/", "", "", ""},
    {"irc://h:6667/chan", 8, "irc", "", "", "h", 6667, "/chan", "", "", ""},
};

TEST(UrlTest, ParsesEveryPart) {
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.text);
        cBQURL url(c.text);
        EXPECT_EQ(url.GetKind(), c.kind);
        EXPECT_TRUE(url.IsValid());
        EXPECT_EQ(url.GetScheme().View(), c.scheme);
        EXPECT_EQ(url.GetUser().View(), c.user);
        EXPECT_EQ(url.GetPassword().View(), c.password);
        EXPECT_EQ(url.GetHost().View(), c.host);
        EXPECT_EQ(url.GetPort(), c.port);
        EXPECT_EQ(url.GetPath().View(), c.path);
        EXPECT_EQ(url.GetParams().View(), c.params);
        EXPECT_EQ(url.GetQuery().View(), c.query);
        EXPECT_EQ(url.GetFragment().View(), c.fragment);
        EXPECT_EQ(url.GetText().View(), c.text);  // parsing a getter's copy keeps the text
    }
}

TEST(UrlTest, EmptyMailAndNewsPathsAreInvalid) {
    // With nothing after the colon the path is empty, which makes the URL invalid although its
    // kind is still recognised.
    cBQURL mail("mailto:");
    EXPECT_EQ(mail.GetKind(), cBQURL::kKindMailto);
    EXPECT_FALSE(mail.IsValid());
    // With "://" the rest keeps its slashes, so a news URL never has an empty path.
    cBQURL news;
    EXPECT_TRUE(news.Parse(cKRString("news://")));
    EXPECT_EQ(news.GetKind(), cBQURL::kKindNews);
    EXPECT_EQ(news.GetPath().View(), "//");
}

TEST(UrlTest, ComposesBackTheSameText) {
    // Each of these texts spells out its path, so the "/" that parsing fills in for a bare host
    // can't make the composed text differ.
    for (const char* text : {"http://user:pw@h/p", "http://h:8080/a/b;p?q#f", "mailto:someone",
                             "https://h/"}) {
        SCOPED_TRACE(text);
        cBQURL url(text);
        EXPECT_TRUE(url.Compose());
        EXPECT_EQ(url.GetText().View(), text);
    }
}

TEST(UrlTest, RelativeKind) {
    EXPECT_TRUE(cBQURL::IsRelativeURL(cKRString("/a/b")));
    // Dots at the start don't matter here; without a scheme the text counts as relative.
    EXPECT_TRUE(cBQURL::IsRelativeURL(cKRString("../x")));
    EXPECT_FALSE(cBQURL::IsRelativeURL(cKRString("http://h/")));
}

// Every row agrees with urllib.parse.urljoin (tests/urls.py).
TEST(UrlTest, ResolvesAgainstABase) {
    const struct {
        const char* relative;
        const char* base;
        const char* expected;
    } cases[] = {
        {"../c", "http://h/a/b/", "http://h/a/c"},
        {"?x", "http://h/p;k", "http://h/p;k?x"},
        {"//other/p", "http://h/", "http://other/p"},
        {"d/e", "http://h/a/b", "http://h/a/d/e"},
        {"/abs", "http://h/a/b", "http://h/abs"},
        {"./g", "http://h/a/b/c", "http://h/a/b/g"},
        {"../../g", "http://h/a/b/c", "http://h/g"},
        {"#s", "http://h/a?q", "http://h/a?q#s"},
        {"x", "http://h:8080/a", "http://h:8080/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.relative) + " against " + c.base);
        cBQURL url;
        EXPECT_TRUE(url.Resolve(cKRString(c.relative), cKRString(c.base)));
        EXPECT_EQ(url.GetText().View(), c.expected);
        EXPECT_TRUE(url.IsValid());
    }
}

TEST(UrlTest, ResolveEdges) {
    // One object serves all three calls, so each Resolve has to replace everything the one before
    // it left.
    cBQURL url;
    EXPECT_TRUE(url.Resolve(cKRString("http://other/x"), cKRString("http://h/")));
    EXPECT_EQ(url.GetText().View(), "http://other/x");
    EXPECT_EQ(url.GetHost().View(), "other");
    // An empty relative text yields the base, and an empty base yields the relative text
    // unchanged.
    EXPECT_TRUE(url.Resolve(cKRString(""), cKRString("http://h/b")));
    EXPECT_EQ(url.GetText().View(), "http://h/b");
    EXPECT_TRUE(url.Resolve(cKRString("http://h/r"), cKRString("")));
    EXPECT_EQ(url.GetPath().View(), "/r");
}

// A ".." removes the segment before it: /a/b/c/../../d loses c, then b, and becomes /a/d. A dot
// segment at the end leaves its slash, so "/a/b/.." becomes "/a/". With nothing left to remove,
// "/../a" becomes "/a", but a lone "/.." stays as it is.
TEST(UrlTest, RemovesDotSegments) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/a/b/../c", "/a/c"}, {"/a/b/..", "/a/"},   {"/a/./b", "/a/b"},  {".", ""},
        {"/a/.", "/a/"},       {"/../a", "/a"},      {"/a/b/c/../../d", "/a/d"},
        {"a/../b", "b"},       {"/..", "/.."},       {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        cKRString path(c.in);
        // Works in place on the string passed in.
        RemoveDotSegments(path);
        EXPECT_EQ(path.View(), c.out);
    }
}

}  // namespace
