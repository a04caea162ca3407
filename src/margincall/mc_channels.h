// The channels of a composed margin-call notice: e-mail through the mail client, trader messages and
// SMS transactions to the client's user ids, UID message files in the configured folders and a record
// for the database writer; and the announcement of a notice in the host's message window with a
// sound. Everything runs on the host's user-interface thread; a failed channel is shown in the host's
// message window and never stops the others.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "margincall/db_client.h"

class CVantrel_MarginRow;

// Error buffers of the channels hold this many characters and a terminator.
constexpr size_t kChannelErrorSize = 512;
// Trader messages go in pieces of this many characters.
constexpr size_t kTraderMessagePiece = 900;
// The shortest SMS piece; a longer declared text field makes the pieces longer.
constexpr size_t kSmsPieceLength = 140;

// "Automatically", "Schedule", "Manually"; empty for another send type.
std::string MCallReasonText(int sendType);

// Delivers one notice; nothing when a text is missing. True when at least one channel took it: an
// e-mail handed to the mail client, a trader message or SMS sent or a UID file written. The record
// queued for the database is written all the same but delivers nothing, so it alone is not "taken".
bool SendMCallNotice(CVantrel_MarginRow& row, int kind, int subType, const std::string* subject,
                     const std::string* body, const std::string* smsText);

// Without an addressee the copy list is the addressee.
bool SendMCallByEmail(const char* to, const char* subject, const char* body, char* error, size_t errorSize);
bool SendMCallByTraderMsg(int uid, const char* body, char* error, size_t errorSize);
bool SendMCallBySMS(int uid, const char* text, char* error, size_t errorSize);
// True only when at least one folder got the file. Client codes that cannot stand in a file name
// inside the folder are refused.
bool SendMCallByUIDFile(const char* clientCode, int time, const std::vector<int>& uids, const char* body,
                        char* error, size_t errorSize);

// The UID message file name "%sMsg%08d%06d%04d-%s.txt"; false for a client code that holds path or
// other characters a file name cannot have, or is empty.
bool MakeUIDFileName(const std::string& folder, int date, int time, int counter, const char* clientCode,
                     std::string& name);

// The status text of a notice's message-window line.
std::string MCallStatusText(CVantrel_MarginRow& row, int kind, const std::string& extra);

// What the database records read of a margin row.
class CVantrel_MarginRowDBValues : public CVantrel_DBRowValues {
public:
    explicit CVantrel_MarginRowDBValues(const CVantrel_MarginRow& row) : m_row(row) {}
    std::string GetFirmCode() const override;
    std::string GetClientCode() const override;
    int GetMarketType() const override;
    int GetClientType() const override;
    int GetRowKind() const override;
    std::string GetLinkedCode() const override;
    int GetKind() const override;
    double GetSpotAssets() const override;
    double GetSpotStartMargin() const override;
    double GetSpotMinMargin() const override;
    double GetSpotMargin() const override;
    double GetSpotLevel0Limit() const override;
    double GetSpotValue5() const override;
    double GetSpotValue6() const override;
    double GetSpotValue43() const override;
    double GetSpotValue44() const override;
    double GetSpotNcr1() const override;
    double GetSpotNcr2() const override;
    bool GetHostParam36Flag() const override;
    double GetValue(int riskParam) const override;
    int GetDerivativesLevel(int levelSet, bool restrict) const override;
    double GetSumValue() const override;
    double GetGrossLimitOfClient() const override;

private:
    const CVantrel_MarginRow& m_row;
};
