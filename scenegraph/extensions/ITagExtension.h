#pragma once
#include "framework/com/KRUnknown.h"

// One text, the tag. Data written before nodes stored their own names keeps a node's
// name in a tag extension; a node with no name adopts the tag's text and drops the tag.
class cITagExtension : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9a80964e;

    // The tag becomes the text, case kept; null or "" empties it. The hash is that of
    // the text folded to lower case (0 for no tag).
    virtual void SetTag(const char* text) = 0;
    // "" for no tag.
    virtual const char* GetTag() = 0;
    virtual uint32_t GetTagHash() = 0;
};
