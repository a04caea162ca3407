/*
 * Builds the entries of the status-change journal, colours them and manages the memory they lie
 * in. An entry is filled either from a margin row at the moment of the change or from values read
 * back, and takes its number from one counter shared by both ways. The list constructs entries in
 * place in raw chunks, so freeing a chunk runs no destructor and clearing has to destroy the
 * entries first.
 */
#include "store/status_change.h"

#include <cstring>
#include <ctime>

#include "framework/support/module_clock.h"
#include "framework/host/front_client.h"
#include "framework/support/settings.h"
#include "model/margin_levels.h"
#include "model/margin_row.h"

namespace {

// Clearing a list does not reset this, so numbers keep rising across clearings. An Unread entry
// draws none and stays at 0 until the Numbered constructor copies it.
int32_t g_nextSequenceNumber = 0;

// Copies at most 12 characters; the zeroed 13th byte always ends the text. A null code gives an
// empty field.
void StatusChangeCopyCode(char (&field)[13], const char* code) {
    memset(field, 0, sizeof field);
    if (code) strncpy(field, code, sizeof field - 1);
}

ROW_STYLE MakeStyle(COLORREF fore, COLORREF back) {
    ROW_STYLE style = {};
    style.mask = kRowStyleTextColor | kRowStyleBackColor;
    style.textColor = fore;
    style.backColor = back;
    return style;
}

}  // namespace

// The codes take 26 bytes, the seven ints 28 and the doubles 16, together 70, which leaves 10 for
// the base class and alignment. At 80 bytes, 512 entries fill a 40 KB chunk.
static_assert(sizeof(CVantrel_StatusChange) <= 80, "an entry without gaps between its fields");

CVantrel_StatusChange::CVantrel_StatusChange(const CVantrel_MarginRow& row, int changedView, int oldLevel,
                                             double oldValue)
    : sequenceNumber(g_nextSequenceNumber++),
      view(changedView),
      clientType(row.GetClientType()),
      previousLevel(oldLevel),
      previousValue(oldValue) {
    // The client type decides the source only outside the derivatives view. Level and value come
    // from the same branch, so they describe the same measure.
    if (view == kDerivativesView) {
        newLevel = row.GetDerivativesLevel(0, false);
        newValue = row.GetValue(kRiskFundsAdequacy, false);
    } else if (FIRM_CLIENT::IsClientType4Value(clientType) || FIRM_CLIENT::IsClientType5Value(clientType)) {
        newLevel = row.GetSpotLevel(false);
        newValue = row.GetSpotFundsLevel();
    } else {
        newLevel = row.GetSpotMarginLevel(false);
        newValue = row.GetSpotMargin();
    }
    StatusChangeCopyCode(firmCode, row.GetFirmCode());
    StatusChangeCopyCode(clientCode, row.GetClientCode());
    const tm local = LocalTimeOf(ModuleNow());
    // 14:05:09 becomes 140509, and 09:05:00 becomes 90500, without a leading zero.
    time = local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
    date = CFrontClient::GetTradeDate();
    // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 7 give 20240307.
    if (date == 0) date = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

CVantrel_StatusChange::CVantrel_StatusChange(const char* firm, const char* client, int type, int changedView,
                                             int changeDate, int changeTime, int oldLevel, double oldValue,
                                             int level, double value)
    : sequenceNumber(g_nextSequenceNumber++),
      time(changeTime),
      date(changeDate),
      view(changedView),
      clientType(type),
      previousLevel(oldLevel),
      newLevel(level),
      previousValue(oldValue),
      newValue(value) {
    StatusChangeCopyCode(clientCode, client);
    StatusChangeCopyCode(firmCode, firm);
}

CVantrel_StatusChange::CVantrel_StatusChange(Unread)
    : clientCode(),
      firmCode(),
      sequenceNumber(0),
      time(0),
      date(0),
      view(0),
      clientType(0),
      previousLevel(0),
      newLevel(0),
      previousValue(0),
      newValue(0) {}

CVantrel_StatusChange::CVantrel_StatusChange(Numbered, const CVantrel_StatusChange& read)
    : CVantrel_StatusChange(read) {
    // The delegated copy brought the number of `read` along; it is replaced here.
    sequenceNumber = g_nextSequenceNumber++;
}

// The returned record is static, so it outlives the call but is shared by all entries of that view
// and level, and the next call for the same level rewrites it.
const ROW_STYLE* CVantrel_StatusChange::GetRowColors() const {
    // One record per level; the colours are read again at each call, so a changed option shows at once.
    static ROW_STYLE derivatives[3];
    static ROW_STYLE spot[4];
    if (view == kDerivativesView && CSettings::GetFutmarketUseColor()) {
        switch (newLevel) {
            case kDerivLevelDangerous:
                derivatives[0] = MakeStyle(CSettings::GetDangerFundsLevelFore(), CSettings::GetDangerFundsLevelBack());
                return &derivatives[0];
            case kDerivLevelCritical:
                derivatives[1] = MakeStyle(CSettings::GetCriticFundsLevelFore(), CSettings::GetCriticFundsLevelBack());
                return &derivatives[1];
            case kDerivLevelNormal:
                derivatives[2] = MakeStyle(CSettings::GetNormalFundsLevelFore(), CSettings::GetNormalFundsLevelBack());
                return &derivatives[2];
            default: break;
        }
    } else if (view == kSpotView && CSettings::GetMarginalUseColor()) {
        switch (newLevel) {
            case kSpotLevelRestriction:
                spot[0] = MakeStyle(CSettings::GetBelowCorrectedFore(), CSettings::GetBelowCorrectedBack());
                return &spot[0];
            case kSpotLevelDemand:
                spot[1] = MakeStyle(CSettings::GetBelowInitialFore(), CSettings::GetBelowInitialBack());
                return &spot[1];
            case kSpotLevelClosing:
                spot[2] = MakeStyle(CSettings::GetBelowMinimalFore(), CSettings::GetBelowMinimalBack());
                return &spot[2];
            case kSpotLevelNormal:
                spot[3] = MakeStyle(CSettings::GetAboveCorrectedFore(), CSettings::GetAboveCorrectedBack());
                return &spot[3];
            default: break;
        }
    }
    // Reached when the view's colouring is off or the level has no case above. The qualified call
    // is needed: a virtual GetStyle() would come back here without end.
    return TABLE_ITEM::GetStyle();
}

void STATUS_CHANGE_LIST::ChunkDeleter::operator()(char* chunk) const { ::operator delete(chunk); }

void STATUS_CHANGE_LIST::AddChunk() {
    // The chunk has an owner before the vector grows, so it is freed if push_back throws. Growth
    // moves only the chunk pointers, and the entries keep their addresses.
    std::unique_ptr<char, ChunkDeleter> chunk(
        static_cast<char*>(::operator new(kChunkEntries * sizeof(CVantrel_StatusChange))));
    m_chunks.push_back(std::move(chunk));
}

// Pointers and iterators to entries are invalid afterwards. The clearing is counted even when the
// list was already empty.
void STATUS_CHANGE_LIST::clear() {
    for (size_t i = 0; i < m_size; ++i) At(i)->~CVantrel_StatusChange();
    m_size = 0;
    m_chunks.clear();
    ++m_clearings;
}
