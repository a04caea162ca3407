#include "settings/remembered_values.h"

#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "records/static_tables.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

namespace {

// The closing dialog's result columns in the order of the column chooser: {column id, width in
// character units}; the default selection leaves out columns 3, 5 and 6.
const int kClosePosColumnTable[14][2] = {{0, 5},  {1, 16}, {2, 11},  {3, 16},  {4, 16},  {5, 16},  {6, 16},
                                         {7, 16}, {8, 11}, {9, 11}, {10, 11}, {12, 16}, {13, 11}, {11, 11}};

std::string TextOrNone(const char* text) { return text ? text : ""; }

}  // namespace

void CVantrel_RememberedValues::SetLastRolloverValues(bool donorCodeAsAccount, const char* donorAccount,
                                                      double discount, const char* matchRef,
                                                      const char* partnerCode) {
    m_lastDonorCodeAsAccount = donorCodeAsAccount;
    m_lastDonorAccount = TextOrNone(donorAccount);
    m_lastDiscount = discount;
    m_lastMatchRef = TextOrNone(matchRef);
    m_lastPartnerCode = TextOrNone(partnerCode);
}

int CVantrel_RememberedValues::GetLastChangePosType() { return SettingOr(&CVantrel_RememberedValues::m_lastChangePosType); }
void CVantrel_RememberedValues::SetLastChangePosType(int value) { SetSetting(&CVantrel_RememberedValues::m_lastChangePosType, value); }
double CVantrel_RememberedValues::GetClosePosLastDangerFundsLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastDangerFundsLevel); }
void CVantrel_RememberedValues::SetClosePosLastDangerFundsLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastDangerFundsLevel, value); }
double CVantrel_RememberedValues::GetClosePosLastCriticFundsLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastCriticFundsLevel); }
void CVantrel_RememberedValues::SetClosePosLastCriticFundsLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastCriticFundsLevel, value); }
double CVantrel_RememberedValues::GetClosePosLastRestrictionMarginLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastRestrictionMarginLevel); }
void CVantrel_RememberedValues::SetClosePosLastRestrictionMarginLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastRestrictionMarginLevel, value); }
double CVantrel_RememberedValues::GetClosePosLastClosingMarginLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastClosingMarginLevel); }
void CVantrel_RememberedValues::SetClosePosLastClosingMarginLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastClosingMarginLevel, value); }
int CVantrel_RememberedValues::GetClosePosLastFutParam() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastFutParam); }
void CVantrel_RememberedValues::SetClosePosLastFutParam(int value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastFutParam, value); }
double CVantrel_RememberedValues::GetClosePosLastMinFutParamLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastMinFutParamLevel, kNotSetValue); }
void CVantrel_RememberedValues::SetClosePosLastMinFutParamLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastMinFutParamLevel, value); }
double CVantrel_RememberedValues::GetClosePosLastMaxFutParamLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastMaxFutParamLevel, kNotSetValue); }
void CVantrel_RememberedValues::SetClosePosLastMaxFutParamLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastMaxFutParamLevel, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowSecName() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowSecName); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowSecName(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowSecName, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowSpot() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowSpot); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowSpot(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowSpot, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowCurrPairs() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowCurrPairs); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrPairs(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowCurrPairs, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowCurrency() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowCurrency); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowCurrency(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowCurrency, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowFut() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowFut); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowFut(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowFut, value); }
bool CVantrel_RememberedValues::GetSelCloseSecDlgShowBaseActive() { return SettingOr(&CVantrel_RememberedValues::m_selCloseSecShowBaseActive); }
void CVantrel_RememberedValues::SetSelCloseSecDlgShowBaseActive(bool value) { SetSetting(&CVantrel_RememberedValues::m_selCloseSecShowBaseActive, value); }

const std::vector<std::pair<int, int>>& CVantrel_RememberedValues::GetClosePosLastSelectedColumns() {
    return SettingOr(&CVantrel_RememberedValues::m_closePosSelectedColumns);
}
void CVantrel_RememberedValues::SetClosePosLastSelectedColumns(const std::vector<std::pair<int, int>>& columns) {
    SetSetting(&CVantrel_RememberedValues::m_closePosSelectedColumns, columns);
}

std::string CVantrel_RememberedValues::DefaultSelectedColumns() {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& column : kClosePosColumnTable) {
        if (column[0] == 3 || column[0] == 5 || column[0] == 6) continue;
        pairs.emplace_back(column[0], column[1]);
    }
    return FormatColumnPairs(pairs);
}

