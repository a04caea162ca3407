// The options of margin-call kinds 4 to 11 that live in section "Vantrel": funds adequacy levels of
// kinds 5 and 6, the collateral liquidity thresholds of kinds 7 and 8, the composite criterion of
// kind 9, the risk parameter of kind 10 and the gross limits of kind 11.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CVantrel_Settings;

// The margin-call section of the INI file.
extern const char kMarginCallSection[];  // "Vantrel"

// One level of kind 5 or 6: 0 the warning level, 1 the critical level.
struct SFR_LEVEL_SETTINGS {
    bool send = false;
    double level = 0;
    std::string templateFile;
    std::string bodyText;
    bool useSms = false;
    std::string smsTemplateFile;
    std::string smsBodyText;
};

// One criterion slot of kind 9: 0 "MD", 1 "ML", 2 "F".
struct COMP_CRITERION_SLOT {
    bool send = false;
    int32_t riskParam = 0;
    double riskParamVal = 0;
    int32_t riskParam2 = 0;
    double riskParamVal2 = 0;
    int32_t riskParam3 = 0;
    double riskParamVal3 = 0;
};

struct MARGIN_CALL_KIND_SETTINGS {
    SFR_LEVEL_SETTINGS sfr[2];
    bool dontSendSFRifCLGO = false;
    double valCLGOforSFR = 0;
    SFR_LEVEL_SETTINGS sfrFp[2];
    bool dontSendSFRifCLGOFp = false;
    double valCLGOforSFRFp = 0;
    double clgoLevel = 0;
    int32_t clgoLimitType = 0;
    bool clgoUseVMAI = false;
    double eclgoLevel = 0;
    COMP_CRITERION_SLOT compCriterion[3];
    double grossLimit = 0;
    std::map<std::string, double> grossLimitByClient;
    std::string grossLimitByClientFile;
    std::vector<int32_t> grossLimitUIDs;
    bool grossLimitSendBySMS = false;
    int32_t upParam = 0;
    double upLevel = 0;
    bool onlyUnitedPos = false;
};

// Section "Vantrel": read within the settings' full load (given the templates folder), written within
// their save.
void LoadMarginCallSettings(CVantrel_Settings& settings, const char* file, const std::string& templatesFolder);
void SaveMarginCallSettings(CVantrel_Settings& settings, const char* file);
