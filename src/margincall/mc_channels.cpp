#include "margincall/mc_channels.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "framework/host/module_identity.h"
#include "framework/support/module_clock.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/resources.h"
#include "framework/host/text_utils.h"
#include "framework/support/dates.h"
#include "framework/support/logger.h"
#include "framework/support/notices.h"
#include "framework/support/numbers.h"
#include "delivery/delivery_port.h"
#include "margincall/mc_dispatch.h"
#include "margincall/mc_notice_line.h"
#include "margincall/mc_rules.h"
#include "model/margin_row.h"
#include "model/margin_row_values.h"
#include "resources/resource.h"
#include "settings/vantrel_settings.h"

namespace {

constexpr int kSmsClassFlag = 0x4000000;
constexpr int kSmsTransFlag = 0x200;
constexpr const char* kSmsSeparator = "[]|";
constexpr int kUidFieldId = 33;
constexpr int kTextFieldId = 34;
constexpr int kUIDFileCounterLimit = 10000;

void ShowError(const char* text, int kind = kNoticeError) {
    if (!text || !*text) return;
    PostNotice(text, kind, kNoticeFlagClear, GetModuleCaption(), kMarginCallNoticeLabel, false);
}

// Resource format with the arguments, cut to the buffer.
template <typename... Args>
void FormatResource(char* buffer, size_t size, int id, Args... args) {
    snprintf(buffer, size, LoadResString(id).c_str(), args...);
}

std::string JoinAddresses(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& item : list) {
        if (item.empty()) continue;
        if (!text.empty()) text += ",";
        text += item;
    }
    return text;
}

std::string ClientName(const CVantrel_MarginRow& row) {
    const char* name = CFrontClient::ClientCodeToFio(row.GetClientCode());
    return name ? name : "";
}

// Said when a client has no list of a pair kind: that the client is missing from the list only when the
// list was read; otherwise that the list itself is not there yet or could not be read.
void FormatNoPairList(char* error, size_t size, int pairKind, PAIR_LIST_STATE state, const CVantrel_MarginRow& row) {
    const bool emails = pairKind == kEMailPairKind;
    if (state == PAIR_LIST_STATE::kLoaded || !VantrelSettings()) {
        FormatResource(error, size, emails ? IDS_MC_NO_EMAILS : IDS_MC_NO_UIDS, ClientName(row).c_str(), row.GetFirmCode());
        return;
    }
    const bool failed = state == PAIR_LIST_STATE::kFailed;
    const int text = emails ? (failed ? IDS_MC_EMAILS_LOAD_FAILED : IDS_MC_EMAILS_NOT_LOADED)
                             : (failed ? IDS_MC_UIDS_LOAD_FAILED : IDS_MC_UIDS_NOT_LOADED);
    FormatResource(error, size, text, ClientName(row).c_str(), row.GetFirmCode(),
                   VantrelSettings()->PairFileName(pairKind).c_str());
}

std::string CleanSmsText(const char* text) {
    std::string clean;
    bool inRun = false;
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ' || IsControlCharacter(c) || c == '|') {
            if (!inRun) clean += ' ';
            inRun = true;
        } else {
            clean += *p;
            inRun = false;
        }
    }
    return clean;
}

// Characters that a file name cannot hold, path separators among them.
bool IsFileNameSafe(const char* code) {
    if (!code || !*code) return false;
    for (const char* p = code; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || strchr("\\/:*?\"<>|", c)) return false;
    }
    return true;
}

}  // namespace

bool MakeUIDFileName(const std::string& folder, int date, int time, int counter, const char* clientCode,
                     std::string& name) {
    if (!IsFileNameSafe(clientCode)) return false;
    char buffer[MAX_PATH * 2];
    const int written = snprintf(buffer, sizeof buffer, "%sMsg%08d%06d%04d-%s.txt", folder.c_str(), date, time,
                                 counter, clientCode);
    if (written < 0 || static_cast<size_t>(written) >= sizeof buffer) return false;
    name = buffer;
    return true;
}

bool SendMCallByEmail(const DELIVERY_PORT& delivery, const char* to, const char* subject, const char* body, char* error,
                      size_t errorSize) {
    if (!subject || !body) return false;
    const std::string copy = JoinAddresses(CVantrel_NoticeChannels::GetCopyEmails());
    std::string addressee;
    std::string cc;
    std::string bcc;
    if (to) {
        addressee = to;
        (CVantrel_NoticeChannels::GetHiddenEmailCopy() ? bcc : cc) = copy;
    } else {
        addressee = copy;
    }
    if (addressee.empty()) return false;
    return delivery.AddMessage(addressee.c_str(), cc.c_str(), bcc.c_str(), subject, body, 0, error, errorSize) != 0;
}

