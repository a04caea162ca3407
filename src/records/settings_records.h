// Plain records that the settings object keeps by value: the sending options of one status level,
// one slot of rollover parameters and a client's own rollover parameters.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "records/rollover_kinds.h"

// Values that mean "not set": a double far outside any price or rate, and the largest int.
constexpr double kNotSetValue = 1e50;
constexpr int kNotSetInt = 0x7fffffff;

// Parameter slots of a rollover kind: 0 long positions, 1 short positions, 2 transaction-file options.
constexpr int kLongSlot = 0;
constexpr int kShortSlot = 1;
constexpr int kTriFileSlot = 2;

// The sending options of one status level.
struct STATUS_SEND_PARAMS {
    int send = 0;
    double value = 0;  // kept for the margin-call code; the settings neither load nor save it
    std::string templateFile;
    std::string templateText;
    bool useSmsTemplate = false;
    std::string smsTemplateFile;
    std::string smsTemplateText;
};

// One rollover parameter slot.
struct ROLLOVER_PARAM_VALUE {
    int repoTerm = kNotSetInt;  // only the clients' own parameters carry it
    double repoRate = kNotSetValue;
    double refundRate = kNotSetValue;
    // As the settings file holds it: one longer than the orders' comment field is refused where it is shown
    // and where orders are sent, never kept cut.
    std::string brokerRef;
    bool autoRolloverDiscount = false;
    double minRolloverDiscount = 0;
    bool saveToTriFile = false;
    std::string triFileFolder;
    bool allowRolloverByOtherSecs = true;

    void SetBrokerRef(const char* text);
};

// One client's own rollover parameters of one rollover kind.
struct CLIENT_REPO_PARAMS {
    int rolloverKind = 0;
    std::string clientCode;
    std::map<int, ROLLOVER_PARAM_VALUE> slots;
};

// One repo template of a repo-templates file: the clients assigned to it and its rates (fractions) by
// amount threshold, for positions in general and, when the file gives them, for long positions.
struct REPO_TEMPLATE {
    std::string name;
    std::set<std::string> clients;
    std::map<int64_t, double> rates;
    std::map<int64_t, double> longRates;
};
