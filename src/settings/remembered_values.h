// What the dialogs remember of their last use: the rollover dialogs' donor, match reference and rates,
// the closing dialog's targets and columns, the closing-instruments dialog's view switches. Read with the
// rest of section "Vantrel2"; written at shut-down and when the margin rollover dialog is confirmed, and
// copied back by a save, which empties the section first.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "framework/support/settings.h"
#include "records/settings_records.h"
#include "settings/setting_keys.h"

// The rollover dialog's remembered keys of section "Vantrel2" in the order of the file, one row each
// (settings/setting_keys.h); the closing dialog's last kind of change has always followed them.
#define VANTREL_REMEMBERED_ROLLOVER_KEYS(KEY, ROW, RUN) \
    ROW(GetLastDonorCodeAsAccount(), Flag(0), "LastDonorCodeAsAccount", m_lastDonorCodeAsAccount) \
    ROW(GetLastDonorAccount(), Text(), "LastDonorAccount", m_lastDonorAccount) \
    ROW(GetLastDiscount(), TextNumber("0", kNotSetValue, "", 6).EmptyWhenNotSet(), "LastDiscount", m_lastDiscount) \
    ROW(GetLastMatchRef(), Text(), "LastMatchRef", m_lastMatchRef) \
    ROW(GetLastPartnerCode(), Text(), "LastPartnerCode", m_lastPartnerCode) \
    KEY(GetLastChangePosType, SetLastChangePosType, Int(0), "LastChangePosType", m_lastChangePosType)

// The closing dialogs' remembered keys of section "Vantrel2" in the order of the file.
#define VANTREL_REMEMBERED_CLOSING_KEYS(KEY, ROW, RUN) \
    KEY(GetClosePosLastDangerFundsLevel, SetClosePosLastDangerFundsLevel, \
        Number::Of(&CSettings::GetDangerFundsLevel, 2), "ClosePosLastDangerFundsLevel", \
        m_closePosLastDangerFundsLevel) \
    KEY(GetClosePosLastCriticFundsLevel, SetClosePosLastCriticFundsLevel, \
        Number::Of(&CSettings::GetCriticFundsLevel, 2), "ClosePosLastCriticFundsLevel", \
        m_closePosLastCriticFundsLevel) \
    KEY(GetClosePosLastRestrictionMarginLevel, SetClosePosLastRestrictionMarginLevel, \
        Number(50, 2), "ClosePosLastRestrictionMarginLevel", \
        m_closePosLastRestrictionMarginLevel) \
    KEY(GetClosePosLastClosingMarginLevel, SetClosePosLastClosingMarginLevel, \
        Number(25, 2), "ClosePosLastClosingMarginLevel", \
        m_closePosLastClosingMarginLevel) \
    KEY(GetClosePosLastFutParam, SetClosePosLastFutParam, Int(0), "ClosePosLastFutParam", m_closePosLastFutParam) \
    ROW(GetClosePosLastMinFutParamLevel(), \
        Number(kNotSetValue, 2), "ClosePosLastMinFutParamLevel", m_closePosLastMinFutParamLevel) \
    ROW(GetClosePosLastMaxFutParamLevel(), \
        Number(kNotSetValue, 2), "ClosePosLastMaxFutParamLevel", m_closePosLastMaxFutParamLevel) \
    KEY(GetSelCloseSecDlgShowSecName, SetSelCloseSecDlgShowSecName, \
        Flag(0), "SelCloseSecDlgShowSecName", m_selCloseSecShowSecName) \
    KEY(GetSelCloseSecDlgShowSpot, SetSelCloseSecDlgShowSpot, \
        Flag(1), "SelCloseSecDlgShowSpot", m_selCloseSecShowSpot) \
    KEY(GetSelCloseSecDlgShowCurrPairs, SetSelCloseSecDlgShowCurrPairs, \
        Flag(0), "SelCloseSecDlgShowCurrPairs", m_selCloseSecShowCurrPairs) \
    KEY(GetSelCloseSecDlgShowCurrency, SetSelCloseSecDlgShowCurrency, \
        Flag(1), "SelCloseSecDlgShowCurrency", m_selCloseSecShowCurrency) \
    KEY(GetSelCloseSecDlgShowFut, SetSelCloseSecDlgShowFut, Flag(1), "SelCloseSecDlgShowFut", m_selCloseSecShowFut) \
    KEY(GetSelCloseSecDlgShowBaseActive, SetSelCloseSecDlgShowBaseActive, \
        Flag(0), "SelCloseSecDlgShowBaseActive", m_selCloseSecShowBaseActive) \
    KEY(GetClosePosLastSelectedColumns, SetClosePosLastSelectedColumns, \
        Text(DefaultSelectedColumnsText()), "ClosePosLastSelectedColumns", \
        m_closePosSelectedColumns)

