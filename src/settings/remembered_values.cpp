/*
 * Holds the values last used in the rollover and closing dialogs and moves them between memory and
 * the main section of a settings file. The getters reach the members through SettingOr, while most
 * setters assign straight to the object, and neither touches the file. Keys are stored in two
 * ways: the rollover and closing groups run through key tables shared by their load and write
 * methods, while the marginal rollover group is read and written key by key. In that group a key
 * name or slot changed on one side must be changed on the other too. Rates are kept in a map by
 * slot, where a missing entry reads as kNotSetValue.
 */
#include "settings/remembered_values.h"

#include "framework/support/numbers.h"
#include "framework/support/settings.h"
#include "records/static_tables.h"
#include "resources/resource.h"
#include "settings/ini_formats.h"
#include "settings/main_section.h"
#include "settings/vantrel_settings.h"

namespace {

// The closing dialog's result columns in the order of the column chooser: {column id, width in
// character units}; the default selection leaves out columns 3, 5 and 6.
const int kClosePosColumnTable[14][2] = {{0, 5},  {1, 16}, {2, 11},  {3, 16},  {4, 16},  {5, 16},  {6, 16},
                                         {7, 16}, {8, 11}, {9, 11}, {10, 11}, {12, 16}, {13, 11}, {11, 11}};

// Building a std::string from a null pointer is undefined, so the text setters pass their argument
// through here; a null is then remembered as empty text.
std::string TextOrNone(const char* text) { return text ? text : ""; }

}  // namespace

// Replaces all five values together, so a caller that wants to change one must pass the other four
// again. Only memory changes; the file is written by a separate call.
void CVantrel_RememberedValues::SetLastRolloverValues(bool donorCodeAsAccount, const char* donorAccount,
                                                      double discount, const char* matchRef,
                                                      const char* partnerCode) {
    m_lastDonorCodeAsAccount = donorCodeAsAccount;
    m_lastDonorAccount = TextOrNone(donorAccount);
    m_lastDiscount = discount;
    m_lastMatchRef = TextOrNone(matchRef);
    m_lastPartnerCode = TextOrNone(partnerCode);
}

CVantrel_RememberedValues* CVantrel_RememberedValues::One() { return SettingsSection<CVantrel_RememberedValues>(); }

// The fallback handed over is kNotSetValue, so a caller must test for it before using the result
// as a level.
double CVantrel_RememberedValues::GetClosePosLastMinFutParamLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastMinFutParamLevel, kNotSetValue); }
// Goes through the member pointer and SetSetting, as its getter does, whereas the marginal
// rollover setters assign to the member of this object directly.
void CVantrel_RememberedValues::SetClosePosLastMinFutParamLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastMinFutParamLevel, value); }
double CVantrel_RememberedValues::GetClosePosLastMaxFutParamLevel() { return SettingOr(&CVantrel_RememberedValues::m_closePosLastMaxFutParamLevel, kNotSetValue); }
void CVantrel_RememberedValues::SetClosePosLastMaxFutParamLevel(double value) { SetSetting(&CVantrel_RememberedValues::m_closePosLastMaxFutParamLevel, value); }

// Keeps the order of the table, which is not the order of the ids: of the 14 rows 11 remain,
// starting with {0, 5}, {1, 16}, {2, 11}, {4, 16} and ending with {13, 11}, {11, 11}.
std::string CVantrel_RememberedValues::DefaultSelectedColumns() {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& column : kClosePosColumnTable) {
        // The test is on the column id, not on the row's position; the two part from the twelfth
        // row on, which holds id 12.
        if (column[0] == 3 || column[0] == 5 || column[0] == 6) continue;
        pairs.emplace_back(column[0], column[1]);
    }
    return FormatColumnPairs(pairs);
}
const char* CVantrel_RememberedValues::DefaultSelectedColumnsText() {
    // Built once, at the first call, and kept, so the returned pointer stays valid after the
    // return; a plain local string would leave it dangling.
    static const std::string text = DefaultSelectedColumns();
    return text.c_str();
}

// The pointer comes from the c_str() of a string, so a caller should copy the text rather than
// hold the pointer across a call that sets or loads this value.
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

