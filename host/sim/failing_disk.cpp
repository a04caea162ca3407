/*
 * Makes a module's file changes under one folder fail the way a chosen disk fault would. The
 * FailingDisk constructor fills one shared state with the real kernel32 functions and then points
 * the module's import slots at the hooks; the destructor puts the slots back. A hook judges a call
 * by its path, or by the handles recorded when files were opened or duplicated, and hands calls
 * outside the folder to the real function. Flushes also record each file's bytes, which
 * AfterPowerCut answers. As the state is shared by the process, constructing a second FailingDisk
 * replaces the settings of the first.
 */
#include "failing_disk.h"

#include "kernel_imports.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

using CreateFileAFn = HANDLE(WINAPI*)(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
using WriteFileFn = BOOL(WINAPI*)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED);
using FlushFileBuffersFn = BOOL(WINAPI*)(HANDLE);
using DuplicateHandleFn = BOOL(WINAPI*)(HANDLE, HANDLE, HANDLE, LPHANDLE, DWORD, BOOL, DWORD);
using CloseHandleFn = BOOL(WINAPI*)(HANDLE);
using MoveFileExAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, DWORD);
using MoveFileAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR);
using CopyFileAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, BOOL);
using DeleteFileAFn = BOOL(WINAPI*)(LPCSTR);
using CreateDirectoryAFn = BOOL(WINAPI*)(LPCSTR, LPSECURITY_ATTRIBUTES);
using WriteProfileStringAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR);
using WriteProfileSectionAFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR);

// The lock guards the counters, sets and maps, which hooks on different threads change. It is not
// recursive, so nothing that takes it may be called while it is held.
struct FailingDiskState {
    std::mutex lock;
    std::string folder;  // full path, lower case, ended by a backslash
    DiskFault fault = DiskFault::Full;
    // Room left for writes, copies and the growth of profile files together. Deleting or shrinking
    // a file gives nothing back.
    uint64_t freeBytes = 0;
    // Counts refused calls and also writes that were stored only in part.
    int failedWrites = 0;
    // Handles opened for writing under the folder, and their duplicates. Only writes through these
    // use up freeBytes.
    std::set<HANDLE> handlesUnder;
    // LosesUnflushed: the path each handle under the folder was opened with, and each file's bytes as its
    // last flush left them, by its full lower-case path.
    std::map<HANDLE, std::string> pathOf;
    std::map<std::string, std::string> flushed;
    // Handles flushed while their file could not be opened for reading; FailingCloseHandle reads
    // the file once the handle is closed.
    std::set<HANDLE> readAtClose;
    // Flushes wait while held (HoldFlushes).
    bool holdFlushes = false;
    // Raised before a flush looks at holdFlushes, so a flush that need not wait is counted for a
    // moment too.
    int flushesHeld = 0;

    // The real functions. The constructor fills them before it redirects any slot, so a hook has
    // something to call from its first use.
    CreateFileAFn createFile = nullptr;
    WriteFileFn writeFile = nullptr;
    FlushFileBuffersFn flushFileBuffers = nullptr;
    DuplicateHandleFn duplicateHandle = nullptr;
    CloseHandleFn closeHandle = nullptr;
    MoveFileExAFn moveFileEx = nullptr;
    MoveFileAFn moveFile = nullptr;
    CopyFileAFn copyFile = nullptr;
    DeleteFileAFn deleteFile = nullptr;
    CreateDirectoryAFn createDirectory = nullptr;
    WriteProfileStringAFn writeProfileString = nullptr;
    WriteProfileSectionAFn writeProfileSection = nullptr;
};

// The hooks must have the exact signatures of the Windows functions and so cannot be handed an
// object; they reach their state through this function.
FailingDiskState& DiskState() {
    static FailingDiskState state;
    return state;
}

