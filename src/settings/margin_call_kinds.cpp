/*
 * Keeps the settings of the margin call kinds: arrays indexed by kind for send flags and
 * templates, and the record m_mc for the criteria of kinds 5 to 11. Getters read through
 * SettingOr, except the const ones for SFR template file names, while setters and loading work on
 * the members directly. LoadMarginCallBodies turns file names into texts by way of ReadSFRBodies,
 * ReadKindBodies and ReadBody, so flags, file names and SMS switches must be set before it runs.
 * Files that could not be read are remembered in m_unreadTemplates and m_grossLimitFileUnread for
 * a later attempt.
 */
#include "settings/margin_call_kinds.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "framework/host/module_identity.h"
#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "framework/support/ini_file.h"
#include "framework/support/notices.h"
#include "framework/support/numbers.h"
#include "records/static_tables.h"
#include "resources/resource.h"
#include "settings/access_helpers.h"
#include "settings/ini_formats.h"
#include "settings/template_body.h"
#include "settings/user_ini_file.h"
#include "settings/vantrel_settings.h"

using namespace settings_access;

namespace {

constexpr char kGrossLimitClientsSection[] = "Clients";
constexpr char kNoticeLabel[] = "Margin Call";
constexpr size_t kMarginCallKindsNoticeSize = 257;  // at most 256 characters

// Guards every index into sfr and sfrFp in the level accessors: the count itself is already out of
// range. With a bad level getters answer false, zero or an empty string, and setters do nothing.
bool ValidLevel(int level) { return level >= 0 && level < kSFRLevelCount; }
// The same guard for the compCriterion slots of kind 9.
bool ValidSlot(int slot) { return slot >= 0 && slot < kCompCriterionSlotCount; }

void ShowGrossLimitNotice(const char* text) {
    PostNotice(text, kNoticeError, kNoticeFlagSet, kModuleCaption, kNoticeLabel, false);
}

// What a gross-limit clients file that could not be read leaves: the general limit for every client.
std::string GrossLimitInstead(double general) {
    char limit[64] = {};
    // Two decimals, so 1500.5 is shown as 1500.50. snprintf stops at the buffer's size and
    // terminates the text, which matters because a very large double printed with %f can need
    // hundreds of digits.
    snprintf(limit, sizeof limit, "%.2f", general);
    return FormatResText(IDS_GROSS_LIMIT_FILE_UNREAD, limit);
}

}  // namespace

// Creates a kind's options at the first request and returns the same object afterwards, so changes
// made through the reference persist. The object belongs to m_sendOptions; kind is used as an
// index as it stands and must be one of its slots.
MCALL_SEND_OPTIONS& CVantrel_MarginCallKinds::KindSendOptions(int kind) {
    // Taken by reference so that the object made below is stored in the slot itself.
    std::unique_ptr<MCALL_SEND_OPTIONS>& options = m_sendOptions[kind];
    if (!options) {
        // Funds adequacy kinds start with the levels 0 and 1, the others with the set from
        // MakeSingleLevelSet. This choice is made once, at creation.
        options =
            std::make_unique<MCALL_SEND_OPTIONS>(IsFundsAdequacyKind(kind) ? std::set<int>{0, 1} : MakeSingleLevelSet());
    }
    return *options;
}

// ----- the per-kind slots

bool CVantrel_MarginCallKinds::GetAlwaysAllowManualSending() { return SettingOr(&CVantrel_MarginCallKinds::m_alwaysAllowManualSending); }
// Also widens LoadMarginCallBodies to every kind it handles, so after switching this on the texts
// of kinds that are not sent appear only with the next load.
void CVantrel_MarginCallKinds::SetAlwaysAllowManualSending(bool value) { m_alwaysAllowManualSending = value; }

