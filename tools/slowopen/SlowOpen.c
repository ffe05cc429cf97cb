// Preloaded into a program under test (LD_PRELOAD), makes every open of a path that holds
// KR_SLOW_OPEN_MATCH wait KR_SLOW_OPEN_MS milliseconds first, once a path holding
// KR_SLOW_OPEN_AFTER has been opened (at once when that is unset): a walk that must see the
// program part way through reading its files then does so however fast the build reads,
// while what comes before (the start) keeps its pace. Nothing else changes; without
// KR_SLOW_OPEN_MATCH and KR_SLOW_OPEN_MS the library does nothing.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kMaxDelayMs = 10000 };

static atomic_int gArmed;

static int Armed(const char* path) {
    if (atomic_load(&gArmed)) return 1;
    const char* after = getenv("KR_SLOW_OPEN_AFTER");
    if (!after || !*after || (path && strstr(path, after))) {
        atomic_store(&gArmed, 1);
        return 1;
    }
    return 0;
}

static void WaitIfMatching(const char* path) {
    if (!Armed(path)) return;
    const char* match = getenv("KR_SLOW_OPEN_MATCH");
    const char* delay = getenv("KR_SLOW_OPEN_MS");
    if (!path || !match || !*match || !delay || !strstr(path, match)) return;
    long ms = strtol(delay, NULL, 10);
    if (ms <= 0) return;
    if (ms > kMaxDelayMs) ms = kMaxDelayMs;
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

// The mode argument exists only when the flags create a file.
static mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);

static int Forward(const char* name, const char* path, int flags, mode_t mode) {
    OpenFn next = (OpenFn)dlsym(RTLD_NEXT, name);
    WaitIfMatching(path);
    return next(path, flags, mode);
}

static int ForwardAt(const char* name, int folder, const char* path, int flags, mode_t mode) {
    OpenAtFn next = (OpenAtFn)dlsym(RTLD_NEXT, name);
    WaitIfMatching(path);
    return next(folder, path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Forward("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return Forward("open64", path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return ForwardAt("openat", folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = ModeOf(flags, arguments);
    va_end(arguments);
    return ForwardAt("openat64", folder, path, flags, mode);
}