// Gives different spellings of one path the same key: with the current folder C:\Sim, both
// "Data/A.txt" and "c:\sim\data\a.TXT" become "c:\sim\data\a.txt". If the full path cannot be had
// or does not fit, the path as given is used. Null or empty gives an empty string.
std::string FullLowerPath(const char* path) {
    if (!path || !path[0]) return std::string();
    char full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    std::string result = length && length < sizeof full ? std::string(full, length) : std::string(path);
    for (char& c : result) c = c == '/' ? '\\' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return result;
}

bool UnderFailingFolder(const char* path) {
    const std::string full = FullLowerPath(path);
    const std::string& folder = DiskState().folder;
    // The folder ends in a backslash, so "c:\data\" covers "c:\data\x" but neither "c:\database\x"
    // nor "c:\data" itself.
    return !full.empty() && full.compare(0, folder.size(), folder) == 0;
}

// The error of a change the fault refuses outright; 0 on a full disk, which refuses only bytes.
DWORD RefusalError() {
    switch (DiskState().fault) {
        case DiskFault::ReadOnly: return ERROR_ACCESS_DENIED;
        case DiskFault::FolderRemoved: return ERROR_PATH_NOT_FOUND;
        // FlushFails and LosesUnflushed come here too: their files can be created, moved and
        // deleted as usual.
        default: return 0;
    }
}

// Takes the lock itself, so it must be called without it. The error is set last, so that nothing
// done here can overwrite it before the caller reads it.
bool Refuse(DWORD error) {
    {
        std::lock_guard<std::mutex> guard(DiskState().lock);
        ++DiskState().failedWrites;
    }
    SetLastError(error);
    return false;
}

