/*
 * Holds the input of an FX rollover run, gathers its settings and asks the host for the market
 * parameters it reads. The step accessors go through StepAt and Side, which keep step and side
 * numbers inside the arrays. SubscribeFxParams takes the same settings snapshot as a run, resolves
 * the step instruments of each class and currency pair, and requests their parameters, then those
 * of the classes themselves.
 */
#include "rollover/fx/fx_params.h"

#include <cstring>
#include <set>
#include <string>

#include "framework/host/front_client.h"
#include "framework/host/host_records.h"
#include "framework/host/plugin_module.h"
#include "framework/host/text_utils.h"
#include "model/fx_instruments.h"
#include "model/market_table.h"
#include "rollover/common/fx_prices.h"
#include "records/settings_records.h"
#include "settings/market_slots.h"
#include "settings/rollover_options.h"
#include "settings/file_only_values.h"
#include "settings/fx_settings.h"

// Step gives its prices and rates no initial value, so this loop must set them. kNotSetValue keeps
// a value nobody entered apart from an entered 0.
FX_ROLLOVER_PARAMS::FX_ROLLOVER_PARAMS() {
    SetClassCode(CVantrel_MarketSlots::GetMarketClassCode(kFxRolloverMarketSlot));
    for (Step& step : m_steps) {
        step.price[0] = step.price[1] = kNotSetValue;
        step.rate[0] = step.rate[1] = kNotSetValue;
    }
}

// Everything is copied by value, so later changes to the stored settings do not reach a snapshot
// already taken. A field added to the struct must be read here too, or it keeps its default.
FX_ROLLOVER_SETTINGS FX_ROLLOVER_SETTINGS::FromSettings() {
    FX_ROLLOVER_SETTINGS taken;
    taken.useTwoStepSchema = GetFxUseTwoStepSchema();
    taken.firstByClearingRequirements = GetFxRolloverFirstByClearingRequirements();
    taken.partner = GetFxPartner();
    taken.checkTags = GetFxCheckTags();
    taken.currencies = GetFxCurrencies();
    taken.useSmallLotClass = CVantrel_MarketSlots::GetUseSpecialLotsClass(kFxRolloverMarketSlot);
    taken.smallLotClassCode = CVantrel_MarketSlots::GetSpecialLotsClassCode(kFxRolloverMarketSlot);
    taken.currencyPairs = CVantrel_MarketSlots::GetCurrencyPairs(kFxRolloverMarketSlot);
    taken.kind = ROLLOVER_KIND_SETTINGS::FromSettings(kRolloverFx);
    taken.repoRates = REPO_RATE_SETTINGS::FromSettings(kRolloverFx);
    taken.summarizeCurrCode = CVantrel_RolloverOptions::GetSummarizeCurrCode(kRolloverFx);
    taken.offlineMode = CVantrel_FileOnlyValues::GetOfflineMode();
    return taken;
}

void FX_ROLLOVER_PARAMS::SetClients(const std::set<FIRM_CLIENT_TAG>& clients) {
    // Passing the object its own set, as from GetClients, leaves it as it is.
    if (&clients != &m_clients) m_clients = clients;
}

// The setters pass the size of the member array itself: the codes have room for 12 characters and
// the terminator, m_currency for 4.
void FX_ROLLOVER_PARAMS::SetClassCode(const char* code) { CopyTextToBuffer(m_classCode, sizeof m_classCode, code); }
void FX_ROLLOVER_PARAMS::SetAccount(const char* code) { CopyTextToBuffer(m_account, sizeof m_account, code); }
void FX_ROLLOVER_PARAMS::SetCurrency(const char* code) { CopyTextToBuffer(m_currency, sizeof m_currency, code); }
void FX_ROLLOVER_PARAMS::SetDonorClient(const char* code) {
    CopyTextToBuffer(m_donorClient, sizeof m_donorClient, code);
}
void FX_ROLLOVER_PARAMS::SetDonorAccount(const char* code) {
    CopyTextToBuffer(m_donorAccount, sizeof m_donorAccount, code);
}

// The one range check for steps: every step accessor relies on the null it gives for anything but
// 0 and 1.
FX_ROLLOVER_PARAMS::Step* FX_ROLLOVER_PARAMS::StepAt(int step) {
    return step == 0 || step == 1 ? &m_steps[step] : nullptr;
}
const FX_ROLLOVER_PARAMS::Step* FX_ROLLOVER_PARAMS::StepAt(int step) const {
    return step == 0 || step == 1 ? &m_steps[step] : nullptr;
}

namespace {
// Maps any number to a valid index of the two-element price and rate arrays; 2 and -1 both become
// 0.
int Side(int side) { return side == 1 ? 1 : 0; }
}  // namespace

bool FX_ROLLOVER_PARAMS::IsStepEnabled(int step) const {
    const Step* s = StepAt(step);
    return s && s->enabled != 0;
}
void FX_ROLLOVER_PARAMS::SetStepEnabled(int step, bool flag) {
    if (Step* s = StepAt(step)) s->enabled = flag ? 1 : 0;
}
const ROLLOVER_PORTS& FX_ROLLOVER_PARAMS::GetPorts() const {
    // Returned by reference, so the fallback must outlive the call; being static, it is shared by
    // all objects without ports.
    static const ROLLOVER_PORTS none;
    return m_ports ? *m_ports : none;
}