const char* CVantrel_RememberedValues::GetLastMoveMarginalFirm() {
    return SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalFirm).c_str();
}
void CVantrel_RememberedValues::SetLastMoveMarginalFirm(const char* value) {
    m_lastMoveMarginalFirm = TextOrNone(value);
}
const char* CVantrel_RememberedValues::GetLastMoveMarginalDonor() {
    return SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalDonor).c_str();
}
void CVantrel_RememberedValues::SetLastMoveMarginalDonor(const char* value) {
    m_lastMoveMarginalDonor = TextOrNone(value);
}
const char* CVantrel_RememberedValues::GetLastMoveMarginalMatchref() {
    return SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalMatchref).c_str();
}
void CVantrel_RememberedValues::SetLastMoveMarginalMatchref(const char* value) {
    m_lastMoveMarginalMatchref = TextOrNone(value);
}
int CVantrel_RememberedValues::GetLastMoveMarginalRepoTerm() {
    return SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalRepoTerm);
}
void CVantrel_RememberedValues::SetLastMoveMarginalRepoTerm(int value) { m_lastMoveMarginalRepoTerm = value; }
bool CVantrel_RememberedValues::GetOptimizeByQty() { return SettingOr(&CVantrel_RememberedValues::m_optimizeByQty); }
void CVantrel_RememberedValues::SetOptimizeByQty(bool value) { m_optimizeByQty = value; }

double CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(int slot) {
    const auto& rates = SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalRates);
    auto it = rates.find(slot);
    return it == rates.end() ? kNotSetValue : it->second.repoRate;
}
void CVantrel_RememberedValues::SetLastMoveMarginalRepoRate(int slot, double value) {
    if (slot >= kLongSlot && slot <= kTriFileSlot) m_lastMoveMarginalRates[slot].repoRate = value;
}
double CVantrel_RememberedValues::GetLastMoveMarginalRefundRate(int slot) {
    const auto& rates = SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalRates);
    auto it = rates.find(slot);
    return it == rates.end() ? kNotSetValue : it->second.refundRate;
}
void CVantrel_RememberedValues::SetLastMoveMarginalRefundRate(int slot, double value) {
    if (slot >= kLongSlot && slot <= kTriFileSlot) m_lastMoveMarginalRates[slot].refundRate = value;
}

// ----- the file --------------------------------------------------------------------------------------

void CVantrel_RememberedValues::LoadRememberedRollover(const char* file) {
    m_lastDonorCodeAsAccount = main_section::ReadFlag(file, "LastDonorCodeAsAccount", 0);
    m_lastDonorAccount = main_section::ReadText(file, "LastDonorAccount");
    m_lastDiscount = main_section::ReadTextNumber(file, "LastDiscount", "0", kNotSetValue, "");
    m_lastMatchRef = main_section::ReadText(file, "LastMatchRef");
    m_lastPartnerCode = main_section::ReadText(file, "LastPartnerCode");
    m_lastChangePosType = main_section::ReadInt(file, "LastChangePosType", 0);
}

void CVantrel_RememberedValues::LoadRememberedClosing(const char* file) {
    m_closePosLastDangerFundsLevel =
        main_section::ReadDouble(file, "ClosePosLastDangerFundsLevel", CSettings::GetDangerFundsLevel(), 2);
    m_closePosLastCriticFundsLevel =
        main_section::ReadDouble(file, "ClosePosLastCriticFundsLevel", CSettings::GetCriticFundsLevel(), 2);
    m_closePosLastRestrictionMarginLevel = main_section::ReadDouble(file, "ClosePosLastRestrictionMarginLevel", 50, 2);
    m_closePosLastClosingMarginLevel = main_section::ReadDouble(file, "ClosePosLastClosingMarginLevel", 25, 2);
    m_closePosLastFutParam = main_section::ReadInt(file, "ClosePosLastFutParam", 0);
    m_closePosLastMinFutParamLevel = main_section::ReadDouble(file, "ClosePosLastMinFutParamLevel", kNotSetValue, 2);
    m_closePosLastMaxFutParamLevel = main_section::ReadDouble(file, "ClosePosLastMaxFutParamLevel", kNotSetValue, 2);
    m_selCloseSecShowSecName = main_section::ReadFlag(file, "SelCloseSecDlgShowSecName", 0);
    m_selCloseSecShowSpot = main_section::ReadFlag(file, "SelCloseSecDlgShowSpot", 1);
    m_selCloseSecShowCurrPairs = main_section::ReadFlag(file, "SelCloseSecDlgShowCurrPairs", 0);
    m_selCloseSecShowCurrency = main_section::ReadFlag(file, "SelCloseSecDlgShowCurrency", 1);
    m_selCloseSecShowFut = main_section::ReadFlag(file, "SelCloseSecDlgShowFut", 1);
    m_selCloseSecShowBaseActive = main_section::ReadFlag(file, "SelCloseSecDlgShowBaseActive", 0);
    const std::string columns =
        main_section::ReadText(file, "ClosePosLastSelectedColumns", DefaultSelectedColumns().c_str());
    m_closePosSelectedColumns = ParseColumnPairs(columns.c_str());
}

void CVantrel_RememberedValues::LoadRememberedRate(const char* file, const char* stem, int slot, bool repo) {
    const double rate =
        main_section::ReadTextNumber(file, main_section::Indexed(stem, slot).c_str(), "", kNotSetValue, "");
    if (rate == kNotSetValue) return;
    ROLLOVER_PARAM_VALUE& value = m_lastMoveMarginalRates[slot];
    (repo ? value.repoRate : value.refundRate) = rate;
}

