// The settings page "Sending by UID": the channels that reach a client through the terminal user ids
// paired with its code (trader messages, MC2Y message files with their optional e-mail copies, SMS),
// the MC2Y folders and the pair file all three use.
#pragma once

#include <windows.h>

#include <string>

// The folder edit's text as one list: each line break separates folders like ";".
std::string Mc2yFoldersFromEditText(const std::string& text);

void UidSendingPage_Load(HWND page, void* settings);
void UidSendingPage_Enable(HWND page, void* unused);
int UidSendingPage_Validate(HWND page, int report);
void UidSendingPage_Save(HWND page, void* settings);
INT_PTR CALLBACK UidSendingPage_DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