bool SendMCallByTraderMsg(int uid, const char* body, char* /*error*/, size_t /*errorSize*/) {
    if (uid < 0 || !body) return false;
    // The notice's own lines stay; any other control character (from a name or code the terminal
    // supplied) becomes a blank.
    const std::string text = CleanControlCharacters(body, true);
    size_t at = 0;
    do {
        CFrontClient::SendUserMessage(uid, text.substr(at, kTraderMessagePiece).c_str());
        at += kTraderMessagePiece;
    } while (at < text.size());
    return true;
}

bool SendMCallBySMS(int uid, const char* text, char* error, size_t errorSize) {
    if (uid < 0 || !text || !error) return false;
    const int classIndex = FindClassByFlags(kSmsClassFlag);
    CLASS_INFO cls;
    if (classIndex < 0 || !cls.Load(classIndex, false)) {
        FormatResource(error, errorSize, IDS_NO_CLASS_WITH_FLAG, LoadResString(IDS_SMS_NOTIFICATIONS).c_str());
        return false;
    }
    int position = -1;
    if (!FindClassTransaction(cls.code, kSmsTransFlag, nullptr, false, false, error, static_cast<int>(errorSize),
                              &position)) {
        return false;
    }
    TRANS_INFO form;
    if (!form.Load(classIndex, position, true)) {
        FormatResource(error, errorSize, IDS_NO_CLASS_TRANSACTION, cls.name);
        return false;
    }
    size_t pieceLength = kSmsPieceLength;
    if (const HOST_TRANS_FIELD* field = form.FindField(kTextFieldId)) {
        if (field->maxLength > static_cast<int>(kSmsPieceLength)) pieceLength = field->maxLength;
    }
    const std::string clean = CleanSmsText(text);
    size_t at = 0;
    do {
        const std::string piece = clean.substr(at, pieceLength);
        std::string trans;
        for (int i = 0; i < form.GetFieldCount(); ++i) {
            const HOST_TRANS_FIELD* field = form.GetField(i);
            if (!field) continue;
            const std::string name(field->apiName, strnlen(field->apiName, sizeof field->apiName));
            std::string value;
            if (field->id == kUidFieldId) {
                value = std::to_string(static_cast<long>(uid));
            } else if (field->id == kTextFieldId) {
                value = piece;
            } else {
                value.assign(field->defaultValue, strnlen(field->defaultValue, sizeof field->defaultValue));
            }
            std::string reason;
            if (!CheckTransValue(value, name, kSmsSeparator, reason)) {
                CopyTextToBuffer(error, errorSize, reason.c_str());
                return false;
            }
            trans += name + "=" + value + kSmsSeparator;
        }
        if (trans.size() >= kPrintfBufferSize) trans.resize(kPrintfBufferSize - 1);
        int requestId = -1;
        if (!CFrontClient::SendTransaction(classIndex, position, trans.c_str(), true, &requestId, error,
                                           static_cast<int>(errorSize))) {
            return false;
        }
        LogWrite(2, "SendMCallBySMS", __LINE__, "trans '%s', requestID %d", trans.c_str(), requestId);
        at += pieceLength;
    } while (at < clean.size());
    return true;
}

