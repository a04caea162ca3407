// The input of one FX (currency) position rollover run: the clients, the class and trade account of
// their orders, the currency whose negative positions are rolled, the two steps and the donor. The
// module core fills it for one command, the dialog loads from and saves to it, the engine reads it.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "records/client_keys.h"
#include "records/currency_record.h"
#include "rollover/common/position_rollover_settings.h"
#include "rollover/common/rollover_ports.h"
#include "settings/rollover_kind_settings.h"

// Step modes: which value the user entered, the other one being derived.
constexpr int kFxStepPriceMode = 1;
constexpr int kFxStepRateMode = 2;

class FX_ROLLOVER_PARAMS {
public:
    FX_ROLLOVER_PARAMS();

    const std::set<FIRM_CLIENT_TAG>& GetClients() const { return m_clients; }
    void SetClients(const std::set<FIRM_CLIENT_TAG>& clients);
    const char* GetClassCode() const { return m_classCode; }
    void SetClassCode(const char* code);
    bool IsAutoSelectAccount() const { return m_autoSelectAccount != 0; }
    void SetAutoSelectAccount(int flag) { m_autoSelectAccount = static_cast<unsigned char>(flag); }
    const char* GetAccount() const { return m_account; }
    void SetAccount(const char* code);
    const char* GetCurrency() const { return m_currency; }
    void SetCurrency(const char* code);

    // Steps 0 and 1; any other step gives false, 0, 0.0 or null, and is not set. Any side but 1 is
    // side 0.
    bool IsStepEnabled(int step) const;
    void SetStepEnabled(int step, bool flag);
    // which 0: the main instrument, 1: the small-lot one.
    const char* GetStepInstrument(int step, int which) const;
    void SetStepInstruments(int step, const char* main, const char* smallLot);
    int GetStepMode(int step) const;
    void SetStepMode(int step, int mode);
    bool IsStepDefaultValues(int step) const;
    void SetStepDefaultValues(int step, bool flag);
    // The price of a step's orders on a side.
    double GetStepValue1(int step, int side) const;
    void SetStepValue1(int step, int side, double price);
    // The rate of a step's orders on a side, a fraction.
    double GetStepValue2(int step, int side) const;
    void SetStepValue2(int step, int side, double rate);

    const char* GetDonorClient() const { return m_donorClient; }
    void SetDonorClient(const char* code);
    const char* GetDonorAccount() const { return m_donorAccount; }
    void SetDonorAccount(const char* code);

    // What the run asks the user and whom it tells; without ports every question has its refused answer.
    const ROLLOVER_PORTS& GetPorts() const;
    void SetPorts(std::shared_ptr<const ROLLOVER_PORTS> ports) { m_ports = std::move(ports); }

private:
    struct Step {
        unsigned char enabled = 1;
        char main[13] = {};
        char smallLot[13] = {};
        int mode = kFxStepPriceMode;
        unsigned char defaultValues = 0;
        double price[2];
        double rate[2];
    };
    Step* StepAt(int step);
    const Step* StepAt(int step) const;

    std::set<FIRM_CLIENT_TAG> m_clients;
    char m_classCode[13] = {};
    unsigned char m_autoSelectAccount = 0;
    char m_account[13] = {};
    char m_currency[5] = {};
    Step m_steps[2];
    char m_donorClient[13] = {};
    char m_donorAccount[13] = {};
    std::shared_ptr<const ROLLOVER_PORTS> m_ports;
};

// The settings an FX rollover run reads, taken once at its start: those of section "VantrelFX" and of
// the FX rollover's kind and market slot. The price subscription takes them the same way.
struct FX_ROLLOVER_SETTINGS {
    bool useTwoStepSchema = false;             // "UseTwoStepSchema"
    bool firstByClearingRequirements = false;  // "RolloverFxFirstByClearingRquirements"
    std::string partner;                       // "Partner"
    std::set<std::string> checkTags;           // "CheckTags"
    std::set<std::string> currencies;          // "Currencies"
    // The small-lot class ("UseRolloverFxFractQtyClass", "RolloverFxFractQtyClassCode").
    bool useSmallLotClass = false;
    std::string smallLotClassCode;
    // The currency pairs of section "VantrelFX_Pairs".
    CURRENCY_RECORD_SET currencyPairs;
    // Repo rates, broker references and the clients' own rates of the FX kind; the signs and templates
    // of its REPO rates.
    ROLLOVER_KIND_SETTINGS kind;
    REPO_RATE_SETTINGS repoRates;
    // "SummarizeCurrCode".
    std::string summarizeCurrCode;
    // "OfflineMode": the kills of the clients' active orders go in any form of the class (KillOrder).
    bool offlineMode = false;

    // The small-lot class code; null when the run uses no small-lot class.
    const char* SmallLotClassCode() const { return useSmallLotClass ? smallLotClassCode.c_str() : nullptr; }

    static FX_ROLLOVER_SETTINGS FromSettings();
};

// Asks the host for the current parameters that the FX rollover reads (its step instruments, the cross
// rates, the classes' base prices, settle dates and codes). Nothing while the FX market is off.
int SubscribeFxParams();
