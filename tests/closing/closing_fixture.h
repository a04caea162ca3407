// What the closing tests share: the simulated terminal in English for the notices, a store of the
// test's own with a firm in "SUR", and the order form through which closing orders reach the terminal.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "closing/orders/close_order.h"
#include "closing/orders/closing_run_settings.h"
#include "closing/orders/rule_choice.h"
#include "host_test.h"
#include "settings/vantrel_settings.h"
#include "../store/store_fixture.h"
#include "trans_roles.h"

namespace closing_test {

// The permission bytes from a text of seven '0'/'1'.
inline CLOSE_PERMISSIONS Permissions(const char* bits) {
    CLOSE_PERMISSIONS p;
    unsigned char* bytes[] = {&p.ByFundsLevel,        &p.ByMarginLevel,           &p.CurrencyPositions, &p.Derivatives,
                              &p.DerivativesBySpotParams, &p.DerivativesByFutParams, &p.Options};
    for (int i = 0; i < 7; ++i) *bytes[i] = bits[i] == '1' ? 1 : 0;
    return p;
}

// A store of the test's own, in which the last pass reported firm "F1" in "SUR".
[[nodiscard]] inline std::unique_ptr<TestStore> SurFirmStore() {
    auto store = std::make_unique<TestStore>();
    store->NotePassFirm("F1", "SUR", "");
    return store;
}

// The stock market most closing tests start from: firm "F1" with its shares class "TQBR", and a store of
// the test's own with that firm in "SUR".
[[nodiscard]] inline std::unique_ptr<TestStore> PrepareStockMarket(HostMarket& market) {
    market.AddFirm("F1");
    market.AddClass("TQBR", "Shares", "F1");
    return SurFirmStore();
}

// A store of the test's own (none until the test makes it), and the closing run's record of the settings as
// they stand, over that store.
template <class Store = TestStore>
class OwnStore {
protected:
    CLOSING_RUN_SETTINGS RunSettings() const { return CLOSING_RUN_SETTINGS::FromSettings(store.get()); }

    std::unique_ptr<Store> store;
};

// Firm "F1" with its shares class "TQBR" (SBER) and futures class "SPBFUT", a store with the firm in
// "SUR", and settings that close futures by their risk parameters counting the active orders of
// derivatives clients. Every marginal row and asset taken from the terminal is given back.
class DerivativesMarketTest : public HostTest, protected OwnStore<> {
protected:
    void PrepareDerivativesMarket() {
        settings = std::make_unique<CVantrel_Settings>();
        settings->SetCloseFuturesByFutRiskParams(true);
        settings->SetConsiderActiveOrders(SettingsIndexOfClient(2, 1), true);
        store = PrepareStockMarket(market);
        market.AddClass("SPBFUT", "Futures", "F1");
        market.AddSecurity("TQBR", "SBER").row.type = 1;
    }
    void FinishTest() override {
        EXPECT_EQ(market.LiveMarginalRows(), 0);
        EXPECT_EQ(market.LiveMarginalAssets(), 0);
        store.reset();
        settings.reset();
    }

    std::unique_ptr<CVantrel_Settings> settings;
};

// A new-order form of the class whose fields the terminal's fills read: class, security, account, side,
// price, quantity and client.
inline SimTransForm& AddCloseOrderForm(HostMarket& market, const char* classCode) {
    SimTransForm& form = market.AddTransaction(classCode, 1, 4);
    form.desc.extra = 1;
    for (auto [name, role] : std::vector<std::pair<const char*, int>>{{"CLASSCODE", kRoleClass},
                                                                      {"SECCODE", kRoleSec},
                                                                      {"ACCOUNT", kRoleAccount},
                                                                      {"OPERATION", kRoleSide},
                                                                      {"PRICE", kRolePrice},
                                                                      {"QUANTITY", kRoleQty},
                                                                      {"CLIENT_CODE", kRoleClient}}) {
        form.AddField(name, 0).field.roleFlags = role;
    }
    return form;
}

// Answers the next message box with a list by pressing the button, and keeps its caption.
inline void AnswerNextBox(HostSim& sim, int button, std::vector<std::string>& captions) {
    sim.Script().modalActions.push_back([&captions, button](HWND dialog) {
        char caption[128] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        captions.push_back(caption);
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
}

}  // namespace closing_test

// The closing calculation's tests: notices read in English, and a store of the test's own when it makes one.
class ClientClosing : public HostTest, protected closing_test::OwnStore<> {
protected:
    void PrepareTest() override { UseLanguage(LANG_ENGLISH, SUBLANG_ENGLISH_US); }
};