bool SendMCallByUIDFile(const DELIVERY_PORT& delivery, const char* clientCode, int time, const std::vector<int>& uids,
                        const char* body, char* error, size_t errorSize) {
    if (!body) return false;
    std::string uidLine = "UID=";
    for (size_t i = 0; i < uids.size(); ++i) {
        if (i) uidLine += ",";
        uidLine += std::to_string(uids[i]);
    }
    if (CVantrel_NoticeChannels::GetSendMc2yEmails()) {
        const auto& copies = CVantrel_NoticeChannels::GetMc2yEmails();
        if (CVantrel_NoticeChannels::GetIndividualMails()) {
            for (const std::string& address : copies) {
                if (!SendMCallByEmail(delivery, address.c_str(), uidLine.c_str(), body, error, errorSize)) return false;
            }
        } else if (!SendMCallByEmail(delivery, JoinAddresses(copies).c_str(), uidLine.c_str(), body, error,
                                     errorSize)) {
            return false;
        }
    }
    if (!IsFileNameSafe(clientCode)) {
        if (error && errorSize) FormatResource(error, errorSize, IDS_MC_BAD_FILE_CODE, clientCode ? clientCode : "");
        return false;
    }
    const int date = CFrontClient::GetTradeDate();
    bool written = false;
    for (std::string folder : CVantrel_NoticeChannels::GetMC2YFolders()) {
        if (folder.empty() || folder.back() != '\\') folder += '\\';
        std::string name;
        bool free = false;
        for (int n = 0; n < kUIDFileCounterLimit && !free; ++n) {
            if (!MakeUIDFileName(folder, date, time, n, clientCode, name)) break;
            free = GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES;
        }
        if (!free) continue;
        FILE* file = fopen(name.c_str(), "wt");
        if (!file) {
            char text[kChannelErrorSize + 1];
            FormatResource(text, sizeof text, IDS_FILE_OPEN_ERROR, name.c_str(), LastErrorText(true).c_str());
            ShowError(text);
            continue;
        }
        fprintf(file, "%s\n", uidLine.c_str());
        fputs(body, file);
        fclose(file);
        written = true;
    }
    return written;
}

bool MarginCallSmsOn(int kind) {
    return CVantrel_NoticeChannels::GetSendMCBySMS() &&
           (!IsMarginCallToBroker(kind) || CVantrel_MarginCallKinds::GetGrossLimitSendBySMS());
}

bool SmsOnlyChannel(int kind) {
    return MarginCallSmsOn(kind) && !CVantrel_NoticeChannels::GetSendMCByEMail() &&
           !CVantrel_NoticeChannels::GetSendMCByTraderMsg() && !CVantrel_NoticeChannels::GetSendMCByMC2Y() &&
           !CVantrel_NoticeChannels::GetSaveToDB(0);
}

namespace {

// One notice on its way through the channels: the text a failed channel leaves, and whether any took it.
struct NoticeChannelsRun {
    char error[kChannelErrorSize + 1] = {};
    bool taken = false;

