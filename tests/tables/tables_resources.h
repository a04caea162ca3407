// Dialog templates of the table tests.
#pragma once

#define IDD_TABLES_LIST_FORM 7200
#define IDC_TABLES_LABEL 7201
#define IDC_TABLES_LIST 7202
