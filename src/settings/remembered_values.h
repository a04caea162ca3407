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

#include "records/settings_records.h"

class CVantrel_RememberedValues {
public:
    bool GetLastDonorCodeAsAccount() const { return m_lastDonorCodeAsAccount; }
    const std::string& GetLastDonorAccount() const { return m_lastDonorAccount; }
    double GetLastDiscount() const { return m_lastDiscount; }
    const std::string& GetLastMatchRef() const { return m_lastMatchRef; }
    const std::string& GetLastPartnerCode() const { return m_lastPartnerCode; }
    void SetLastRolloverValues(bool donorCodeAsAccount, const char* donorAccount, double discount,
                               const char* matchRef, const char* partnerCode);
    // The static ones read and set the one settings object; without one they answer false, 0 or empty and
    // set nothing.
    static int GetLastChangePosType();
    static void SetLastChangePosType(int value);
    static double GetClosePosLastDangerFundsLevel();
    static void SetClosePosLastDangerFundsLevel(double value);
    static double GetClosePosLastCriticFundsLevel();
    static void SetClosePosLastCriticFundsLevel(double value);
    static double GetClosePosLastRestrictionMarginLevel();
    static void SetClosePosLastRestrictionMarginLevel(double value);
    static double GetClosePosLastClosingMarginLevel();
    static void SetClosePosLastClosingMarginLevel(double value);
    static int GetClosePosLastFutParam();
    static void SetClosePosLastFutParam(int value);
    static double GetClosePosLastMinFutParamLevel();
    static void SetClosePosLastMinFutParamLevel(double value);
    static double GetClosePosLastMaxFutParamLevel();
    static void SetClosePosLastMaxFutParamLevel(double value);
    static const std::vector<std::pair<int, int>>& GetClosePosLastSelectedColumns();
    static void SetClosePosLastSelectedColumns(const std::vector<std::pair<int, int>>& columns);
    static bool GetSelCloseSecDlgShowSecName();
    static void SetSelCloseSecDlgShowSecName(bool value);
    static bool GetSelCloseSecDlgShowSpot();
    static void SetSelCloseSecDlgShowSpot(bool value);
    static bool GetSelCloseSecDlgShowCurrPairs();
    static void SetSelCloseSecDlgShowCurrPairs(bool value);
    static bool GetSelCloseSecDlgShowCurrency();
    static void SetSelCloseSecDlgShowCurrency(bool value);
    static bool GetSelCloseSecDlgShowFut();
    static void SetSelCloseSecDlgShowFut(bool value);
    static bool GetSelCloseSecDlgShowBaseActive();
    static void SetSelCloseSecDlgShowBaseActive(bool value);
    // The closing dialog's default columns, "%d,%d" pairs joined by ";".
    static std::string DefaultSelectedColumns();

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
    void WriteRememberedRollover(const char* file) const;
    void WriteRememberedClosing(const char* file) const;
    // With the margin rollover's classes, which its dialog remembers too.
    void WriteRememberedMarginalRollover(const char* file, const std::set<std::string>& classes) const;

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

private:
    void LoadRememberedRate(const char* file, const char* stem, int slot, bool repo);
};
