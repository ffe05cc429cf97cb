/*
 * Runs a fresh log service for each test and compares what reaches an in-memory stream with the
 * exact text expected. The fixture pins the time zone and the clock, so stamps can be predicted. A
 * record passes the service's level and running state, then each reporter's filter, then a
 * formatter, and ends in the stream, where Text() reads it back. A new reporter refuses everything
 * until its filter gets levels, so tests add the reporter first, then choose its preset and
 * levels, and only then log.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/log/KRLogService.h"
#include "framework/log/KRLogStreamReporter.h"
#include "framework/log/tests/LogTestSupport.h"
#include "framework/text/KRString.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The attribute makes the compiler check the arguments from parameter 6 on against the format in
// parameter 5. The arguments travel on as a pointer to the va_list, which is what makes the
// service format the text; tests that pass nullptr there send their text as it is.
[[gnu::format(printf, 5, 6)]] void LogF(cIKRLogService* log, const char* group, int32_t level, const char* file,
                                        const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The source line is fixed at 7, so a record logged with the file "x.cpp" shows "x.cpp(7)"
    // wherever the test's own call stands.
    log->Log(file, 7, group, level, format, &args);
    va_end(args);
}

class LogServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        UseUtc();
        // Set before the service is constructed, because file name stamps use the start moment and
        // not a later reading.
        time.calendar = kTestCalendar;
        // The source holds a plain pointer to the fixture's time, so the fixture must outlive the
        // service. TearDown releases the service while the members still exist.
        service = new cKRLogService(time.Source());
        service->AddRef();
        service->SetServiceRunning(true);
        stream = new CaptureStream();
    }
    void TearDown() override {
        // Ends the output thread before the fixture gives up its reference. One test has already
        // called Shutdown by the time this runs, so a second call must do no harm.
        service->Shutdown();
        service->Release();
    }

    // A stream reporter "Out" printing only the message, taking every group up to INFO.
    void AddOutput(int32_t level = kKRLogInfo) {
        // A failed ASSERT here returns from this helper only; the test that called it goes on.
        ASSERT_TRUE(service->AddStreamReporter("Out", stream));
        service->SetFormatterPreset("Out", kKRLogAll, "MessageOnly");
        // "NoGroup" sets the level for groups that have no level of their own, which is why tests
        // can log to "G" or "Q" without naming them first.
        service->SetReporterGroupLevel("Out", "NoGroup", level);
    }

    FakeTime time;
    cKRLogService* service = nullptr;
    cKRAutoRef<CaptureStream> stream;
};

TEST_F(LogServiceTest, NewReporterWritesNothingUntilItsFilterHasLevels) {
    ASSERT_TRUE(service->AddStreamReporter("Out", stream));
    service->SetFormatterPreset("Out", kKRLogAll, "MessageOnly");
    service->Log(nullptr, 0, "G", kKRLogError, "refused", nullptr);
    EXPECT_FALSE(service->IsEnabled("G", kKRLogError));
    // The pattern "O*" finds "Out". The result tells whether a reporter matched, so the "Nobody*"
    // call at the end of the test returns false.
    EXPECT_TRUE(service->SetReporterGroupLevel("O*", "G", kKRLogWarning));
    // The same question was answered with false two lines up, so a refusal must not outlive a
    // change of levels.
    EXPECT_TRUE(service->IsEnabled("G", kKRLogError));
    service->Log(nullptr, 0, "G", kKRLogError, "taken", nullptr);
    // INFO is more detailed than the WARNING allowed for G, so it is refused; H is refused because
    // only G was given a level.
    service->Log(nullptr, 0, "G", kKRLogInfo, "too detailed", nullptr);
    service->Log(nullptr, 0, "H", kKRLogError, "other group", nullptr);
    EXPECT_EQ(stream->Text(), "taken\n");
    EXPECT_FALSE(service->SetReporterGroupLevel("Nobody*", "G", kKRLogAll));
}

TEST_F(LogServiceTest, LevelsZeroAndNegativePassButFormatEmpty) {
    AddOutput();
    service->Log(nullptr, 0, "G", 0, "zero", nullptr);
    service->Log(nullptr, 0, "G", -1, "minus one", nullptr);
    // Two writes show that both records passed the INFO limit and reached the stream. The empty
    // text shows that setting a preset for kKRLogAll gives none to levels 0 and -1.
    EXPECT_EQ(stream->writes.load(), 2);
    EXPECT_EQ(stream->Text(), "");
}

TEST_F(LogServiceTest, MessagesAreFormattedOnlyWithArguments) {
    AddOutput();
    // With no argument list the percent signs are ordinary text. Formatting this message would
    // read arguments that were not passed.
    service->Log(nullptr, 0, "G", kKRLogError, "literal %d %s", nullptr);
    LogF(service, "G", kKRLogError, nullptr, "value %d %s", 5, "x");
    EXPECT_EQ(stream->Text(), "literal %d %s\nvalue 5 x\n");
}

TEST_F(LogServiceTest, LongMessagesArriveWhole) {
    AddOutput();
    // The lengths 1023, 1024 and 1025 step across a power of two, where an off-by-one in a buffer
    // size would show. 65535 is the longest message that arrives whole.
    for (size_t length : {size_t(1023), size_t(1024), size_t(1025), size_t(5000), size_t(65535)}) {
        const std::string message(length, 'm');
        stream->data.clear();
        LogF(service, "G", kKRLogError, nullptr, "%s", message.c_str());
        EXPECT_EQ(stream->Text(), message + "\n") << length;
    }
    const std::string huge(70000, 'h');
    stream->data.clear();
    LogF(service, "G", kKRLogError, nullptr, "%s", huge.c_str());
    // Of 70000 characters the first 65535 are kept. The newline comes from the preset, not from
    // the message, so it survives the cut.
    EXPECT_EQ(stream->Text(), std::string(65535, 'h') + "\n");
}

TEST_F(LogServiceTest, RecordsCarryNumberFrameFileAndTimeSincePrevious) {
    AddOutput();
    // The preset has no newline; the bar marks where each record ends.
    service->AddPreset("Facts", "%r %f %F %p %e|");
    service->SetFormatterPreset("Out", kKRLogAll, "Facts");
    service->SetFrameNumber(9);
    time.ms = 1500;
    LogF(service, "G", kKRLogError, "x.cpp", "a");
    time.ms = 4000;
    LogF(service, "G", kKRLogError, "x.cpp", "b");
    // The first record has no predecessor, so its %p is zero while %e shows the 1500 ms since the
    // start. The second shows 4000 - 1500 = 2500 ms as 00:00:02:500, and 4000 ms elapsed.
    EXPECT_EQ(stream->Text(),
              "1 9 x.cpp(7) 00:00:00:000 00:00:01:500|2 9 x.cpp(7) 00:00:02:500 00:00:04:000|");

    // Processor time is read when a format shows it.
    service->AddPreset("Cpu", "%c");
    service->SetFormatterPreset("Out", kKRLogAll, "Cpu");
    stream->data.clear();
    LogF(service, "G", kKRLogError, nullptr, "c");
    // The value depends on the machine, so only its shape is checked. regex_match must cover the
    // whole text, so stray characters before or after it fail too.
    EXPECT_TRUE(std::regex_match(stream->Text(), std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}:[0-9]{3}"))) << stream->Text();
}

TEST_F(LogServiceTest, ServiceLevelAndRunningStateGateRecords) {
    // The reporter takes all levels here, so whatever is refused below is refused by the service
    // itself.
    AddOutput(kKRLogAll);
    service->SetLevel(kKRLogWarning);
    service->Log(nullptr, 0, "G", kKRLogInfo, "info", nullptr);
    service->Log(nullptr, 0, "G", kKRLogWarning, "warning", nullptr);
    // Stopping the service drops even an ERROR, which the service level would let through.
    service->SetServiceRunning(false);
    service->Log(nullptr, 0, "G", kKRLogError, "stopped", nullptr);
    EXPECT_EQ(stream->Text(), "warning\n");
}

TEST_F(LogServiceTest, ReportersByName) {
    AddOutput();
    cKRAutoRef<CaptureStream> other(new CaptureStream());
    EXPECT_FALSE(service->AddStreamReporter("OUT", other));  // names ignore case
    cKRAutoRef<cIKRLogReporter> reporter;
    ASSERT_TRUE(service->GetReporter("out", reporter.Receive()));
    // The filter and formatter made along with the reporter carry the name as it was registered,
    // "Out", not the "out" used to look it up.
    EXPECT_STREQ(reporter->GetFilter()->GetName(), "Out");
    EXPECT_STREQ(reporter->GetFormatter()->GetName(), "Out");
    EXPECT_TRUE(reporter->IsEnabled());

    // A filter name that matches nothing leaves the reporter without a filter: it takes all.
    service->SetReporterFilter("Out", "NoSuchFilter");
    EXPECT_EQ(reporter->GetFilter(), nullptr);
    // DEBUG lies beyond the INFO limit of the filter just taken away, so its arrival proves that
    // no filter is asked any more.
    service->Log(nullptr, 0, "Q", kKRLogDebug, "debug", nullptr);
    EXPECT_EQ(stream->Text(), "debug\n");

    // A filter made first under the reporter's name is shared, not copied.
    cIKRLogFilter* shared = service->AddFilter("Second");
    cKRAutoRef<CaptureStream> second(new CaptureStream());
    ASSERT_TRUE(service->AddStreamReporter("Second", second));
    cKRAutoRef<cIKRLogReporter> secondReporter;
    ASSERT_TRUE(service->GetReporter("Second", secondReporter.Receive()));
    // Compares pointers, so an equal copy of the filter would fail.
    EXPECT_EQ(secondReporter->GetFilter(), shared);

    service->SetReporterEnabled("Out", false);
    service->Log(nullptr, 0, "Q", kKRLogDebug, "disabled", nullptr);
    EXPECT_EQ(stream->Text(), "debug\n");
    EXPECT_TRUE(service->RemoveReporter("OUT"));
    EXPECT_FALSE(service->RemoveReporter("Out"));
    EXPECT_FALSE(service->GetReporter("Out", reporter.Receive()));
}

TEST_F(LogServiceTest, ChangingAFilterDirectlyTakesEffectAtOnce) {
    AddOutput(kKRLogNone);
    service->Log(nullptr, 0, "G", kKRLogError, "before", nullptr);  // remembered as refused
    cKRAutoRef<cIKRLogReporter> reporter;
    ASSERT_TRUE(service->GetReporter("Out", reporter.Receive()));
    cKRAutoRef<cIKRLogGroupFilter> groups;
    // Fetches the group interface from the filter itself, so the level below changes without any
    // call on the service. The refusal it remembered for G must still give way.
    ASSERT_TRUE(KRQueryInterface(reporter->GetFilter(), groups.Receive()));
    groups->SetGroupLevel("G", kKRLogError);
    service->Log(nullptr, 0, "G", kKRLogError, "after", nullptr);
    // Switching the reporter off directly must also count at once, although G was accepted a
    // moment ago.
    reporter->SetEnabled(false);
    service->Log(nullptr, 0, "G", kKRLogError, "disabled", nullptr);
    EXPECT_EQ(stream->Text(), "after\n");
}

// A stream that logs again while the reporter writes, and throws on request.
class ReentrantStream : public CaptureStream {
public:
    // A plain pointer that holds no reference; the fixture keeps the service alive while this
    // stream is in use.
    cIKRLogService* log = nullptr;
    bool throwOnWrite = false;
    bool WriteCString(const char* text) override {
        // Thrown before anything is captured, so the failed record leaves no text in this stream.
        if (throwOnWrite) throw std::runtime_error("broken reporter");
        if (log) log->Log(nullptr, 0, "G", kKRLogError, "nested", nullptr);
        return CaptureStream::WriteCString(text);
    }
};

TEST_F(LogServiceTest, NestedRecordsAreDroppedAndFailingReportersSkipped) {
    cKRAutoRef<ReentrantStream> reentrant(new ReentrantStream());
    reentrant->log = service;
    ASSERT_TRUE(service->AddStreamReporter("A", reentrant));
    AddOutput();
    service->SetFormatterPreset("A", kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("*", "NoGroup", kKRLogAll);
    service->Log(nullptr, 0, "G", kKRLogError, "outer", nullptr);
    // WriteCString logs "nested" on the same thread while "outer" is being written. If that record
    // were served, it would call WriteCString again without end; it is dropped, so neither stream
    // shows it.
    EXPECT_EQ(reentrant->Text(), "outer\n");
    EXPECT_EQ(stream->Text(), "outer\n");

    reentrant->throwOnWrite = true;
    service->Log(nullptr, 0, "G", kKRLogError, "second", nullptr);
    // "Out" still gets "second", so the exception from "A" neither leaves Log nor costs the other
    // reporter its record.
    EXPECT_EQ(stream->Text(), "outer\nsecond\n");
}

// A reporter that calls back from inside Write and Update.
class CallbackReporter : public cKRLogStreamReporter {
public:
    using cKRLogStreamReporter::cKRLogStreamReporter;
    void Write(const cIKRLogRecord* record) override {
        // The record is written before the callback runs, so a reporter that removes itself in
        // onWrite still has its last text in the stream.
        cKRLogStreamReporter::Write(record);
        if (onWrite) onWrite();
    }
    void Update() override {
        if (onUpdate) onUpdate();
    }
    std::function<void()> onWrite, onUpdate;
};

// Reporters held only by the service add and remove reporters, themselves too, while being
// served: the walk under way finishes over the reporters it started with.
TEST_F(LogServiceTest, ReportersChangedWhileServedTakeEffectAfterTheWalk) {
    cKRAutoRef<CaptureStream> quitterOut(new CaptureStream()), adderOut(new CaptureStream()),
        lateOut(new CaptureStream());
    // The service holds the only reference, so this pointer may be used only until the reporter
    // removes itself. The service must keep the object alive until Write returns, since the
    // function being run is a member of it.
    auto* quitter = new CallbackReporter("Quitter", quitterOut);
    ASSERT_TRUE(service->AddReporter("Quitter", quitter));
    quitter->onWrite = [this] { service->RemoveReporter("Quitter"); };
    AddOutput();
    auto* adder = new CallbackReporter("Adder", adderOut);
    ASSERT_TRUE(service->AddReporter("Adder", adder));
    adder->onWrite = [this, &lateOut] {
        // Once the name "Late" is taken, adding it again returns false and the preset is left
        // alone.
        if (service->AddStreamReporter("Late", lateOut)) service->SetFormatterPreset("Late", kKRLogAll, "MessageOnly");
    };
    adder->onUpdate = [this] { service->RemoveReporter("Adder"); };
    for (const char* name : {"Quitter", "Adder"}) service->SetFormatterPreset(name, kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("*", "NoGroup", kKRLogAll);

    service->Log(nullptr, 0, "G", kKRLogError, "one", nullptr);
    // Late did not exist when levels were set with "*", and a new filter refuses everything, so it
    // needs its own level before "two" is logged.
    service->SetReporterGroupLevel("Late", "NoGroup", kKRLogAll);
    service->Log(nullptr, 0, "G", kKRLogError, "two", nullptr);
    EXPECT_EQ(quitterOut->Text(), "one\n");
    // Only "one" arrives, so Update ran and removed Adder before "two" was served.
    EXPECT_EQ(adderOut->Text(), "one\n");
    EXPECT_EQ(stream->Text(), "one\ntwo\n");
    EXPECT_EQ(lateOut->Text(), "two\n");
    cKRAutoRef<cIKRLogReporter> gone;
    EXPECT_FALSE(service->GetReporter("Quitter", gone.Receive()));
    EXPECT_FALSE(service->GetReporter("Adder", gone.Receive()));
}

TEST_F(LogServiceTest, GroupsAreRegisteredEvenWhenRefused) {
    AddOutput(kKRLogNone);
    service->Log(nullptr, 0, "Alpha", kKRLogError, "x", nullptr);
    service->Log(nullptr, 0, "Alpha", kKRLogError, "x", nullptr);
    service->SetFilterGroupLevel("*", "Beta", kKRLogInfo);
    // "nogroup" is recognised as the special entry whatever its case, so it is not listed as a
    // group of its own.
    service->SetFilterGroupLevel("*", "nogroup", kKRLogInfo);
    std::vector<std::string> groups;
    // A lambda without captures converts to a plain function pointer, so the vector has to come in
    // through the context argument.
    service->EnumGroupNames(&groups, [](void* context, const char* group) {
        static_cast<std::vector<std::string>*>(context)->push_back(group);
    });
    EXPECT_EQ(groups, (std::vector<std::string>{"Alpha", "Beta"}));
    // A null callback must be accepted quietly; the test passes if this call returns.
    service->EnumGroupNames(nullptr, nullptr);
}

TEST_F(LogServiceTest, ConfigurationDumpOfAFreshService) {
    cKRAutoRef<CaptureStream> dump(new CaptureStream());
    service->WriteConfig(dump);
    // The whole dump is compared, so a new built-in preset or a changed order has to be entered
    // here too. Newlines inside presets are written as a backslash and an n, which keeps each
    // preset on one line.
    EXPECT_EQ(dump->Text(),
              "\n# Group Names --------------\n\n"
              "\n# Presets --------------\n\n"
              "logPreset AllTokens \"recordnum %r, date %D, time %t, elapsed %e, cputime %c, framenum %f, "
              "level %L, group %G, fileline %F, message %M, message(single line) %N\"\n"
              "logPreset NoPreset \"\"\n"
              "logPreset OldDebug \"%L: %G\\n%M\\n\"\n"
              "logPreset OldTimestampOn \"%t %G: %M\\n\"\n"
              "logPreset OldTimestampOff \"%G: %M\\n\"\n"
              "logPreset DebugFormat \"#%r %t %f %L %G\\n%F\\n%M\\n\"\n"
              "logPreset DebugFormatNoFilename \"#%r %t %f %L %G\\n%M\\n\"\n"
              "logPreset ServerFormat \"#%r %D %t %f\\n%L %G\\n%F\\n%M\\n\"\n"
              "logPreset ServerFormatNoFilename \"#%r %D %t %f\\n%L %G\\n%M\\n\"\n"
              "logPreset SingleLine \"#%r %t %c %f %L %G %N\\n\"\n"
              "logPreset ShortTitle \"%L %G %N\\n\"\n"
              "logPreset MessageOnly \"%M\\n\"\n"
              "\n# Formatters --------------\n\n"
              "logFormatter Default\n"
              "logFormatterPreset Default DebugFormatNoFilename DEBUG\n"
              "logFormatterPreset Default DebugFormatNoFilename INFO\n"
              "logFormatterPreset Default DebugFormatNoFilename ALWAYS\n"
              "logFormatterPreset Default DebugFormat WARNING\n"
              "logFormatterPreset Default DebugFormat ERROR\n"
              "\n# Filters --------------\n\n"
              "logFilter Default\n"
              "logFilterLevel Default AnyGroup ALL\n"
              "logFilterLevel Default NoGroup NONE\n"
              "\n# Reporters --------------\n\n");
}

TEST_F(LogServiceTest, ConfigurationDumpWithGroupsReportersAndPresets) {
    AddOutput();
    service->AddPreset("Tabbed", "%M\t|");
    service->SetReporterGroupLevel("Out", "Shader validation", kKRLogDebug);
    service->SetReporterFlushInterval("Out", 3);
    service->SetReporterSynch("Out", true);
    cKRAutoRef<CaptureStream> other(new CaptureStream());
    ASSERT_TRUE(service->AddStreamReporter("Bare", other));
    // An empty name takes the filter away; the dump shows this as a pair of quotes. The same holds
    // for the formatter on the next line.
    service->SetReporterFilter("Bare", "");
    service->SetReporterFormatter("Bare", "");
    cKRAutoRef<CaptureStream> dump(new CaptureStream());
    service->WriteConfig(dump);
    const std::string text = dump->Text();
    const std::string groups = "\n# Group Names --------------\n\n# Shader validation\n\n# Presets";
    EXPECT_EQ(text.substr(0, groups.size()), groups);
    // The added preset follows the last built-in one, and its tab character is written as a
    // backslash and a t.
    EXPECT_NE(text.find("logPreset MessageOnly \"%M\\n\"\nlogPreset Tabbed \"%M\\t|\"\n"), std::string::npos);
    EXPECT_NE(text.find("logFormatter Out\n"
                        "logFormatterPreset Out MessageOnly DEBUG\n"
                        "logFormatterPreset Out MessageOnly INFO\n"
                        "logFormatterPreset Out MessageOnly ALWAYS\n"
                        "logFormatterPreset Out MessageOnly WARNING\n"
                        "logFormatterPreset Out MessageOnly ERROR\n"),
              std::string::npos);
    EXPECT_NE(text.find("logFilter Out\n"
                        "logFilterLevel Out AnyGroup ALL\n"
                        "logFilterLevel Out NoGroup INFO\n"
                        "logFilterLevel Out Shader validation DEBUG\n"),
              std::string::npos);
    const std::string reporters =
        "\n# Reporters --------------\n\n"
        "logReporterProp Out -formatter Out -filter Out -flush 3 -synch true -enabled true\n"
        "logReporterProp Bare -formatter \"\" -filter \"\" -flush 1 -synch false -enabled true\n";
    // Without this check a shorter dump would make the subtraction below wrap round, and substr
    // would throw instead of reporting a failure.
    ASSERT_GE(text.size(), reporters.size());
    EXPECT_EQ(text.substr(text.size() - reporters.size()), reporters);
}

TEST_F(LogServiceTest, TimestampedFileNames) {
    time.ms = 123456;  // later readings of the clock do not matter: the start moment counts
    // The stamp goes before the last dot of the whole string: "two.dots.log" splits at its second
    // dot, and "C:\a.b\log" at the dot in the folder name. Without a dot, the stamp and a closing
    // dot are added at the end.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Logs/log.txt", "Logs/log 2006.01.31 14.05.09.000.txt"},
        {"C:\\a.b\\log", "C:\\a 2006.01.31 14.05.09.000.b\\log"},
        {"noext", "noext 2006.01.31 14.05.09.000."},
        {"two.dots.log", "two.dots 2006.01.31 14.05.09.000.log"},
        {"", " 2006.01.31 14.05.09.000."},
    };
    for (const auto& c : cases) {
        cKRString name(c.in);
        service->MakeTimestampedFileName(name);
        EXPECT_EQ(name.ToStdString(), c.out) << c.in;
    }
}

TEST_F(LogServiceTest, ShutdownEndsTheOutputThread) {
    EXPECT_TRUE(service->IsOutputThreadRunning());
    // The id stays 0 until the new thread has got going, so this polls up to 200 times with a
    // sleep of 1 ms each, and stops as soon as the id appears.
    for (int i = 0; i < 200 && service->GetOutputThreadId() == 0; ++i) KRSleepMicroseconds(1000);
    EXPECT_NE(service->GetOutputThreadId(), 0u);
    AddOutput();
    service->Shutdown();
    EXPECT_FALSE(service->IsOutputThreadRunning());
    service->Log(nullptr, 0, "G", kKRLogError, "after shutdown", nullptr);
    EXPECT_EQ(stream->Text(), "");
}

TEST_F(LogServiceTest, ManyThreadsLogAtOnce) {
    AddOutput();
    service->AddPreset("Numbered", "%r\n");
    service->SetFormatterPreset("Out", kKRLogAll, "Numbered");
    constexpr int kThreads = 4, kRecords = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < kRecords; ++i) {
                LogF(service, (i % 2) ? "Odd" : "Even", kKRLogError, nullptr, "%d %d", t, i);
                // DEBUG is refused by the INFO limit. A refused record must not use up a number,
                // or the accepted ones would show gaps.
                service->Log(nullptr, 0, "Quiet", kKRLogDebug, "refused", nullptr);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::istringstream lines(stream->Text());
    std::set<int> numbers;
    for (std::string line; std::getline(lines, line);) numbers.insert(std::stoi(line));
    // 4 threads with 300 records each give 1200 different numbers. With 1 as the lowest and 1200
    // as the highest, none can be missing or given twice.
    EXPECT_EQ(numbers.size(), size_t(kThreads * kRecords));
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), kThreads * kRecords);
}

}  // namespace

// Callers may pass a group from a buffer they fill again: each call's answer is the one
// for the text the buffer holds then, whatever the same buffer held before.
TEST_F(LogServiceTest, AGroupBufferFilledAgainIsAnsweredForItsNewText) {
    ASSERT_TRUE(service->AddStreamReporter("Out", stream));
    service->SetFormatterPreset("Out", kKRLogAll, "MessageOnly");
    service->SetReporterGroupLevel("Out", "Loud", kKRLogAll);
    // "Lou" and "Louder" differ from "Loud" only in where they end, so comparing just a prefix
    // would fail. The second "Loud" checks that refusals in between do not stick.
    struct Case {
        const char* group;
        bool taken;
    } const cases[] = {{"Loud", true}, {"Lou", false}, {"Louder", false}, {"Loud", true}, {"Quiet", false}, {"", false}};
    char buffer[16];
    std::string expected;
    for (const Case& c : cases) {
        std::snprintf(buffer, sizeof(buffer), "%s", c.group);
        // The address is the same in every round, so an answer remembered by pointer alone would
        // repeat that of the previous text.
        EXPECT_EQ(service->IsEnabled(buffer, kKRLogError), c.taken) << c.group;
        service->Log(nullptr, 0, buffer, kKRLogError, c.group, nullptr);
        if (c.taken) expected += std::string(c.group) + "\n";
    }
    EXPECT_EQ(stream->Text(), expected);
}
