// The message templates of the margin-call kinds: accessors over the slots and the reload of their
// texts from the template files.
#include <memory>

#include "records/static_tables.h"
#include "settings/template_body.h"
#include "settings/vantrel_settings.h"
#include "settings/main_margin_calls.h"
#include "settings/mcall_kind.h"

namespace {

// The settings object the getters below read, which need not be the one a caller has at hand; when
// there is none they answer with an empty string or false.
const CVantrel_Settings* Self() { return VantrelSettings(); }

}  // namespace

// Status 3 ranks below 0, 1 and 2, while 4 stands outside the order: it is above nothing and
// nothing is above it. Pairs without 3 or 4 compare by number. So (2, 1) and (0, 3) are true, and
// (3, 0), (3, 3) and (4, 0) are false.
bool IsStatusAbove(int a, int b) {
    if (a == 4 || b == 4) return false;
    // Comes before the plain comparison, which would call 0 against 3 false; a value outside 0 to
    // 2 is not above 3 either.
    if (b == 3) return a >= 0 && a <= 2;
    if (a == 3) return false;
    return a > b;
}

// The kind is checked before it indexes the array, so one without templates of its own gets the
// empty string. The reference points into the settings object and must not be kept beyond its
// life.
const std::string& CVantrel_Settings::GetTemplateFile(int kind) {
    const CVantrel_Settings* self = HasOwnTemplates(kind) ? Self() : nullptr;
    return self ? self->m_mcallTemplateFile[kind] : g_emptyString;
}
// The reference is to the stored text itself, the one ReadTemplates hands to ReadBody for kind 3,
// so a caller that needs the text across a reload takes a copy.
const std::string& CVantrel_Settings::GetBodyText(int kind) {
    const CVantrel_Settings* self = HasOwnTemplates(kind) ? Self() : nullptr;
    return self ? self->m_mcallBody[kind] : g_emptyString;
}
bool CVantrel_Settings::GetUseSmsTemplate(int kind) {
    const CVantrel_Settings* self = HasOwnTemplates(kind) ? Self() : nullptr;
    return self && self->m_mcallUseSmsTemplate[kind];
}
const std::string& CVantrel_Settings::GetSmsTemplateFile(int kind) {
    const CVantrel_Settings* self = HasOwnTemplates(kind) ? Self() : nullptr;
    return self ? self->m_mcallSmsTemplateFile[kind] : g_emptyString;
}
const std::string& CVantrel_Settings::GetSmsBodyText(int kind) {
    const CVantrel_Settings* self = HasOwnTemplates(kind) ? Self() : nullptr;
    return self ? self->m_mcallSmsBody[kind] : g_emptyString;
}

// IsNoticeStatus guards the index into m_mlStatus here and in the four getters that follow.
const std::string& CVantrel_Settings::GetMLStatusTemplateFile(int status) {
    const CVantrel_Settings* self = IsNoticeStatus(status) ? Self() : nullptr;
    return self ? self->m_mlStatus[status].templateFile : g_emptyString;
}
const std::string& CVantrel_Settings::GetMLStatusBodyText(int status) {
    const CVantrel_Settings* self = IsNoticeStatus(status) ? Self() : nullptr;
    return self ? self->m_mlStatus[status].templateText : g_emptyString;
}
bool CVantrel_Settings::GetMLStatusUseSmsTemplate(int status) {
    const CVantrel_Settings* self = IsNoticeStatus(status) ? Self() : nullptr;
    return self && self->m_mlStatus[status].useSmsTemplate;
}
const std::string& CVantrel_Settings::GetMLStatusSmsTemplateFile(int status) {
    const CVantrel_Settings* self = IsNoticeStatus(status) ? Self() : nullptr;
    return self ? self->m_mlStatus[status].smsTemplateFile : g_emptyString;
}
const std::string& CVantrel_Settings::GetMLStatusSmsBodyText(int status) {
    const CVantrel_Settings* self = IsNoticeStatus(status) ? Self() : nullptr;
    return self ? self->m_mlStatus[status].smsTemplateText : g_emptyString;
}