// A missing file counts as 0 bytes. A copy from one then needs no room and fails in the real
// function, and a new profile file counts as growth from nothing.
uint64_t FileSizeOf(const char* path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

HANDLE WINAPI FailingCreateFileA(LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE templateFile) {
    FailingDiskState& state = DiskState();
    // Dispositions that create or empty a file change the disk even when the access asked for is
    // only reading.
    const bool writes = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0 ||
                        disposition == CREATE_ALWAYS || disposition == CREATE_NEW || disposition == TRUNCATE_EXISTING;
    if (!writes || !UnderFailingFolder(path)) {
        return state.createFile(path, access, share, security, disposition, flags, templateFile);
    }
    // Refused before the real call, so an existing file is not emptied. A full disk passes this
    // point, since opening a file takes no bytes; its writes fail later.
    if (const DWORD error = RefusalError()) {
        Refuse(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = state.createFile(path, access, share, security, disposition, flags, templateFile);
    if (file != INVALID_HANDLE_VALUE) {
        std::lock_guard<std::mutex> guard(state.lock);
        state.handlesUnder.insert(file);
        state.pathOf[file] = FullLowerPath(path);
        // A file made anew holds nothing a flush kept.
        if (disposition == CREATE_ALWAYS || disposition == CREATE_NEW || disposition == TRUNCATE_EXISTING) {
            state.flushed.erase(FullLowerPath(path));
        }
    }
    return file;
}

// With 100 bytes free, a first write of 60 is stored whole, a second of 60 stores 40 and succeeds
// with 40 written, and a third fails with ERROR_DISK_FULL. The second and the third each add one
// to failedWrites.
BOOL WINAPI FailingWriteFile(HANDLE file, LPCVOID bytes, DWORD length, LPDWORD written, LPOVERLAPPED overlapped) {
    FailingDiskState& state = DiskState();
    DWORD room = length;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.handlesUnder.count(file)) {
            // The room is taken under the lock before the bytes are written, so two threads cannot
            // spend the same bytes. The minimum is at most length, so it fits a DWORD.
            room = static_cast<DWORD>(std::min<uint64_t>(length, state.freeBytes));
            state.freeBytes -= room;
        }
    }
    // Tested before the empty room, so a write of zero bytes still reaches the real function on a
    // full disk.
    if (room == length) return state.writeFile(file, bytes, length, written, overlapped);
    if (room == 0) {
        if (written) *written = 0;
        return Refuse(ERROR_DISK_FULL);
    }
    // The write that meets the end of the room stores what fits and answers success, as a disk that fills
    // answers; only the next one fails.
    {
        std::lock_guard<std::mutex> guard(state.lock);
        ++state.failedWrites;
    }
    return state.writeFile(file, bytes, room, written, overlapped);
}

// The whole file as it is now, read through its path; false when it cannot be opened for reading (a
// handle of the writer shares no reading).
bool ReadWhole(const std::string& path, std::string& text) {
    FailingDiskState& state = DiskState();
    // Sharing reading, writing and deletion lets this open succeed beside a writer's handle,
    // provided the writer shares reading. The real functions are used, so this handle is not
    // tracked.
    HANDLE file = state.createFile(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    text.clear();
    char chunk[65536];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read) text.append(chunk, read);
    state.closeHandle(file);
    return true;
}

// Waits while flushes are held, applies the fault, then reads the file and flushes it for real.
// The lock is released between these steps, so other threads can go on writing or lift the hold.
BOOL WINAPI FailingFlushFileBuffers(HANDLE file) {
    FailingDiskState& state = DiskState();
    std::string path;
    bool under = false;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        under = state.handlesUnder.count(file) != 0;
        if (under) ++state.flushesHeld;
    }
    if (!under) return state.flushFileBuffers(file);
    // Polled, not waited for on a condition: the thread library's own waits call the functions redirected
    // here, which take the lock.
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(state.lock);
            if (!state.holdFlushes) {
                --state.flushesHeld;
                const auto named = state.pathOf.find(file);
                // Copied while the lock is held, as another thread may close the handle and drop
                // its entry afterwards.
                if (named != state.pathOf.end()) path = named->second;
                break;
            }
        }
        Sleep(1);
    }
    // Refused before anything is recorded, so AfterPowerCut still answers the bytes of an earlier
    // flush.
    if (state.fault == DiskFault::FlushFails) return Refuse(ERROR_IO_DEVICE);
    // What the file holds as the flush begins is what it surely takes to the disk. A file that its writer
    // keeps from readers is read once the writer closes it.
    std::string text;
    const bool read = !path.empty() && ReadWhole(path, text);
    // The bytes read are kept only if the real flush succeeds; a failed one leaves the earlier
    // record in place.
    if (!state.flushFileBuffers(file)) return FALSE;
    std::lock_guard<std::mutex> guard(state.lock);
    if (read) {
        state.flushed[path] = std::move(text);
    } else if (!path.empty()) {
        state.readAtClose.insert(file);
    }
    return TRUE;
}

// A copy of a handle under the folder is under it too.
BOOL WINAPI FailingDuplicateHandle(HANDLE fromProcess, HANDLE handle, HANDLE toProcess, LPHANDLE copy, DWORD access,
                                   BOOL inherit, DWORD options) {
    FailingDiskState& state = DiskState();
    if (!state.duplicateHandle(fromProcess, handle, toProcess, copy, access, inherit, options)) return FALSE;
    std::lock_guard<std::mutex> guard(state.lock);
    // The copy takes the path along too, so a flush through either handle is recorded for the same
    // file, and closing one leaves the other tracked.
    if (copy && state.handlesUnder.count(handle)) {
        state.handlesUnder.insert(*copy);
        const auto named = state.pathOf.find(handle);
        if (named != state.pathOf.end()) state.pathOf[*copy] = named->second;
    }
    return TRUE;
}