bool CVantrel_MarginCallKinds::GetSendMsg(int kind) {
    // Tested before the array is indexed. The SFR levels and the slots of kind 9 have send flags
    // of their own in m_mc.
    if (!HasOwnSendFlag(kind)) return false;
    return SettingOr(&CVantrel_MarginCallKinds::m_sendMCall)[kind];
}
void CVantrel_MarginCallKinds::SetSendMsg(int kind, bool send) {
    if (HasOwnSendFlag(kind)) m_sendMCall[kind] = send;
}
// Changes the name only: the body text stays that of the former file until the bodies are loaded
// again or SetBodyText replaces it.
void CVantrel_MarginCallKinds::SetTemplateFile(int kind, const std::string& file) {
    if (HasOwnTemplates(kind)) m_mcallTemplateFile[kind] = file;
}
// Lasts until the next load that reads this kind's template file, which overwrites the text unless
// another program holds the file.
void CVantrel_MarginCallKinds::SetBodyText(int kind, const std::string& text) {
    if (HasOwnTemplates(kind)) m_mcallBody[kind] = text;
}
// Decides whether ReadKindBodies reads the SMS file at all. Switching it on reads nothing by
// itself, and switching it off leaves the SMS text already loaded in place.
void CVantrel_MarginCallKinds::SetUseSmsTemplate(int kind, bool use) {
    if (HasOwnTemplates(kind)) m_mcallUseSmsTemplate[kind] = use;
}
void CVantrel_MarginCallKinds::SetSmsTemplateFile(int kind, const std::string& file) {
    if (HasOwnTemplates(kind)) m_mcallSmsTemplateFile[kind] = file;
}
void CVantrel_MarginCallKinds::SetSmsBodyText(int kind, const std::string& text) {
    if (HasOwnTemplates(kind)) m_mcallSmsBody[kind] = text;
}

// ----- kinds 5 to 11


// Kind 5.
bool CVantrel_MarginCallKinds::GetSendSFRMsg(int level) { return ValidLevel(level) && SettingOr(&CVantrel_MarginCallKinds::m_mc).sfr[level].send; }
void CVantrel_MarginCallKinds::SetSendSFRMsg(int level, bool send) {
    if (ValidLevel(level)) m_mc.sfr[level].send = send;
}
// The 0.0 for a bad level looks the same as a stored level of zero, so a caller that must tell
// them apart has to check the level first.
double CVantrel_MarginCallKinds::GetSFRLevel(int level) { return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfr[level].level : 0.0; }
void CVantrel_MarginCallKinds::SetSFRLevel(int level, double value) {
    if (ValidLevel(level)) m_mc.sfr[level].level = value;
}
// Returns a reference into m_mc, which shows later changes by SetSFRFile. g_emptyString serves the
// bad level because a reference to a temporary would dangle.
const std::string& CVantrel_MarginCallKinds::GetSFRFile(int level) const {
    return ValidLevel(level) ? m_mc.sfr[level].templateFile : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSFRFile(int level, const std::string& file) {
    if (ValidLevel(level)) m_mc.sfr[level].templateFile = file;
}
const std::string& CVantrel_MarginCallKinds::GetSFRBody(int level) {
    return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfr[level].bodyText : g_emptyString;
}
// Leaves the template file name alone, so a later load of this level puts the file's text back
// over it.
void CVantrel_MarginCallKinds::SetSFRBody(int level, const std::string& text) {
    if (ValidLevel(level)) m_mc.sfr[level].bodyText = text;
}
bool CVantrel_MarginCallKinds::GetUseSmsSFRFile(int level) { return ValidLevel(level) && SettingOr(&CVantrel_MarginCallKinds::m_mc).sfr[level].useSms; }
// ReadSFRBodies reads the level's SMS file only while this is on.
void CVantrel_MarginCallKinds::SetUseSmsSFRFile(int level, bool use) {
    if (ValidLevel(level)) m_mc.sfr[level].useSms = use;
}
const std::string& CVantrel_MarginCallKinds::GetSmsSFRFile(int level) const {
    return ValidLevel(level) ? m_mc.sfr[level].smsTemplateFile : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSmsSFRFile(int level, const std::string& file) {
    if (ValidLevel(level)) m_mc.sfr[level].smsTemplateFile = file;
}
const std::string& CVantrel_MarginCallKinds::GetSmsSFRBody(int level) {
    return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfr[level].smsBodyText : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSmsSFRBody(int level, const std::string& text) {
    if (ValidLevel(level)) m_mc.sfr[level].smsBodyText = text;
}
bool CVantrel_MarginCallKinds::GetDontSendSFRifCLGO() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).dontSendSFRifCLGO; }
// The switch and valCLGOforSFR are stored independently: switching off keeps the value for the
// next time it is switched on.
void CVantrel_MarginCallKinds::SetDontSendSFRifCLGO(bool value) { m_mc.dontSendSFRifCLGO = value; }
double CVantrel_MarginCallKinds::GetValCLGOforSFR() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).valCLGOforSFR; }
void CVantrel_MarginCallKinds::SetValCLGOforSFR(double value) { m_mc.valCLGOforSFR = value; }

