// Dialog templates of the window and dialog tests.
#pragma once

#define IDD_UI_FORM 7100
#define IDC_UI_LABEL 7101
#define IDC_UI_EDIT 7102
#define IDC_UI_COMBO 7103
#define IDC_UI_NUMBER 7104
#define IDC_UI_SPIN 7105
#define IDC_UI_LIST 7106
#define IDC_UI_CHECK 7107
#define IDC_UI_PATH 7108
