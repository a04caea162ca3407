// A module whose copy of the host function table is the simulated terminal's, with a fresh market
// for every test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/host/plugin_module.h"
#include "hostsim.h"

class HostTest : public testing::Test {
protected:
    // Most tests want the module running from the start; some decide themselves when it starts, with
    // which table and which settings file, or run without one at all.
    enum class Startup { InSetUp, ByTest };
    explicit HostTest(Startup startup = Startup::InSetUp) : m_startup(startup) {}

    void SetUp() override {
        sim.Reset();
        PrepareTest();
        if (m_startup == Startup::InSetUp) Start();
    }
    void TearDown() override {
        FinishTest();
        module.reset();
        sim.Reset();
    }

    // A fixture's own work around each test. PrepareTest runs on the fresh terminal before the module
    // starts, so what the terminal answers at start-up is already scripted; FinishTest runs while the
    // module and the terminal are still there, so what the test left behind can be checked before the
    // reset forgets it.
    virtual void PrepareTest() {}
    virtual void FinishTest() {}

    // Copies the terminal's table into a new module (again after a test changed the table) and
    // forgets the calls of the start-up.
    void Start() { Start(sim.Functions()); }
    // Tests that script a host answer start with a changed copy of the table; the module reads its
    // own settings from `iniPath`.
    void Start(const HOST_FUNCTION_TABLE& table, const std::string& iniPath = "") {
        module.reset();
        module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
        PLUGIN_CALLBACK_TABLE callbacks = {};
        callbacks.size = sizeof callbacks;
        // The base module refuses every host after it copied the table, which is all these tests need.
        module->InitEx(nullptr, &table, &callbacks, iniPath, kHostInterfaceVersion, 0, nullptr, nullptr, 0);
        sim.ClearCalls();
    }

    // The language the terminal answers to queries 3 and 4.
    void UseLanguage(WORD language, WORD sub) {
        sim.Script().language = language;
        sim.Script().subLanguage = sub;
    }

    HostSim& sim = HostSim::Instance();
    HostMarket& market = HostSim::Instance().Market();
    std::unique_ptr<CVemoPluginModule> module;

private:
    const Startup m_startup;
};
