/*
 * Tells the user a fixed text by way of ShowMessage.
 */
#include "closing/ui/close_dlg.h"
void Tell() { ShowMessage("x"); }
#include "closing/orders/order.h"