// A slot without an entry gives kNotSetValue. If only the refund rate of a slot was set, the entry
// exists and the answer is the repoRate that ROLLOVER_PARAM_VALUE starts with.
double CVantrel_RememberedValues::GetLastMoveMarginalRepoRate(int slot) {
    const auto& rates = SettingOr(&CVantrel_RememberedValues::m_lastMoveMarginalRates);
    auto it = rates.find(slot);
    return it == rates.end() ? kNotSetValue : it->second.repoRate;
}
void CVantrel_RememberedValues::SetLastMoveMarginalRepoRate(int slot, double value) {
    // A slot outside the range is ignored without a word. The check must come first, as operator[]
    // would add an entry for whatever slot it is given.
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

const std::vector<setting_keys::ROW<CVantrel_RememberedValues>>& CVantrel_RememberedValues::RolloverKeys() {
    VANTREL_KEY_TABLE(VANTREL_REMEMBERED_ROLLOVER_KEYS);
}
const std::vector<setting_keys::ROW<CVantrel_RememberedValues>>& CVantrel_RememberedValues::ClosingKeys() {
    VANTREL_KEY_TABLE(VANTREL_REMEMBERED_CLOSING_KEYS);
}

void CVantrel_RememberedValues::LoadRememberedRollover(const char* file) {
    setting_keys::Load(kMainSection, RolloverKeys(), *this, file);
}
void CVantrel_RememberedValues::LoadRememberedClosing(const char* file) {
    setting_keys::Load(kMainSection, ClosingKeys(), *this, file);
}

void CVantrel_RememberedValues::LoadRememberedRate(const char* file, const char* stem, int slot, bool repo) {
    const double rate =
        main_section::ReadTextNumber(file, main_section::Indexed(stem, slot).c_str(), "", kNotSetValue, "");
    // Leaving before operator[] keeps an unset rate from creating an entry; a rate already in
    // memory for the slot stays as it was.
    if (rate == kNotSetValue) return;
    ROLLOVER_PARAM_VALUE& value = m_lastMoveMarginalRates[slot];
    (repo ? value.repoRate : value.refundRate) = rate;
}

void CVantrel_RememberedValues::LoadRememberedMarginalRollover(const char* file) {
    m_lastMoveMarginalFirm = main_section::ReadText(file, "LastMoveMarginalFirm");
    m_lastMoveMarginalDonor = main_section::ReadText(file, "LastMoveMarginalDonor");
    m_lastMoveMarginalMatchref = main_section::ReadText(file, "LastMoveMarginalMatchref");
    // Without the key in the file the flag counts as set.
    m_optimizeByQty = main_section::ReadFlag(file, "OptimizeByQty", 1);
    // The launch dialog's field takes 1 to 90 days.
    m_lastMoveMarginalRepoTerm = static_cast<int>(
        setting_keys::HeldToField(IDD_MARGINAL_ROLLOVER, IDC_MR_REPO_TERM, kMainSection, "LastMoveMarginalRepoTerm", file,
                                  main_section::ReadInt(file, "LastMoveMarginalRepoTerm", 1), 1, "1"));
    LoadRememberedRate(file, "LastMoveMarginalRepoRate", kShortSlot, true);
    LoadRememberedRate(file, "LastMoveMarginalRepoRate", kLongSlot, true);
    LoadRememberedRate(file, "LastMoveMarginalRefundRate", kShortSlot, false);
    LoadRememberedRate(file, "LastMoveMarginalRefundRate", kLongSlot, false);
}

void CVantrel_RememberedValues::WriteRememberedRollover(const char* file) {
    setting_keys::Save(kMainSection, RolloverKeys(), *this, file);
}
void CVantrel_RememberedValues::WriteRememberedClosing(const char* file) {
    setting_keys::Save(kMainSection, ClosingKeys(), *this, file);
}

// The class list comes from the caller, not from a member, and LoadRememberedMarginalRollover does
// not read that key.
void CVantrel_RememberedValues::WriteRememberedMarginalRollover(const char* file,
                                                                const std::set<std::string>& classes) const {
    std::vector<std::string> codes;
    for (const std::string& code : classes) {
        // An empty code sorts first in the set and would put a stray comma at the front: "", "A",
        // "B" is to give "A,B", not ",A,B".
        if (!code.empty()) codes.push_back(code);
    }
    main_section::WriteText(file, "LastMoveMarginalClass", main_section::Join(codes, ","));
    main_section::WriteText(file, "LastMoveMarginalFirm", m_lastMoveMarginalFirm);
    main_section::WriteText(file, "LastMoveMarginalDonor", m_lastMoveMarginalDonor);
    main_section::WriteText(file, "LastMoveMarginalMatchref", m_lastMoveMarginalMatchref);
    main_section::WriteFlag(file, "OptimizeByQty", m_optimizeByQty);
    main_section::WriteInt(file, "LastMoveMarginalRepoTerm", m_lastMoveMarginalRepoTerm);
    // Uses find because operator[] cannot be called on the map in a const method. A slot without
    // an entry yields kNotSetValue, which is still passed on to be written, so no key is skipped.
    auto rate = [&](int slot, bool repo) {
        auto it = m_lastMoveMarginalRates.find(slot);
        if (it == m_lastMoveMarginalRates.end()) return kNotSetValue;
        return repo ? it->second.repoRate : it->second.refundRate;
    };
    for (bool repo : {true, false}) {
        // Only these two slots are stored, the same two that the load reads; a rate set for
        // another slot lasts only as long as the object.
        for (int slot : {kShortSlot, kLongSlot}) {
            const char* stem = repo ? "LastMoveMarginalRepoRate" : "LastMoveMarginalRefundRate";
            main_section::WriteDouble(file, main_section::Indexed(stem, slot).c_str(), rate(slot, repo), 6);
        }
    }
}
