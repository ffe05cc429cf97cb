#pragma once
#include "framework/log/KRLogReporter.h"
#include "framework/threads/BQCriticalSection.h"

#include <string>

// A reporter that shows the latest accepted record in the main window's title bar: Write
// keeps the text (one line, at most 80 bytes), Update puts it on the window once one
// exists.
class cKRLogWindowReporter : public cKRLogReporter {
public:
    static constexpr size_t kMaxTitle = 80;

    explicit cKRLogWindowReporter(const char* name);

    void Write(const cIKRLogRecord* record) override;
    void Update() override;

    // The title waiting to be shown ("" once shown).
    std::string GetPendingTitle();

protected:
    ~cKRLogWindowReporter() override = default;

private:
    cBQCriticalSection mLock;
    std::string mTitle;
};
