// Sends the plugin one event carrying the row, then one request without a buffer.
void Pass(PLUGIN_CALLBACK_TABLE& callbacks, HOST_CLIENT_RECORD& row) {
    callbacks.OnHostEvent(32, &row, nullptr, nullptr);
    callbacks.OnHostRequest(17235, nullptr, 0);
}
