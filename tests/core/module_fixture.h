// A started application module over the simulated terminal with a test clock, a settings file written
// from a text, a journal of its own and a market of margin clients; passes and connection as the
// terminal drives them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/plugin_module.h"
#include "framework/support/module_clock.h"
#include "store/storage_controller.h"
#include "core/vantrel_module.h"
#include "hostsim.h"
#include "settings/vantrel_settings.h"
#include "temp_folder.h"
#include "test_clock.h"

// The firm of the fixture's market, and the settlement code its clients' limits are kept under.
inline constexpr const char* kFirm = "MC0001";
inline constexpr const char* kTag = "EQTV";

using test_support::g_now;
using test_support::TestClock;

// A local calendar time on a fixed day (day 0) or the days after it.
inline time_t At(int hh, int mm, int ss, int day = 0) {
    tm local = {};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 12 + day;
    local.tm_hour = hh;
    local.tm_min = mm;
    local.tm_sec = ss;
    local.tm_isdst = -1;
    return mktime(&local);
}

// A number written with "," between groups and "." before the decimals, in the module's separators.
inline std::string Local(const std::string& number) {
    char sample[64];
    const std::string probe = CVemoPluginModule::FormatDouble(sample, sizeof sample, 1234.5, 1, true, true);
    const std::string group = probe.substr(1, probe.size() - 6);
    const std::string decimal = probe.substr(probe.size() - 2, 1);
    std::string text;
    for (char c : number) text += c == ',' ? group : c == '.' ? decimal : std::string(1, c);
    return text;
}

// What the margin-call engine sent: kind/send type/client.
// With a common text: kind/send type/client/text. With a text dialog, which the stand-in shows the
// text "Composed" in as a sender would: kind/send type/client/the text sent, or "kept back" on Cancel.
inline std::vector<std::string> g_sends;
inline void RecordSend(int kind, int sendType, CVantrel_MarginRow& row, const std::string* text,
                       const MCALL_SEND_PORTS& ports) {
    char line[160];
    snprintf(line, sizeof line, "%d/%d/%s", kind, sendType, row.GetClientCode());
    std::string sent = line;
    if (text) sent += "/" + *text;
    if (ports.dialog) {
        std::string typed = "Composed";
        sent += ports.dialog(nullptr, kind, false, row.GetClientCode(), typed) ? "/" + typed : "/kept back";
    }
    g_sends.push_back(sent);
}

class ModuleTest : public testing::Test {
protected:
    void SetUp() override { Begin(""); }
    void TearDown() override {
        module.reset();
        storage_testing::SetJournalPath("");
        module_testing::SetClock(nullptr);
        sim.Reset();
    }

    virtual void Begin(const std::string& iniText) {
        module.reset();
        sim.Reset();
        g_now = test_support::kClockStart;
        module_testing::SetClock(TestClock);
        iniPath = folder.NewFile("vantrel", ".ini", "[Vantrel2]\r\n" + iniText);
        storage_testing::SetJournalPath(folder.File("Vantrel.dat"));
        sim.Market().AddFirm(kFirm);
        BuildMarket();
        module = std::make_unique<CVantrel_Module>(GetModuleHandleA(nullptr), sendMarginCall);
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        int code = 0;
        char text[256] = {};
        if (beforeStart) beforeStart();
        ASSERT_TRUE(module->InitEx(nullptr, &sim.Functions(), &callbacks, iniPath, kHostInterfaceVersion, 0, &code, text,
                                   sizeof text))
            << text;
        settings = module->GetSettings();
        storage = module->GetStorage();
    }

    virtual void BuildMarket() = 0;
    void AddClient(const char* code, int marketType, int clientType, double cash) {
        SimMarginClient& c = sim.Market().AddMarginClient(kFirm, code, "", clientType);
        c.marketType = marketType;
        c.cash = cash;
    }

    void Connect() {
        sim.Market().connected = true;
        module->OnHostEvent(kHostEventConnected, nullptr, nullptr, nullptr);
    }
    void Pass() {
        module->OnStartMarginalCalculation();
        int argument = 0;
        for (const SimMarginClient& c : sim.Market().marginClients) {
            module->OnCalculateMarginalRow(c.firm.c_str(), c.client.c_str(), c.currency.c_str(), c.tag.c_str(),
                                           c.limitKind, argument++);
        }
        module->OnStopMarginalCalculation();
    }

    HostSim& sim = HostSim::Instance();
    TempFolder folder;
    std::string iniPath;
    // Hears the module's margin-call notices; a fixture that records them stands `RecordSend` (or a sender
    // of its own) in before Begin.
    MarginCallSender sendMarginCall = SendMarginCall;
    // Runs once the settings file is written, just before the terminal starts the module.
    std::function<void()> beforeStart;
    std::unique_ptr<CVantrel_Module> module;
    CVantrel_Settings* settings = nullptr;
    CVantrel_StorageController* storage = nullptr;
};
