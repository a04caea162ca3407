// The closing's entry: what the dialogs, the margin pass and the core use of it. The closing stands on
// three floors (src/layers.txt, docs/layout.md): the planners and the run (closing/plan) above the
// quantity (closing/quantity: the search and the host's margin calculation of planned orders) above the
// orders, what they are made of and their sending (closing/orders). A run chooses its clients
// (CVantrel_ClosingRun, asking through ClosingConsentCallback), plans their orders and hands them to
// ExecuteClosingOrders with the ports the module made once (CLOSING_PORTS); the dialogs ask the host for
// the quotes a calculation reads first (closing_quotes.h).
#pragma once

#include "closing/orders/close_filter.h"
#include "closing/orders/close_price.h"
#include "closing/orders/close_requests.h"
#include "closing/orders/close_sending.h"
#include "closing/orders/closing_ports.h"
#include "closing/orders/instrument_set.h"
#include "closing/plan/class_lookup.h"
#include "closing/plan/closing_quotes.h"
#include "closing/plan/closing_run.h"