// Kind 6.
bool CVantrel_MarginCallKinds::GetSendSFRMsgFp(int level) { return ValidLevel(level) && SettingOr(&CVantrel_MarginCallKinds::m_mc).sfrFp[level].send; }
// Kind 6 has its own array, sfrFp, handled the same way as sfr of kind 5. A change to a level of
// one kind does not touch the same level of the other.
void CVantrel_MarginCallKinds::SetSendSFRMsgFp(int level, bool send) {
    if (ValidLevel(level)) m_mc.sfrFp[level].send = send;
}
double CVantrel_MarginCallKinds::GetSFRLevelFp(int level) {
    return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfrFp[level].level : 0.0;
}
void CVantrel_MarginCallKinds::SetSFRLevelFp(int level, double value) {
    if (ValidLevel(level)) m_mc.sfrFp[level].level = value;
}
// Read from m_mc directly, like the file name getters of kind 5, and with the same shared empty
// string for a bad level.
const std::string& CVantrel_MarginCallKinds::GetSFRFileFp(int level) const {
    return ValidLevel(level) ? m_mc.sfrFp[level].templateFile : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSFRFileFp(int level, const std::string& file) {
    if (ValidLevel(level)) m_mc.sfrFp[level].templateFile = file;
}
const std::string& CVantrel_MarginCallKinds::GetSFRBodyFp(int level) {
    return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfrFp[level].bodyText : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSFRBodyFp(int level, const std::string& text) {
    if (ValidLevel(level)) m_mc.sfrFp[level].bodyText = text;
}
bool CVantrel_MarginCallKinds::GetUseSmsSFRFileFp(int level) {
    return ValidLevel(level) && SettingOr(&CVantrel_MarginCallKinds::m_mc).sfrFp[level].useSms;
}
void CVantrel_MarginCallKinds::SetUseSmsSFRFileFp(int level, bool use) {
    if (ValidLevel(level)) m_mc.sfrFp[level].useSms = use;
}
const std::string& CVantrel_MarginCallKinds::GetSmsSFRFileFp(int level) const {
    return ValidLevel(level) ? m_mc.sfrFp[level].smsTemplateFile : g_emptyString;
}
// Takes effect at the next load, and then only if the level's useSms is on.
void CVantrel_MarginCallKinds::SetSmsSFRFileFp(int level, const std::string& file) {
    if (ValidLevel(level)) m_mc.sfrFp[level].smsTemplateFile = file;
}
const std::string& CVantrel_MarginCallKinds::GetSmsSFRBodyFp(int level) {
    return ValidLevel(level) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).sfrFp[level].smsBodyText : g_emptyString;
}
void CVantrel_MarginCallKinds::SetSmsSFRBodyFp(int level, const std::string& text) {
    if (ValidLevel(level)) m_mc.sfrFp[level].smsBodyText = text;
}
bool CVantrel_MarginCallKinds::GetDontSendSFRifCLGOFp() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).dontSendSFRifCLGOFp; }
// Separate from the switch of kind 5, as is valCLGOforSFRFp from its value.
void CVantrel_MarginCallKinds::SetDontSendSFRifCLGOFp(bool value) { m_mc.dontSendSFRifCLGOFp = value; }
double CVantrel_MarginCallKinds::GetValCLGOforSFRFp() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).valCLGOforSFRFp; }
void CVantrel_MarginCallKinds::SetValCLGOforSFRFp(double value) { m_mc.valCLGOforSFRFp = value; }

