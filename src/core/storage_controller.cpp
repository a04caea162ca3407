/*
 * Keeps the host's reference records in two sets and looks them up by key. Loading reads a host
 * data set into its set and logs the error if that fails; a lookup fills a zeroed record with the
 * key fields and searches for it. The free functions at the end forward to the module's storage
 * controller and answer null or false when there is none.
 */
#include "core/storage_controller.h"

#include <cstring>
#include <string>

#include "framework/support/logger.h"

namespace {

// Cuts a code that is too long and always terminates it: with N = 4, "ABCDE" becomes "ABC".
// strncpy alone would leave no terminator there.
template <size_t N>
void CopyCode(char (&field)[N], const char* code) {
    strncpy(field, code, N - 1);
    field[N - 1] = '\0';
}

}  // namespace

void CVantrel_StorageController::LoadDatedHostRecords(const void* hostData, int) {
    std::string error;
    if (!LoadDatedValues(hostData, &m_datedHostRecords, &error)) {
        LogWrite(1, "CVantrel_StorageController::LoadDatedHostRecords", __LINE__, "%s", error.c_str());
    }
}

void CVantrel_StorageController::LoadCodePairRecords(const void* hostData) {
    std::string error;
    if (!LoadCodeDates(hostData, &m_codePairRecords, &error)) {
        LogWrite(1, "CVantrel_StorageController::LoadCodePairRecords", __LINE__, "%s", error.c_str());
    }
}

const HOST_DATED_VALUE* CVantrel_StorageController::FindDatedHostRecord(const char* firstCode,
                                                                        const char* currencyCode, int date) const {
    if (!firstCode || !currencyCode) return nullptr;
    HOST_DATED_VALUE key = {};
    CopyCode(key.securityCode, firstCode);
    CopyCode(key.currencyCode, currencyCode);
    key.date = date;
    auto it = m_datedHostRecords.find(key);
    // The pointer leads into the set, so it must not be used after that record is erased or the
    // set cleared.
    return it == m_datedHostRecords.end() ? nullptr : &*it;
}

const HOST_CODE_DATE* CVantrel_StorageController::FindCodePairRecord(const char* firstCode,
                                                                     const char* secondCode) const {
    if (!firstCode || !secondCode) return nullptr;
    HOST_CODE_DATE key = {};
    CopyCode(key.firstCode, firstCode);
    CopyCode(key.secondCode, secondCode);
    auto it = m_codePairRecords.find(key);
    return it == m_codePairRecords.end() ? nullptr : &*it;
}

bool CVantrel_StorageController::HasCodePairRecord(const char* code) const {
    if (!code) return false;
    HOST_CODE_DATE key = {};
    CopyCode(key.firstCode, code);
    // With the second code left empty, the search lands on the first record that has this first
    // code, if there is one. This relies on the set being ordered by first code, then by second.
    auto it = m_codePairRecords.lower_bound(key);
    return it != m_codePairRecords.end() && strcmp(it->firstCode, key.firstCode) == 0;
}

void CVantrel_StorageController::SaveAndClear() {
    m_datedHostRecords.clear();
    m_codePairRecords.clear();
}

const HOST_DATED_VALUE* FindDatedHostRecord(const char* firstCode, const char* currencyCode, int date) {
    CVantrel_StorageController* storage = GetStorageController();
    return storage ? storage->FindDatedHostRecord(firstCode, currencyCode, date) : nullptr;
}

const HOST_CODE_DATE* FindCodePairRecord(const char* firstCode, const char* secondCode) {
    CVantrel_StorageController* storage = GetStorageController();
    return storage ? storage->FindCodePairRecord(firstCode, secondCode) : nullptr;
}

bool IsKnownDataCode(const char* code) {
    CVantrel_StorageController* storage = GetStorageController();
    return storage && storage->HasCodePairRecord(code);
}
