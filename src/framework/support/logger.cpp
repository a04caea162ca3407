#include "framework/support/logger.h"

#include <cstdarg>
#include <cstdio>

#include "framework/host/plugin_module.h"
#include "framework/support/version.h"

namespace {

constexpr size_t kMessageSize = 1024;  // a message of at most 1023 characters
constexpr size_t kLineSize = 2048;     // a finished line of at most 2047 characters

CLogger* g_logger = nullptr;
std::string g_logFileName;
std::string g_logFileNameForTests;
std::string g_sourceName;
void (*g_loggerClock)(SYSTEMTIME* now) = nullptr;

HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &module);
    return module;
}

// The full path of a module's file; empty when it cannot be read whole.
std::string ModulePath(HMODULE module) {
    char path[1024];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path) return {};
    return std::string(path, length);
}

bool IsFullPath(const std::string& name) {
    if (name.size() >= 2 && name[1] == ':') return true;
    return !name.empty() && (name[0] == '\\' || name[0] == '/');
}

bool HasHostSink() { return g_pluginModule && g_pluginModule->HasHostEntry<host_entry::LogSink>(); }

// The module's workers (the database writer, the mail sender, the pair-file loaders) log beside the
// host's thread, which may meanwhile change the level or end logging: one lock guards the logger's
// life, its waiting lines, its file and the source name. It is a critical section, which enters
// again on the thread that holds it (a level change writes its own line) and never throws.
class LOGGER_LOCK {
public:
    LOGGER_LOCK() { EnterCriticalSection(&Section()); }
    ~LOGGER_LOCK() { LeaveCriticalSection(&Section()); }
    LOGGER_LOCK(const LOGGER_LOCK&) = delete;
    LOGGER_LOCK& operator=(const LOGGER_LOCK&) = delete;

private:
    static CRITICAL_SECTION& Section() {
        static struct SECTION {
            SECTION() { InitializeCriticalSection(&section); }
            CRITICAL_SECTION section;
        } lock;
        return lock.section;
    }
};

// A line for the host's sink, and the source it is given with.
std::string SinkLine(int level, const char* function, unsigned long line, const char* message) {
    char text[kLineSize];
    snprintf(text, sizeof text, "%s(%lu) <%d>: %s", function ? function : "", line, level, message);
    if (g_sourceName.empty()) g_sourceName = GetModuleBaseName();
    return text;
}

void CallSink(const std::string& source, const std::string& text) {
    g_pluginModule->CallHost<host_entry::LogSink>(source.c_str(), text.c_str());
}

// A message that does not fit is written empty rather than cut, so that a cut message is never taken
// for a whole one. The host hears of it only through a handler it gave us: the run-time's default
// handler would end the host's process.
void FormatBounded(char (&message)[kMessageSize], const char* format, va_list args) {
    message[0] = '\0';
    if (!format) return;
    const int length = vsnprintf(message, sizeof message, format, args);
    if (length >= 0 && static_cast<size_t>(length) < sizeof message) return;
    message[0] = '\0';
    if (g_hostInvalidParameterHandler) {
        g_hostInvalidParameterHandler(L"(\"Buffer too small\", 0)", L"LogWrite", nullptr, 0, 0);
    }
}

// GetVersionEx answers with the version the executable was built for, not the running system's. The line
// is one of the two that start the log, both under the name of the function that starts the logger.
void WriteOsVersion(CLogger& logger) {
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto getVersion = ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
    if (!getVersion || getVersion(&info) != 0) info = OSVERSIONINFOW{};
    info.szCSDVersion[sizeof info.szCSDVersion / sizeof info.szCSDVersion[0] - 1] = L'\0';
    char servicePack[256] = {};
    if (!WideCharToMultiByte(CP_ACP, 0, info.szCSDVersion, -1, servicePack, sizeof servicePack, nullptr, nullptr)) {
        servicePack[0] = '\0';
    }
    logger.WriteLine(logger.Level(), "InitLogger", __LINE__, "OS version %lu:%lu:%lu %lu %s", info.dwMajorVersion,
                     info.dwMinorVersion, info.dwBuildNumber, info.dwPlatformId, servicePack);
}

}  // namespace

CLogger::CLogger(int level, const std::string& fileName) : m_level(level) {
    const std::string executable = ModulePath(nullptr);
    if (executable.empty() || fileName.empty()) return;
    if (IsFullPath(fileName)) {
        m_filePath = fileName;
    } else {
        m_filePath = executable.substr(0, executable.find_last_of("\\/") + 1) + fileName;
    }
}

CLogger::~CLogger() { Close(); }

int CLogger::GetLevel() {
    LOGGER_LOCK lock;
    CLogger* logger = *InitLogger(nullptr);
    return logger ? logger->m_level : 0;
}

void CLogger::WriteLine(int level, const char* function, unsigned long line, const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    FormatBounded(message, format, args);
    va_end(args);
    WriteMessage(level, function, line, message);
}

