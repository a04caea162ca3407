/*
 * Picks rollover classes from the settings and asks the terminal for the parameters of their
 * securities. The requests go out class by class, and a code that cannot be loaded is skipped
 * without stopping the rest.
 */
#include "rollover/ui/rollover_settings_classes.h"

#include "framework/host/host_records.h"
#include "model/market_table.h"
#include "rollover/common/rollover_classes.h"
#include "rollover/common/rollover_terms.h"
#include "settings/rollover_options.h"

void GetModeClasses(int orderKind, std::set<std::string>& classes) {
    classes = FilterClassesByKind(CVantrel_RolloverOptions::GetRolloverClasses(kRolloverPosition), orderKind);
}

bool RequestRolloverClassParams(void*, int rolloverKind, const std::set<std::string>* extraClasses, int) {
    if (!IsMarketEnabled(kStockMarketId)) return false;
    std::set<std::string> classes = CVantrel_RolloverOptions::GetRolloverClasses(rolloverKind);
    // The set merges duplicates, so a class in both sources is requested once.
    if (extraClasses) classes.insert(extraClasses->begin(), extraClasses->end());
    for (const std::string& code : classes) {
        CLASS_INFO cls;
        if (!cls.LoadByCode(code.c_str(), false)) continue;
        RequestRolloverSecParams(cls, GetClassOrderKinds(cls));
    }
    CLASS_INFO info;
    // Requested even when the settings name no class.
    if (info.LoadByCode(kRepoInfoClass, false)) RequestRolloverSecParams(info, {5});
    return false;
}
