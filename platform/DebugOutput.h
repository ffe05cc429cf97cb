#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The stand-in's "debugger": debug text goes to standard error, as one write per call so
// that lines of several threads do not interleave inside a line.
namespace platform {

// Writes the text to standard error unchanged (no line break added).
void WriteDebuggerText(std::string_view text);

// Appends prefix (when not empty) and text to the file at path, opened in append mode and
// closed again; the path is a program path ("C:\...") or a host path. false when the file
// does not open or the write fails.
bool AppendTextToFile(const char* path, std::string_view prefix, std::string_view text);

// True when a debugger (tracer) is attached to the process.
bool IsDebuggerAttached();

// Stops in the attached debugger (SIGTRAP; returns when the debugger continues);
// without a debugger, aborts the process.
void BreakOrAbort();

// Stops in the attached debugger (SIGTRAP; returns when the debugger continues); without
// a debugger it does nothing, since an untraced SIGTRAP would end the process.
void BreakIfDebugged();

// The process id, for captions.
int ProcessId();

}  // namespace platform
