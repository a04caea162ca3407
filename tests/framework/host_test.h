// A module whose copy of the host function table is the simulated terminal's, with a fresh market
// for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/host/plugin_module.h"
#include "hostsim.h"

class HostTest : public testing::Test {
protected:
    void SetUp() override {
        sim.Reset();
        Start();
    }
    void TearDown() override {
        module.reset();
        sim.Reset();
    }

    // Copies the terminal's table into a new module (again after a test changed the table) and
    // forgets the calls of the start-up.
    void Start() {
        module.reset();
        module = std::make_unique<CVemoPluginModule>(GetModuleHandleA(nullptr));
        PLUGIN_CALLBACK_TABLE callbacks;
        memset(&callbacks, 0, sizeof callbacks);
        callbacks.size = sizeof callbacks;
        // The base module refuses every host after it copied the table, which is all these tests need.
        module->InitEx(nullptr, &sim.Functions(), &callbacks, "", kHostInterfaceVersion, 0, nullptr, nullptr, 0);
        sim.ClearCalls();
    }

    HostSim& sim = HostSim::Instance();
    HostMarket& market = HostSim::Instance().Market();
    std::unique_ptr<CVemoPluginModule> module;
};
