// Lines written by the rollover benchmarks' --dump: an order as it would be sent and as the module keeps
// it, and the simulated terminal's messages and message boxes, one line each, so that two builds can be
// compared for the same output with a plain diff.
#pragma once

#include <cstdio>

#include "store/move_order.h"
#include "hostsim.h"

namespace bench {

// One line of an order: what it would send and, in hexadecimal, the record the module keeps of it.
inline void DumpOrder(FILE* file, const CVantrel_MoveOrder& order) {
    fprintf(file, "  %d %d %d %d %d %d|%s|%s|%s|%s|%s|%s|%d|%.17g|%.17g|%.17g|%.17g|%d|%.17g|%s|%d|", order.GetRolloverKind(),
            order.GetTransKind(), order.GetPriceMode(), order.GetStage(), order.GetSettleDayIndex(),
            order.GetSecondSecurityIndex(), order.GetFirmCode().c_str(), order.GetClientCode().c_str(),
            order.GetAccount().c_str(), order.GetReference().c_str(), order.GetSettleCode().c_str(), order.GetDonorCode(),
            order.GetSecurityIndex(), order.GetPrice(), order.GetRepo2Price(), order.GetRepoRate(), order.GetDiscount(),
            order.IsDiscountGiven() ? 1 : 0, order.GetCommission(), order.GetPartnerName(), order.GetRepoTerm());
    const auto* bytes = reinterpret_cast<const unsigned char*>(&order.Record());
    for (size_t i = 0; i < sizeof order.Record(); ++i) fprintf(file, "%02x", bytes[i]);
    fputc('\n', file);
}

// The terminal's message lines and message boxes since the last call.
inline void DumpHostMessages(FILE* file) {
    static size_t lines = 0, boxes = 0;
    const HostSim& sim = HostSim::Instance();
    for (; lines < sim.MessageWindow().size(); ++lines) {
        const HostMessageLine& line = sim.MessageWindow()[lines];
        fprintf(file, " message %d %d|%s|%s|%s\n", line.kind, line.flag, line.source.c_str(), line.label.c_str(),
                line.text.c_str());
    }
    for (; boxes < sim.MessageBoxes().size(); ++boxes) {
        const HostMessageBoxCall& box = sim.MessageBoxes()[boxes];
        fprintf(file, " box %u|%s|%s\n", box.flags, box.caption.c_str(), box.text.c_str());
    }
}

}  // namespace bench
