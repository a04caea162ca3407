// The rollover kinds and the order kinds by name, and the facts of each kind that the settings, the
// store, the rollover engines and their pages ask. No code outside these tables decides by a kind's
// number, only by the fields of its row here: a new kind is a new name and a new row.
#pragma once

#include <cstdint>

#include "resources/resource.h"

// ----- the rollover kinds

enum ROLLOVER_KIND : int {
    kRolloverPosition = 0,      // the position rollover
    kRolloverMarginPhase1 = 1,  // the margin rollover's phase 1: REPO of the margin positions
    kRolloverMarginPhase2 = 2,  // the margin rollover's phase 2: OTC REPO overnight
    kRolloverFx = 3,            // the FX rollover
};

// Kinds 0 to 3.
constexpr int kRolloverKindCount = 4;

// A field left out of a kind's row is the kind's lack of it.
struct ROLLOVER_KIND_FACTS {
    // The margin rollover's phase the kind runs, 1 or 2; 0 outside the margin rollover. The margin
    // rollover's orders are kept, found and sent apart from the others'.
    int marginPhase = 0;
    // The caption of the kind's notices and questions.
    int captionId = 0;
    // The notice that counts the order pairs a run of the kind made.
    int ordersMadeTextId = 0;
    // The settings file's section of the clients' own parameters.
    const char* clientParamsSection = nullptr;
    // A client's own parameters carry a REPO term by side beside the rates (its dialog and the list of
    // the kind's page show them).
    bool clientTerms = false;
    // A client's own parameters must give the rates.
    bool clientRatesRequired = false;
    // Decimals of a REPO rate (percent) on the kind's pages and in the client's dialog.
    int rateDecimals = 4;
    // The kind's parameter slots keep refund rates (compensations) beside the REPO rates.
    bool refundRates = false;
    // The kind keeps a list of classes to roll over in ("MovingClasses", "LastMoveMarginalClass",
    // "LastOTCClass"); the FX rollover takes its instruments from the currency pairs.
    bool rolloverClasses = false;
    // "ConsiderLongAndShortPosSummary": a REPO template's rate is looked up by the client's long and
    // short volumes summed.
    bool sumsLongAndShort = false;
    // "SummarizeCurrCode": the currency the summed volumes are counted in.
    bool summingCurrency = false;
    // An order's price is the shift that the REPO rate makes (any sign, none at all); a REPO template's
    // rate moves it.
    bool priceIsRateShift = false;
    // "MarginalRolloverTakePrevRoVolume": the volumes of the day's earlier rollovers count.
    bool takesPreviousVolumes = false;
    // "OnlyMarginalClients": the settings may keep the run to margin clients.
    bool onlyMarginalClientsOption = false;
    // "ExcludeRolloverLongPositions": the kind's client filter may leave clients' long positions out.
    bool filterExcludesLong = false;
    // "AllowRolloverByOtherSecs0/1": the parameter slots say whether securities outside a client's
    // priority list may serve (long positions) or must not (short positions); without the fact a long
    // position may take any security and a short one only those of the list.
    bool otherSecsBySlots = false;
    // "SaveDonorsOrdersTri2", "DonorsOrdersTri2": the donors' follow-up orders may go to a transaction
    // file, and go with the first orders when they do.
    bool donorsOrdersFile = false;
    // The lowest discount of the REPO search is the settings' "MinRolloverDiscount0", not the run's
    // start discount.
    bool settingsMinDiscount = false;
    // An order already sent for an instrument is asked about on every pass, not on the checking pass only.
    bool asksOfEarlierOrdersEveryPass = false;
    // The follow-up orders are sent with the first ones, in one group.
    bool followUpsWithFirst = false;
};

