// The settings pages of the derivatives-market margin-call kinds 4 to 11, one per kind (kinds 5 and 6
// share a dialog): load, enable, validate and save as the settings sheet calls them, and each page's
// dialog procedure.
#pragma once

#include <windows.h>

#include <string>

// Kind 4, "Neg. fund balance".
void NegFundBalancePage_Load(HWND page, void* context);
void NegFundBalancePage_Enable(HWND page, void* unused);
int NegFundBalancePage_Validate(HWND page, int report);
void NegFundBalancePage_Save(HWND page, void* context);
INT_PTR CALLBACK NegFundBalancePage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Kinds 5 and 6, "Adequacy funds level" and its open-position twin.
void AdequacyFundsPage_Load(HWND page, void* context);
void AdequacyFundsOpenPosPage_Load(HWND page, void* context);
void AdequacyFundsPage_Enable(HWND page, void* unused);
int AdequacyFundsPage_Validate(HWND page, int report);
void AdequacyFundsPage_Save(HWND page, void* context);
void AdequacyFundsOpenPosPage_Save(HWND page, void* context);
INT_PTR CALLBACK AdequacyFundsPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Kinds 7 and 8, "Collateral liquidity ratio" and "Planned collateral liquidity ratio".
void LiquidityRatioPage_Load(HWND page, void* context);
void PlannedLiquidityRatioPage_Load(HWND page, void* context);
void LiquidityRatioPage_Enable(HWND page, void* unused);
int LiquidityRatioPage_Validate(HWND page, int report);
void LiquidityRatioPage_Save(HWND page, void* context);
void PlannedLiquidityRatioPage_Save(HWND page, void* context);
INT_PTR CALLBACK LiquidityRatioPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Kind 9, "Composite criterion".
void CompositeCriterionPage_Load(HWND page, void* context);
void CompositeCriterionPage_Enable(HWND page, void* unused);
int CompositeCriterionPage_Validate(HWND page, int report);
void CompositeCriterionPage_Save(HWND page, void* context);
INT_PTR CALLBACK CompositeCriterionPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Kind 10, "Arbitrary risk parameter".
void RiskParamPage_Load(HWND page, void* context);
void RiskParamPage_Enable(HWND page, void* unused);
int RiskParamPage_Validate(HWND page, int report);
void RiskParamPage_Save(HWND page, void* context);
INT_PTR CALLBACK RiskParamPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Kind 11, "Gross limit excess".
void GrossLimitPage_Init(HWND page, void* context);
void GrossLimitPage_Enable(HWND page, void* unused);
int GrossLimitPage_Validate(HWND page, int report);
void GrossLimitPage_Save(HWND page, void* context);
INT_PTR CALLBACK GrossLimitPage_OnCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The risk parameters offered by the risk-parameter combos, in their order.
extern const int kRiskParamList[19];
// Appends them with their ids as item data and fits the drop-down to the longest.
void FillRiskParamCombo(HWND combo);
// Empties the combo and fills it for a composite group: the list, then "Portfolio value" (group 0) or
// "Level margin" (group 1), and "Not used" at the top when asked.
void FillCompositeParamCombo(HWND combo, int group, bool withNotUsed);
// The same with the drop-down width given (below 0: measured on the list); the width set.
int FillCompositeParamCombo(HWND combo, int group, bool withNotUsed, int dropWidth);
