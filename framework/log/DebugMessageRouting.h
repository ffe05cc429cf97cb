#pragma once
#include <cstdarg>
#include <cstdint>

class cIKRFrameWork;
class cIKROStream;

// Where a debug message goes: the framework pieces the debug message reaches through the
// component system. Kept apart so that the message itself stays free of framework types.

// The framework object, or null before it exists and after it is gone.
cIKRFrameWork* KRDebugMessageFrameWork();

// The framework's debug level; false when there is no framework.
bool KRDebugMessageFrameWorkLevel(int32_t* level);

// The framework's first (true) or second standard output stream; null without one.
// No reference is added: the framework keeps the stream while it lives.
cIKROStream* KRDebugMessageStream(bool first);

// Writes the text with the stream's WriteCString; false without a stream or on failure.
bool KRDebugMessageWriteToStream(cIKROStream* stream, const char* text);

// Logs through the log service found by service id when it runs; true when it took the
// message (args null: the format is the message, unexpanded).
bool KRDebugMessageToLogService(const char* file, int32_t line, const char* group,
                                int32_t logLevel, const char* format, va_list* args);
