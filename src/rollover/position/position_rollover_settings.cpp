/*
 * Copies the stored settings that a position rollover needs into plain value structs, so that a
 * run reads one fixed set of values and not the settings store.
 * POSITION_ROLLOVER_SETTINGS::FromSettings fills the part it inherits, then its own fields, then
 * the repo rates through REPO_RATE_SETTINGS::FromSettings. Some values are read for the given
 * rollover kind, some for the kind and a side, and the rest without either.
 */
#include "rollover/position/position_rollover_settings.h"

#include "settings/vantrel_settings.h"

REPO_RATE_SETTINGS REPO_RATE_SETTINGS::FromSettings(int rolloverKind) {
    REPO_RATE_SETTINGS rates;
    rates.autoSelectRepoRateSign = CVantrel_Settings::GetAutoSelectRepoRateSign(rolloverKind);
    rates.useRepoTemplates = CVantrel_Settings::GetUseRepoTemplates(rolloverKind);
    rates.considerLongAndShortPosSummary = CVantrel_Settings::GetConsiderLongAndShortPosSummary(rolloverKind);
    // With templates switched off the table stays as constructed; ApplyRepoTemplateRates returns
    // before it would look into it.
    if (rates.useRepoTemplates) rates.repoTemplates = CVantrel_Settings::GetRepoTemplates(rolloverKind);
    return rates;
}

POSITION_ROLLOVER_SETTINGS POSITION_ROLLOVER_SETTINGS::FromSettings(int rolloverKind) {
    POSITION_ROLLOVER_SETTINGS s;
    // Assigning through the base reference replaces only the inherited part, so the fields of this
    // struct are set separately below.
    static_cast<ROLLOVER_KIND_SETTINGS&>(s) = ROLLOVER_KIND_SETTINGS::FromSettings(rolloverKind);
    s.rolloverKind = rolloverKind;
    s.onlyMarginalClients = CVantrel_Settings::GetOnlyMarginalClients(rolloverKind);
    s.excludeRolloverLongPositions = CVantrel_Settings::GetExcludeRolloverLongPositions(rolloverKind);
    s.enableSubClients = CVantrel_Settings::GetEnableSubClients();
    s.onlyMoneyLongPos = CVantrel_Settings::GetOnlyMoneyLongPos();
    s.separateMovingCashPositions = CVantrel_Settings::GetSeparateMovingCashPositions();
    s.movePosOnlyByMarginalSec = CVantrel_Settings::GetMovePosOnlyByMarginalSec();
    s.alwaysMoveLongPos = CVantrel_Settings::GetAlwaysMoveLongPos();
    s.moveShortPosWithValuationLessOne = CVantrel_Settings::GetMoveShortPosWithValuationLessOne();
    s.minimizeCntTrade4MoveLongPos = CVantrel_Settings::GetMinimizeCntTrade4MoveLongPos();
    s.maxValue4MoveLongPos = CVantrel_Settings::GetMaxValue4MoveLongPos();
    // The first argument here and for the minimum discount is a fixed 0, so neither value follows
    // rolloverKind.
    s.rolloverClasses = CVantrel_Settings::GetRolloverClasses(0);
    s.minRolloverDiscount = CVantrel_Settings::GetMinRolloverDiscount(0, kLongSlot);
    // The bound is inclusive, so both slots are filled; the slot constants are also the array
    // indexes.
    for (int side = kLongSlot; side <= kShortSlot; ++side) {
        s.allowRolloverByOtherSecs[side] = CVantrel_Settings::GetAllowRolloverByOtherSecs(rolloverKind, side);
        s.refundRate[side] = CVantrel_Settings::GetRefundRate(rolloverKind, side);
    }
    s.intClientsQuotes = CVantrel_Settings::GetIntClientsQuotes();
    s.donorMoneyPosCurrCode = CVantrel_Settings::GetDonorMoneyPosCurrCode();
    s.donorMoneyPosTag = CVantrel_Settings::GetDonorMoneyPosTag();
    s.checkAsset4SingleDonor = CVantrel_Settings::GetCheckAsset4SingleDonor();
    s.useDonorCodesFromFile = CVantrel_Settings::GetUseDonorCodesFromFile();
    s.donors = CVantrel_Settings::GetDonors();
    s.donorCodesFile = CVantrel_Settings::GetDonorCodesFile();
    s.repoRates = REPO_RATE_SETTINGS::FromSettings(rolloverKind);
    // Without a settings object the priority list keeps its initial value.
    if (const CVantrel_Settings* settings = g_vantrelSettings) s.clientsSecPriority = settings->GetClientsSecPriority();
    return s;
}
