#pragma once
#include "framework/text/KRString.h"

#include <cstdint>

// The network library's URL value: splits a URL text into its parts, classifies the
// scheme, composes the text again and resolves a relative reference against a base. The
// HTTP client parses every request URL with it and resolves relative "Location" headers.
class cBQURL {
public:
    // Scheme kinds.
    enum eKind : int32_t {
        kKindNone = 0,      // not valid
        kKindOther = 1,     // any other name before a colon: the rest is the path
        kKindHttp = 2,
        kKindHttps = 3,
        kKindFile = 4,
        kKindFtp = 5,
        kKindMailto = 6,
        kKindNews = 7,      // "news" or "nntp"
        kKindIrc = 8,
        kKindRelative = 9,  // no scheme
    };

    cBQURL() = default;
    // Stores the text; the parts stay empty until a getter or Parse asks for them.
    explicit cBQURL(const char* text) : mText(text) {}
    explicit cBQURL(const cKRString& text) : mText(text) {}
    cBQURL(const cBQURL& other) = default;
    cBQURL& operator=(const cBQURL& other) = default;

    // Splits text into the parts (text itself is not changed); sets kind and valid.
    bool Parse(const cKRString& text);
    // Rebuilds text from the parts.
    bool Compose();

    // Each getter parses a copy of text first while the parts are not valid.
    int32_t GetKind();
    const cKRString& GetScheme();
    const cKRString& GetUser();
    const cKRString& GetPassword();
    const cKRString& GetHost();
    const cKRString& GetPath();
    const cKRString& GetParams();    // starts with ";" when present
    const cKRString& GetQuery();     // starts with "?" when present
    const cKRString& GetFragment();  // starts with "#" when present
    // 0 when none was given; never parses.
    int32_t GetPort() const { return mPort; }
    const cKRString& GetText() const { return mText; }
    bool IsValid() const { return mValid; }

    bool IsRelative();
    static bool IsRelativeURL(const cKRString& text);

    // Makes this URL the resolution of the relative text against the base.
    bool Resolve(const cKRString& relative, const cKRString& base);

private:
    void ParseIfNeeded();
    void Clear();

    bool mValid = false;
    int32_t mKind = kKindNone;
    cKRString mText;
    cKRString mScheme;
    cKRString mUser;
    cKRString mPassword;
    cKRString mHost;
    cKRString mPath;
    cKRString mParams;
    cKRString mQuery;
    cKRString mFragment;
    int32_t mPort = 0;
};

// Removes "./" and "../" segments of a path in place.
void RemoveDotSegments(cKRString& path);
