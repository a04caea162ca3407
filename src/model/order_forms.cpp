/*
 * Picks the host transaction form for a client's order and sends the kill of an existing order.
 * Both tasks look a form up by class code and flag bits and work with its position within the
 * class. The choice weighs a plain form against a per-client one; the kill loads the form found,
 * turns its fields into one text and hands that to the host. Failures come back as a text beside a
 * negative position or false.
 */
#include "model/order_forms.h"

#include <cstdio>
#include <cstring>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/resources.h"
#include "framework/support/logger.h"
#include "framework/host/text_utils.h"
#include "resources/resource.h"

namespace {

constexpr int kFormFlagPerClient = 0x10;
constexpr int kKillTextLimit = 1000;
constexpr int kHostErrorSize = 513;
constexpr const char* kKillSeparator = "[]|";

}  // namespace

// Looks for a plain form and a per-client form and needs a tie-break only when both exist. The
// searches share one error buffer, so judge the outcome by the returned position, not by whether
// the buffer holds text.
int SelectTransForm(const char* firmCode, const char* clientCode, const char* classCode, int requiredFlags,
                    const int* formNumber, char* error, int errorSize) {
    const bool online = CFrontClient::IsConnected() != 0;
    auto search = [&](int required, const int* excluded) {
        int position = -1;
        // With a form number given, a form of that number is tried first and number 0 second;
        // without one the search does not look at numbers.
        if (formNumber) {
            if (FindClassTransactionOfKind(classCode, required, excluded, *formNumber, online, error, errorSize,
                                           &position)) {
                return position;
            }
            if (FindClassTransactionOfKind(classCode, required, excluded, 0, online, error, errorSize, &position)) {
                return position;
            }
            return -1;
        }
        if (FindClassTransaction(classCode, required, excluded, false, online, error, errorSize, &position)) {
            return position;
        }
        return -1;
    };
    // The same bit is excluded in the first search and required in the second: required flags 0x1
    // look for 0x1 without 0x10, then for 0x11.
    const int excluded = kFormFlagPerClient;
    const int plain = search(requiredFlags, &excluded);
    const int perClient = search(requiredFlags | kFormFlagPerClient, nullptr);
    if (plain < 0) return perClient;
    if (perClient < 0 || perClient == plain) return plain;
    const int choice = CFrontClient::GetClientTransChoice(firmCode, clientCode);
    if (choice == 0) return plain;
    if (choice == 1) return perClient;
    // A choice other than 0 or 1 leaves it to the class: types 3 and 4 take the per-client form;
    // other types, or a class that cannot be loaded, take the plain one.
    CLASS_INFO cls;
    if (cls.LoadByCode(classCode, false) && (cls.type == 3 || cls.type == 4)) return perClient;
    return plain;
}

// Goes from security to class to form to text, and returns at the first step that fails with its
// reason in `error`. Nothing has been sent to the host until the last step.
bool KillOrder(int secIndex, uint64_t orderNumber, int formFlags, bool sendOption, bool offlineMode, int* requestId,
               std::string& error) {
    error.clear();
    SEC_INFO security;
    CLASS_INFO cls;
    if (!security.Load(secIndex, false) || !cls.Load(security.classIndex, false)) {
        error = LoadResString(IDS_KILL_NO_SECURITY);
        return false;
    }
    const std::string classCode = RowText(cls.code);
    char formError[512] = {};
    int position = -1;
    if (!FindClassTransaction(classCode.c_str(), formFlags, nullptr, false, !offlineMode, formError, sizeof formError,
                              &position)) {
        error = formError;
        return false;
    }
    const int classIndex = CFrontClient::GetClassIndex(classCode.c_str());
    TRANS_INFO form;
    if (!form.Load(classIndex, position, true)) {
        char reason[256];
        snprintf(reason, sizeof reason, LoadResString(IDS_KILL_NO_FORM).c_str(), classCode.c_str());
        error = reason;
        return false;
    }
    std::string text;
    for (int i = 0; i < form.GetFieldCount(); ++i) {
        const HOST_TRANS_FIELD* field = form.GetField(i);
        if (!field) continue;
        // The form's names and defaults are fixed-size fields, so their length is bounded by the
        // field in case no terminator is there.
        const std::string name(field->apiName, strnlen(field->apiName, sizeof field->apiName));
        const size_t defaultLength = strnlen(field->defaultValue, sizeof field->defaultValue);
        // A field with either of the two bits in 0xC000 gets the order number; the others go with
        // the form's own default.
        const std::string value = (field->roleFlags & 0xC000)
                                      ? std::to_string(static_cast<unsigned long long>(orderNumber))
                                      : std::string(field->defaultValue, defaultLength);
        // The value is checked against the separator because one containing it would split into
        // extra fields. Fields A and B with values 1 and 2 become "A=1[]|B=2[]|".
        if (!CheckTransValue(value, name, kKillSeparator, error)) return false;
        text += name + "=" + value + kKillSeparator;
    }
    // A cut text would reach the exchange with a field missing or a value cut short.
    if (text.size() > static_cast<size_t>(kKillTextLimit)) {
        char reason[256];
        snprintf(reason, sizeof reason, LoadResString(IDS_KILL_TEXT_TOO_LONG).c_str(), kKillTextLimit);
        error = reason;
        return false;
    }
    int localId = -1;
    // The id is set to -1 just before sending, so a failed send cannot leave an older number
    // there. The earlier failure returns do not touch the caller's variable.
    int* id = requestId ? requestId : &localId;
    *id = -1;
    char hostError[kHostErrorSize] = {};
    if (!CFrontClient::SendTransaction(classIndex, position, text.c_str(), sendOption, id, hostError,
                                       sizeof hostError)) {
        error = hostError;
        return false;
    }
    LogWrite(2, "KillOrder", __LINE__, "trans '%s', requestID %d", text.c_str(), *id);
    return true;
}