// Kinds 7 and 8.
double CVantrel_MarginCallKinds::GetCLGOLevel() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).clgoLevel; }
void CVantrel_MarginCallKinds::SetCLGOLevel(double value) { m_mc.clgoLevel = value; }
int CVantrel_MarginCallKinds::GetCLGOLimitType() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).clgoLimitType; }
// Stored as given, so the caller is responsible for passing a limit type the users of this setting
// know.
void CVantrel_MarginCallKinds::SetCLGOLimitType(int limitType) { m_mc.clgoLimitType = limitType; }
bool CVantrel_MarginCallKinds::GetCLGOUseVMAI() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).clgoUseVMAI; }
void CVantrel_MarginCallKinds::SetCLGOUseVMAI(bool value) { m_mc.clgoUseVMAI = value; }
double CVantrel_MarginCallKinds::GetECLGOLevel() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).eclgoLevel; }
void CVantrel_MarginCallKinds::SetECLGOLevel(double value) { m_mc.eclgoLevel = value; }

// Kind 9.
bool CVantrel_MarginCallKinds::GetSendMLMsg(int slot) { return ValidSlot(slot) && SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].send; }
// One slot switched on is enough for LoadMarginCallBodies to read the templates of kind 9, which
// all slots share.
void CVantrel_MarginCallKinds::SetSendMLMsg(int slot, bool send) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].send = send;
}
int CVantrel_MarginCallKinds::GetCompCriterionRiskParam(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParam : 0;
}
// A slot holds three pairs of parameter and value, each half set by its own call. Until the
// matching value is set too, the new parameter stands beside the old value.
void CVantrel_MarginCallKinds::SetCompCriterionRiskParam(int slot, int param) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParam = param;
}
// A bad slot gives 0.0, which is also a possible stored value; the same goes for the second and
// third pairs.
double CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParamVal : 0.0;
}
void CVantrel_MarginCallKinds::SetCompCriterionRiskParamVal(int slot, double value) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParamVal = value;
}
int CVantrel_MarginCallKinds::GetCompCriterionRiskParam2(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParam2 : 0;
}
void CVantrel_MarginCallKinds::SetCompCriterionRiskParam2(int slot, int param) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParam2 = param;
}
double CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal2(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParamVal2 : 0.0;
}
void CVantrel_MarginCallKinds::SetCompCriterionRiskParamVal2(int slot, double value) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParamVal2 = value;
}
int CVantrel_MarginCallKinds::GetCompCriterionRiskParam3(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParam3 : 0;
}
void CVantrel_MarginCallKinds::SetCompCriterionRiskParam3(int slot, int param) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParam3 = param;
}
double CVantrel_MarginCallKinds::GetCompCriterionRiskParamVal3(int slot) {
    return ValidSlot(slot) ? SettingOr(&CVantrel_MarginCallKinds::m_mc).compCriterion[slot].riskParamVal3 : 0.0;
}
void CVantrel_MarginCallKinds::SetCompCriterionRiskParamVal3(int slot, double value) {
    if (ValidSlot(slot)) m_mc.compCriterion[slot].riskParamVal3 = value;
}