BOOL WINAPI FailingCloseHandle(HANDLE handle) {
    FailingDiskState& state = DiskState();
    std::string readPath;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        // Forgotten before the real close: once a handle is closed, Windows may give the same
        // value to a file opened on another thread, and erasing it later would drop that new
        // entry.
        state.handlesUnder.erase(handle);
        const auto named = state.pathOf.find(handle);
        if (named != state.pathOf.end()) {
            if (state.readAtClose.erase(handle)) readPath = named->second;
            state.pathOf.erase(named);
        }
    }
    const BOOL closed = state.closeHandle(handle);
    std::string text;
    // Only after the close can the file be opened for reading, if the writer's handle did not
    // share it.
    if (!readPath.empty() && ReadWhole(readPath, text)) {
        std::lock_guard<std::mutex> guard(state.lock);
        state.flushed[readPath] = std::move(text);
    }
    return closed;
}

// A file moved takes its flushed bytes along.
BOOL Moved(BOOL moved, LPCSTR from, LPCSTR to) {
    // The move has already been made when this runs, so a failed one changes no record and keeps
    // its last error.
    if (!moved) return FALSE;
    FailingDiskState& state = DiskState();
    const std::string source = FullLowerPath(from), target = FullLowerPath(to);
    std::lock_guard<std::mutex> guard(state.lock);
    const auto flushed = state.flushed.find(source);
    if (flushed == state.flushed.end()) {
        // The moved file was not flushed, so what was kept for the file it replaced no longer
        // applies; AfterPowerCut then answers an empty string for the target.
        state.flushed.erase(target);
    } else {
        state.flushed[target] = std::move(flushed->second);
        state.flushed.erase(source);
    }
    return TRUE;
}

BOOL WINAPI FailingMoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    const DWORD error = RefusalError();
    // A move changes both folders, so either end under the failing one is enough to refuse it. On
    // a full disk it goes through, and no room is taken for it.
    if (error && (UnderFailingFolder(from) || UnderFailingFolder(to))) return Refuse(error);
    return Moved(DiskState().moveFileEx(from, to, flags), from, to);
}

BOOL WINAPI FailingMoveFileA(LPCSTR from, LPCSTR to) {
    const DWORD error = RefusalError();
    if (error && (UnderFailingFolder(from) || UnderFailingFolder(to))) return Refuse(error);
    return Moved(DiskState().moveFile(from, to), from, to);
}

BOOL WINAPI FailingCopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists) {
    FailingDiskState& state = DiskState();
    // Only the target matters: reading a source under the folder changes nothing there.
    if (!UnderFailingFolder(to)) return state.copyFile(from, to, failIfExists);
    if (const DWORD error = RefusalError()) return Refuse(error);
    const uint64_t size = FileSizeOf(from);
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (size > state.freeBytes) {
            // A copy that does not fit still uses up the room: with 100 bytes free, a file of 150
            // is refused and the next write of even one byte fails.
            state.freeBytes = 0;
        } else {
            state.freeBytes -= size;
            return state.copyFile(from, to, failIfExists);
        }
    }
    // The platform removes a copy it could not finish.
    return Refuse(ERROR_DISK_FULL);
}

// The kept bytes are dropped only after the real delete succeeds, so a failed delete leaves the
// record as it was.
BOOL WINAPI FailingDeleteFileA(LPCSTR path) {
    const DWORD error = RefusalError();
    if (error && UnderFailingFolder(path)) return Refuse(error);
    if (!DiskState().deleteFile(path)) return FALSE;
    std::lock_guard<std::mutex> guard(DiskState().lock);
    DiskState().flushed.erase(FullLowerPath(path));
    return TRUE;
}

BOOL WINAPI FailingCreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security) {
    // No room is checked, so a full disk still lets folders be made.
    const DWORD error = RefusalError();
    if (error && UnderFailingFolder(path)) return Refuse(error);
    return DiskState().createDirectory(path, security);
}

