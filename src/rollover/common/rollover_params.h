// The parameters of one position rollover run, as its dialog sets them and its engine reads them.
// The module keeps a copy between the first run and the run that makes the orders.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "records/client_keys.h"
#include "records/rollover_kinds.h"
#include "rollover/common/position_rollover_settings.h"
#include "rollover/common/rollover_ports.h"

// Order kinds a run makes (the "Use classes" choice), by the names of its dialog's choices.
constexpr int kOrderKindRps = kTransRps;
constexpr int kOrderKindRpsCcp = kTransRpsCcp;
constexpr int kOrderKindRepo = kTransRepo;
constexpr int kOrderKindRepoM = kTransRepoM;
constexpr int kOrderKindRepoCcp = kTransCcp;

// Price modes of a run.
enum RolloverPriceMode : int {
    kPriceLastTrade = 1,
    kPricePrevClose = 2,
    kPriceManual = 3,
    kPriceViaStartDiscount = 4,
    kPriceViaDiscount = 5,
};

// Which side of the positions a run rolls.
enum RolloverPositionsType : int { kRollLong = 0, kRollShort = 1, kRollAll = 2 };

// Marks a start discount or compensation the user left empty.
constexpr double kRolloverNotGiven = 1e50;

class ROLLOVER_PARAMS {
public:
    explicit ROLLOVER_PARAMS(int rolloverKind = 0) : m_rolloverKind(rolloverKind) {}

    int GetRolloverKind() const { return m_rolloverKind; }
    int GetSettlementDay() const { return m_settlementDay; }
    void SetSettlementDay(int day) { m_settlementDay = day; }
    const std::set<FIRM_CLIENT_TAG>& GetClients() const { return m_clients ? *m_clients : NoClients(); }
    void SetClients(const std::set<FIRM_CLIENT_TAG>& clients) {
        m_clients = std::make_shared<const std::set<FIRM_CLIENT_TAG>>(clients);
    }
    int GetPositionsType() const { return m_positionsType; }
    void SetPositionsType(int type) { m_positionsType = type; }
    int GetClassesMode() const { return m_classesMode; }
    void SetClassesMode(int mode) { m_classesMode = mode; }
    int GetPriceMode() const { return m_priceMode; }
    void SetPriceMode(int mode) { m_priceMode = mode; }
    const std::list<FIRM_CLIENT>& GetDonors() const { return m_donors; }
    // Each key is replaced by the module's stored copy of it when the module has stored it.
    void SetDonors(const std::list<FIRM_CLIENT>& donors);
    bool IsAccountMatchesClientCode() const { return m_accountMatchesClientCode; }
    void SetAccountMatchesClientCode(bool on) { m_accountMatchesClientCode = on; }
    const std::string& GetDonorAccount() const { return m_donorAccount; }
    void SetDonorAccount(const std::string& account) { m_donorAccount = account; }
    const std::set<FIRM_CLIENT_TAG>& GetInternalClosingClients() const { return m_internalClosingClients; }
    void SetInternalClosingClients(const std::set<FIRM_CLIENT_TAG>& clients) { m_internalClosingClients = clients; }
    void SetRepoDays(uint16_t days) { m_repoDays = days; }
    const std::string& GetSettleCode1() const { return m_settleCode1; }
    void SetSettleCode1(const std::string& code) { m_settleCode1 = code; }
    const std::string& GetSettleCode2() const { return m_settleCode2; }
    void SetSettleCode2(const std::string& code) { m_settleCode2 = code; }
    void SetRepoRate(double rate) { m_repoRate = rate; }
    double GetRepoRate() const { return m_repoRate; }
    void SetUseClientRepoRates(bool on) { m_useClientRepoRates = on; }
    bool IsUseClientRepoRates() const { return m_useClientRepoRates; }
    bool IsAutoDiscountForLong() const { return m_autoDiscountForLong; }
    void SetAutoDiscountForLong(bool on) { m_autoDiscountForLong = on; }
    double GetStartDiscount() const { return m_startDiscount; }
    bool HasStartDiscount() const;
    void SetStartDiscount(double discount) { m_startDiscount = discount; }
    double GetCompensation() const { return m_compensation; }
    void SetCompensation(double compensation) { m_compensation = compensation; }
    const std::string& GetReference() const { return m_reference; }
    void SetReference(const std::string& reference) { m_reference = reference; }
    const std::string& GetPartnerFirm() const { return m_partnerFirm; }
    const std::string& GetPartnerName() const { return m_partnerName; }
    void SetPartner(const std::string& firm, const std::string& name) {
        m_partnerFirm = firm;
        m_partnerName = name;
    }

