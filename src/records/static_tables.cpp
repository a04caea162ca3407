/*
 * Defines the shared key table, the empty text and the default sending options.
 */
#include "records/static_tables.h"

const CLOSE_RULE_LIST_KEY kCloseRuleListKeys[kCloseRuleListKeyCount] = {
    {"Codes", 0},
    {"CodesM", 1},
    {"CodesF", 2},
};

const std::string g_emptyString;

MCALL_SEND_OPTIONS g_defaultSendOptions(MakeSingleLevelSet());