// Kind 11.
double CVantrel_MarginCallKinds::GetGrossLimit(const char* clientCode) {
    // Bound once, so the client's own limit and the general one come from the same record within a
    // call.
    const MARGIN_CALL_KIND_SETTINGS& mc = SettingOr(&CVantrel_MarginCallKinds::m_mc);
    // Asked for every derivatives row of a pass in "Margin Call" mode: with no client's own limit no
    // key is built.
    if (clientCode && *clientCode && !mc.grossLimitByClient.empty()) {
        // With a general limit of 100 and a file giving A the limit 50, "A" gets 50, while "B", an
        // empty code and null get 100. An own limit of 0 is an entry like the rest and does not
        // fall back to the general limit.
        const auto found = mc.grossLimitByClient.find(clientCode);
        if (found != mc.grossLimitByClient.end()) return found->second;
    }
    return mc.grossLimit;
}
void CVantrel_MarginCallKinds::SetGrossLimit(double value) { m_mc.grossLimit = value; }
const std::string& CVantrel_MarginCallKinds::GetGrossLimitByClientFile() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).grossLimitByClientFile; }
// Sets the path only. Limits read from the former file stay in the map until
// LoadGrossLimitByClientFile sees that the path differs from m_grossLimitReadFile.
void CVantrel_MarginCallKinds::SetGrossLimitByClientFile(const std::string& file) { m_mc.grossLimitByClientFile = file; }
const std::vector<int32_t>& CVantrel_MarginCallKinds::GetGrossLimitUIDs() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).grossLimitUIDs; }
bool CVantrel_MarginCallKinds::GetGrossLimitSendBySMS() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).grossLimitSendBySMS; }
void CVantrel_MarginCallKinds::SetGrossLimitSendBySMS(bool value) { m_mc.grossLimitSendBySMS = value; }

// Replaces the whole list, keeping the order of the text and the first of equal ids:
// "7,12,7,0,abc" split at "," leaves 7 and 12.
void CVantrel_MarginCallKinds::SetGrossLimitUIDs(const char* text, bool useListSeparator) {
    std::vector<int32_t>& uids = m_mc.grossLimitUIDs;
    // Cleared before the test for null or empty text, so that such a text empties the list instead
    // of keeping the old one.
    uids.clear();
    if (!text || !*text) return;
    char separator = ',';
    if (useListSeparator) {
        separator = CSettings::GetListSeparator();
        // FormatGrossLimitUIDs falls back to the same ';', so a text it wrote can be split here
        // again; the two must change together.
        if (!separator) separator = ';';
    }
    std::vector<std::string> items;
    SplitStringToList(&items, text, 0, separator, true);
    for (const std::string& item : items) {
        // strtoll sets errno on overflow but does not reset it on success, so without this one
        // oversized item would make the valid ones after it look out of range too.
        errno = 0;
        // Takes the leading digits, so "12x" gives 12, and an item without a number gives 0 and is
        // skipped below. The wider type is what lets the range test work: 4294967297 stays itself
        // here, whereas cut to 32 bits it would become 1.
        const long long value = strtoll(item.c_str(), nullptr, 10);
        // A number beyond the id range must not turn into another user's id.
        if (errno == ERANGE || value <= 0 || value > INT32_MAX) continue;
        const int32_t uid = static_cast<int32_t>(value);
        if (std::find(uids.begin(), uids.end(), uid) == uids.end()) uids.push_back(uid);
    }
}

// Counterpart of SetGrossLimitUIDs with the same meaning of useListSeparator: ids 7 and 12 become
// "7,12" without it and, with ';' as the list separator, "7; 12" with it.
void CVantrel_MarginCallKinds::FormatGrossLimitUIDs(std::string& text, bool useListSeparator) const {
    std::string separator = ",";
    if (useListSeparator) {
        const char listSeparator = CSettings::GetListSeparator();
        separator = std::string(1, listSeparator ? listSeparator : ';') + " ";
    }
    text.clear();
    for (const int32_t uid : m_mc.grossLimitUIDs) {
        // A number never formats to an empty string, so a non-empty text reliably means that an id
        // has already been written.
        if (!text.empty()) text += separator;
        text += std::to_string(uid);
    }
}

