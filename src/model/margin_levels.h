// A margin row's values turned into levels. In plain mode every threshold counts (the level recorded as
// a status change); in settings mode a threshold counts only while the settings enable notices for its
// level (the level of margin calls and snapshots). Values are compared at two decimals.
#pragma once

// Spot level by funds (clients of types 4 and 5).
enum SpotLevel : int {
    kSpotLevelRestriction = 0,  // assets below the corrected margin
    kSpotLevelDemand = 1,       // below the initial margin
    kSpotLevelClosing = 2,      // below the minimal margin
    kSpotLevelNormal = 3,
    kSpotLevelNotApplicable = 4,
};

// Spot margin level (clients of types below 4): restriction, demand, closing, normal as above.

// Derivatives level (funds adequacy).
enum DerivLevel : int {
    kDerivLevelDangerous = 0,  // below the warning level
    kDerivLevelCritical = 1,   // below the critical level
    kDerivLevelNormal = 2,
};

// Statuses of the settings: 0 restriction, 1 demand, 2 closing.

// The send flag of a status in the discount-schema settings of a template (the callers pass the
// client's firm code), with the unnamed template standing in when the flag asks for it; false when no
// template answers or the status is outside 0 to 2.
bool IsMDStatusEnabled(const char* templateName, bool useDefault, int status);

int SpotLevelFromValues(bool settingsMode, const char* firmCode, double assets, double initialMargin,
                        double minMargin, double correctedMargin);
int MarginLevelFromValue(bool settingsMode, double marginLevel, bool qualified);
// Variant 0 on all positions, 1 on open positions.
int DerivLevelFromValues(int variant, bool settingsMode, double fundsAdequacy, double collateralRatio);
// The threshold of a status, the qualified clients' one while "use-qual-clients" is on; 0 for another
// status.
double GetMarginLevelThreshold(int status, bool qualified);
// The limit crossed at a level: initial margin for 1, minimal for 2, corrected otherwise.
double SpotLevelLimit(int level, double initialMargin, double minMargin, double correctedMargin);
// The limit whose crossing gives the next worse level: initial for 0, corrected for 3, minimal otherwise.
double NextSpotLimit(int level, double initialMargin, double minMargin, double correctedMargin);
// The threshold of the next worse margin level: demand for 0, closing for 1, restriction for 3, else 0.
double NextMarginThreshold(int level, bool qualified);
// 0 at the normal level (settings mode), else the assets minus the limit crossed.
double SpotShortfall(const char* firmCode, double assets, double initialMargin, double minMargin,
                     double correctedMargin);
