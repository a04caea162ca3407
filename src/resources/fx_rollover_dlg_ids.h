// Resource ids of the FX positions rollover's dialog: the dialog, its controls and its texts. The ids of
// the controls are those every installation's dialog has had.
#pragma once

#define IDD_FX_ROLLOVER 190

#define IDC_FXD_CLIENTS 1068
#define IDC_FXD_CHOOSE_CLIENTS 1069
#define IDC_FXD_ACCOUNT_LABEL 1078
#define IDC_FXD_ACCOUNT 1079
#define IDC_FXD_CLIENT_LABEL 1133
#define IDC_FXD_CLASS 1292
#define IDC_FXD_STEP1_RATE_LABEL 1319
#define IDC_FXD_CLASS_LABEL 1410
#define IDC_FXD_CURRENCY_LABEL 1411
#define IDC_FXD_STEP0_PRICE_MODE 1413
#define IDC_FXD_STEP0_RATE_MODE 1414
// A control of the second step that the one-step layout hides along with the rest of that step. What kind
// of control it was is not known, so the templates leave it out; hiding a control that is missing does
// nothing.
#define IDC_FXD_STEP1_HIDDEN_ITEM 1415
#define IDC_FXD_DONOR_LABEL 1416
#define IDC_FXD_DONOR_ACCOUNT_LABEL 1417
#define IDC_FXD_CURRENCY 1418
#define IDC_FXD_STEP1_INSTRUMENTS 1424
#define IDC_FXD_DONOR 1425
#define IDC_FXD_DONOR_ACCOUNT 1426
#define IDC_FXD_STEP1_PRICE_MODE 1429
#define IDC_FXD_STEP1_RATE_MODE 1430
#define IDC_FXD_STEP0_LABEL 1433
#define IDC_FXD_STEP1_LABEL 1435
#define IDC_FXD_STEP1_LINE 1436
#define IDC_FXD_AUTO_ACCOUNT 1483
#define IDC_FXD_STEP0_DEFAULTS 1487
#define IDC_FXD_STEP1_DEFAULTS 1490
#define IDC_FXD_STEP0_RATE_LABEL 1491
#define IDC_FXD_STEP0_ON 1492
#define IDC_FXD_STEP1_ON 1493
#define IDC_FXD_STEP0_INSTRUMENTS 1494
#define IDC_FXD_STEP0_PRICE 1495
#define IDC_FXD_STEP0_PRICE_SPIN 1496
#define IDC_FXD_STEP0_RATE 1497
#define IDC_FXD_STEP0_RATE_SPIN 1498
#define IDC_FXD_STEP1_PRICE 1499
#define IDC_FXD_STEP1_PRICE_SPIN 1500
#define IDC_FXD_STEP1_RATE 1501
#define IDC_FXD_STEP1_RATE_SPIN 1502

#define IDS_FXD_SIDE_AND_RATE 4450
#define IDS_FXD_DEFAULT_RATE 4451