// Kind 10.
int CVantrel_MarginCallKinds::GetUPParam() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).upParam; }
void CVantrel_MarginCallKinds::SetUPParam(int param) { m_mc.upParam = param; }
double CVantrel_MarginCallKinds::GetUPLevel() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).upLevel; }
void CVantrel_MarginCallKinds::SetUPLevel(double value) { m_mc.upLevel = value; }
bool CVantrel_MarginCallKinds::GetOnlyUnitedPos() { return SettingOr(&CVantrel_MarginCallKinds::m_mc).onlyUnitedPos; }
void CVantrel_MarginCallKinds::SetOnlyUnitedPos(bool value) { m_mc.onlyUnitedPos = value; }

// ----- template bodies and per-client gross limits

void CVantrel_MarginCallKinds::ReadBody(const std::string& file, bool quiet, std::string& text) {
    // When set, this is the state shared by all reads of one pass: texts holds each file's text
    // and outcome, and with unreadOnly a file not listed in unread is skipped and its text left as
    // it is. When null, every call goes to the file.
    TEMPLATE_READING* reading = m_templateReading;
    if (reading && reading->unreadOnly && !reading->unread.count(file)) return;
    TEMPLATE_FILE_READ result;
    std::string fresh;
    if (!reading) {
        fresh = ReadTemplateBody(file, quiet, &result, !text.empty());
    } else {
        auto found = reading->texts.find(file);
        // Two levels naming the same file cause one read, and both get the same text. A failed
        // outcome is stored as well, so a file that cannot be read is not tried again, or reported
        // again, for each of its users in the pass.
        if (found == reading->texts.end()) {
            fresh = ReadTemplateBody(file, quiet, &result, !text.empty());
            found = reading->texts.emplace(file, std::make_pair(fresh, result)).first;
        }
        fresh = found->second.first;
        result = found->second.second;
    }
    // A file not read is read again at its next use; one another program holds leaves the text read
    // before until then, one that is not there none.
    if (result.read) m_unreadTemplates.erase(file);
    else m_unreadTemplates.insert(file);
    if (!result.held) text = fresh;
}

void CVantrel_MarginCallKinds::ReadSFRBodies(SFR_LEVEL_SETTINGS& level, bool silent) {
    ReadBody(level.templateFile, silent, level.bodyText);
    // With SMS off the file is not touched, and smsBodyText keeps what it held.
    if (level.useSms) ReadBody(level.smsTemplateFile, silent, level.smsBodyText);
}

// Indexes the template arrays without a check of its own, so a caller must pass a kind that has
// template slots; LoadMarginCallBodies passes 4 and 7 to 11.
void CVantrel_MarginCallKinds::ReadKindBodies(int kind, bool silent) {
    ReadBody(m_mcallTemplateFile[kind], silent, m_mcallBody[kind]);
    if (m_mcallUseSmsTemplate[kind]) ReadBody(m_mcallSmsTemplateFile[kind], silent, m_mcallSmsBody[kind]);
}

// Goes by the members as they stand, so it has to run after the send flags, file names and SMS
// switches are in place. Texts of kinds it passes over are left as they were, not cleared.
void CVantrel_MarginCallKinds::LoadMarginCallBodies(bool silent) {
    // Manual sending may pick any kind, so then every kind needs its texts.
    const bool all = m_alwaysAllowManualSending;
    // For kinds 5 and 6 each level has templates and a send flag of its own, so the choice is made
    // per level, not per kind.
    for (int level = 0; level < kSFRLevelCount; ++level) {
        if (all || m_mc.sfr[level].send) ReadSFRBodies(m_mc.sfr[level], silent);
        if (all || m_mc.sfrFp[level].send) ReadSFRBodies(m_mc.sfrFp[level], silent);
    }
    bool criterionOn = false;
    // Kind 9 has several slots but one set of templates, so the flags are combined and the files
    // read once.
    for (const COMP_CRITERION_SLOT& criterion : m_mc.compCriterion) criterionOn = criterionOn || criterion.send;
    if (all || criterionOn) ReadKindBodies(9, silent);
    // Kinds 5, 6 and 9 are absent because their send flags lie in m_mc and were dealt with above.
    for (const int kind : {4, 7, 8, 10, 11}) {
        if (all || m_sendMCall[kind]) ReadKindBodies(kind, silent);
    }
    // At its next use the gross-limit clients file is read again only when it could not be read.
    const bool unreadOnly = m_templateReading && m_templateReading->unreadOnly;
    // Outside a shared pass unreadOnly is false, so the clients file is then read whenever kind 11
    // is sent or manual sending is allowed.
    if ((all || m_sendMCall[11]) && (!unreadOnly || m_grossLimitFileUnread)) LoadGrossLimitByClientFile(silent);
}

