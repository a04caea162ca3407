// The options of margin-call kinds 4 to 11 that live in section "Vantrel": funds adequacy levels of
// kinds 5 and 6, the collateral liquidity thresholds of kinds 7 and 8, the composite criterion of
// kind 9, the risk parameter of kind 10 and the gross limits of kind 11.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CVantrel_MarginCallKinds;

// The margin-call section of the INI file.
extern const char kMarginCallSection[];  // "Vantrel"

// Funds adequacy levels of kinds 5 and 6.
constexpr int kSFRLevelCount = 2;  // 0 warning, 1 critical
// Criterion slots of kind 9.
constexpr int kCompCriterionSlotCount = 3;  // 0 "MD", 1 "ML", 2 "F"
// Limit kinds whose value kind 7 controls.
constexpr int kCLGOLimitTypeOpenPos = 4;
constexpr int kCLGOLimitTypeOpenLimits = 5;
// The highest risk parameter that kind 10 can watch.
constexpr int kMaxUPParam = 33;

// One level of kind 5 or 6: 0 the warning level, 1 the critical level.
struct SFR_LEVEL_SETTINGS {
    SFR_LEVEL_SETTINGS() = default;
    explicit SFR_LEVEL_SETTINGS(double threshold) : level(threshold) {}

    bool send = false;
    double level = 0;
    std::string templateFile;  // absolute once loaded
    std::string bodyText;      // the template's text as last loaded
    bool useSms = false;
    std::string smsTemplateFile;
    std::string smsBodyText;
};

// One criterion slot of kind 9: 0 "MD", 1 "ML", 2 "F".
struct COMP_CRITERION_SLOT {
    COMP_CRITERION_SLOT() = default;
    explicit COMP_CRITERION_SLOT(int32_t param) : riskParam(param) {}

    bool send = false;
    int32_t riskParam = 0;
    double riskParamVal = 0;
    int32_t riskParam2 = 0;
    double riskParamVal2 = 0;
    int32_t riskParam3 = 0;
    double riskParamVal3 = 0;
};

// Defaults are those an empty section loads.
struct MARGIN_CALL_KIND_SETTINGS {
    SFR_LEVEL_SETTINGS sfr[kSFRLevelCount] = {SFR_LEVEL_SETTINGS(1.0), SFR_LEVEL_SETTINGS(0.0)};
    bool dontSendSFRifCLGO = false;
    double valCLGOforSFR = 1.0;
    SFR_LEVEL_SETTINGS sfrFp[kSFRLevelCount] = {SFR_LEVEL_SETTINGS(1.0), SFR_LEVEL_SETTINGS(0.0)};
    bool dontSendSFRifCLGOFp = false;
    double valCLGOforSFRFp = 1.0;
    double clgoLevel = 0;
    int32_t clgoLimitType = kCLGOLimitTypeOpenLimits;
    bool clgoUseVMAI = false;
    double eclgoLevel = 0;
    COMP_CRITERION_SLOT compCriterion[kCompCriterionSlotCount] = {COMP_CRITERION_SLOT(28), COMP_CRITERION_SLOT(30),
                                                                  COMP_CRITERION_SLOT(28)};
    double grossLimit = 0;
    std::map<std::string, double> grossLimitByClient;  // client code as stored, case included
    std::string grossLimitByClientFile;
    std::vector<int32_t> grossLimitUIDs;  // positive, without repeats, in the order given
    bool grossLimitSendBySMS = false;
    int32_t upParam = 0;
    double upLevel = 0;
    bool onlyUnitedPos = false;
};

// Section "Vantrel": read within the settings' full load (given the templates folder), written within
// their save. Neither reads a template file or the per-client gross-limit file.
void LoadMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file, const std::string& templatesFolder);
void SaveMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file);
