// Resource ids of the position rollover's settings pages: "Position rollover" with its switches and
// default donors, "Rollover parameters", "Order parameters", "Classes and instruments" and "Internal
// closing". The ids of the controls are those every installation's pages have had; the rate fields,
// the rates file and the individual list keep the same ids on every rollover kind's page.
#pragma once

// "Position rollover".
#define IDD_POSITION_ROLLOVER_PAGE 114
#define IDC_PR_ROLLOVER_SPOT 1119
#define IDC_PR_LOAD_FILTER 1039
#define IDC_PR_FILTER_FILE 1040
#define IDC_PR_CHOOSE_FILTER 1041
#define IDC_PR_EXCLUDE_LONG 1485
#define IDC_PR_ONLY_MARGINAL 1037
#define IDC_PR_SUB_CLIENTS 1249
#define IDC_PR_ONLY_MONEY_LONG 1038
#define IDC_PR_SIMUL_CLOSING 1048
#define IDC_PR_ONLY_MARGINAL_SEC 1051
#define IDC_PR_MINIMIZE_TRADES 1047
#define IDC_PR_SEPARATE_CASH 1298
#define IDC_PR_CURRENCY 1049
#define IDC_PR_CURRENCY_LABEL 1112
#define IDC_PR_POSITION_TAG 1050
#define IDC_PR_POSITION_TAG_LABEL 1113
#define IDC_PR_CHECK_SINGLE_DONOR 1044
#define IDC_PR_DONORS_LABEL 1109
#define IDC_PR_DONORS_FROM_LIST 1299
#define IDC_PR_DONORS_FROM_FILE 1300
#define IDC_PR_DONORS 1110
#define IDC_PR_CHOOSE_DONORS 1111
#define IDC_PR_DONORS_FILE 1301
#define IDC_PR_CHOOSE_DONORS_FILE 1302
#define IDC_PR_ALWAYS_MOVE_LONG 1042
#define IDC_PR_MOVE_SHORT_LESS_ONE 1043
#define IDS_CHOOSE_DONORS_FILE 4358

// The rate fields, the rates file and the individual list of a rollover kind's parameters page.
#define IDC_RP_REFUND_LABEL 1121
#define IDC_RP_REFUND_LONG 1122
#define IDC_RP_REFUND_SHORT 1126
#define IDC_RP_REPO_LABEL 1123
#define IDC_RP_REPO_LONG 1176
#define IDC_RP_REPO_SHORT 1180
#define IDC_RP_COMMENT_LONG 1129
#define IDC_RP_COMMENT_SHORT 1061
#define IDC_RP_USE_RATES_FILE 1052
#define IDC_RP_RATES_FILE 1053
#define IDC_RP_CHOOSE_RATES_FILE 1054
#define IDC_RP_LIST 1056
#define IDC_RP_ADD 993
#define IDC_RP_EDIT 988
#define IDC_RP_REMOVE 995
#define IDC_RP_CLEAR 996
#define IDC_RP_AUTO_SIGN 1118
#define IDS_CHOOSE_REPO_TEMPLATES_FILE 4104

// "Rollover parameters" of the position rollover.
#define IDD_POS_ROLLOVER_PARAMS_PAGE 137
#define IDC_RP_COMMISSION_LABEL 1120
#define IDC_RP_COMMISSION_LONG 1276
#define IDC_RP_COMMISSION_SHORT 1277
#define IDC_RP_MAX_VOLUME_LABEL 1045
#define IDC_RP_MAX_VOLUME 1046
#define IDC_RP_SUMMARIZE 1055

// "Order parameters" of the position rollover.
#define IDD_POS_ORDER_PARAMS_PAGE 197
#define IDC_PO_AUTO_DISCOUNT 1420
#define IDC_PO_MIN_DISCOUNT_LABEL 1421
#define IDC_PO_MIN_DISCOUNT 1422
#define IDC_PO_SAVE_TO_FILE 1522
#define IDC_PO_FOLDER_LABEL 1523
#define IDC_PO_FOLDER 1524
#define IDC_PO_CHOOSE_FOLDER 1525
#define IDS_CHOOSE_DONORS_TRI_FOLDER 4320

// "Classes and instruments".
#define IDD_CLASSES_INSTRUMENTS_PAGE 126
#define IDC_CI_CLASSES_LABEL 1114
#define IDC_CI_CLASSES 1115
#define IDC_CI_CHOOSE_CLASSES 1116
#define IDC_CI_INSTRUMENTS_LABEL 1179
#define IDC_CI_LIST 1056
#define IDC_CI_INSTRUMENTS 1174
#define IDC_CI_ADD 993
#define IDC_CI_REMOVE 995
#define IDC_CI_CLEAR 996
#define IDC_CI_SHORT_SAME_LIST 1431
#define IDC_CI_LONG_OTHER 1427

// "Internal closing".
#define IDD_INTERNAL_CLOSING_PAGE 138
#define IDC_IC_ENABLE 1117
#define IDC_IC_LIST_LABEL 1131
#define IDC_IC_LIST 1132
#define IDC_IC_ADD 993
#define IDC_IC_EDIT 988
#define IDC_IC_REMOVE 995
#define IDC_IC_CLEAR 996
#define IDS_USAGE_PERCENT 4095