    // Each call starts with an empty text, so that a failure never shows an older one again.
    template <typename Call>
    void Run(Call&& call) {
        error[0] = '\0';
        if (call()) {
            taken = true;
        } else {
            ShowError(error);
        }
    }
};

// The notice by e-mail: to the client's addresses (the copy list's for a call to the broker), one mail
// each or one to all; the addresses as one text, which the log of notices keeps.
std::string SendNoticeByEmail(const DELIVERY_PORT& delivery, CVantrel_MarginRow& row, int kind,
                              const std::string& subject, const std::string& body, NoticeChannelsRun& run) {
    char* error = run.error;
    std::string emailList;
    const std::vector<std::string>* list = nullptr;
    PAIR_LIST_STATE listState = PAIR_LIST_STATE::kLoaded;
    if (IsMarginCallToBroker(kind)) {
        list = &CVantrel_NoticeChannels::GetCopyEmails();
    } else if (VantrelSettings()) {
        listState = VantrelSettings()->PairListState(kEMailPairKind);
        list = VantrelSettings()->FindClientEMails(row.GetClientCode(), row.GetFirmCode());
    }
    if (list) {
        emailList = JoinAddresses(*list);
        if (CVantrel_NoticeChannels::GetIndividualMails()) {
            for (const std::string& address : *list) {
                if (address.empty()) continue;
                run.Run([&] { return SendMCallByEmail(delivery, address.c_str(), subject.c_str(), body.c_str(), error, kChannelErrorSize); });
            }
        } else if (!emailList.empty()) {
            run.Run([&] { return SendMCallByEmail(delivery, emailList.c_str(), subject.c_str(), body.c_str(), error, kChannelErrorSize); });
        }
    } else {
        // The copies still go when the client has no list of its own; a list that is not there is said.
        const bool copies = CVantrel_NoticeChannels::GetSendIfIndividualMissed();
        if (!copies || listState != PAIR_LIST_STATE::kLoaded) {
            FormatNoPairList(error, sizeof run.error, kEMailPairKind, listState, row);
            ShowError(error);
        }
        if (copies) run.Run([&] { return SendMCallByEmail(delivery, nullptr, subject.c_str(), body.c_str(), error, kChannelErrorSize); });
    }
    return emailList;
}

// The terminal users a notice goes to: the broker's for a call to the broker, else the client's list; false
// when the client has none, which is said.
bool NoticeUIDs(CVantrel_MarginRow& row, int kind, NoticeChannelsRun& run, std::vector<int>& uids) {
    if (IsMarginCallToBroker(kind)) {
        for (int32_t uid : CVantrel_MarginCallKinds::GetGrossLimitUIDs()) uids.push_back(uid);
        return true;
    }
    const PAIR_LIST_STATE listState =
        VantrelSettings() ? VantrelSettings()->PairListState(kUIDPairKind) : PAIR_LIST_STATE::kLoaded;
    const std::set<int>* list =
        VantrelSettings() ? VantrelSettings()->FindClientUIDs(row.GetClientCode(), row.GetFirmCode()) : nullptr;
    if (!list) {
        FormatNoPairList(run.error, sizeof run.error, kUIDPairKind, listState, row);
        ShowError(run.error);
        return false;
    }
    uids.assign(list->begin(), list->end());
    return true;
}

// The notice by the channels that reach terminal users: a message to each, an SMS to each, and a file
// that names them all (none for a call to the broker).
void SendNoticeByUIDs(const DELIVERY_PORT& delivery, CVantrel_MarginRow& row, int kind, const std::string& body,
                      const std::string& smsText, int time, NoticeChannelsRun& run) {
    const bool withBody = !body.empty();
    const bool traderMsg = withBody && CVantrel_NoticeChannels::GetSendMCByTraderMsg() != 0;
    const bool sms = !smsText.empty() && MarginCallSmsOn(kind);
    const bool files = withBody && CVantrel_NoticeChannels::GetSendMCByMC2Y() != 0;
    if (!traderMsg && !sms && !files) return;
    std::vector<int> uids;
    if (!NoticeUIDs(row, kind, run, uids)) return;
    char* error = run.error;
    for (int uid : uids) {
        if (traderMsg) run.Run([&] { return SendMCallByTraderMsg(uid, body.c_str(), error, kChannelErrorSize); });
        if (sms) run.Run([&] { return SendMCallBySMS(uid, smsText.c_str(), error, kChannelErrorSize); });
    }
    if (files && !IsMarginCallToBroker(kind)) {
        run.Run([&] { return SendMCallByUIDFile(delivery, row.GetClientCode(), time, uids, body.c_str(), error, kChannelErrorSize); });
    }
}

// The log of notices is a channel as the others are: the broker's own systems take the notice from it,
// and a record once queued is written or kept until it is.
void LogNotice(const DELIVERY_PORT& delivery, CVantrel_MarginRow& row, int kind, int subType,
               const std::string& subject, const std::string& body, const std::string& emailList, int time,
               NoticeChannelsRun& run) {
    const MCALL_KIND_ENTRY* entry = MarginCallKindEntry(kind);
    if ((entry && !entry->logged) || !CVantrel_NoticeChannels::GetSaveToDB(0) || !delivery.writer) return;
    const CVantrel_MarginRowDBValues values(row);
    run.Run([&] {
        return delivery.EnqueueMarginCall(kind, subType, body.c_str(), subject.c_str(), emailList.c_str(), values,
                                          time);
    });
}

}  // namespace

bool HasNoticeText(int kind, const std::string& body, const std::string& smsText) {
    return !body.empty() || (!smsText.empty() && MarginCallSmsOn(kind));
}

bool SendMCallNotice(const DELIVERY_PORT& delivery, CVantrel_MarginRow& row, int kind, int subType,
                     const std::string* subject, const std::string* body, const std::string* smsText) {
    if (!subject || !body || !smsText) return false;
    // A notice without a text tells its reader nothing: a channel whose text came out empty (its template
    // empty, or one that could not be read, which the reading said) carries nothing, and a notice that no
    // channel carries is not delivered, so that it goes again once the template is mended.
    NoticeChannelsRun run;
    std::string emailList;
    if (!body->empty() && CVantrel_NoticeChannels::GetSendMCByEMail()) {
        emailList = SendNoticeByEmail(delivery, row, kind, *subject, *body, run);
    }
    const int time = GetLocalTimeOfDay();
    SendNoticeByUIDs(delivery, row, kind, *body, *smsText, time, run);
    LogNotice(delivery, row, kind, subType, *subject, *body, emailList, time, run);
    return run.taken;
}
