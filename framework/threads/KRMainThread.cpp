/*
 * Asks the platform layer afresh on each call and caches nothing.
 */
#include "framework/threads/KRMainThread.h"

#include "platform/ThreadControl.h"

bool KRIsMainThread() { return platform::IsMainThread(); }
