// The settings page "Other schemas": the spot-market margin calls by margin level (kind 2, one notice
// per status) and on the unused global position quota (kind 3), with kind 2's schedule and subject,
// which kind 3's notice switches on too. The host's margin levels are shown beside, read only.
#pragma once

#include <windows.h>

void OtherSchemasPage_Load(HWND page, void* settings);
void OtherSchemasPage_Enable(HWND page, void* unused);
int OtherSchemasPage_Validate(HWND page, int report);
void OtherSchemasPage_Save(HWND page, void* settings);
INT_PTR CALLBACK OtherSchemasPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
