// SDL's X11 video, which the console's window test on a private X server uses, talks to
// D-Bus, whose library keeps a buffer until exit that the leak checker would report. One
// definition serves the whole test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
