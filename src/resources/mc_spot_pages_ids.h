// Resource ids of the settings pages "Discounts schema", "Other schemas" and "Sending by UID": their
// dialogs, their controls and their texts. The ids of the controls are those every installation's
// pages have had.
#pragma once

// The settings page "Sending by UID".
#define IDD_UID_SENDING_PAGE 124
#define IDC_UID_TRADER_MSG 1015
#define IDC_UID_MC2Y 1016
#define IDC_UID_SMS 1017
#define IDC_UID_PAIRS_FILE 1018
#define IDC_UID_PAIRS_CHOOSE 1019
#define IDC_UID_FOLDERS 1021
#define IDC_UID_PAIRS_LABEL 1106
#define IDC_UID_FOLDERS_LABEL 1107
#define IDC_UID_ADDRESSES 1178
#define IDC_UID_MC2Y_EMAILS 1204
#define IDS_CHOOSE_UID_PAIRS_FILE 4041

// The spot-market margin-call pages "Discounts schema" and "Other schemas": one block of controls per
// status (0 restriction, 1 demand, 2 closing) on both, named by the two column labels of the kind pages.
#define IDD_DISCOUNTS_SCHEMA_PAGE 156
#define IDD_OTHER_SCHEMAS_PAGE 157
#define IDC_SPOT_SEND_STATUS0 1193
#define IDC_SPOT_SEND_STATUS1 1194
#define IDC_SPOT_SEND_STATUS2 1195
#define IDC_SPOT_TEMPLATE0 1196
#define IDC_SPOT_TEMPLATE1 1197
#define IDC_SPOT_TEMPLATE2 1198
#define IDC_SPOT_SMS_TOGGLE0 1283
#define IDC_SPOT_SMS_TOGGLE1 1284
#define IDC_SPOT_SMS_TOGGLE2 1285
#define IDC_SPOT_SMS_TEMPLATE0 1294
#define IDC_SPOT_SMS_TEMPLATE1 1295
#define IDC_SPOT_SMS_TEMPLATE2 1296
#define IDC_DS_FIRMS 1526
#define IDC_DS_ADD 993
#define IDC_DS_RENAME 988
#define IDC_DS_REMOVE 995
#define IDC_DS_CLEAR 996
#define IDC_DS_SEND_SHORT 1200
#define IDC_DS_SHORT_TEMPLATE 1201
#define IDC_DS_SHORT_SMS_TOGGLE 1286
#define IDC_DS_SHORT_SMS_TEMPLATE 1297
#define IDC_DS_SCHEDULED 1288
#define IDC_DS_SCHEDULE 1290
#define IDC_DS_SUBJECT 1291
#define IDS_REMOVE_FIRM_SETTINGS 4452
#define IDS_REMOVE_ALL_FIRM_SETTINGS 4453
#define IDC_OS_LEVEL_RESTRICTION 1240
#define IDC_OS_QUAL_RESTRICTION 1241
#define IDC_OS_LEVEL_DEMAND 1242
#define IDC_OS_QUAL_DEMAND 1243
#define IDC_OS_LEVEL_CLOSING 1244
#define IDC_OS_QUAL_CLOSING 1245
#define IDC_OS_QUOTA_TEMPLATE_LABEL 1203
#define IDC_OS_QUOTA_SMS_LABEL 1181
#define IDC_OS_SEND_QUOTA 1238
#define IDC_OS_QUOTA 1239
#define IDC_OS_QUOTA_TEMPLATE 1246
#define IDC_OS_QUOTA_SMS_TOGGLE 1287
#define IDC_OS_QUOTA_SMS_TEMPLATE 1289
#define IDC_OS_SCHEDULED 1183
#define IDC_OS_SCHEDULE 1185
#define IDC_OS_SUBJECT 1247
