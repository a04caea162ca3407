// Resource ids of the margin positions rollover's settings pages: "Margin positions rollover" and, for
// each of its two phases, "Rollover parameters" and "Order parameters". The rate fields, the rates file
// and the individual list keep the ids every rollover kind's page has (rollover_pages_ids.h).
#pragma once

// "Margin positions rollover".
#define IDD_MARGIN_ROLLOVER_PAGE 205
#define IDC_MP_PREVIOUS_VOLUMES 1553
#define IDS_NO_CLIENT_ORDER_COMMENT 4344
#define IDS_PHASES_AND 4480

// "Order parameters" of either phase.
#define IDD_PHASE1_ORDER_PARAMS_PAGE 203
#define IDD_PHASE2_ORDER_PARAMS_PAGE 204
#define IDC_MP_CLIENT_COMMENT 1259
#define IDC_MP_DONOR_COMMENT 1261
#define IDC_MP_MIN_ORDER_VALUE_LABEL 1274
#define IDC_MP_MIN_ORDER_VALUE 1275

// "Rollover parameters" of either phase.
#define IDD_PHASE1_ROLLOVER_PARAMS_PAGE 159
#define IDD_PHASE2_ROLLOVER_PARAMS_PAGE 163
#define IDC_MP_LOAD_FILTER 1039
#define IDC_MP_FILTER_FILE 1040
#define IDC_MP_CHOOSE_FILTER 1041
#define IDC_MP_ACCOUNTS_LABEL 1266
#define IDC_MP_ACCOUNTS 1268
#define IDC_MP_CHOOSE_ACCOUNTS 1432
#define IDC_MP_TEMPLATES_LABEL 1489
#define IDC_MP_TEMPLATES 1529
#define IDC_MP_CHOOSE_TEMPLATES 1488
#define IDC_MP_MONEY_COEFF_LABEL 1264
#define IDC_MP_MONEY_COEFF 1262
#define IDC_MP_CLASSES_LABEL 1114
#define IDC_MP_CLASSES 1115
#define IDC_MP_CHOOSE_CLASSES 1116