void CVantrel_RememberedValues::LoadRememberedMarginalRollover(const char* file) {
    m_lastMoveMarginalFirm = main_section::ReadText(file, "LastMoveMarginalFirm");
    m_lastMoveMarginalDonor = main_section::ReadText(file, "LastMoveMarginalDonor");
    m_lastMoveMarginalMatchref = main_section::ReadText(file, "LastMoveMarginalMatchref");
    m_optimizeByQty = main_section::ReadFlag(file, "OptimizeByQty", 1);
    m_lastMoveMarginalRepoTerm = main_section::ReadInt(file, "LastMoveMarginalRepoTerm", 1);
    LoadRememberedRate(file, "LastMoveMarginalRepoRate", kShortSlot, true);
    LoadRememberedRate(file, "LastMoveMarginalRepoRate", kLongSlot, true);
    LoadRememberedRate(file, "LastMoveMarginalRefundRate", kShortSlot, false);
    LoadRememberedRate(file, "LastMoveMarginalRefundRate", kLongSlot, false);
}

void CVantrel_RememberedValues::WriteRememberedRollover(const char* file) const {
    main_section::WriteFlag(file, "LastDonorCodeAsAccount", m_lastDonorCodeAsAccount);
    main_section::WriteText(file, "LastDonorAccount", m_lastDonorAccount);
    if (DoubleEqual(m_lastDiscount, kNotSetValue)) {
        main_section::WriteText(file, "LastDiscount", "");
    } else {
        main_section::WriteDouble(file, "LastDiscount", m_lastDiscount, 6);
    }
    main_section::WriteText(file, "LastMatchRef", m_lastMatchRef);
    main_section::WriteText(file, "LastPartnerCode", m_lastPartnerCode);
    main_section::WriteInt(file, "LastChangePosType", m_lastChangePosType);
}

void CVantrel_RememberedValues::WriteRememberedClosing(const char* file) const {
    main_section::WriteDouble(file, "ClosePosLastDangerFundsLevel", m_closePosLastDangerFundsLevel, 2);
    main_section::WriteDouble(file, "ClosePosLastCriticFundsLevel", m_closePosLastCriticFundsLevel, 2);
    main_section::WriteDouble(file, "ClosePosLastRestrictionMarginLevel", m_closePosLastRestrictionMarginLevel, 2);
    main_section::WriteDouble(file, "ClosePosLastClosingMarginLevel", m_closePosLastClosingMarginLevel, 2);
    main_section::WriteInt(file, "ClosePosLastFutParam", m_closePosLastFutParam);
    main_section::WriteDouble(file, "ClosePosLastMinFutParamLevel", m_closePosLastMinFutParamLevel, 2);
    main_section::WriteDouble(file, "ClosePosLastMaxFutParamLevel", m_closePosLastMaxFutParamLevel, 2);
    main_section::WriteFlag(file, "SelCloseSecDlgShowSecName", m_selCloseSecShowSecName);
    main_section::WriteFlag(file, "SelCloseSecDlgShowSpot", m_selCloseSecShowSpot);
    main_section::WriteFlag(file, "SelCloseSecDlgShowCurrPairs", m_selCloseSecShowCurrPairs);
    main_section::WriteFlag(file, "SelCloseSecDlgShowCurrency", m_selCloseSecShowCurrency);
    main_section::WriteFlag(file, "SelCloseSecDlgShowFut", m_selCloseSecShowFut);
    main_section::WriteFlag(file, "SelCloseSecDlgShowBaseActive", m_selCloseSecShowBaseActive);
    main_section::WriteText(file, "ClosePosLastSelectedColumns", FormatColumnPairs(m_closePosSelectedColumns));
}

void CVantrel_RememberedValues::WriteRememberedMarginalRollover(const char* file,
                                                                const std::set<std::string>& classes) const {
    std::vector<std::string> codes;
    for (const std::string& code : classes) {
        if (!code.empty()) codes.push_back(code);
    }
    main_section::WriteText(file, "LastMoveMarginalClass", main_section::Join(codes, ","));
    main_section::WriteText(file, "LastMoveMarginalFirm", m_lastMoveMarginalFirm);
    main_section::WriteText(file, "LastMoveMarginalDonor", m_lastMoveMarginalDonor);
    main_section::WriteText(file, "LastMoveMarginalMatchref", m_lastMoveMarginalMatchref);
    main_section::WriteFlag(file, "OptimizeByQty", m_optimizeByQty);
    main_section::WriteInt(file, "LastMoveMarginalRepoTerm", m_lastMoveMarginalRepoTerm);
    auto rate = [&](int slot, bool repo) {
        auto it = m_lastMoveMarginalRates.find(slot);
        if (it == m_lastMoveMarginalRates.end()) return kNotSetValue;
        return repo ? it->second.repoRate : it->second.refundRate;
    };
    for (bool repo : {true, false}) {
        for (int slot : {kShortSlot, kLongSlot}) {
            const char* stem = repo ? "LastMoveMarginalRepoRate" : "LastMoveMarginalRefundRate";
            main_section::WriteDouble(file, main_section::Indexed(stem, slot).c_str(), rate(slot, repo), 6);
        }
    }
}