const char* FX_ROLLOVER_PARAMS::GetStepInstrument(int step, int which) const {
    const Step* s = StepAt(step);
    if (!s) return nullptr;
    // Any value of which but 0 gives the small-lot code. The pointer leads into this object, so
    // SetStepInstruments changes the text behind it.
    return which == 0 ? s->main : s->smallLot;
}
void FX_ROLLOVER_PARAMS::SetStepInstruments(int step, const char* main, const char* smallLot) {
    Step* s = StepAt(step);
    if (!s) return;
    CopyTextToBuffer(s->main, sizeof s->main, main);
    CopyTextToBuffer(s->smallLot, sizeof s->smallLot, smallLot);
}
int FX_ROLLOVER_PARAMS::GetStepMode(int step) const {
    const Step* s = StepAt(step);
    // 0 is neither kFxStepPriceMode nor kFxStepRateMode, so a step out of range matches no mode.
    return s ? s->mode : 0;
}
void FX_ROLLOVER_PARAMS::SetStepMode(int step, int mode) {
    if (Step* s = StepAt(step)) s->mode = mode;
}
bool FX_ROLLOVER_PARAMS::IsStepDefaultValues(int step) const {
    const Step* s = StepAt(step);
    return s && s->defaultValues != 0;
}
void FX_ROLLOVER_PARAMS::SetStepDefaultValues(int step, bool flag) {
    if (Step* s = StepAt(step)) s->defaultValues = flag ? 1 : 0;
}
double FX_ROLLOVER_PARAMS::GetStepValue1(int step, int side) const {
    const Step* s = StepAt(step);
    // A step out of range gives 0.0, while a valid step whose price was never set gives
    // kNotSetValue.
    return s ? s->price[Side(side)] : 0.0;
}
void FX_ROLLOVER_PARAMS::SetStepValue1(int step, int side, double price) {
    // Only the price is stored: the rate and the step's mode stay as they were, so the caller
    // keeps the three consistent.
    if (Step* s = StepAt(step)) s->price[Side(side)] = price;
}
double FX_ROLLOVER_PARAMS::GetStepValue2(int step, int side) const {
    const Step* s = StepAt(step);
    return s ? s->rate[Side(side)] : 0.0;
}
void FX_ROLLOVER_PARAMS::SetStepValue2(int step, int side, double rate) {
    if (Step* s = StepAt(step)) s->rate[Side(side)] = rate;
}

int SubscribeFxParams() {
    if (!IsMarketEnabled(kFxMarketId)) return 0;
    // Not const, because the small-lot class joins the set further down.
    std::set<std::string> classes = CollectFxRolloverClassCodes();
    const FX_ROLLOVER_SETTINGS settings = FX_ROLLOVER_SETTINGS::FromSettings();
    const bool twoSteps = settings.useTwoStepSchema;
    const bool smallLots = settings.useSmallLotClass;
    const std::string& smallLotClass = settings.smallLotClassCode;
    CLASS_INFO crossRate;
    const int crossIndex = FindClassByFlags(kCrossRateClassFlag);
    // A negative index means no such class was found; Load is then not tried and all cross rate
    // requests are left out.
    const bool hasCrossRate = crossIndex >= 0 && crossRate.Load(crossIndex, false);
    const std::string crossClass = hasCrossRate ? RowText(crossRate.code) : "";
    auto request = [](const char* classCode, int secIndex) {
        SEC_INFO security;
        // Instruments that were not resolved arrive as -1 and are skipped here, so callers pass
        // the index on unchecked.
        if (secIndex >= 0 && security.Load(secIndex, false)) CFrontClient::RequestSecParams(classCode, RowText(security.code).c_str());
    };
    for (const std::string& classCode : classes) {
        for (const CURRENCY_RECORD& record : settings.currencyPairs) {
            // The one-step schema uses step 0 alone; the two-step schema asks for the instruments
            // of steps 0 and 1.
            for (int step = 0; step < (twoSteps ? 2 : 1); ++step) {
                int main = -1, small = -1;
                ResolveStepInstruments(record, classCode.c_str(), smallLots ? smallLotClass.c_str() : nullptr, step, &main,
                                       &small);
                request(classCode.c_str(), main);
                request(smallLotClass.c_str(), small);
            }
            if (!hasCrossRate) continue;
            CFrontClient::RequestSecParams(crossClass.c_str(), record.GetCode());
            if (!IsRoubleCode(record.GetCode())) continue;
            // The rouble goes by several codes, and the cross rate may be listed under another
            // than the pair's. A pair with "RUB" also asks for "RUR" and "SUR"; the comparison
            // skips the code already requested, whatever its case.
            for (const char* name : {"RUR", "RUB", "SUR"}) {
                if (_stricmp(name, record.GetCode()) != 0) CFrontClient::RequestSecParams(crossClass.c_str(), name);
            }
        }
        // In the one-step schema a currency from the settings without a pair record still gets an
        // instrument, found by name: "USD" looks for "USD_TODTOM" in the class. Currencies with a
        // record were handled in the loop above.
        if (!twoSteps) {
            for (const std::string& currency : settings.currencies) {
                if (FindCurrencyRecord(settings.currencyPairs, currency.c_str())) continue;
                request(classCode.c_str(), FindSecurity(classCode.c_str(), (currency + "_TODTOM").c_str(), 0, nullptr));
            }
        }
        if (hasCrossRate) CFrontClient::RequestClassParam(crossClass.c_str(), "CROSSRATE");
    }
    // Added only after the instrument loop, which would otherwise resolve pairs in it as in a main
    // class. The set drops it if it is already there, so its parameters are requested once.
    if (smallLots) classes.insert(smallLotClass);
    for (const std::string& classCode : classes) {
        for (const char* name : {"BASEPRICE", "settledate1", "SETTLEDATE", "SETTLECODE"}) {
            CFrontClient::RequestClassParam(classCode.c_str(), name);
        }
    }
    return 0;
}
