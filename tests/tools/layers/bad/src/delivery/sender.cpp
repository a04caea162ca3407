// The settings object itself and a record of the settings as they stand.
bool Sent() { return VantrelSettings() != nullptr && LIMIT_RECORD::FromSettings().limit > 0; }
