/*
 * Resource identifiers kept as macros, which resource scripts and C++ can share.
 */
#pragma once
#define IDS_TEST_HINT 41000
#define IDB_TEST_LIGHT 300
#define IDB_TEST_DARK 301
#define IDD_TEST_DIALOG 200
