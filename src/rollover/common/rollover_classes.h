// Which rollover classes offer which order kinds, where a position's security trades among them, and
// the settle dates of the two parts of a REPO.
#pragma once

#include <set>
#include <string>

#include "framework/host/host_rows.h"
#include "model/positions.h"
#include "records/rollover_kinds.h"

class CVantrel_StorageController;

// Bit of the class row's second flags word that lets the rollover use the class at all.
constexpr int32_t kClassRolloverKinds = 0x400;
// The form id of an exchange REPO class's form.
constexpr int kExchangeRepoFormId = 10007;

std::set<int> GetClassOrderKinds(const HOST_CLASS_ROW& row);
std::set<int> GetClassOrderKindsByCode(const char* classCode);
// The classes of the set that offer the kind.
std::set<std::string> FilterClassesByKind(const std::set<std::string>& classes, int orderKind);
bool IsTransFormType10007(int classIndex, int orderKind);
// Asks the terminal for the current parameters that rollover prices read: every security of the class,
// and the class parameters the order kinds need (4: "RC", "marketprice"; 5: "RCRUB", "RC",
// "REPODISCOUNT"; always "PREVPRICE").
void RequestRolloverSecParams(const HOST_CLASS_ROW& row, const std::set<int>& orderKinds);

// The first class of the set that lists the position's security and that the position's trade account
// (when the firm has it) may trade, whose trade currency is the given one (when given). Empty and -1
// when none.
std::string FindRolloverClass(const char* firmCode, const DEPO_ROW& position, const std::set<std::string>& classes,
                              const char* currency, int* secIndex);
// As FindRolloverClass, and with a tag, only a class where the host's tag of the position equals it.
std::string FindClassForPosition(const DEPO_ROW& position, const std::set<std::string>& classes,
                                 const char* currency, const char* tag, int* secIndex);
// The position's security in the first class of the set that lists it and that the account (when
// given and known) may trade; false and -1 when none.
bool FindSecurityInClasses(std::string& classCode, const char* account, const DEPO_ROW& position,
                           const std::set<std::string>& classes, const void* unused, int* secIndex);

// The settle date of a code in a class: the settle-date record that `storage` keeps of the host's, else
// what the code itself names (T0, B0, Bnn); false when neither knows it. Without a store no record is
// known.
bool FindSettleDate(const CVantrel_StorageController* storage, const char* classCode, const std::string& settleCode,
                    int* date);
// The dates of the two parts of a REPO: each from its code when known; an unknown first date is the
// trade date, an unknown second date the first plus the term. The term from D1 to D2 through `term`.
// False when the second date is not after the first. The records as FindSettleDate's.
bool GetRepoPartDates(const CVantrel_StorageController* storage, const char* classCode, const std::string& firstCode,
                      const std::string& secondCode, int fallbackTerm, int* d1, int* d2);