// Fills the map that GetGrossLimit searches. The old limits are replaced only once the new file
// has been read, and m_grossLimitFileUnread tells LoadMarginCallBodies whether a later pass
// limited to unread files should try again.
void CVantrel_MarginCallKinds::LoadGrossLimitByClientFile(bool silent) {
    const std::string path = m_mc.grossLimitByClientFile;
    // The limits read from the file before, kept while it cannot be read; none of another file.
    if (path != m_grossLimitReadFile) m_mc.grossLimitByClient.clear();
    m_grossLimitFileUnread = false;
    // Having no file is a normal state, not a failed read: no notice is shown and nothing is
    // marked for another attempt.
    if (path.empty()) return;

    // A silent reading, in the background, does not wait for a file another program holds.
    const USER_INI_FILE file(path, !silent);
    std::string error;
    if (!file.Read(error)) {
        // Read again at its next use; until then, for a file another program holds, what was read from it
        // before, else the general limit.
        m_grossLimitFileUnread = true;
        const bool kept = file.Held() && !m_grossLimitReadFile.empty();
        if (!kept) {
            // From here GetGrossLimit answers with the general limit for every client, until a
            // later read succeeds.
            m_mc.grossLimitByClient.clear();
            m_grossLimitReadFile.clear();
        }
        if (!silent) {
            // Joins the cause of the failure with what applies in the meantime. The joined string
            // is a temporary that lives to the end of this statement, long enough for the call
            // that uses its c_str().
            ShowGrossLimitNotice(
                (error + "\n" + (kept ? LoadResString(IDS_USER_FILE_KEEPS_BEFORE) : GrossLimitInstead(m_mc.grossLimit)))
                    .c_str());
        }
        return;
    }
    // Cleared only after a successful read, so that a client removed from the file loses the own
    // limit while a failed read does not wipe the map here.
    m_mc.grossLimitByClient.clear();
    // Set before the section is looked for: a file without it still counts as read, with no own
    // limits, and is not tried again as unread.
    m_grossLimitReadFile = path;
    // Asked separately because an existing but empty section is valid and gives no notice, while a
    // missing one is reported below as a wrong format.
    if (IniSectionExists(path.c_str(), kGrossLimitClientsSection)) {
        for (const auto& client : file.Section(kGrossLimitClientsSection)) {
            const double limit = strtod(client.second.c_str(), nullptr);
            // A limit of -5 is dropped, which leaves that client on the general limit, while 0 is
            // stored as an own limit. std::max turns a value that DoubleLess does not count as
            // below zero, yet is slightly negative, into exactly 0. A code met twice keeps the
            // later limit.
            if (!DoubleLess(limit, 0)) m_mc.grossLimitByClient[client.first] = std::max(limit, 0.0);
        }
        return;
    }
    if (silent) return;
    char notice[kMarginCallKindsNoticeSize] = {};
    // The resource text serves as the format, so it must take exactly one string, the path. A long
    // path is cut at the buffer's end and the notice stays terminated.
    snprintf(notice, sizeof notice, LoadResString(IDS_INCORRECT_FILE_FORMAT).c_str(), path.c_str());
    ShowGrossLimitNotice(notice);
}
