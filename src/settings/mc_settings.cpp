#include "settings/mc_settings.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "framework/host/module_identity.h"
#include "framework/support/ini_file.h"
#include "framework/host/text_utils.h"
#include "records/send_options.h"
#include "settings/ini_formats.h"
#include "settings/margin_call_kinds.h"

const char kMarginCallSection[] = "Vantrel";

const SFR_LEVEL_KEYS kSFRLevelKeys[kSFRLevelCount] = {
    {0, "SendSFRWarningMsg", "SFRWarningLevel", "SFRFile", "UseSmsSFRWarningFile", "SmsSFRWarningFile"},
    {1, "SendSFRCriticalMsg", "SFRCriticalLevel", "SFRFile2", "UseSmsSFRCriticalFile", "SmsSFRCriticalFile"},
};
const SFR_LEVEL_KEYS kSFRLevelKeysFp[kSFRLevelCount] = {
    {0, "SendSFRWarningMsg_fp", "SFRWarningLevel_fp", "SFRFile_fp", "UseSmsSFRWarningFile_fp",
     "SmsSFRWarningFile_fp"},
    {1, "SendSFRCriticalMsg_fp", "SFRCriticalLevel_fp", "SFRFile2_fp", "UseSmsSFRCriticalFile_fp",
     "SmsSFRCriticalFile_fp"},
};
const std::map<int, std::string> kSFRScheduleKeys = {{0, "UseSFRWarnSchedule"}, {1, "UseSFRCritSchedule"}};
const std::map<int, std::string> kSFRTopicKeys = {{0, "SFRTopic"}, {1, "SFRTopic2"}};
const std::map<int, std::string> kSFRScheduleKeysFp = {{0, "UseSFRWarnSchedule_fp"}, {1, "UseSFRCritSchedule_fp"}};
const std::map<int, std::string> kSFRTopicKeysFp = {{0, "SFRTopic_fp"}, {1, "SFRTopic2_fp"}};

