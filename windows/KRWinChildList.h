#pragma once
#include "framework/com/KRSTLAllocator.h"

#include <cstddef>
#include <cstdint>
#include <deque>

class cIKRWin;

// A window's children as a snapshot: {referenced children, use count}. Walkers raise the
// use count; a change made while it is raised goes to a fresh copy, and the last walker of
// a replaced snapshot (or of the list of a window that is gone) frees it. Front of the list
// = topmost: a new child goes in at the front, which a deque does in constant time (a list
// box adds thousands of rows). Lists and their blocks live in the framework heap: every
// window has one, and a layout makes and drops thousands of windows at once.
using tKRWinChildItems = std::deque<cIKRWin*, cKRSTLAllocator<cIKRWin*>>;

class cKRWinChildList {
public:
    cKRWinChildList() = default;
    cKRWinChildList(const cKRWinChildList&) = delete;
    cKRWinChildList& operator=(const cKRWinChildList&) = delete;
    // Releases every child it still holds.
    ~cKRWinChildList();

    // A copy holding its own reference of every child.
    cKRWinChildList* Copy() const;
    // The list of every window without children: never written, counted or freed (walks
    // leave it alone), so that a leaf window costs no list of its own; a window's first
    // child gets it one.
    // Never destroyed: windows may outlive static destruction at exit. Inline: every walk
    // of every window asks.
    static cKRWinChildList* Empty() {
        static cKRWinChildList* const empty = new cKRWinChildList;
        return empty;
    }

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    tKRWinChildItems items;
    int32_t uses = 0;
    bool current = true;  // still the window's list (else its last walker frees it)
};
