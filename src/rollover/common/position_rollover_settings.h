// The settings a position rollover run reads, copied once when the run starts: the run goes on with the
// values it started with, whatever changes the settings meanwhile, and the engine needs no settings
// object. The margin-position rollover's stages take theirs the same way by their own kind, and the FX
// rollover its REPO rates.
#pragma once

#include <cstdint>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "records/client_keys.h"
#include "records/settings_records.h"
#include "settings/codes_filter.h"
#include "settings/rollover_kind_settings.h"
#include "settings/settings_decisions.h"

// How one rollover kind signs its REPO rates and takes them from the REPO templates.
struct REPO_RATE_SETTINGS {
    // "AutoSelectRepoRateSign": the short side's rate negative, the long side's positive.
    bool autoSelectRepoRateSign = false;
    // "UseRepoTemplates".
    bool useRepoTemplates = false;
    // "ConsiderLongAndShortPosSummary" (kinds 0 and 3).
    bool considerLongAndShortPosSummary = false;
    std::map<std::string, REPO_TEMPLATE> repoTemplates;

    double SignedRate(int side, double rate) const {
        if (!autoSelectRepoRateSign) return rate;
        return side == 1 ? -std::fabs(rate) : std::fabs(rate);
    }
    // The template's rate of the client at the amount; kNotSetValue when none answers.
    double RepoTemplateRate(const char* clientCode, int64_t amount, bool isLong) const {
        return LookUpRepoTemplateRate(useRepoTemplates, repoTemplates, clientCode, amount, isLong);
    }

    static REPO_RATE_SETTINGS FromSettings(int rolloverKind);
};

// Where a position rollover run's donors' follow-up orders go, as its settings said when it started:
// into the day's transaction files in `folder` ("SaveDonorsOrdersTri" and "DonorsOrdersTri" of the
// transaction-file slot), else to the host. A run of another kind sends them all to the host.
struct DONORS_ORDERS_FILE {
    bool toFile = false;
    std::string folder;
};

// What every rollover run reads of its kind (the client filter, the rates and broker references by
// slot, the clients' own parameters), and what the position rollover reads beside it.
struct POSITION_ROLLOVER_SETTINGS : ROLLOVER_KIND_SETTINGS {
    int rolloverKind = 0;

    // ----- which clients and positions a run takes
    // "OnlyMarginalClients" and "ExcludeRolloverLongPositions" of the kind.
    bool onlyMarginalClients = false;
    bool excludeRolloverLongPositions = false;
    bool enableSubClients = false;
    bool onlyMoneyLongPos = false;
    bool separateMovingCashPositions = false;
    bool movePosOnlyByMarginalSec = false;
    int alwaysMoveLongPos = 0;
    int moveShortPosWithValuationLessOne = 0;
    int minimizeCntTrade4MoveLongPos = 0;
    double maxValue4MoveLongPos = 0;
    // The position rollover's own classes ("MovingClasses") and the least discount of its long side.
    std::set<std::string> rolloverClasses;
    double minRolloverDiscount = 0;
    // Whether a client's positions outside its priority list may roll, by side (0 long, 1 short).
    bool allowRolloverByOtherSecs[2] = {true, true};
    std::map<std::string, std::vector<std::string>> clientsSecPriority;
    std::map<std::string, double> intClientsQuotes;

    // "MainClosePositionCurrencyCode" of the closing: of several currencies a client short of money may
    // hold its positions in, the one its cash is rolled in (GetClientPositionCurrency).
    std::string mainClosePositionCurrencyCode;

    // ----- the donors
    // The host's currency of cross rates; empty when it names none.
    std::string currencyForCrossRate;
    std::string donorMoneyPosCurrCode;
    std::string donorMoneyPosTag;
    int checkAsset4SingleDonor = 0;
    bool useDonorCodesFromFile = false;
    std::vector<FIRM_CLIENT> donors;
    std::string donorCodesFile;
    DONORS_ORDERS_FILE donorsOrders;

    // "AdditionalLongCommission" and "AdditionalShortCommission": added to the host's fee of a client's
    // order that sells (rolls a long position) and of one that buys.
    double additionalLongCommission = 0;
    double additionalShortCommission = 0;
    double AdditionalCommission(bool sell) const { return sell ? additionalLongCommission : additionalShortCommission; }

    // ----- the kind's refund rates by parameter slot, and the signs and templates of its REPO rates
    double refundRate[2] = {0, 0};
    REPO_RATE_SETTINGS repoRates;

    // Only the position rollover leaves clients' long positions out.
    bool IsExcludedFromLongRollover(const char* clientCode) const {
        return RolloverKindFacts(rolloverKind).filterExcludesLong && codesFilter &&
               codesFilter->IsExcludedForLong(clientCode);
    }
    // The client's own priority list, else that of "DEFAULT_CLIENT"; null when neither is there.
    const std::vector<std::string>* FindClientSecPriority(const char* clientCode) const {
        return LookUpClientSecPriority(clientsSecPriority, clientCode);
    }

    // The settings of the rollover kind as they stand now; a module without settings gives the defaults
    // a record starts with.
    static POSITION_ROLLOVER_SETTINGS FromSettings(int rolloverKind);
};

// The currency the donors' money is counted in: the terminal's currency for cross rates, else the
// donors' money position's.
std::string GetDonorCurrency(const POSITION_ROLLOVER_SETTINGS& settings);
