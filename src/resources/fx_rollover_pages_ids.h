// Resource ids of the FX rollover's settings pages: "FX position rollover" with its switch, clients
// filter, leverage templates, currencies and position codes; its "Rollover parameters" (the shared
// rate, rates file and individual list ids of rollover_pages_ids.h besides its own); and "Classes and
// instruments" with the currency pairs and the rollover classes.
#pragma once

// "FX position rollover".
#define IDD_FX_POSITION_ROLLOVER_PAGE 160
#define IDC_FXR_ROLLOVER 1303
#define IDC_FXR_LOAD_FILTER 1039
#define IDC_FXR_FILTER_FILE 1040
#define IDC_FXR_CHOOSE_FILTER 1041
#define IDC_FXR_TEMPLATES_LABEL 1489
#define IDC_FXR_TEMPLATES 1529
#define IDC_FXR_TEMPLATES_EDIT 1488
#define IDC_FXR_CURRENCIES_LABEL 1385
#define IDC_FXR_CURRENCIES 1387
#define IDC_FXR_TAGS_LABEL 1386
#define IDC_FXR_TAGS 1389

// "Rollover parameters" of the FX rollover.
#define IDD_FX_ROLLOVER_PARAMS_PAGE 191
#define IDC_FRP_TWO_STEP 1128
#define IDC_FRP_FIRST_BY_CLEARING 1519
#define IDC_FRP_PARTNER 1388
#define IDC_FRP_SUMMARIZE 1055
#define IDC_FRP_SUMMARIZE_CURRENCY_LABEL 1124
#define IDC_FRP_SUMMARIZE_CURRENCY 1125
#define IDC_FRP_LIST_LABEL 1484

// "Classes and instruments" of the FX rollover.
#define IDD_FX_CLASSES_PAGE 192
#define IDC_FXC_PAIRS_LABEL 1304
#define IDC_FXC_LIST 1390
#define IDC_FXC_ADD 993
#define IDC_FXC_EDIT 988
#define IDC_FXC_REMOVE 995
#define IDC_FXC_CLEAR 996
#define IDC_FXC_RESET 980
#define IDC_FXC_CLASS 1282
#define IDC_FXC_SMALL_LOTS 1537
#define IDC_FXC_SMALL_LOTS_LABEL 1538
#define IDC_FXC_SMALL_LOTS_CLASS 1539

#define IDS_FX_ROLLOVER_INSTRUMENTS 4076
#define IDS_APPLY_SHORT_TO_LONG 4448
#define IDS_FIELD_NOT_DEFINED_FOR_CLIENT 4449
