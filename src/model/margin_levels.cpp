/*
 * Turns a row's funds, margin level or funds adequacy into a level by testing the limits from the
 * worst to the mildest, so the first one crossed decides. In settings mode a limit whose notice is
 * switched off is passed over and a milder one is tried, so the same figures can give a milder
 * level than in plain mode. The row methods at the end pick the stored figures and hand them to
 * the free functions. Nothing is kept here: thresholds and send flags are read from the settings
 * at each call.
 */
#include "model/margin_levels.h"

#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "model/margin_row.h"
#include "settings/main_margin_calls.h"
#include "settings/margin_call_kinds.h"

namespace {

// Levels and thresholds are compared at two decimals.
constexpr uint16_t kLevelDecimals = 2;

// The comparison is strict: assets of 100 against a limit of 100 have not crossed it.
bool Below(double a, double b) { return DoubleLessPrec(a, b, kLevelDecimals); }
bool Above(double a, double b) { return DoubleGreaterPrec(a, b, kLevelDecimals); }

// These index the settings; they have the same numbers as the spot levels 0 to 2, but there is no
// status for the normal level.
constexpr int kStatusRestriction = 0;
constexpr int kStatusDemand = 1;
constexpr int kStatusClosing = 2;

// The derivatives settings of a variant: 0 on all positions, 1 on open positions. Levels 0 warning,
// 1 critical.
double SfrLevel(int variant, int level) {
    return variant == 0 ? CVantrel_MarginCallKinds::GetSFRLevel(level) : CVantrel_MarginCallKinds::GetSFRLevelFp(level);
}
bool SendSfr(int variant, int level) {
    return variant == 0 ? CVantrel_MarginCallKinds::GetSendSFRMsg(level)
                        : CVantrel_MarginCallKinds::GetSendSFRMsgFp(level);
}
bool DontSendSfrIfClgo(int variant) {
    return variant == 0 ? CVantrel_MarginCallKinds::GetDontSendSFRifCLGO()
                        : CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp();
}
double ValClgoForSfr(int variant) {
    return variant == 0 ? CVantrel_MarginCallKinds::GetValCLGOforSFR() : CVantrel_MarginCallKinds::GetValCLGOforSFRFp();
}

}  // namespace

bool IsMDStatusEnabled(const char* templateName, bool useDefault, int status) {
    if (status < kStatusRestriction || status > kStatusClosing) return false;
    return CVantrel_MainMarginCalls::GetSendMDStatus(templateName, useDefault ? 1 : 0, status);
}

int SpotLevelFromValues(bool settingsMode, const char* firmCode, double assets, double initialMargin,
                        double minMargin, double correctedMargin) {
    // The firm's template is looked up by its name: asked only for a limit the assets lie below, so
    // that the many clients above their limits cost no lookup.
    auto counts = [&](int status) { return !settingsMode || IsMDStatusEnabled(firmCode, true, status); };
    // With limits of 50 minimal, 100 initial and 120 corrected, assets of 40 give closing; in
    // settings mode with the closing notice off they go on to the next test and give demand.
    if (Below(assets, minMargin) && counts(kStatusClosing)) return kSpotLevelClosing;
    if (Below(assets, initialMargin) && counts(kStatusDemand)) return kSpotLevelDemand;
    if (Below(assets, correctedMargin) && counts(kStatusRestriction)) return kSpotLevelRestriction;
    return kSpotLevelNormal;
}

double GetMarginLevelThreshold(int status, bool qualified) {
    const bool useQualified = qualified && CSettings::GetUseQualClients();
    switch (status) {
        case kStatusRestriction:
            return useQualified ? CSettings::GetQualRestrictionMarginLevel() : CSettings::GetRestrictionMarginLevel();
        case kStatusDemand:
            return useQualified ? CSettings::GetQualDemandMarginLevel() : CSettings::GetDemandMarginLevel();
        case kStatusClosing:
            return useQualified ? CSettings::GetQualClosingMarginLevel() : CSettings::GetClosingMarginLevel();
        default:
            return 0;
    }
}

int MarginLevelFromValue(bool settingsMode, double marginLevel, bool qualified) {
    auto counts = [&](int status) { return !settingsMode || CVantrel_MainMarginCalls::GetSendMLStatus(status); };
    // The send flag here needs only the status, not a template's name, so it is asked before the
    // threshold.
    if (counts(kStatusClosing) && Below(marginLevel, GetMarginLevelThreshold(kStatusClosing, qualified))) {
        return kSpotLevelClosing;
    }
    if (counts(kStatusDemand) && Below(marginLevel, GetMarginLevelThreshold(kStatusDemand, qualified))) {
        return kSpotLevelDemand;
    }
    if (!counts(kStatusRestriction)) return kSpotLevelNormal;
    return Below(marginLevel, GetMarginLevelThreshold(kStatusRestriction, qualified)) ? kSpotLevelRestriction
                                                                                       : kSpotLevelNormal;
}