const std::string& CVantrel_Settings::GetMDStatusBodyText(const char* name, int useDefault, int status) {
    const MD_TEMPLATE_SETTINGS* found = FindParamSet(name, useDefault);
    return found ? found->GetTemplateText(status) : g_emptyString;
}
const std::string& CVantrel_Settings::GetMDStatusSmsBodyText(const char* name, int useDefault, int status) {
    const MD_TEMPLATE_SETTINGS* found = FindParamSet(name, useDefault);
    return found ? found->GetSmsTemplateText(status) : g_emptyString;
}
bool CVantrel_Settings::GetMDStatusUseSmsTemplate(const char* name, int useDefault, int status) {
    const MD_TEMPLATE_SETTINGS* found = FindParamSet(name, useDefault);
    return found && found->GetUseSmsTemplate(status);
}
// Takes no useDefault and searches with 0, so its answer can come from another search than that of
// the text getters above.
const std::string& CVantrel_Settings::GetMDStatusTemplateFile(const char* name, int status) {
    const MD_TEMPLATE_SETTINGS* found = FindParamSet(name, 0);
    return found ? found->GetTemplateFile(status) : g_emptyString;
}
// Never null: a missing set and a set without descriptors both end at g_defaultSendOptions. That
// object is shared, so a change made through the pointer reaches every caller given the fallback.
MCALL_SEND_OPTIONS* CVantrel_Settings::GetMDSendDescriptors(const char* name, int useDefault) {
    const MD_TEMPLATE_SETTINGS* found = FindParamSet(name, useDefault);
    MCALL_SEND_OPTIONS* options = found ? found->GetSendDescriptors() : nullptr;
    return options ? options : &g_defaultSendOptions;
}

// Null for a kind without a schedule of its own, which the caller must check;
// GetSendScheduleOrEmpty is the variant that needs no check.
MCALL_SEND_OPTIONS* CVantrel_Settings::GetSendSchedule(int kind) {
    if (!HasOwnSendSchedule(kind)) return nullptr;
    return &KindSendOptions(kind);
}

MCALL_SEND_OPTIONS* CVantrel_Settings::GetSendScheduleOrEmpty(int kind) {
    if (MCALL_SEND_OPTIONS* options = GetSendSchedule(kind)) return options;
    // Kept until the module is unloaded: callers may hold it across settings reloads.
    static MCALL_SEND_OPTIONS* const empty = new MCALL_SEND_OPTIONS(std::set<int>());
    return empty;
}

void CVantrel_Settings::ReadStatusBodies(STATUS_SEND_PARAMS& status, bool quiet) {
    ReadBody(status.templateFile, quiet, status.templateText);
    // With the SMS template off, its file is not read and smsTemplateText is left as it was, so
    // the flag has to be asked before that text is used.
    if (status.useSmsTemplate) ReadBody(status.smsTemplateFile, quiet, status.smsTemplateText);
}

// Reads the texts in use: those of statuses and kinds that are sent, or all of them under manual
// sending. The state of the pass travels to the readers through m_templateReading, not as an
// argument.
void CVantrel_Settings::ReadTemplates(bool quiet, bool unreadOnly) {
    TEMPLATE_READING reading;
    reading.unreadOnly = unreadOnly;
    // Taken before the first read, so the pass works from the list as it stood at its start.
    reading.unread = m_unreadTemplates;
    m_templateReading = &reading;
    // Manual sending may pick any template, so then every one needs its text.
    const bool all = m_alwaysAllowManualSending;
    for (auto& entry : m_mdTemplates) {
        MD_TEMPLATE_SETTINGS& settings = entry.second;
        for (int s = 0; s < kStatusCount; ++s) {
            if (all || settings.GetSendStatus(s)) ReadStatusBodies(settings.statuses[s], quiet);
        }
        if (all || settings.GetSendShortMCall()) {
            ReadBody(settings.shortMCallTemplateFile, quiet, settings.shortMCallText);
            if (settings.GetShortMCallUseSmsTemplate()) {
                ReadBody(settings.shortMCallSmsTemplateFile, quiet, settings.shortMCallSmsText);
            }
        }
    }
    for (STATUS_SEND_PARAMS& status : m_mlStatus) {
        if (all || status.send) ReadStatusBodies(status, quiet);
    }
    // Kind 3 has its body read here by index, under its own send flag; LoadMarginCallBodies is
    // called apart from that flag.
    if (all || m_sendMCall[3]) {
        ReadBody(m_mcallTemplateFile[3], quiet, m_mcallBody[3]);
        if (m_mcallUseSmsTemplate[3]) ReadBody(m_mcallSmsTemplateFile[3], quiet, m_mcallSmsBody[3]);
    }
    LoadMarginCallBodies(quiet);
    // The pointer is to a local of this method, so it is cleared before the return and only after
    // the last reader has run.
    m_templateReading = nullptr;
}

// A full pass, whatever was read before, followed by the pair file loaders, which ReadUnreadFiles
// does not start.
void CVantrel_Settings::ReloadTemplates(bool quiet) {
    ReadTemplates(quiet, false);
    StartPairFileLoaders(quiet);
}

void CVantrel_Settings::ReadUnreadFiles() {
    // A pass pays nothing while every file was read.
    if (m_unreadTemplates.empty() && !m_grossLimitFileUnread) return;
    // Runs when either condition is pending: an empty m_unreadTemplates with
    // m_grossLimitFileUnread set still gets here. It is quiet, being a repeat of an earlier
    // reading.
    ReadTemplates(true, true);
}