namespace rollover_kind_rows {

constexpr ROLLOVER_KIND_FACTS Position() {
    ROLLOVER_KIND_FACTS k{};
    k.captionId = IDS_ROLLOVER;
    k.ordersMadeTextId = IDS_ORDERS_CREATED_POSITION;
    k.clientParamsSection = "Vantrel2_ClientsRepoParams";
    k.clientTerms = true;
    k.refundRates = true;
    k.rolloverClasses = true;
    k.sumsLongAndShort = true;
    k.onlyMarginalClientsOption = true;
    k.filterExcludesLong = true;
    k.otherSecsBySlots = true;
    k.donorsOrdersFile = true;
    k.settingsMinDiscount = true;
    return k;
}
constexpr ROLLOVER_KIND_FACTS MarginPhase1() {
    ROLLOVER_KIND_FACTS k{};
    k.marginPhase = 1;
    k.captionId = IDS_ROLLOVER_MARGIN;
    k.ordersMadeTextId = IDS_ORDERS_CREATED_MARGIN;
    k.clientParamsSection = "Vantrel2_ClientsMarginalRepoParams";
    k.refundRates = true;
    k.rolloverClasses = true;
    k.takesPreviousVolumes = true;
    k.asksOfEarlierOrdersEveryPass = true;
    return k;
}
constexpr ROLLOVER_KIND_FACTS MarginPhase2() {
    ROLLOVER_KIND_FACTS k{};
    k.marginPhase = 2;
    k.captionId = IDS_ROLLOVER_MARGIN;
    k.ordersMadeTextId = IDS_ORDERS_CREATED_MARGIN;
    k.clientParamsSection = "Vantrel2_ClientsMarginalRepoOTCParams";
    k.refundRates = true;
    k.rolloverClasses = true;
    return k;
}
constexpr ROLLOVER_KIND_FACTS Fx() {
    ROLLOVER_KIND_FACTS k{};
    k.captionId = IDS_ROLLOVER_FX;
    k.ordersMadeTextId = IDS_ORDERS_CREATED_FX;
    k.clientParamsSection = "VantrelFX_ClientsRolloverParams";
    k.clientRatesRequired = true;
    k.rateDecimals = 2;
    k.sumsLongAndShort = true;
    k.summingCurrency = true;
    k.priceIsRateShift = true;
    k.followUpsWithFirst = true;
    return k;
}
// What a number outside 0 to 3 is: none of the facts, the rollovers' caption.
constexpr ROLLOVER_KIND_FACTS NoKind() {
    ROLLOVER_KIND_FACTS k{};
    k.captionId = IDS_ROLLOVER;
    return k;
}

}  // namespace rollover_kind_rows

// The kinds 0 to 3, a row each in kind order.
inline constexpr ROLLOVER_KIND_FACTS kRolloverKindFacts[kRolloverKindCount] = {
    rollover_kind_rows::Position(),
    rollover_kind_rows::MarginPhase1(),
    rollover_kind_rows::MarginPhase2(),
    rollover_kind_rows::Fx(),
};
inline constexpr ROLLOVER_KIND_FACTS kNoRolloverKindFacts = rollover_kind_rows::NoKind();

constexpr bool IsRolloverKind(int kind) { return kind >= 0 && kind < kRolloverKindCount; }
constexpr const ROLLOVER_KIND_FACTS& RolloverKindFacts(int kind) {
    return IsRolloverKind(kind) ? kRolloverKindFacts[kind] : kNoRolloverKindFacts;
}
constexpr bool IsMarginFamily(int kind) { return RolloverKindFacts(kind).marginPhase != 0; }
// The kind that runs the margin rollover's phase (1 or 2); -1 for another number.
constexpr int MarginPhaseKind(int phase) {
    for (int kind = 0; kind < kRolloverKindCount; ++kind) {
        if (phase != 0 && kRolloverKindFacts[kind].marginPhase == phase) return kind;
    }
    return -1;
}

namespace rollover_kind_rows {
constexpr bool ClientSectionsDistinct() {
    for (int a = 0; a < kRolloverKindCount; ++a) {
        const char* x = kRolloverKindFacts[a].clientParamsSection;
        if (!x || !*x) return false;
        for (int b = a + 1; b < kRolloverKindCount; ++b) {
            const char* y = kRolloverKindFacts[b].clientParamsSection;
            int i = 0;
            while (x[i] && x[i] == y[i]) ++i;
            if (x[i] == y[i]) return false;
        }
    }
    return true;
}
constexpr bool EveryKindCaptioned() {
    for (const ROLLOVER_KIND_FACTS& k : kRolloverKindFacts) {
        if (k.captionId == 0 || k.ordersMadeTextId == 0) return false;
    }
    return true;
}
}  // namespace rollover_kind_rows

static_assert(MarginPhaseKind(1) == kRolloverMarginPhase1 && MarginPhaseKind(2) == kRolloverMarginPhase2 &&
                  MarginPhaseKind(0) == -1 && MarginPhaseKind(3) == -1,
              "the margin rollover's two phases, a kind each");
