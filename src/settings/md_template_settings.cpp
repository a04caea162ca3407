/*
 * Stores and returns the notice settings of one record, with a range check on access by status. A
 * status outside the range reads as false or as g_emptyString, and setting it does nothing. The
 * record owns its sending options through a pointer, which is why copying is written out by hand.
 * Both copy functions dereference the source's pointer, so it must not be null.
 */
#include "settings/md_template_settings.h"

#include "records/static_tables.h"

namespace {

// Must equal the size of the statuses array in the header: the copy loops run up to it, and
// ValidStatus lets 0 to 2 through.
constexpr int kMdTemplateSettingsStatusCount = 3;

bool ValidStatus(int status) { return status >= 0 && status < kMdTemplateSettingsStatusCount; }

// Each record owns its options: a copy must not follow later edits of the source's.
std::unique_ptr<MCALL_SEND_OPTIONS> CopyOptions(const MCALL_SEND_OPTIONS& options) {
    return std::make_unique<MCALL_SEND_OPTIONS>(options);
}

}  // namespace

// Starts with options from MakeSingleLevelSet, so a new record already has the object that copying
// relies on.
MD_TEMPLATE_SETTINGS::MD_TEMPLATE_SETTINGS()
    : sendOptions(std::make_unique<MCALL_SEND_OPTIONS>(MakeSingleLevelSet())) {}

MD_TEMPLATE_SETTINGS::MD_TEMPLATE_SETTINGS(const MD_TEMPLATE_SETTINGS& other)
    : sendShortMCall(other.sendShortMCall),
      shortMCallTemplateFile(other.shortMCallTemplateFile),
      shortMCallText(other.shortMCallText),
      shortMCallUseSmsTemplate(other.shortMCallUseSmsTemplate),
      shortMCallSmsTemplateFile(other.shortMCallSmsTemplateFile),
      shortMCallSmsText(other.shortMCallSmsText),
      sendOptions(CopyOptions(*other.sendOptions)) {
    for (int status = 0; status < kMdTemplateSettingsStatusCount; ++status) statuses[status] = other.statuses[status];
}

// The options are copied first: if that allocation throws, this record is still unchanged.
// Assignment destroys the former options object, so without the self-assignment test even a = a
// would leave pointers from GetSendDescriptors dangling.
MD_TEMPLATE_SETTINGS& MD_TEMPLATE_SETTINGS::operator=(const MD_TEMPLATE_SETTINGS& other) {
    if (this == &other) return *this;
    sendOptions = CopyOptions(*other.sendOptions);
    for (int status = 0; status < kMdTemplateSettingsStatusCount; ++status) statuses[status] = other.statuses[status];
    sendShortMCall = other.sendShortMCall;
    shortMCallTemplateFile = other.shortMCallTemplateFile;
    shortMCallText = other.shortMCallText;
    shortMCallUseSmsTemplate = other.shortMCallUseSmsTemplate;
    shortMCallSmsTemplateFile = other.shortMCallSmsTemplateFile;
    shortMCallSmsText = other.shortMCallSmsText;
    return *this;
}

MD_TEMPLATE_SETTINGS::~MD_TEMPLATE_SETTINGS() = default;

// Any non-zero send counts as on, while SetSendStatus stores just 1 or 0.
bool MD_TEMPLATE_SETTINGS::GetSendStatus(int status) const {
    return ValidStatus(status) && statuses[status].send != 0;
}

void MD_TEMPLATE_SETTINGS::SetSendStatus(int status, bool send) {
    if (ValidStatus(status)) statuses[status].send = send ? 1 : 0;
}

// Returns a reference, not a copy: for status 0 to 2 it shows later changes of the record, and for
// status 3, say, it refers to the shared g_emptyString.
const std::string& MD_TEMPLATE_SETTINGS::GetTemplateFile(int status) const {
    return ValidStatus(status) ? statuses[status].templateFile : g_emptyString;
}

void MD_TEMPLATE_SETTINGS::SetTemplateFile(int status, const std::string& file) {
    if (ValidStatus(status)) statuses[status].templateFile = file;
}

const std::string& MD_TEMPLATE_SETTINGS::GetTemplateText(int status) const {
    return ValidStatus(status) ? statuses[status].templateText : g_emptyString;
}

void MD_TEMPLATE_SETTINGS::SetTemplateText(int status, const std::string& text) {
    if (ValidStatus(status)) statuses[status].templateText = text;
}

bool MD_TEMPLATE_SETTINGS::GetUseSmsTemplate(int status) const {
    return ValidStatus(status) && statuses[status].useSmsTemplate;
}

void MD_TEMPLATE_SETTINGS::SetUseSmsTemplate(int status, bool use) {
    if (ValidStatus(status)) statuses[status].useSmsTemplate = use;
}

const std::string& MD_TEMPLATE_SETTINGS::GetSmsTemplateFile(int status) const {
    return ValidStatus(status) ? statuses[status].smsTemplateFile : g_emptyString;
}

void MD_TEMPLATE_SETTINGS::SetSmsTemplateFile(int status, const std::string& file) {
    if (ValidStatus(status)) statuses[status].smsTemplateFile = file;
}

const std::string& MD_TEMPLATE_SETTINGS::GetSmsTemplateText(int status) const {
    return ValidStatus(status) ? statuses[status].smsTemplateText : g_emptyString;
}

// Stores the text alone; the name set by SetSmsTemplateFile stays, so a caller that changes the
// template sets both.
void MD_TEMPLATE_SETTINGS::SetSmsTemplateText(int status, const std::string& text) {
    if (ValidStatus(status)) statuses[status].smsTemplateText = text;
}
