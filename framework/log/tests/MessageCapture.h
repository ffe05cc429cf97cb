#pragma once
// What the debug messages write while a capture lives, read back as text. Tests run no log
// service, so the messages go to the plain output file, which the capture points at a file
// of its own temporary folder.
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string>

class MessageCapture {
public:
    MessageCapture() : mPath(mFolder.HostPath("messages.txt")) {
        platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", mPath.c_str());
    }
    ~MessageCapture() { platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", nullptr); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::string Text() const {
        std::stringstream text;
        text << std::ifstream(mPath).rdbuf();
        return text.str();
    }
    // How often the text appears.
    size_t Count(const std::string& needle) const {
        const std::string text = Text();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

private:
    TempFolder mFolder;
    std::string mPath;
};
