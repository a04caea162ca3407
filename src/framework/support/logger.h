// The module's diagnostic log: one logger at most, writing to the host's log sink (host entry 320)
// when the host offers one, else to a text file beside the module's own file. Any thread may log while
// the host's thread starts, changes or ends logging.
#pragma once

#include <windows.h>

#include <cstddef>
#include <list>
#include <string>

#ifdef __MINGW_PRINTF_FORMAT
#define VANTREL_PRINTF(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#else
#define VANTREL_PRINTF(fmt, args)
#endif

class CLogger {
public:
    // Lines waiting for a log file that cannot be opened are kept up to this count; older ones go first,
    // so that a log folder that stays unwritable cannot eat the host's memory.
    static constexpr size_t kMaxQueuedLines = 4096;

    CLogger(int level, const std::string& fileName);
    ~CLogger();
    CLogger(const CLogger&) = delete;
    CLogger& operator=(const CLogger&) = delete;

    // The level of the one logger, 0 while logging is off.
    static int GetLevel();

    // Formats one message (at most 1023 characters, else it is written empty) and writes it as a line.
    void WriteLine(int level, const char* function, unsigned long line, const char* format, ...)
        VANTREL_PRINTF(5, 6);
    // Appends the queued lines to the log file, opening it first when needed.
    void Flush();
    // Writes "Logging stopped" and closes the file, when it is open.
    void Close();

    int Level() const { return m_level; }
    void SetLevel(int level) { m_level = level; }
    size_t QueuedLines() const { return m_queue.size(); }

private:
    void WriteMessage(int level, const char* function, unsigned long line, const char* message);

    int m_level;
    std::string m_filePath;
    std::list<std::string> m_queue;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

// Creates the logger at a level above 0, applies a changed level, or ends logging at 0 or below;
// with a null level it only returns the logger slot.
CLogger** InitLogger(int* level);
// Ends logging; returns the logger slot.
CLogger** CloseLogger();
// Writes one line when a logger exists and its level is at least the line's level. The function is
// the caller's name as "Class::Method".
void LogWrite(int level, const char* function, unsigned long line, const char* format, ...) VANTREL_PRINTF(4, 5);

// The module's own file with the extension ".log"; empty while the module's path cannot be read.
std::string GetLogFileName();
// The module's file name without folder and extension: the source name of lines in the host's sink.
std::string GetModuleBaseName();

// Seams for tests: where the log file goes and which clock stamps the file lines.
namespace logger_testing {
void SetLogFileName(const std::string& path);  // empty: back to the module's own name
void SetClock(void (*clock)(SYSTEMTIME* now));  // null: the local time
}  // namespace logger_testing
