// Loading and saving the module's settings file: the sample book's settings read into the module and
// written back, on a file just written (the platform looks at such a file again on every read) and on
// one whose time of change was set an hour back.
//
//   settings_file_bench.exe [MOST-REPEATS]      (default 50)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_module.h"
#include "bench_support.h"
#include "settings/vantrel_settings.h"

namespace settings_file_bench {

namespace {

std::string ReadSample() {
    std::ifstream in(VANTREL_SAMPLES_DIR "/vantrel.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SetBack(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time = {{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= 3600ull * 10000000ull;
    const FILETIME hourAgo = {time.LowPart, time.HighPart};
    SetFileTime(file, nullptr, nullptr, &hourAgo);
    CloseHandle(file);
}

}  // namespace

int main(int argc, char** argv) {
    const int most = argc > 1 ? atoi(argv[1]) : 50;
    const std::string sample = ReadSample();
    if (most <= 0 || sample.empty()) {
        fprintf(stderr, "usage: settings_file_bench [MOST-REPEATS] (and the sample's vantrel.ini beside the sources)\n");
        return 2;
    }
    HostSim& sim = HostSim::Instance();
    sim.Reset();
    sim.SetRecording(false);
    const std::string folder = bench::TempFolder("settings_file_bench");
    const std::string ini = folder + "\\vantrel.ini";
    bench::WriteText(ini, sample);
    storage_testing::SetJournalPath(folder + "\\Vantrel.dat");
    auto module = bench::StartModule("settings_file_bench", ini);
    if (!module || !VantrelSettings()) return 1;
    CVantrel_Settings& settings = *VantrelSettings();

    bool loaded = true;
    bool saved = true;
    auto fresh = [&] { bench::WriteText(ini, sample); };
    auto old = [&] {
        bench::WriteText(ini, sample);
        SetBack(ini);
    };
    auto load = [&] { loaded = settings.Load(ini.c_str(), false) && loaded; };
    auto save = [&] { saved = settings.Save(ini.c_str()) && saved; };
    const bench::Sample loadFresh = bench::PerOperation(bench::kRuns, most, fresh, load);
    const bench::Sample loadOld = bench::PerOperation(bench::kRuns, most, old, load);
    const bench::Sample saveFresh = bench::PerOperation(bench::kRuns, most, fresh, save);
    const bench::Sample saveOld = bench::PerOperation(bench::kRuns, most, old, save);

    const double aim = most >= 50 ? 20 : 0;
    bench::Timed("settings file", "load of a file just written", loadFresh, 1e3, "ms", aim);
    bench::Timed("settings file", "load of an older file", loadOld, 1e3, "ms", aim);
    bench::Timed("settings file", "save over a file just written", saveFresh, 1e3, "ms", aim);
    bench::Timed("settings file", "save over an older file", saveOld, 1e3, "ms", aim);
    // The password library, which the module keeps loaded once a password was read or written, keeps
    // the platform's cryptography library loaded with it: the same with the process holding that too, as a
    // terminal that uses it does, shows no other cost left.
    HMODULE crypto = LoadLibraryA("crypt32.dll");
    bench::Shown("settings file", "load of a file just written, cryptography held",
                 bench::PerOperation(bench::kRuns, most, fresh, load), 1e3, "ms");
    bench::Shown("settings file", "save over a file just written, cryptography held",
                 bench::PerOperation(bench::kRuns, most, fresh, save), 1e3, "ms");
    if (crypto) FreeLibrary(crypto);
    bench::Counted("settings file", "loads and saves that succeeded", loaded && saved ? 1 : 0, "all", loaded && saved);

    module.reset();
    storage_testing::SetJournalPath("");
    DeleteFileA(ini.c_str());
    DeleteFileA((folder + "\\Vantrel.dat").c_str());
    RemoveDirectoryA(folder.c_str());
    sim.Reset();
    return bench::Failed() ? 1 : 0;
}

}  // namespace settings_file_bench
