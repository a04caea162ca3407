#include "rollover/fx/fx_params.h"

#include "framework/host/plugin_module.h"
#include "records/settings_records.h"
#include "settings/market_slots.h"
#include "settings/rollover_options.h"
#include "settings/file_only_values.h"
#include "settings/fx_settings.h"

FX_ROLLOVER_PARAMS::FX_ROLLOVER_PARAMS() {
    SetClassCode(CVantrel_MarketSlots::GetMarketClassCode(kFxRolloverMarketSlot));
    for (Step& step : m_steps) {
        step.price[0] = step.price[1] = kNotSetValue;
        step.rate[0] = step.rate[1] = kNotSetValue;
    }
}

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
    if (&clients != &m_clients) m_clients = clients;
}

void FX_ROLLOVER_PARAMS::SetClassCode(const char* code) { CopyTextToBuffer(m_classCode, sizeof m_classCode, code); }
void FX_ROLLOVER_PARAMS::SetAccount(const char* code) { CopyTextToBuffer(m_account, sizeof m_account, code); }
void FX_ROLLOVER_PARAMS::SetCurrency(const char* code) { CopyTextToBuffer(m_currency, sizeof m_currency, code); }
void FX_ROLLOVER_PARAMS::SetDonorClient(const char* code) {
    CopyTextToBuffer(m_donorClient, sizeof m_donorClient, code);
}
void FX_ROLLOVER_PARAMS::SetDonorAccount(const char* code) {
    CopyTextToBuffer(m_donorAccount, sizeof m_donorAccount, code);
}

FX_ROLLOVER_PARAMS::Step* FX_ROLLOVER_PARAMS::StepAt(int step) {
    return step == 0 || step == 1 ? &m_steps[step] : nullptr;
}
const FX_ROLLOVER_PARAMS::Step* FX_ROLLOVER_PARAMS::StepAt(int step) const {
    return step == 0 || step == 1 ? &m_steps[step] : nullptr;
}

namespace {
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
    static const ROLLOVER_PORTS none;
    return m_ports ? *m_ports : none;
}

const char* FX_ROLLOVER_PARAMS::GetStepInstrument(int step, int which) const {
    const Step* s = StepAt(step);
    if (!s) return nullptr;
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
    return s ? s->price[Side(side)] : 0.0;
}
void FX_ROLLOVER_PARAMS::SetStepValue1(int step, int side, double price) {
    if (Step* s = StepAt(step)) s->price[Side(side)] = price;
}
double FX_ROLLOVER_PARAMS::GetStepValue2(int step, int side) const {
    const Step* s = StepAt(step);
    return s ? s->rate[Side(side)] : 0.0;
}
void FX_ROLLOVER_PARAMS::SetStepValue2(int step, int side, double rate) {
    if (Step* s = StepAt(step)) s->rate[Side(side)] = rate;
}
