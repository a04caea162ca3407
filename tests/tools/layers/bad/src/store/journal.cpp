// A free getter of the settings and a getter through the settings object.
int Limit() { return GetFxLimit() + CTheSettings::GetLimit(); }