int DerivLevelFromValues(int variant, bool settingsMode, double fundsAdequacy, double collateralRatio) {
    constexpr int kWarning = 0;
    constexpr int kCritical = 1;
    // A collateral ratio above its own threshold silences both derivatives levels, however low the
    // adequacy; a ratio equal to the threshold does not.
    if (settingsMode && DontSendSfrIfClgo(variant) && Above(collateralRatio, ValClgoForSfr(variant))) {
        return kDerivLevelNormal;
    }
    if ((!settingsMode || SendSfr(variant, kCritical)) && Below(fundsAdequacy, SfrLevel(variant, kCritical))) {
        return kDerivLevelCritical;
    }
    // Reached also by an adequacy below the critical level when the critical notice is off: with
    // levels of 1 for warning and 0.5 for critical, 0.3 then gives dangerous.
    if (settingsMode && !SendSfr(variant, kWarning)) return kDerivLevelNormal;
    return Below(fundsAdequacy, SfrLevel(variant, kWarning)) ? kDerivLevelDangerous : kDerivLevelNormal;
}

double SpotLevelLimit(int level, double initialMargin, double minMargin, double correctedMargin) {
    if (level == kSpotLevelDemand) return initialMargin;
    if (level == kSpotLevelClosing) return minMargin;
    return correctedMargin;
}

double NextSpotLimit(int level, double initialMargin, double minMargin, double correctedMargin) {
    if (level == kSpotLevelRestriction) return initialMargin;
    if (level == kSpotLevelNormal) return correctedMargin;
    // Demand leads to the minimal margin; closing has no worse level and stays on the same limit,
    // whereas NextMarginThreshold gives 0 there.
    return minMargin;
}

double NextMarginThreshold(int level, bool qualified) {
    switch (level) {
        case kSpotLevelRestriction: return GetMarginLevelThreshold(kStatusDemand, qualified);
        case kSpotLevelDemand: return GetMarginLevelThreshold(kStatusClosing, qualified);
        case kSpotLevelNormal: return GetMarginLevelThreshold(kStatusRestriction, qualified);
        default: return 0;
    }
}

double SpotShortfall(const char* firmCode, double assets, double initialMargin, double minMargin,
                     double correctedMargin) {
    const int level = SpotLevelFromValues(true, firmCode, assets, initialMargin, minMargin, correctedMargin);
    if (level == kSpotLevelNormal) return 0;
    // The result is negative: assets of 80 with an initial margin of 100 and a minimal one of 50
    // are at demand and give -20. With the closing notice off, assets of 40 are also measured from
    // the initial margin and give -60.
    return assets - SpotLevelLimit(level, initialMargin, minMargin, correctedMargin);
}

// ----- levels of a row

int CVantrel_MarginRow::GetSpotLevel(bool settingsMode) const {
    if (!(IsClientType4() || IsClientType5()) || !m_spot || !IsSpotLevelApplicable()) return kSpotLevelNotApplicable;
    const auto& v = m_spot->values;
    return SpotLevelFromValues(settingsMode, GetFirmCode(), v[kSpotAssets], v[kSpotStartMargin], v[kSpotMinMargin],
                               v[kSpotCorrectedMargin]);
}

int CVantrel_MarginRow::GetSpotMarginLevel(bool settingsMode) const {
    // The client's type is not tested here, so choosing between this level and GetSpotLevel is
    // left to the caller.
    return MarginLevelFromValue(settingsMode, GetSpotMargin(), IsQualifiedClient());
}

int CVantrel_MarginRow::GetDerivativesLevel(int variant, bool settingsMode) const {
    if (!m_deriv) return DerivLevelFromValues(variant, settingsMode, kMarginNotSet, kMarginNotSet);
    const int adequacy = variant == 0 ? kRiskFundsAdequacy : kRiskFundsAdequacyOpen;
    return DerivLevelFromValues(variant, settingsMode, GetValue(adequacy, false), GetValue(kRiskCollateralRatio, false));
}

double CVantrel_MarginRow::GetSpotShortfall() const {
    // Zero assets are not below zero limits, so a row without a spot block comes out normal, with
    // a shortfall of 0.
    if (!m_spot) return SpotShortfall(GetFirmCode(), 0, 0, 0, 0);
    const auto& v = m_spot->values;
    return SpotShortfall(GetFirmCode(), v[kSpotAssets], v[kSpotStartMargin], v[kSpotMinMargin],
                         v[kSpotCorrectedMargin]);
}