namespace {

constexpr char kManualSendingKey[] = "AlwaysAllowManualSending";
constexpr DWORD kPathBufferSize = 1023;  // at most 1022 characters
constexpr int kNumberPrecision = 2;

// Default template files of the two levels of kinds 5 and 6.
const char* const kSFRDefaultFiles[kSFRLevelCount] = {"SFRBody.txt", "SFR2Body.txt"};
const char* const kSFRDefaultFilesFp[kSFRLevelCount] = {"SFR_fpBody.txt", "SFR2_fpBody.txt"};

// The per-kind keys of the kinds that keep their files in the settings' per-kind fields. Kind 9 has no
// send key of its own (its criterion slots have one each) and kind 11 no schedule keys.
struct KIND_KEYS {
    int kind;
    const char* sendKey;
    const char* fileKey;
    const char* defaultFile;
    bool staleRule;
    const char* useSmsKey;
    const char* smsFileKey;
    const char* scheduleKey;
    const char* timesKey;
    const char* topicKey;
};
constexpr KIND_KEYS kLowFundsKeys = {4,
                                     "SendLowFundsMsg",
                                     "LowFundsFile",
                                     "LowFundsBody.txt",
                                     true,
                                     "LowFundsUseSmsTemplate",
                                     "LowFundsSmsFile",
                                     "UseLFSchedule",
                                     "LFSchedule",
                                     "LowFundsTopic"};
constexpr KIND_KEYS kCLGOKeys = {7,
                                 "SendCLGOMsg",
                                 "CLGOFile",
                                 "CLGOBody.txt",
                                 true,
                                 "CLGOUseSmsTemplate",
                                 "CLGOSmsTemplateFile",
                                 "UseCLGOSchedule",
                                 "CLGOSchedule",
                                 "CLGOTopic"};
constexpr KIND_KEYS kECLGOKeys = {8,
                                  "SendECLGOMsg",
                                  "ECLGOFile",
                                  "ECLGOBody.txt",
                                  true,
                                  "ECLGOUseSmsTemplate",
                                  "ECLGOSmsTemplateFile",
                                  "UseECLGOSchedule",
                                  "ECLGOSchedule",
                                  "ECLGOTopic"};
constexpr KIND_KEYS kMLKeys = {9,          nullptr,          "MLFile",      "MLBody.txt", true, "MLUseSmsTemplate",
                               "MLSmsTemplateFile", "UseMLSchedule", "MLSchedule", "MLTopic"};
constexpr KIND_KEYS kUPKeys = {10,          "SendUPMsg",      "UPFile",      "UPBody.txt", true, "UPUseSmsTemplate",
                               "UPSmsTemplateFile", "UseUPSchedule", "UPSchedule", "UPTopic"};
constexpr KIND_KEYS kGrossLimitKeys = {11,
                                       "SendGrossLimit",
                                       "GrossLimitTemplateFile",
                                       "GrossLimitExceed.txt",
                                       false,
                                       "GrossLimitUseSmsTemplate",
                                       "GrossLimitSmsTemplateFile",
                                       "",
                                       "",
                                       "GrossLimitEmailSubject"};

// The keys of one criterion slot of kind 9.
struct CRITERION_SLOT_KEYS {
    const char* sendKey;
    const char* paramKey;
    int defaultParam;
    const char* valKey;
    const char* param2Key;
    const char* val2Key;
    const char* param3Key;
    const char* val3Key;
};
const CRITERION_SLOT_KEYS kCriterionSlotKeys[kCompCriterionSlotCount] = {
    {"SendMLMsgMD", "CompCriterionRiskParamMD", 28, "CompCriterionRiskParamValMD", "CompCriterionRiskParam2MD",
     "CompCriterionRiskParamVal2MD", "CompCriterionRiskParam3MD", "CompCriterionRiskParamVal3MD"},
    {"SendMLMsgML", "CompCriterionRiskParamML", 30, "MLLevel", "CompCriterionRiskParam2ML",
     "CompCriterionRiskParamVal2ML", "CompCriterionRiskParam3ML", "CompCriterionRiskParamVal3ML"},
    {"SendMLMsgF", "CompCriterionRiskParamF", 28, "CompCriterionRiskParamValF", "CompCriterionRiskParam2F",
     "CompCriterionRiskParamVal2F", "CompCriterionRiskParam3F", "CompCriterionRiskParamVal3F"},
};
// The older single flag of kind 9, read only from files that have none of the slot flags.
constexpr char kOldMLSendKey[] = "SendMLMsg";

// "CLGOLimitType" as stored: 2 for limit kind 4, 1 for limit kind 5.
constexpr int kStoredOpenPosLimitType = 2;
constexpr int kStoredOpenLimitsLimitType = 1;


// ----- reading

bool ReadMcFlag(const char* file, const char* key) { return ReadIniFlag(kMarginCallSection, key, 0, file); }

int ReadMcInt(const char* file, const char* key, int defaultValue) {
    return ReadIniInt(kMarginCallSection, key, defaultValue, file);
}

double ReadMcNumber(const char* file, const char* key, double defaultValue) {
    return ReadIniDouble(kMarginCallSection, key, defaultValue, kNumberPrecision, file);
}

std::string ReadPathText(const char* file, const char* key) {
    char text[kPathBufferSize] = {};
    GetIniProfileString(kMarginCallSection, key, "", text, sizeof text, file);
    return text;
}

// Empty stays empty: it must not become the host's folder.
std::string AbsolutePath(const std::string& path) { return path.empty() ? path : MakeTemplatePathAbsolute(path); }
std::string RelativePath(const std::string& path) { return path.empty() ? path : MakeTemplatePathRelative(path); }

std::string ReadPath(const char* file, const char* key) { return AbsolutePath(ReadPathText(file, key)); }

std::string JoinPath(const std::string& folder, const char* name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

std::string CanonicalPath(const char* path) {
    char canonical[MAX_PATH] = {};
    if (!PathCanonicalizeA(canonical, path)) return path;
    return canonical;
}

// Templates that older installations kept beside the host's executable and that are gone since: such
// a text gives way to the default file of the templates folder. A relative text is never stale.
bool IsStaleBodyPath(const std::string& text) {
    if (text.size() >= MAX_PATH || PathIsRelativeA(text.c_str())) return false;
    char folder[MAX_PATH] = {};
    lstrcpynA(folder, text.c_str(), sizeof folder);
    PathRemoveFileSpecA(folder);
    const std::string hostFolder = HostExecutableFolder();
    if (hostFolder.empty() || lstrcmpiA(CanonicalPath(folder).c_str(), CanonicalPath(hostFolder.c_str()).c_str()) != 0) {
        return false;
    }
    return GetFileAttributesA(text.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::string ReadBodyPath(const char* file, const char* key, const std::string& templatesFolder,
                         const char* defaultFile, bool staleRule) {
    std::string text = ReadPathText(file, key);
    if (text.empty() || (staleRule && IsStaleBodyPath(text))) text = JoinPath(templatesFolder, defaultFile);
    return AbsolutePath(text);
}

// Key names compare without regard to case in an INI file.
bool HasKey(const std::map<std::string, std::string>& section, const char* key) {
    for (const auto& entry : section) {
        if (lstrcmpiA(entry.first.c_str(), key) == 0) return true;
    }
    return false;
}

// ----- writing

void WriteMcText(const char* file, const char* key, const std::string& value) {
    WriteIniText(kMarginCallSection, key, value, file);
}

void WriteMcFlag(const char* file, const char* key, bool value) { WriteIniFlag(kMarginCallSection, key, value, file); }

void WriteMcNumber(const char* file, const char* key, double value) {
    WriteIniDouble(kMarginCallSection, key, value, kNumberPrecision, file);
}

void WriteMcInt(const char* file, const char* key, int value) {
    WriteIniDouble(kMarginCallSection, key, value, 0, file);
}

void WritePath(const char* file, const char* key, const std::string& path) { WriteMcText(file, key, RelativePath(path)); }

// ----- funds adequacy levels

void LoadSFRLevel(SFR_LEVEL_SETTINGS& level, const SFR_LEVEL_KEYS& keys, const char* defaultFile, const char* file,
                  const std::string& templatesFolder) {
    level.send = ReadMcFlag(file, keys.sendKey);
    level.level = ReadMcNumber(file, keys.levelKey, keys.level == 0 ? 1.0 : 0.0);
    level.templateFile = ReadBodyPath(file, keys.fileKey, templatesFolder, defaultFile, false);
    level.useSms = ReadMcFlag(file, keys.useSmsKey);
    level.smsTemplateFile = ReadPath(file, keys.smsFileKey);
}

void SaveSFRLevel(const SFR_LEVEL_SETTINGS& level, const SFR_LEVEL_KEYS& keys, const char* file) {
    WriteMcFlag(file, keys.sendKey, level.send);
    WriteMcNumber(file, keys.levelKey, level.level);
    WritePath(file, keys.fileKey, level.templateFile);
    WriteMcFlag(file, keys.useSmsKey, level.useSms);
    WritePath(file, keys.smsFileKey, level.smsTemplateFile);
}

}  // namespace

// ----- section "Vantrel"

void LoadMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file, const std::string& templatesFolder) {
    if (!file || !*file) return;
    MARGIN_CALL_KIND_SETTINGS& mc = settings.m_mc;

    // Send flag (where the kind has one) and the template files of a kind kept in the per-kind fields.
    auto loadKindFiles = [&](const KIND_KEYS& keys) {
        settings.m_mcallTemplateFile[keys.kind] =
            ReadBodyPath(file, keys.fileKey, templatesFolder, keys.defaultFile, keys.staleRule);
        settings.m_mcallUseSmsTemplate[keys.kind] = ReadMcFlag(file, keys.useSmsKey);
        settings.m_mcallSmsTemplateFile[keys.kind] = ReadPath(file, keys.smsFileKey);
    };
    auto loadSchedule = [&](const KIND_KEYS& keys) {
        ReadSendOptions(file, kMarginCallSection, keys.scheduleKey, keys.timesKey, keys.topicKey,
                        settings.KindSendOptions(keys.kind));
    };

    settings.m_alwaysAllowManualSending = ReadMcFlag(file, kManualSendingKey);

    // Kind 4.
    settings.m_sendMCall[4] = ReadMcFlag(file, kLowFundsKeys.sendKey);
    loadKindFiles(kLowFundsKeys);
    loadSchedule(kLowFundsKeys);

    // Kinds 5 and 6.
    for (int level = 0; level < kSFRLevelCount; ++level) {
        LoadSFRLevel(mc.sfr[level], kSFRLevelKeys[level], kSFRDefaultFiles[level], file, templatesFolder);
    }
    mc.dontSendSFRifCLGO = ReadMcFlag(file, "DontSendSFRifCLGO");
    mc.valCLGOforSFR = ReadMcNumber(file, "ValCLGOforSFR", 1.0);
    ReadSendOptionsEx(file, kMarginCallSection, kSFRScheduleKeys, "SFRSchedule", kSFRTopicKeys,
                      settings.KindSendOptions(5));
    for (int level = 0; level < kSFRLevelCount; ++level) {
        LoadSFRLevel(mc.sfrFp[level], kSFRLevelKeysFp[level], kSFRDefaultFilesFp[level], file, templatesFolder);
    }
    mc.dontSendSFRifCLGOFp = ReadMcFlag(file, "DontSendSFRifCLGO_fp");
    mc.valCLGOforSFRFp = ReadMcNumber(file, "ValCLGOforSFR_fp", 1.0);
    ReadSendOptionsEx(file, kMarginCallSection, kSFRScheduleKeysFp, "SFRSchedule_fp", kSFRTopicKeysFp,
                      settings.KindSendOptions(6));

    // Kind 7.
    settings.m_sendMCall[7] = ReadMcFlag(file, kCLGOKeys.sendKey);
    mc.clgoLevel = ReadMcNumber(file, "CLGOLevel", 0);
    loadKindFiles(kCLGOKeys);
    mc.clgoLimitType = ReadMcInt(file, "CLGOLimitType", kStoredOpenLimitsLimitType) == kStoredOpenPosLimitType
                           ? kCLGOLimitTypeOpenPos
                           : kCLGOLimitTypeOpenLimits;
    mc.clgoUseVMAI = ReadMcFlag(file, "CLGOUseVMAI");
    loadSchedule(kCLGOKeys);

    // Kind 8.
    settings.m_sendMCall[8] = ReadMcFlag(file, kECLGOKeys.sendKey);
    mc.eclgoLevel = ReadMcNumber(file, "ECLGOLevel", 0);
    loadKindFiles(kECLGOKeys);
    loadSchedule(kECLGOKeys);

    // Kind 9: files written before the criterion had slots keep one flag for all of them.
    std::map<std::string, std::string> section;
    ReadIniSectionToMap(section, file, kMarginCallSection);
    bool hasSlotFlags = false;
    for (const CRITERION_SLOT_KEYS& keys : kCriterionSlotKeys) hasSlotFlags = hasSlotFlags || HasKey(section, keys.sendKey);
    const bool oldFlag = !hasSlotFlags && ReadMcFlag(file, kOldMLSendKey);
    for (int slot = 0; slot < kCompCriterionSlotCount; ++slot) {
        const CRITERION_SLOT_KEYS& keys = kCriterionSlotKeys[slot];
        COMP_CRITERION_SLOT& criterion = mc.compCriterion[slot];
        criterion.send = hasSlotFlags ? ReadMcFlag(file, keys.sendKey) : oldFlag;
        criterion.riskParam = ReadMcInt(file, keys.paramKey, keys.defaultParam);
        criterion.riskParamVal = ReadMcNumber(file, keys.valKey, 0);
        criterion.riskParam2 = ReadMcInt(file, keys.param2Key, 0);
        criterion.riskParamVal2 = ReadMcNumber(file, keys.val2Key, 0);
        criterion.riskParam3 = ReadMcInt(file, keys.param3Key, 0);
        criterion.riskParamVal3 = ReadMcNumber(file, keys.val3Key, 0);
    }
    loadKindFiles(kMLKeys);
    loadSchedule(kMLKeys);

    // Kind 10.
    settings.m_sendMCall[10] = ReadMcFlag(file, kUPKeys.sendKey);
    const int upParam = ReadMcInt(file, "UPParam", 0);
    mc.upParam = (upParam < 0 || upParam > kMaxUPParam) ? 0 : upParam;
    mc.upLevel = ReadMcNumber(file, "UPLevel", 0);
    mc.onlyUnitedPos = ReadMcFlag(file, "OnlyUnitedPos");
    loadKindFiles(kUPKeys);
    loadSchedule(kUPKeys);

    // Kind 11.
    settings.m_sendMCall[11] = ReadMcFlag(file, kGrossLimitKeys.sendKey);
    loadKindFiles(kGrossLimitKeys);
    mc.grossLimit = ReadMcNumber(file, "GrossLimit", 0);
    mc.grossLimitByClientFile = ReadPath(file, "GrossLimitByClientFile");
    std::vector<char> uids;
    GetIniString(file, kMarginCallSection, "GrossLimitUIDs", uids);
    std::string uidText = uids.empty() ? std::string() : std::string(uids.data());
    TrimString(uidText, true, true);
    settings.SetGrossLimitUIDs(uidText.c_str(), false);
    mc.grossLimitSendBySMS = ReadMcFlag(file, "GrossLimitSendBySMS");
    loadSchedule(kGrossLimitKeys);
}

void SaveMarginCallSettings(CVantrel_MarginCallKinds& settings, const char* file) {
    if (!file || !*file) return;
    const MARGIN_CALL_KIND_SETTINGS& mc = settings.m_mc;
    EnsureIniSection(file, kMarginCallSection);

    auto saveKindFiles = [&](const KIND_KEYS& keys) {
        WritePath(file, keys.fileKey, settings.m_mcallTemplateFile[keys.kind]);
        WriteMcFlag(file, keys.useSmsKey, settings.m_mcallUseSmsTemplate[keys.kind]);
        WritePath(file, keys.smsFileKey, settings.m_mcallSmsTemplateFile[keys.kind]);
    };
    auto saveSchedule = [&](const KIND_KEYS& keys) {
        WriteSendOptions(settings.KindSendOptions(keys.kind), file, kMarginCallSection, keys.scheduleKey,
                         keys.timesKey, keys.topicKey);
    };

    WriteMcFlag(file, kManualSendingKey, settings.m_alwaysAllowManualSending);

    WriteMcFlag(file, kLowFundsKeys.sendKey, settings.m_sendMCall[4]);
    saveKindFiles(kLowFundsKeys);
    saveSchedule(kLowFundsKeys);

    for (int level = 0; level < kSFRLevelCount; ++level) SaveSFRLevel(mc.sfr[level], kSFRLevelKeys[level], file);
    WriteMcFlag(file, "DontSendSFRifCLGO", mc.dontSendSFRifCLGO);
    WriteMcNumber(file, "ValCLGOforSFR", mc.valCLGOforSFR);
    WriteSendOptionsEx(settings.KindSendOptions(5), file, kMarginCallSection, kSFRScheduleKeys, "SFRSchedule",
                       kSFRTopicKeys);
    for (int level = 0; level < kSFRLevelCount; ++level) SaveSFRLevel(mc.sfrFp[level], kSFRLevelKeysFp[level], file);
    WriteMcFlag(file, "DontSendSFRifCLGO_fp", mc.dontSendSFRifCLGOFp);
    WriteMcNumber(file, "ValCLGOforSFR_fp", mc.valCLGOforSFRFp);
    WriteSendOptionsEx(settings.KindSendOptions(6), file, kMarginCallSection, kSFRScheduleKeysFp,
                       "SFRSchedule_fp", kSFRTopicKeysFp);

    WriteMcFlag(file, kCLGOKeys.sendKey, settings.m_sendMCall[7]);
    WriteMcNumber(file, "CLGOLevel", mc.clgoLevel);
    saveKindFiles(kCLGOKeys);
    char limitType[16] = {};
    snprintf(limitType, sizeof limitType, "%d",
             mc.clgoLimitType == kCLGOLimitTypeOpenLimits ? kStoredOpenLimitsLimitType : kStoredOpenPosLimitType);
    WriteMcText(file, "CLGOLimitType", limitType);
    WriteMcFlag(file, "CLGOUseVMAI", mc.clgoUseVMAI);
    saveSchedule(kCLGOKeys);

    WriteMcFlag(file, kECLGOKeys.sendKey, settings.m_sendMCall[8]);
    WriteMcNumber(file, "ECLGOLevel", mc.eclgoLevel);
    saveKindFiles(kECLGOKeys);
    saveSchedule(kECLGOKeys);

    bool anySlot = false;
    for (const COMP_CRITERION_SLOT& criterion : mc.compCriterion) anySlot = anySlot || criterion.send;
    WriteMcFlag(file, kOldMLSendKey, anySlot);
    for (int slot = 0; slot < kCompCriterionSlotCount; ++slot) {
        const CRITERION_SLOT_KEYS& keys = kCriterionSlotKeys[slot];
        const COMP_CRITERION_SLOT& criterion = mc.compCriterion[slot];
        WriteMcFlag(file, keys.sendKey, criterion.send);
        WriteMcInt(file, keys.paramKey, criterion.riskParam);
        WriteMcNumber(file, keys.valKey, criterion.riskParamVal);
        WriteMcInt(file, keys.param2Key, criterion.riskParam2);
        WriteMcNumber(file, keys.val2Key, criterion.riskParamVal2);
        WriteMcInt(file, keys.param3Key, criterion.riskParam3);
        WriteMcNumber(file, keys.val3Key, criterion.riskParamVal3);
    }
    saveKindFiles(kMLKeys);
    saveSchedule(kMLKeys);

    WriteMcFlag(file, kUPKeys.sendKey, settings.m_sendMCall[10]);
    WriteMcInt(file, "UPParam", mc.upParam);
    WriteMcNumber(file, "UPLevel", mc.upLevel);
    WriteMcFlag(file, "OnlyUnitedPos", mc.onlyUnitedPos);
    saveKindFiles(kUPKeys);
    saveSchedule(kUPKeys);

    WriteMcFlag(file, kGrossLimitKeys.sendKey, settings.m_sendMCall[11]);
    saveKindFiles(kGrossLimitKeys);
    WriteMcNumber(file, "GrossLimit", mc.grossLimit);
    WritePath(file, "GrossLimitByClientFile", mc.grossLimitByClientFile);
    std::string uids;
    settings.FormatGrossLimitUIDs(uids, false);
    WriteMcText(file, "GrossLimitUIDs", uids);
    WriteMcFlag(file, "GrossLimitSendBySMS", mc.grossLimitSendBySMS);
    saveSchedule(kGrossLimitKeys);
}