    // The settings the run reads, which its caller takes when the run starts
    // (POSITION_ROLLOVER_SETTINGS::FromSettings) and the copies of the run share. Without them a run
    // reads what a module without settings would.
    const POSITION_ROLLOVER_SETTINGS& GetSettings() const { return m_settings ? *m_settings : NoSettings(); }
    void SetSettings(std::shared_ptr<const POSITION_ROLLOVER_SETTINGS> settings) { m_settings = std::move(settings); }
    // What the run asks the user and whom it tells, shared by the copies of the parameters; without
    // ports every question has its refused answer.
    const ROLLOVER_PORTS& GetPorts() const { return m_ports ? *m_ports : NoPorts(); }
    void SetPorts(std::shared_ptr<const ROLLOVER_PORTS> ports) { m_ports = std::move(ports); }
    void SetSettings(POSITION_ROLLOVER_SETTINGS settings) {
        m_settings = std::make_shared<const POSITION_ROLLOVER_SETTINGS>(std::move(settings));
    }

    // The settings' own rate of the client for the side first (always for the long side of a run of
    // all positions), then the settings' default of the long side, else the run's rate.
    double GetClientRepoRate(const char* clientCode, int side) const;
    // The client's own term from the settings, else the run's.
    uint16_t GetClientRepoDays(const char* clientCode, int side) const;

    // Positions the user chose not to roll in the checking run; the run that makes the orders, which
    // asks nothing, leaves them out too. Kept with the pending copy of the run.
    void DeclinePosition(const std::string& clientCode, int secIndex) const {
        m_declined.insert(std::make_pair(clientCode, secIndex));
    }
    bool IsPositionDeclined(const std::string& clientCode, int secIndex) const {
        return m_declined.count(std::make_pair(clientCode, secIndex)) != 0;
    }
    // Adds the positions declined in another copy of the run (one that a part of the run worked on).
    void KeepDeclinedOf(const ROLLOVER_PARAMS& other) const {
        if (&other != this) m_declined.insert(other.m_declined.begin(), other.m_declined.end());
    }

private:
    int m_rolloverKind;
    int m_settlementDay = 0;
    // Shared by the copies: the engine copies a run's parameters for each client it rolls over, and the
    // client set never changes after it is set.
    std::shared_ptr<const std::set<FIRM_CLIENT_TAG>> m_clients;
    static const std::set<FIRM_CLIENT_TAG>& NoClients() {
        static const std::set<FIRM_CLIENT_TAG> none;
        return none;
    }
    std::shared_ptr<const POSITION_ROLLOVER_SETTINGS> m_settings;
    static const POSITION_ROLLOVER_SETTINGS& NoSettings() {
        static const POSITION_ROLLOVER_SETTINGS none;
        return none;
    }
    std::shared_ptr<const ROLLOVER_PORTS> m_ports;
    static const ROLLOVER_PORTS& NoPorts() {
        static const ROLLOVER_PORTS none;
        return none;
    }
    int m_positionsType = kRollShort;
    int m_classesMode = kOrderKindRps;
    int m_priceMode = kPriceLastTrade;
    std::list<FIRM_CLIENT> m_donors;
    bool m_accountMatchesClientCode = false;
    std::string m_donorAccount;
    std::set<FIRM_CLIENT_TAG> m_internalClosingClients;
    uint16_t m_repoDays = 1;
    std::string m_settleCode1;
    std::string m_settleCode2;
    double m_repoRate = 0;
    bool m_useClientRepoRates = true;
    bool m_autoDiscountForLong = false;
    double m_startDiscount = 0;
    double m_compensation = 0;
    std::string m_reference;
    std::string m_partnerFirm;
    std::string m_partnerName;
    mutable std::set<std::pair<std::string, int>> m_declined;
};
