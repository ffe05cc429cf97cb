#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/script/KRCommandParser.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// A parser with the built-ins whose trace output is kept for the test to read.
class ScriptFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parser->Init(false));
        parser->SetTraceStream(trace->GetOStream());
    }
    // Runs a script text as one buffer named "test".
    void Run(const std::string& text, const char* name = "test") {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back(0);
        parser->ParseBuffer(buffer.data(), static_cast<uint32_t>(text.size()), name);
    }
    // Runs each line on its own, so blocks may stay open between calls.
    void RunLines(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            parser->ParseLine(text.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    // The message of the error a script raises, or "" when it runs.
    std::string Error(const std::string& text) {
        try {
            Run(text);
        } catch (const nKRCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    std::string LineError(const char* line) {
        try {
            parser->ParseLine(line);
        } catch (const nKRCommandParser::cError& e) {
            return e.GetMessage();
        }
        return "";
    }
    const char* Var(const char* name) { return parser->GetVariable(name); }
    // The trace output since the last call.
    std::string TakeTrace() {
        std::string text(reinterpret_cast<const char*>(trace->GetData()), trace->GetSize());
        trace->Reset();
        return text;
    }
    static void WriteFile(const std::string& hostPath, const std::string& text) {
        std::ofstream(hostPath, std::ios::binary) << text;
    }

    cKRAutoRef<cKRCommandParser> parser{new cKRCommandParser};
    cKRAutoRef<cKRMemoryStream> trace{new cKRMemoryStream};
};
