// Identifiers of the configuration window's resources: dialogs, controls,
// the icon and the keyboard accelerators.
#pragma once

#define IDI_AMBRELINK 1

#define IDD_MAIN 100
#define IDD_SCAN_FOLDER 101
#define IDD_PROGRESS 102
#define IDD_SUMMARY 103
#define IDD_RENAME 104

#define IDA_MAIN 110

// The main window.
#define IDC_PLUGIN_LIST 1000
#define IDC_SCAN 1001
#define IDC_ADD_FILE 1002
#define IDC_RENAME 1003
#define IDC_SWITCH_KIND 1004
#define IDC_REMOVE 1005
#define IDC_REMOVE_MISSING 1006
#define IDC_REGISTER 1007
#define IDC_STATUS 1008
#define IDC_REFRESH 1009
#define IDC_LIST_LABEL 1010

// The folder choice.
#define IDC_FOLDER 1100
#define IDC_BROWSE 1101

// The progress window.
#define IDC_PROGRESS_TITLE 1200
#define IDC_PROGRESS_BAR 1201
#define IDC_PROGRESS_ITEM 1202

// The summary.
#define IDC_SUMMARY_LINE 1300
#define IDC_SUMMARY_DETAILS 1301

// Renaming.
#define IDC_NEW_NAME 1400
