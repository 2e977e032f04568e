// Resource identifiers, shared by the resource script and the program.
// Plain #defines only: the resource compiler's preprocessor reads this too.
#pragma once

#define IDD_BUS_CONSOLE       102
#define IDD_BUS_CONSOLE_WIDE  103
#define IDI_APP               128

#define IDC_PLACEHOLDER       200
#define IDC_TEST              1000
#define IDC_EDIT_INTEGER      1001
#define IDC_WRITE_INTEGER     1002
#define IDC_READ_INTEGER      1003
#define IDC_EDIT_DOUBLE       1004
#define IDC_EDIT_STRING       1005
#define IDC_WRITE_DOUBLE      1006
#define IDC_READ_DOUBLE       1007
#define IDC_WRITE_STRING      1008
#define IDC_READ_STRING       1009

#ifndef IDC_STATIC
#define IDC_STATIC            (-1)
#endif
