#include "framework/host/front_client.h"

#include "framework/host/plugin_module.h"

int CFrontClient::QueryHostValue(int query, int argument, void* buffer) {
    return CallHost<101>(query, argument, buffer);
}

int CFrontClient::GetTradeDate() { return CallHost<44>(); }
