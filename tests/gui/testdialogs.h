// Ids of the test program's own dialog templates and texts.
#pragma once

#define IDD_TEST_DATA        100   // extended, 8 point "MS Shell Dlg"
#define IDD_TEST_ARIAL       200   // extended, 10 point "Arial"
#define IDD_TEST_PLAIN       300   // plain form, 8 point "MS Shell Dlg"
#define IDD_TEST_NOFOCUS     400   // carries the default-focus opt-out
#define IDD_TEST_FOCUS       410   // the same with another text in control 800
#define IDD_TEST_CHILD       500   // a child page

#define IDC_T_EDIT           101
#define IDC_T_CHECK          102
#define IDC_T_RADIO1         103
#define IDC_T_RADIO2         104
#define IDC_T_RADIO3         105
#define IDC_T_LIST           106
#define IDC_T_DDLIST         107
#define IDC_T_DDCOMBO        108
#define IDC_T_PUSH           109
#define IDC_T_OTHER          110
#define IDC_T_PLACEHOLDER    111
#define IDC_T_TARGET1        120
#define IDC_T_TARGET2        121
#define IDC_T_TARGET3        122
#define IDC_T_COMPANION1     55120
#define IDC_T_OPTOUT         800
