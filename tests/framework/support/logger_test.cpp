// The logger: its file and sink lines, levels, level changes, over-long messages and a log folder
// that cannot be written yet.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "framework/support/logger.h"
#include "host_test.h"
#include "temp_folder.h"

namespace {

// Passed to SetClock in place of the real time, so that a line's stamp can be compared character
// by character. The day of the week stays zero; the stamp does not show it.
void FixedClock(SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2024;
    now->wMonth = 3;
    now->wDay = 5;
    now->wHour = 14;
    now->wMinute = 7;
    now->wSecond = 9;
    now->wMilliseconds = 42;
}

// Must agree with FixedClock: month/day/two-digit year, then the time with the milliseconds padded
// to three digits, so 42 shows as 042. The closing blank belongs to the stamp, so a test can
// append the function name directly.
const char kStamp[] = "03/05/24 14:07:09.042 ";

int g_handlerCalls = 0;
// Returns instead of ending the process, so the call that met the invalid parameter goes on and
// the test can look at what was written.
void CountingHandler(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int, uintptr_t) { ++g_handlerCalls; }

// Text after the last line break is kept with a marker, so a line written without its break fails
// a comparison: "a\r\nb" gives "a" and "b<no line break>". Empty text gives no lines at all.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start) + "<no line break>");
    return lines;
}

// Most tests log without a module, to the file; the module, with or without the host's sink, is
// started by the tests that need it.
class LoggerTest : public HostTest {
protected:
    LoggerTest() : HostTest(Startup::ByTest) {}

    // The file name and the clock are set before a test starts a logger, so that even the start
    // lines go to the temporary folder with the fixed stamp. Clearing the handler and its count
    // keeps one test from influencing the next.
    void PrepareTest() override {
        logFile = folder.File("Vantrel.log");
        logger_testing::SetLogFileName(logFile);
        logger_testing::SetClock(FixedClock);
        savedHandler = g_hostInvalidParameterHandler;
        g_hostInvalidParameterHandler = nullptr;
        g_handlerCalls = 0;
    }
    // The logger is closed first, while the test's file name and clock are still in force; only
    // then are the settings put back.
    void FinishTest() override {
        CloseLogger();
        logger_testing::SetLogFileName("");
        logger_testing::SetClock(nullptr);
        g_hostInvalidParameterHandler = savedHandler;
    }

    // A module whose copy of the host table has the log sink, or lacks it.
    void StartModule(bool withSink) {
        HOST_FUNCTION_TABLE table = sim.Functions();
        if (!withSink) SetHostEntry<host_entry::LogSink>(table, nullptr);
        Start(table);
    }

    // InitLogger takes the level by pointer: with null it changes nothing and only hands out the
    // place where the logger's pointer is kept, which the tests below use to look at it.
    void StartLogger(int level) { InitLogger(&level); }
    // Reads the file anew on each call, often while the logger is still running, so the tests rely
    // on a line being in the file as soon as LogWrite returns.
    std::vector<std::string> FileLines() const { return SplitLines(ReadFileBytes(logFile)); }
    // Gives an empty string when there are no lines, so a check that some text is absent also
    // passes on an empty file.
    std::string LastFileLine() const {
        const auto lines = FileLines();
        return lines.empty() ? "" : lines.back();
    }
    std::vector<std::string> SinkLines() const {
        std::vector<std::string> lines;
        for (const auto& call : sim.CallsTo(host_entry::LogSink)) lines.push_back(call.args);
        return lines;
    }

    TempFolder folder;
    std::string logFile;
    InvalidParameterHandler savedHandler = nullptr;
};

