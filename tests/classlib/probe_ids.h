// Ids of the class library tests' own resources.
#pragma once

// Dialog template ids are in the 200s and icon ids in the 300s.
#define IDD_PROBE 200
#define IDD_PROBE_RELAYOUT 201
#define IDD_PROBE_UNKNOWN_CLASS 202
#define IDD_PROBE_PLAIN 203
#define IDI_PROBE 300
#define IDI_PROBE_MISSING 301

// Control ids start at 1000.
#define IDC_GO 1000
#define IDC_FIELD 1001
#define IDC_NAMED_BUTTON 1002
#define IDC_NAMED_EDIT 1003
#define IDC_HIDDEN 1004
#define IDC_NO_TAB 1005
#define IDC_DEFAULT 1006
#define IDC_DISABLED 1007
#define IDC_OTHER 1010
