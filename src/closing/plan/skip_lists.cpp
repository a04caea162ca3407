/*
 * Enters a security into a skip list under its code, with the code as text when its short name is
 * empty.
 */
#include "closing/plan/skip_lists.h"

#include "framework/host/host_records.h"

void AddSkipEntry(std::map<std::string, std::string>& list, const SEC_INFO& security) {
    const std::string code = RowText(security.code);
    const std::string name = RowText(security.shortName);
    list[code] = name.empty() ? code : name;
}