TEST_F(LoggerTest, FileStartsWithTheSystemAndModuleVersionsAndEndsWithLoggingStopped) {
    StartLogger(2);
    // Imitates the logger's own closing line but with a known line number, so that one line of
    // this shape can be compared in full. The logger's real lines carry source line numbers that
    // shift with edits.
    LogWrite(2, "CLogger::Close", 145, "Logging stopped");
    CloseLogger();

    const auto lines = FileLines();
    // Two start lines, the line logged above and the one CloseLogger adds.
    ASSERT_EQ(lines.size(), 4u) << ReadFileBytes(logFile);
    // rfind with position 0 looks only at the start of the line, so this is a prefix test; the
    // line number after the bracket is left open.
    EXPECT_EQ(lines[0].rfind(std::string(kStamp) + "InitLogger(", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") <2>: OS version "), std::string::npos) << lines[0];
    EXPECT_EQ(lines[0].find("OS version 0:"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind(std::string(kStamp) + "InitLogger(", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(") <2>: Plugin version 1.0.0.1"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "03/05/24 14:07:09.042 CLogger::Close(145) <2>: Logging stopped");
    EXPECT_EQ(lines[3].rfind(std::string(kStamp) + "CLogger::Close(", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find(") <2>: Logging stopped"), std::string::npos) << lines[3];
}

// A line is written when its level is not above the logger's level; the smaller number is the more
// important line.
struct LevelCase {
    int loggerLevel;
    int lineLevel;
    bool written;
};

class LoggerLevels : public LoggerTest, public testing::WithParamInterface<LevelCase> {};

TEST_P(LoggerLevels, WritesLinesUpToTheLoggersLevel) {
    const LevelCase c = GetParam();
    StartLogger(c.loggerLevel);
    EXPECT_EQ(CLogger::GetLevel(), c.loggerLevel);
    LogWrite(c.lineLevel, "Test::Line", 7, "line of level %d", c.lineLevel);
    const std::string expected = std::string(kStamp) + "Test::Line(7) <" + std::to_string(c.lineLevel) +
                                 ">: line of level " + std::to_string(c.lineLevel);
    // Compares the outcome with the expectation instead of the texts, so one check serves both
    // kinds of case. With logger level 1 and line level 2 the last line is still a start line, the
    // texts differ, and false equals written.
    EXPECT_EQ(LastFileLine() == expected, c.written) << LastFileLine();
}

INSTANTIATE_TEST_SUITE_P(Levels, LoggerLevels,
                         testing::ValuesIn(std::vector<LoggerLevels::ParamType>{
                             LevelCase{2, 1, true}, LevelCase{2, 2, true}, LevelCase{1, 1, true},
                             LevelCase{1, 2, false}}));

// Levels of zero and below create no logger, and so no file either. A level of -1 is reported as
// 0, not as -1.
TEST_F(LoggerTest, WithoutLoggerNothingIsWritten) {
    EXPECT_EQ(CLogger::GetLevel(), 0);
    LogWrite(1, "Test::Line", 1, "text");
    StartLogger(0);
    EXPECT_EQ(*InitLogger(nullptr), nullptr);
    StartLogger(-1);
    LogWrite(1, "Test::Line", 2, "text");
    EXPECT_EQ(CLogger::GetLevel(), 0);
    EXPECT_FALSE(FileExists(logFile));
}

// A line that is not written is not formatted either: an over-long one is not even reported.
TEST_F(LoggerTest, LinesAboveTheLevelAreNotFormatted) {
    // 5000 characters are more than a message can hold, so formatting either line would call this
    // handler. The first line meets no logger at all, the second a logger whose level is too low.
    g_hostInvalidParameterHandler = CountingHandler;
    const std::string message(5000, 'x');
    LogWrite(1, "Test::Long", 1, "%s", message.c_str());
    StartLogger(1);
    LogWrite(2, "Test::Long", 2, "%s", message.c_str());
    EXPECT_EQ(g_handlerCalls, 0);
    EXPECT_EQ(LastFileLine().find("Test::Long"), std::string::npos) << LastFileLine();
}

// The log of earlier sessions is kept: lines are appended to the file that is there.
TEST_F(LoggerTest, EarlierLogIsKept) {
    WriteFileBytes(logFile, "earlier session\r\n");
    StartLogger(1);
    LogWrite(1, "Test::Append", 4, "this session");
    CloseLogger();
    const auto lines = FileLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "earlier session");
    // CloseLogger has added its own line at the end, so the line of this session is the last but
    // one. The size check above keeps this index valid.
    EXPECT_EQ(lines[lines.size() - 2], std::string(kStamp) + "Test::Append(4) <1>: this session");
}

TEST_F(LoggerTest, LevelChangesAreLoggedAndLevelZeroEndsLogging) {
    StartLogger(2);
    const size_t linesAtStart = FileLines().size();
    // Setting the level that is already in force must add no line.
    StartLogger(2);
    EXPECT_EQ(FileLines().size(), linesAtStart);

    StartLogger(1);
    EXPECT_EQ(CLogger::GetLevel(), 1);
    const std::string changed = LastFileLine();
    EXPECT_EQ(changed.rfind(std::string(kStamp) + "InitLogger(", 0), 0u) << changed;
    // The line carries the new level, 1, and so is still written after the level has been lowered
    // from 2.
    EXPECT_NE(changed.find(") <1>: DebugLevel changed 2 => 1"), std::string::npos) << changed;

    StartLogger(0);
    EXPECT_EQ(CLogger::GetLevel(), 0);
    // The closing line carries the level the logger had, here 1; in the first test it is 2.
    EXPECT_NE(LastFileLine().find(") <1>: Logging stopped"), std::string::npos) << LastFileLine();
    // Closing again when no logger is left is allowed. Both functions return the address of the
    // same pointer, not the logger itself.
    EXPECT_EQ(CloseLogger(), InitLogger(nullptr));
}

// The module's workers (the database writer, the mail sender, the pair-file loaders) log beside the
// host's thread, which meanwhile changes the level, or ends logging and starts it again: every line
// of a worker that logs while the logger lives is written whole, once, and nothing breaks.
TEST_F(LoggerTest, WorkersLogBesideTheHostsThread) {
    constexpr int kWorkers = 4;
    constexpr int kLines = 1500;
    // The first round only changes the level and must lose nothing; the second also closes the
    // logger, so gaps are expected there.
    for (const bool restarting : {false, true}) {
        SCOPED_TRACE(restarting ? "logging ended and started again meanwhile" : "the level changed meanwhile");
        // The second round must not count the lines of the first. The logger was closed at the end
        // of that round, so the file is no longer in use.
        DeleteFileA(logFile.c_str());
        StartLogger(2);
        // Written by the workers and read by the loop below, hence atomic. The threads hold a
        // reference to it, so they must be joined before it goes out of scope.
        std::atomic<int> running{kWorkers};
        std::vector<std::thread> workers;
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([w, &running] {
                for (int i = 0; i < kLines; ++i) LogWrite(1, "Worker::Line", 9, "worker %d line %d", w, i);
                --running;
            });
        }
        // Keeps disturbing the logger until the last worker has logged its last line. Even turns
        // set level 3 and odd turns level 2, so the workers' lines of level 1 pass the level check
        // at either setting.
        for (int turn = 0; running > 0; ++turn) {
            if (restarting && turn % 2 == 0) CloseLogger();
            StartLogger(turn % 2 ? 2 : 3);
        }
        for (std::thread& worker : workers) worker.join();
        CloseLogger();
        std::vector<int> next(kWorkers, 0);
        size_t written = 0;
        for (const std::string& line : FileLines()) {
            int w = -1, i = -1;
            // A line that does not fit the pattern must be one of the logger's own. If it still
            // contains "Worker", it is a torn or mixed worker line and fails.
            if (sscanf(line.c_str(), "03/05/24 14:07:09.042 Worker::Line(9) <1>: worker %d line %d", &w, &i) != 2) {
                EXPECT_EQ(line.find("Worker"), std::string::npos) << line;
                continue;
            }
            // w is used as an index into next below, so a wrong number has to end the test here.
            ASSERT_TRUE(w >= 0 && w < kWorkers) << line;
            // sscanf ignores what follows the last number, so the whole line is built again and
            // compared to catch trailing remains of another line.
            EXPECT_EQ(line, std::string(kStamp) + "Worker::Line(9) <1>: worker " + std::to_string(w) + " line " +
                                std::to_string(i));
            // A worker's lines come in its order, none twice; with logging ended a while, some are not written.
            EXPECT_GE(i, next[w]) << line;
            next[w] = i + 1;
            ++written;
        }
        if (!restarting) {
            // 4 workers with 1500 lines each make 6000.
            EXPECT_EQ(written, static_cast<size_t>(kWorkers * kLines));
        }
    }
}

TEST_F(LoggerTest, MessageIsFormattedOnce) {
    StartLogger(1);
    // The argument itself contains percent signs. If the finished message were used as a format
    // once more, its %s and %d would read arguments that do not exist.
    LogWrite(1, "Test::Percent", 3, "%d%% of %s", 50, "100%s%d");
    EXPECT_EQ(LastFileLine(), std::string(kStamp) + "Test::Percent(3) <1>: 50% of 100%s%d");
}

struct LongMessageCase {
    size_t length;
    bool hostHandler;
    bool written;   // false: the line is written with an empty message
    int reported;   // calls of the host's handler
};

class LoggerLongMessages : public LoggerTest, public testing::WithParamInterface<LongMessageCase> {};

// The run-time's default handler would end the host's process: only a handler the host gave hears of it.
TEST_P(LoggerLongMessages, OverLongMessageIsWrittenEmpty) {
    const LongMessageCase c = GetParam();
    if (c.hostHandler) g_hostInvalidParameterHandler = CountingHandler;
    StartLogger(1);
    const std::string message(c.length, 'x');
    LogWrite(1, "Test::Long", 11, "%s", message.c_str());
    // The line itself appears even when its message is dropped, so the log still shows which place
    // tried to write.
    EXPECT_EQ(LastFileLine(), std::string(kStamp) + "Test::Long(11) <1>: " + (c.written ? message : ""));
    EXPECT_EQ(g_handlerCalls, c.reported);
}

// 1023 characters are the most a message can have; 1024 is the first length that is dropped, and
// it is reported once. Without a handler, 5000 characters are dropped silently.
INSTANTIATE_TEST_SUITE_P(Lengths, LoggerLongMessages,
                         testing::Values(LongMessageCase{1023, true, true, 0}, LongMessageCase{1024, true, false, 1},
                                         LongMessageCase{5000, false, false, 0}));

TEST_F(LoggerTest, OverLongLineIsCutButKeepsItsLineBreak) {
    StartLogger(1);
    const std::string function(2100, 'f');
    LogWrite(1, function.c_str(), 1, "first");
    LogWrite(1, "Test::Next", 2, "second");
    const auto lines = FileLines();
    ASSERT_GE(lines.size(), 2u);
    // The length without the line break. The stamp takes 22 characters and the function name the
    // other 2023, so the line number, the level and the message are all cut off. The next line
    // must still start on its own.
    EXPECT_EQ(lines[lines.size() - 2].size(), 2045u);
    EXPECT_EQ(lines.back(), std::string(kStamp) + "Test::Next(2) <1>: second");
}

TEST_F(LoggerTest, LinesWaitForAFolderThatCannotBeWrittenYet) {
    const std::string later = folder.File("later");
    // The folder does not exist yet, so the file cannot be opened and the lines stay in the
    // logger's queue.
    logger_testing::SetLogFileName(later + "\\Vantrel.log");
    StartLogger(1);
    CLogger* logger = *InitLogger(nullptr);
    ASSERT_NE(logger, nullptr);
    // The two start lines are already waiting, so the queue overflows by two and both are dropped.
    // The cast is needed because %u reads an unsigned int, while size_t may be wider.
    for (size_t i = 0; i < CLogger::kMaxQueuedLines; ++i) LogWrite(1, "Test::Queue", 1, "line %u", unsigned(i));
    EXPECT_EQ(logger->QueuedLines(), CLogger::kMaxQueuedLines);

    ASSERT_TRUE(CreateDirectoryA(later.c_str(), nullptr));
    // A waiting queue is tried again when the next line is logged; creating the folder alone
    // writes nothing.
    LogWrite(1, "Test::Queue", 2, "after");
    EXPECT_EQ(logger->QueuedLines(), 0u);
    const auto lines = SplitLines(ReadFileBytes(later + "\\Vantrel.log"));
    ASSERT_EQ(lines.size(), CLogger::kMaxQueuedLines);
    // The oldest lines gave way: the two start lines, then line 0 for "after".
    EXPECT_EQ(lines.front(), std::string(kStamp) + "Test::Queue(1) <1>: line 1");
    EXPECT_EQ(lines[lines.size() - 2], std::string(kStamp) + "Test::Queue(1) <1>: line " +
                                           std::to_string(CLogger::kMaxQueuedLines - 1));
    EXPECT_EQ(lines.back(), std::string(kStamp) + "Test::Queue(2) <1>: after");
}

TEST_F(LoggerTest, HostSinkTakesTheLinesAndNoFileIsMade) {
    // The module has to run before the logger starts, since the sink comes from the module's host
    // table.
    StartModule(true);
    StartLogger(2);
    LogWrite(1, "Test::Sink", 12, "x=%d", 5);
    StartLogger(1);
    CloseLogger();

    const auto lines = SinkLines();
    // Unlike the file, the sink gets neither the system version nor a closing line, and its lines
    // have no stamp. The module's name is passed as a separate argument, which the simulation
    // joins with a bar.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("framework_test|InitLogger(", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(") <2>: Plugin version 1.0.0.1"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "framework_test|Test::Sink(12) <1>: x=5");
    EXPECT_NE(lines[2].find(") <1>: DebugLevel changed 2 => 1"), std::string::npos) << lines[2];
    EXPECT_FALSE(FileExists(logFile));
}

TEST_F(LoggerTest, HostWithoutSinkGetsTheFile) {
    StartModule(false);
    StartLogger(1);
    LogWrite(1, "Test::File", 5, "to the file");
    EXPECT_EQ(sim.CountCalls(host_entry::LogSink), 0);
    EXPECT_EQ(LastFileLine(), std::string(kStamp) + "Test::File(5) <1>: to the file");
}

TEST_F(LoggerTest, LogFileIsNamedAfterTheModule) {
    logger_testing::SetLogFileName("");
    const std::string name = GetLogFileName();
    // The suffix compared below has 19 characters. A longer name proves that a folder stands
    // before it, and keeps the subtraction from wrapping around.
    ASSERT_GT(name.size(), 19u);
    EXPECT_EQ(name.substr(name.size() - 19), "\\framework_test.log");
    EXPECT_EQ(GetModuleBaseName(), "framework_test");
}

}  // namespace
