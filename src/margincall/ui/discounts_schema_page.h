// The settings page "Discounts schema": the margin calls by discount (kind 0, one notice per status)
// and on an unallowable short position (kind 1) of each firm that has its own set-up, and of every
// other firm ("<Default>"). The page edits a working copy of all firms' set-ups and hands the whole
// copy back when the sheet is saved.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "settings/md_template_settings.h"

// The page's record, in the page window's "PARAMS_PROP" from WM_INITDIALOG to WM_DESTROY.
struct DISCOUNTS_PAGE_DATA {
    HWND list = nullptr;
    std::map<std::string, MD_TEMPLATE_SETTINGS> entries;  // by firm code; "" is the default
    // The firm whose set-up the controls show; it always names an entry or is unset.
    bool hasCurrent = false;
    std::string current;
};

// The selected row's firm, or null (rows carry their entry's key as row data).
const std::string* GetSelectedDiscountFirm(HWND page);
MD_TEMPLATE_SETTINGS* GetSelectedDiscountEntry(HWND page);
void ShowDiscountEntry(HWND page, const MD_TEMPLATE_SETTINGS* entry);
void StoreDiscountEntryControls(HWND page, MD_TEMPLATE_SETTINGS& entry);
void OnDiscountSelectionChanged(HWND page);
void FillDiscountFirmList(HWND page);
// The firm chooser, offering the host's firms that have no entry yet and the code passed in; true on OK.
bool ChooseDiscountFirm(HWND page, std::string& firmCode, const std::map<std::string, MD_TEMPLATE_SETTINGS>& entries);

void DiscountsSchemaPage_Load(HWND page, void* settings);
void DiscountsSchemaPage_Enable(HWND page, void* unused);
int DiscountsSchemaPage_Validate(HWND page, int report);
void DiscountsSchemaPage_Save(HWND page, void* settings);
INT_PTR CALLBACK DiscountsSchemaPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