static_assert(rollover_kind_rows::ClientSectionsDistinct(), "every kind's clients in a section of its own");
static_assert(rollover_kind_rows::EveryKindCaptioned(),
              "every kind's caption and its count of a run's orders");
static_assert([] {
    for (const ROLLOVER_KIND_FACTS& k : kRolloverKindFacts) {
        if (k.summingCurrency && !k.sumsLongAndShort) return false;
        if (k.marginPhase != 0 && (k.sumsLongAndShort || k.followUpsWithFirst || k.donorsOrdersFile)) return false;
    }
    return true;
}(), "a summing currency with the summed volumes only; the margin rollover's orders go in their own order");

// ----- the order kinds: the host's form an order is sent with, and the line of the orders export

enum ORDER_KIND : int {
    kTransRps = 1,     // negotiated deal (RPS)
    kTransRpsCcp = 2,  // negotiated deal with the central counterparty
    kTransRepo = 3,    // REPO negotiated deal
    kTransRepoM = 4,   // REPO negotiated deal in several securities
    kTransCcp = 5,     // REPO with the central counterparty
};
constexpr int kFirstOrderKind = kTransRps;
constexpr int kLastOrderKind = kTransCcp;

// Bits of a class row's 64-bit flags word that offer an order kind.
constexpr int64_t kClassRpsFlag = 0x100;
constexpr int64_t kClassCcpFlag = 0x200000000LL;
constexpr int64_t kClassRepoFlag = 0x80;
constexpr int64_t kClassRepoMFlag = 0x1000;
constexpr int64_t kClassRepoCcpFlag = 0x40;

struct ORDER_KIND_FACTS {
    // The class row's flags that offer the kind, all of them.
    int64_t classFlags = 0;
    // A class row that offers the central counterparty's deals does not offer the kind.
    bool notWithCcpClass = false;
    // The margin rollover's settle code of the kind, whatever the term; null: "R" and the term's two
    // digits.
    const char* fixedSettleCode = nullptr;
};

namespace order_kind_rows {
constexpr ORDER_KIND_FACTS Rps() {
    ORDER_KIND_FACTS k{};
    k.classFlags = kClassRpsFlag;
    k.notWithCcpClass = true;
    return k;
}
constexpr ORDER_KIND_FACTS RpsCcp() {
    ORDER_KIND_FACTS k{};
    k.classFlags = kClassCcpFlag;
    return k;
}
constexpr ORDER_KIND_FACTS Repo() {
    ORDER_KIND_FACTS k{};
    k.classFlags = kClassRepoFlag;
    return k;
}
constexpr ORDER_KIND_FACTS RepoM() {
    ORDER_KIND_FACTS k{};
    k.classFlags = kClassRepoMFlag;
    k.fixedSettleCode = "Rb";
    return k;
}
constexpr ORDER_KIND_FACTS RepoCcp() {
    ORDER_KIND_FACTS k{};
    k.classFlags = kClassRepoCcpFlag;
    return k;
}
}  // namespace order_kind_rows

// The order kinds 1 to 5, a row each in kind order.
inline constexpr ORDER_KIND_FACTS kOrderKindFacts[kLastOrderKind - kFirstOrderKind + 1] = {
    order_kind_rows::Rps(), order_kind_rows::RpsCcp(), order_kind_rows::Repo(), order_kind_rows::RepoM(),
    order_kind_rows::RepoCcp(),
};
inline constexpr ORDER_KIND_FACTS kNoOrderKindFacts{};

constexpr bool IsOrderKind(int kind) { return kind >= kFirstOrderKind && kind <= kLastOrderKind; }
constexpr const ORDER_KIND_FACTS& OrderKindFacts(int kind) {
    return IsOrderKind(kind) ? kOrderKindFacts[kind - kFirstOrderKind] : kNoOrderKindFacts;
}

static_assert([] {
    for (int a = kFirstOrderKind; a <= kLastOrderKind; ++a) {
        if (OrderKindFacts(a).classFlags == 0) return false;
        for (int b = a + 1; b <= kLastOrderKind; ++b) {
            if (OrderKindFacts(a).classFlags == OrderKindFacts(b).classFlags) return false;
        }
    }
    return true;
}(), "every order kind offered by a class flag of its own");