// A profile write rewrites its whole file: on a full disk the file keeps what fitted of the growth.
template <typename Write>
BOOL ProfileWrite(LPCSTR file, Write write) {
    if (!UnderFailingFolder(file)) return write();
    if (const DWORD error = RefusalError()) return Refuse(error);
    FailingDiskState& state = DiskState();
    // The profile functions write from inside the system, not through the module's import slots,
    // so FailingWriteFile does not see their bytes. The file's growth is measured instead.
    const uint64_t before = FileSizeOf(file);
    const BOOL ok = write();
    const uint64_t after = FileSizeOf(file);
    std::lock_guard<std::mutex> guard(state.lock);
    if (after <= before) return ok;
    if (after - before <= state.freeBytes) {
        state.freeBytes -= after - before;
        return ok;
    }
    // With 100 bytes before, 160 after and 20 free, the file is cut to 120 bytes and the call
    // fails.
    const uint64_t cut = before + state.freeBytes;
    state.freeBytes = 0;
    HANDLE handle = state.createFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER at;
        at.QuadPart = static_cast<LONGLONG>(cut);
        SetFilePointerEx(handle, at, nullptr, FILE_BEGIN);
        SetEndOfFile(handle);
        state.closeHandle(handle);
    }
    // Counted here and not through Refuse, because the lock is already held and Refuse would take
    // it again.
    ++state.failedWrites;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

BOOL WINAPI FailingWritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
    // The lambda captures by reference, which works because ProfileWrite calls it before
    // returning.
    return ProfileWrite(file, [&] { return DiskState().writeProfileString(section, key, value, file); });
}

BOOL WINAPI FailingWritePrivateProfileSectionA(LPCSTR section, LPCSTR values, LPCSTR file) {
    return ProfileWrite(file, [&] { return DiskState().writeProfileSection(section, values, file); });
}

// One redirected function: its name in kernel32, the hook, and the address of the FailingDiskState
// pointer that keeps the real function.
struct Redirect {
    const char* name;
    void* hook;
    void** original;
};

// The one list that both the constructor and the destructor follow. A new hook needs its pointer
// in FailingDiskState and an entry here, or it is not installed.
std::vector<Redirect> Redirects() {
    FailingDiskState& s = DiskState();
    return {
        {"CreateFileA", reinterpret_cast<void*>(&FailingCreateFileA), reinterpret_cast<void**>(&s.createFile)},
        {"WriteFile", reinterpret_cast<void*>(&FailingWriteFile), reinterpret_cast<void**>(&s.writeFile)},
        {"FlushFileBuffers", reinterpret_cast<void*>(&FailingFlushFileBuffers),
         reinterpret_cast<void**>(&s.flushFileBuffers)},
        {"DuplicateHandle", reinterpret_cast<void*>(&FailingDuplicateHandle),
         reinterpret_cast<void**>(&s.duplicateHandle)},
        {"CloseHandle", reinterpret_cast<void*>(&FailingCloseHandle), reinterpret_cast<void**>(&s.closeHandle)},
        {"MoveFileExA", reinterpret_cast<void*>(&FailingMoveFileExA), reinterpret_cast<void**>(&s.moveFileEx)},
        {"MoveFileA", reinterpret_cast<void*>(&FailingMoveFileA), reinterpret_cast<void**>(&s.moveFile)},
        {"CopyFileA", reinterpret_cast<void*>(&FailingCopyFileA), reinterpret_cast<void**>(&s.copyFile)},
        {"DeleteFileA", reinterpret_cast<void*>(&FailingDeleteFileA), reinterpret_cast<void**>(&s.deleteFile)},
        {"CreateDirectoryA", reinterpret_cast<void*>(&FailingCreateDirectoryA),
         reinterpret_cast<void**>(&s.createDirectory)},
        {"WritePrivateProfileStringA", reinterpret_cast<void*>(&FailingWritePrivateProfileStringA),
         reinterpret_cast<void**>(&s.writeProfileString)},
        {"WritePrivateProfileSectionA", reinterpret_cast<void*>(&FailingWritePrivateProfileSectionA),
         reinterpret_cast<void**>(&s.writeProfileSection)},
    };
}