void CLogger::WriteMessage(int level, const char* function, unsigned long line, const char* message) {
    if (!function) function = "";
    LOGGER_LOCK lock;
    if (HasHostSink()) {
        const std::string text = SinkLine(level, function, line, message);
        CallSink(g_sourceName, text);
        return;
    }
    char text[kLineSize];
    SYSTEMTIME now = {};
    (g_loggerClock ? g_loggerClock : GetLocalTime)(&now);
    const int length = snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d.%03d %s(%lu) <%d>: %s\r\n",
                                now.wMonth, now.wDay, now.wYear % 100, now.wHour, now.wMinute, now.wSecond,
                                now.wMilliseconds, function, line, level, message);
    if (length < 0) return;
    if (static_cast<size_t>(length) >= sizeof text) {
        // Cut, but still a line of its own: the next line must not run on in the same one.
        text[sizeof text - 3] = '\r';
        text[sizeof text - 2] = '\n';
    }
    m_queue.emplace_back(text);
    while (m_queue.size() > kMaxQueuedLines) m_queue.pop_front();
}

void CLogger::Flush() {
    LOGGER_LOCK lock;
    if (m_queue.empty()) return;
    if (m_file == INVALID_HANDLE_VALUE) {
        if (m_filePath.empty()) return;
        m_file = CreateFileA(m_filePath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file == INVALID_HANDLE_VALUE) return;  // the lines wait for the next flush
    }
    while (!m_queue.empty()) {
        std::string& text = m_queue.front();
        OutputDebugStringA(text.c_str());
        DWORD written = 0;
        const BOOL ok = WriteFile(m_file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        if (!ok || written < text.size()) {
            text.erase(0, written);  // what was written stays written; the rest waits
            return;
        }
        m_queue.pop_front();
    }
}

void CLogger::Close() {
    LOGGER_LOCK lock;
    if (m_file == INVALID_HANDLE_VALUE) return;
    try {
        WriteLine(m_level, "CLogger::Close", __LINE__, "Logging stopped");
        Flush();
    } catch (...) {
        // The file is closed all the same.
    }
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
}

CLogger** InitLogger(int* level) {
    if (!level) return &g_logger;
    LOGGER_LOCK lock;
    try {
        if (!g_logger) {
            if (*level <= 0) return &g_logger;
            g_logger = new CLogger(*level, GetLogFileName());
            if (!HasHostSink()) WriteOsVersion(*g_logger);
            g_logger->WriteLine(g_logger->Level(), "InitLogger", __LINE__, "Plugin version %s",
                                GetModuleVersionString(OwnModule(), "FileVersion").c_str());
            g_logger->Flush();
        } else if (*level <= 0) {
            CloseLogger();
        } else if (*level != g_logger->Level()) {
            const int oldLevel = g_logger->Level();
            g_logger->SetLevel(*level);
            g_logger->WriteLine(*level, "InitLogger", __LINE__, "DebugLevel changed %d => %d", oldLevel, *level);
            g_logger->Flush();
        }
    } catch (...) {
        // Logging is a diagnostic: it never takes the host down.
    }
    return &g_logger;
}

CLogger** CloseLogger() {
    LOGGER_LOCK lock;
    CLogger** slot = InitLogger(nullptr);
    delete *slot;
    *slot = nullptr;
    return slot;
}

void LogWrite(int level, const char* function, unsigned long line, const char* format, ...) {
    // The host's sink is called after the lock is left: a worker waiting in the host must not hold the
    // host's thread at the lock.
    std::string source, sinkLine;
    try {
        LOGGER_LOCK lock;
        CLogger* logger = g_logger;
        if (!logger || logger->Level() < level) return;
        char message[kMessageSize];
        va_list args;
        va_start(args, format);
        FormatBounded(message, format, args);
        va_end(args);
        if (HasHostSink()) {
            sinkLine = SinkLine(level, function, line, message);
            source = g_sourceName;
        } else {
            logger->WriteLine(level, function, line, "%s", message);
            logger->Flush();
        }
    } catch (...) {
        // As above: a line that cannot be kept is dropped.
        return;
    }
    if (!sinkLine.empty()) CallSink(source, sinkLine);
}

std::string GetLogFileName() {
    if (!g_logFileNameForTests.empty()) return g_logFileNameForTests;
    if (g_logFileName.empty()) {
        const std::string path = ModulePath(OwnModule());
        if (path.empty()) return {};
        const size_t folderEnd = path.find_last_of("\\/");
        size_t extension = path.find_last_of('.');
        if (extension == std::string::npos || (folderEnd != std::string::npos && extension < folderEnd)) {
            extension = path.size();
        }
        g_logFileName = path.substr(0, extension) + ".log";
    }
    return g_logFileName;
}

std::string GetModuleBaseName() {
    const std::string path = ModulePath(OwnModule());
    const size_t folderEnd = path.find_last_of("\\/");
    std::string name = folderEnd == std::string::npos ? path : path.substr(folderEnd + 1);
    const size_t extension = name.find_last_of('.');
    if (extension != std::string::npos) name.resize(extension);
    return name;
}

namespace logger_testing {
void SetLogFileName(const std::string& path) { g_logFileNameForTests = path; }
void SetClock(void (*clock)(SYSTEMTIME* now)) { g_loggerClock = clock; }
}  // namespace logger_testing
