#include <cstdio>

// Until the application object arrives the program only says who it is.
int main() {
    std::printf("The Zums 2 Keepall %s\n", KR_PROGRAM_VERSION);
    return 0;
}