// For each function of the list that the module imports from kernel32, `visit(slot, redirect)`.
template <typename Visit>
void ForEachKernelImport(HMODULE module, Visit visit) {
    for (const Redirect& redirect : Redirects()) {
        // A function the module does not import has no slot and is passed over.
        if (void** slot = KernelImportSlot(module, redirect.name)) visit(slot, redirect);
    }
}

}  // namespace

FailingDisk::FailingDisk(HMODULE module, const std::string& folder, DiskFault fault, uint64_t freeBytes)
    : m_module(module ? module : GetModuleHandleA(nullptr)) {
    FailingDiskState& state = DiskState();
    // Whatever the module does not import is still called through the real function.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    for (const Redirect& redirect : Redirects()) *redirect.original = reinterpret_cast<void*>(GetProcAddress(kernel, redirect.name));
    // "C:\Data" and "C:\Data\" both end up as "c:\data\", the form UnderFailingFolder compares
    // with.
    std::string path = FullLowerPath(folder.c_str());
    if (!path.empty() && path.back() != '\\') path += '\\';
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.folder = path;
        state.fault = fault;
        // A disk that fails only its flushes, or only loses what they did not take, has room for every byte.
        state.freeBytes = fault == DiskFault::FlushFails || fault == DiskFault::LosesUnflushed ? UINT64_MAX : freeBytes;
        // Clears what an earlier FailingDisk left. flushesHeld is not reset, as each waiting flush
        // takes back its own count.
        state.failedWrites = 0;
        state.handlesUnder.clear();
        state.pathOf.clear();
        state.flushed.clear();
        state.readAtClose.clear();
        state.holdFlushes = false;
    }
    // Done last, because a hook can run on another thread as soon as its slot is changed. The
    // slot's old value is saved first, so that the destructor can put it back.
    ForEachKernelImport(m_module, [](void** slot, const Redirect& redirect) {
        *redirect.original = *slot;
        SetImportSlot(slot, redirect.hook);
    });
}

FailingDisk::~FailingDisk() {
    ForEachKernelImport(m_module, [](void** slot, const Redirect& redirect) {
        // A slot that something else has redirected since is left alone; restoring it would undo
        // that later change.
        if (*slot == redirect.hook) SetImportSlot(slot, *redirect.original);
    });
    std::lock_guard<std::mutex> guard(DiskState().lock);
    // A folder no ordinary path lies under, for calls still inside a hook. An empty string would
    // not do, as every path begins with it.
    DiskState().folder = "\\\\?\\nothing fails\\";
    DiskState().handlesUnder.clear();
    DiskState().pathOf.clear();
    // Lets flushes that are still waiting go on; otherwise their threads would poll forever.
    DiskState().holdFlushes = false;
}

// The file's bytes as of its last recorded flush. The empty string stands both for a file with no
// such record and for one flushed while empty.
std::string FailingDisk::AfterPowerCut(const std::string& path) const {
    std::lock_guard<std::mutex> guard(DiskState().lock);
    const auto flushed = DiskState().flushed.find(FullLowerPath(path.c_str()));
    return flushed == DiskState().flushed.end() ? std::string() : flushed->second;
}

// Flushes already waiting notice a release at their next poll, after a sleep of about a
// millisecond. Only flushes of handles under the folder wait.
void FailingDisk::HoldFlushes(bool hold) {
    std::lock_guard<std::mutex> guard(DiskState().lock);
    DiskState().holdFlushes = hold;
}

// Lets a caller that holds flushes wait until one has arrived before it goes on.
int FailingDisk::FlushesHeld() const {
    std::lock_guard<std::mutex> guard(DiskState().lock);
    return DiskState().flushesHeld;
}

int FailingDisk::FailedWrites() const {
    std::lock_guard<std::mutex> guard(DiskState().lock);
    return DiskState().failedWrites;
}