class CVantrel_RememberedValues {
public:
    using KeySection = CVantrel_RememberedValues;

    bool GetLastDonorCodeAsAccount() const { return m_lastDonorCodeAsAccount; }
    const std::string& GetLastDonorAccount() const { return m_lastDonorAccount; }
    double GetLastDiscount() const { return m_lastDiscount; }
    const std::string& GetLastMatchRef() const { return m_lastMatchRef; }
    const std::string& GetLastPartnerCode() const { return m_lastPartnerCode; }
    void SetLastRolloverValues(bool donorCodeAsAccount, const char* donorAccount, double discount,
                               const char* matchRef, const char* partnerCode);
    // The static ones read and set the one settings object; without one they answer false, 0 or empty and
    // set nothing.
    static double GetClosePosLastMinFutParamLevel();
    static void SetClosePosLastMinFutParamLevel(double value);
    static double GetClosePosLastMaxFutParamLevel();
    static void SetClosePosLastMaxFutParamLevel(double value);
    // The closing dialog's default columns, "%d,%d" pairs joined by ";".
    static std::string DefaultSelectedColumns();
    static const char* DefaultSelectedColumnsText();

    // The margin-position rollover's (kind 1).
    static const char* GetLastMoveMarginalFirm();
    void SetLastMoveMarginalFirm(const char* value);
    static const char* GetLastMoveMarginalDonor();
    void SetLastMoveMarginalDonor(const char* value);
    static const char* GetLastMoveMarginalMatchref();
    void SetLastMoveMarginalMatchref(const char* value);
    static int GetLastMoveMarginalRepoTerm();
    void SetLastMoveMarginalRepoTerm(int value);
    static bool GetOptimizeByQty();
    void SetOptimizeByQty(bool value);
    // kNotSetValue while the slot has no remembered rate.
    static double GetLastMoveMarginalRepoRate(int slot);
    void SetLastMoveMarginalRepoRate(int slot, double value);
    static double GetLastMoveMarginalRefundRate(int slot);
    void SetLastMoveMarginalRefundRate(int slot, double value);

protected:
    // Each group is read where the load has always read it, among the other keys of the section. The
    // rollover's group ends with the closing dialog's last kind of change ("LastChangePosType"), whose
    // key has always followed it.
    void LoadRememberedRollover(const char* file);
    void LoadRememberedClosing(const char* file);
    void LoadRememberedMarginalRollover(const char* file);
    void WriteRememberedRollover(const char* file);
    void WriteRememberedClosing(const char* file);
    // With the margin rollover's classes, which its dialog remembers too.
    void WriteRememberedMarginalRollover(const char* file, const std::set<std::string>& classes) const;

    // The one settings object's; null while there is none.
    static KeySection* One();
    static const std::vector<setting_keys::ROW<KeySection>>& RolloverKeys();
    static const std::vector<setting_keys::ROW<KeySection>>& ClosingKeys();

    bool m_lastDonorCodeAsAccount = false;
    std::string m_lastDonorAccount;
    double m_lastDiscount = 0;
    std::string m_lastMatchRef;
    std::string m_lastPartnerCode;
    int m_lastChangePosType = 0;
    double m_closePosLastDangerFundsLevel = 1.0;
    double m_closePosLastCriticFundsLevel = 0;
    double m_closePosLastRestrictionMarginLevel = 50;
    double m_closePosLastClosingMarginLevel = 25;
    int m_closePosLastFutParam = 0;
    double m_closePosLastMinFutParamLevel = kNotSetValue;
    double m_closePosLastMaxFutParamLevel = kNotSetValue;
    bool m_selCloseSecShowSecName = false;
    bool m_selCloseSecShowSpot = true;
    bool m_selCloseSecShowCurrPairs = false;
    bool m_selCloseSecShowCurrency = true;
    bool m_selCloseSecShowFut = true;
    bool m_selCloseSecShowBaseActive = false;
    std::vector<std::pair<int, int>> m_closePosSelectedColumns;
    std::string m_lastMoveMarginalFirm;
    std::string m_lastMoveMarginalDonor;
    std::string m_lastMoveMarginalMatchref;
    int m_lastMoveMarginalRepoTerm = 0;
    bool m_optimizeByQty = true;
    std::map<int, ROLLOVER_PARAM_VALUE> m_lastMoveMarginalRates;

public:
    // Static getters and setters of the one object's.
    VANTREL_REMEMBERED_ROLLOVER_KEYS(VANTREL_KEY_STATIC_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)
    VANTREL_REMEMBERED_CLOSING_KEYS(VANTREL_KEY_STATIC_ACCESSORS, VANTREL_KEY_NONE, VANTREL_KEY_NONE)

private:
    void LoadRememberedRate(const char* file, const char* stem, int slot, bool repo);
};
