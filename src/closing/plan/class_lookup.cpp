/*
 * Finds a position's entry in a rule's instrument list, first by exact code among the unflagged
 * entries and then, for a holding, by its base asset among the flagged ones.
 */
#include "closing/plan/class_lookup.h"

#include <cstring>

#include "closing/orders/position_record.h"
#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/text_utils.h"
#include "settings/class_rows.h"

std::vector<RULE_INSTRUMENT>::const_iterator FindRuleInstrument(const char* code,
                                                                const std::vector<RULE_INSTRUMENT>& list) {
    if (!code) return list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!it->isBaseAsset && strcmp(it->code, code) == 0) return it;
    }
    return list.end();
}

std::vector<RULE_INSTRUMENT>::const_iterator FindRuleInstrumentOfPosition(const PositionRecord& position,
                                                                          const std::vector<RULE_INSTRUMENT>& list) {
    auto found = FindRuleInstrument(position.InstrumentCode, list);
    // An entry for the code itself wins over a base-asset entry, wherever the two stand in the
    // list. For example, a holding SiZ5 with RefCode Si and a list of just a flagged Si misses
    // here and is matched by the loop below.
    if (found != list.end() || position.Kind != kPositionHolding) return found;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->isBaseAsset && strcmp(it->code, position.RefCode) == 0) return it;
    }
    return list.end();
}
