/*
 * Copies the stored options of a rollover kind into plain records, so that a run works from its
 * own values. POSITION_ROLLOVER_SETTINGS::FromSettings fills the shared base part first, then the
 * position rollover's fields, and takes the REPO part from REPO_RATE_SETTINGS::FromSettings. Some
 * options are read by the given kind and others have one value for all kinds, so a new field must
 * use the getter that suits it.
 */
#include "rollover/common/position_rollover_settings.h"

#include "framework/support/settings.h"
#include "settings/vantrel_settings.h"

REPO_RATE_SETTINGS REPO_RATE_SETTINGS::FromSettings(int rolloverKind) {
    REPO_RATE_SETTINGS rates;
    rates.autoSelectRepoRateSign = CVantrel_RolloverOptions::GetAutoSelectRepoRateSign(rolloverKind);
    rates.useRepoTemplates = CVantrel_RolloverOptions::GetUseRepoTemplates(rolloverKind);
    rates.considerLongAndShortPosSummary = CVantrel_RolloverOptions::GetConsiderLongAndShortPosSummary(rolloverKind);
    // With templates switched off the map stays empty; RepoTemplateRate hands the switch to the
    // lookup along with it.
    if (rates.useRepoTemplates) rates.repoTemplates = CVantrel_RolloverOptions::GetRepoTemplates(rolloverKind);
    return rates;
}

POSITION_ROLLOVER_SETTINGS POSITION_ROLLOVER_SETTINGS::FromSettings(int rolloverKind) {
    POSITION_ROLLOVER_SETTINGS s;
    // Assigns only the base part of the record; the fields declared in the derived struct keep
    // their defaults until set below.
    static_cast<ROLLOVER_KIND_SETTINGS&>(s) = ROLLOVER_KIND_SETTINGS::FromSettings(rolloverKind);
    s.rolloverKind = rolloverKind;
    s.onlyMarginalClients = CVantrel_RolloverOptions::GetOnlyMarginalClients(rolloverKind);
    s.excludeRolloverLongPositions = CVantrel_RolloverOptions::GetExcludeRolloverLongPositions(rolloverKind);
    s.enableSubClients = CVantrel_RolloverOptions::GetEnableSubClients();
    s.onlyMoneyLongPos = CVantrel_RolloverOptions::GetOnlyMoneyLongPos();
    s.separateMovingCashPositions = CVantrel_RolloverOptions::GetSeparateMovingCashPositions();
    s.movePosOnlyByMarginalSec = CVantrel_RolloverOptions::GetMovePosOnlyByMarginalSec();
    s.alwaysMoveLongPos = CVantrel_RolloverOptions::GetAlwaysMoveLongPos();
    s.moveShortPosWithValuationLessOne = CVantrel_RolloverOptions::GetMoveShortPosWithValuationLessOne();
    s.minimizeCntTrade4MoveLongPos = CVantrel_RolloverOptions::GetMinimizeCntTrade4MoveLongPos();
    s.maxValue4MoveLongPos = CVantrel_RolloverOptions::GetMaxValue4MoveLongPos();
    // The classes and the least discount are read from the position rollover's slot whatever kind
    // was passed in, unlike the per-side values below.
    s.rolloverClasses = CVantrel_RolloverOptions::GetRolloverClasses(kRolloverPosition);
    s.minRolloverDiscount = CVantrel_RolloverOptions::GetMinRolloverDiscount(kRolloverPosition, kLongSlot);
    // The slot constants double as indexes into the two-element arrays, long being 0 and short 1.
    for (int side = kLongSlot; side <= kShortSlot; ++side) {
        s.allowRolloverByOtherSecs[side] = CVantrel_RolloverOptions::GetAllowRolloverByOtherSecs(rolloverKind, side);
        s.refundRate[side] = CVantrel_RolloverOptions::GetRefundRate(rolloverKind, side);
    }
    s.intClientsQuotes = CVantrel_RolloverOptions::GetIntClientsQuotes();
    // The getter may return null, which a std::string must not be assigned from; the field then
    // stays empty.
    if (const char* main = CVantrel_ClosingSettings::GetMainClosePositionCurrencyCode()) {
        s.mainClosePositionCurrencyCode = main;
    }
    if (const char* cross = CSettings::GetCurrencyForCrossRate()) s.currencyForCrossRate = cross;
    s.donorMoneyPosCurrCode = CVantrel_RolloverOptions::GetDonorMoneyPosCurrCode();
    s.donorMoneyPosTag = CVantrel_RolloverOptions::GetDonorMoneyPosTag();
    s.checkAsset4SingleDonor = CVantrel_RolloverOptions::GetCheckAsset4SingleDonor();
    s.useDonorCodesFromFile = CVantrel_RolloverOptions::GetUseDonorCodesFromFile();
    // The donor list and the file name are both copied regardless of useDonorCodesFromFile, so the
    // reader of the record has to look at that switch.
    s.donors = CVantrel_RolloverOptions::GetDonors();
    s.donorCodesFile = CVantrel_RolloverOptions::GetDonorCodesFile();
    s.donorsOrders.toFile = CVantrel_RolloverOptions::GetSaveDonorsOrdersTri(rolloverKind);
    s.donorsOrders.folder = CVantrel_RolloverOptions::GetDonorsOrdersTri(rolloverKind);
    s.additionalLongCommission = CVantrel_RolloverOptions::GetAdditionalLongCommission();
    s.additionalShortCommission = CVantrel_RolloverOptions::GetAdditionalShortCommission();
    s.repoRates = REPO_RATE_SETTINGS::FromSettings(rolloverKind);
    s.clientsSecPriority = CVantrel_RolloverOptions::GetClientsSecPriority();
    return s;
}

std::string GetDonorCurrency(const POSITION_ROLLOVER_SETTINGS& settings) {
    // An empty cross-rate currency is what FromSettings leaves when the host names none, and it
    // selects the donors' money position currency; that one may be empty too.
    return settings.currencyForCrossRate.empty() ? settings.donorMoneyPosCurrCode : settings.currencyForCrossRate;
}
