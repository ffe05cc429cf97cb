/*
 * Maps a program path to a host path, creates the file there in one exclusive open and turns errno
 * into the program's error codes.
 */
#include "platform/PrivateFile.h"

#include "platform/Drives.h"
#include "platform/FileIO.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace platform {

bool CreatePrivateFile(std::string_view programPath, uint32_t& error) {
    std::string host;
    if (!HostPathFromProgramPath(programPath, host)) {
        error = kErrorPathNotFound;
        return false;
    }
    const int fd = open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        switch (errno) {
            case EEXIST: error = kErrorFileExists; break;
            // With O_CREAT this means that a folder of the path is missing, not the file itself.
            case ENOENT: error = kErrorPathNotFound; break;
            case EACCES:
            case EPERM: error = kErrorAccessDenied; break;
            case ENOSPC: error = kErrorDiskFull; break;
            default: error = kErrorWriteFault; break;
        }
        return false;
    }
    // Only the empty file is left behind; a caller that wants to write opens it again by its path.
    close(fd);
    error = kErrorSuccess;
    return true;
}

}  // namespace platform
