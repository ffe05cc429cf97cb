#pragma once
#include <cstdint>
#include <deque>

class cIKRWin;

// A window's children as a snapshot: {referenced children, use count}. Walkers raise the
// use count; a change made while it is raised goes to a fresh copy, and the last walker of
// a replaced snapshot (or of the list of a window that is gone) frees it. Front of the list
// = topmost: a new child goes in at the front, which a deque does in constant time (a list
// box adds thousands of rows).
class cKRWinChildList {
public:
    cKRWinChildList() = default;
    cKRWinChildList(const cKRWinChildList&) = delete;
    cKRWinChildList& operator=(const cKRWinChildList&) = delete;
    // Releases every child it still holds.
    ~cKRWinChildList();

    // A copy holding its own reference of every child.
    cKRWinChildList* Copy() const;

    std::deque<cIKRWin*> items;
    int32_t uses = 0;
    bool current = true;  // still the window's list (else its last walker frees it)
};
