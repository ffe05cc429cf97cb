// SDL's X11 video, which the tests on a private X server use, talks to D-Bus (screen-saver
// inhibition, input methods), whose library keeps a buffer until exit that the leak checker
// would report. One definition serves the whole test program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
