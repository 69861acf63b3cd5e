#pragma once
// The panel's private messages and menu commands: cells, the bottom panel and the pages reach the
// main window through these.

#include "platform/Messages.h"

inline constexpr UINT WM_APP_SHOW_DATETIME = WM_APP + 1; // wParam "ShowDateTime"
inline constexpr UINT WM_APP_SHOW_FRAME = WM_APP + 2;    // wParam "ShowFrame"
inline constexpr UINT WM_APP_BUTTON = WM_APP + 3;        // wParam 1 pressed, 2 clicked, 3 right; lParam id
inline constexpr UINT WM_APP_CELL = WM_APP + 4;          // wParam 0 primary, 1 connection, 2 relayout
inline constexpr UINT WM_APP_LAYOUT = WM_APP + 5;        // wParam layout button or 100/101/200/201
inline constexpr UINT WM_APP_PANEL = WM_APP + 6; // wParam 4 relayout, 6 voice on?, 7 minimise, 9 windowed
inline constexpr UINT WM_APP_DESTROY = WM_APP + 7;
inline constexpr UINT WM_APP_SELECT = WM_APP + 8;   // lParam list item
inline constexpr UINT WM_APP_RIGHTS = WM_APP + 9;   // wParam 101 or 102, lParam requesting cell
inline constexpr UINT WM_APP_TALKING = WM_APP + 11; // lParam cell id

// A camera cell's own messages, sent to the cell's window.
inline constexpr UINT WM_CELL_MOVE_TO_VIEWPOINT = 0x474;    // lParam: two ints, pan and tilt
inline constexpr UINT WM_CELL_WORKER_DONE = 0x903;          // wParam a CellCommand, lParam its result
inline constexpr UINT WM_CELL_START_CAMERA = 0xA23;         // a local cell starts its camera
inline constexpr UINT WM_CELL_OPEN_CAMERA_SETTINGS = 0xA33; // lParam the window that owns the dialog
inline constexpr UINT WM_CHECK_BUTTON = 0xD02;              // wParam 0 on, 1 off; lParam the button's id
inline constexpr UINT WM_CELL_VOICE_SOCKET = 0x1513;        // the voice request socket's events

// The progress dialog's position (wParam); it ends itself at its high value.
inline constexpr UINT WM_DESTROY_PROGRESS = 1299;

inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;

// The main window's timer ids.
inline constexpr UINT_PTR kAutoScanTimer = 10;

// Menu commands (menus 185, 266, 267).
inline constexpr UINT ID_SELECT_CAMERA = 32798;
inline constexpr UINT ID_CHANGE_PASSWORD = 32811;
inline constexpr UINT ID_SETTINGS = 32771;
inline constexpr UINT ID_ENABLE_VOICE_CALL = 32822;
inline constexpr UINT ID_VOICE_CALL_SETTINGS = 32823;
inline constexpr UINT ID_USER_GUIDE = 32775;
inline constexpr UINT ID_APP_ABOUT = 32776;
inline constexpr UINT ID_APP_EXIT = 32772;
inline constexpr UINT ID_LAYOUT_1X2 = 32812;
inline constexpr UINT ID_LAYOUT_2X3 = 32819;
inline constexpr UINT ID_LAYOUT_3X4 = 32826;
inline constexpr UINT ID_LAYOUT_4X4 = 32800; // to 32804, 8 x 8
inline constexpr UINT ID_LAYOUT_ROWS_COLS = 32828;
inline constexpr UINT ID_LAYOUT_1_9 = 32805;
inline constexpr UINT ID_LAYOUT_1_11 = 32807;
inline constexpr UINT ID_LAYOUT_1_13 = 32806;
inline constexpr UINT ID_LAYOUT_1_15 = 32808;
inline constexpr UINT ID_LAYOUT_1_17 = 32809;

// The bottom panel's buttons.
inline constexpr int IDC_MINIMIZE_CONTROL = 1001;
inline constexpr int IDC_RESTORE_CONTROL = 1002;
inline constexpr int IDC_SYSTEM = 1003;
inline constexpr int IDC_MINIMIZE_WINDOW = 1004;
inline constexpr int IDC_WINDOWIZE = 1005;
inline constexpr int IDC_1_VIDEO = 1006;
inline constexpr int IDC_4_VIDEOS = 1007;
inline constexpr int IDC_9_VIDEOS = 1008;
inline constexpr int IDC_1_3_VIDEOS = 1009;
inline constexpr int IDC_6_VIDEOS = 1010;
inline constexpr int IDC_8_VIDEOS = 1011;
inline constexpr int IDC_NXN_VIDEOS = 1012;
inline constexpr int IDC_1_N_VIDEOS = 1013;
inline constexpr int IDC_ADD_CAMERA = 1014;
inline constexpr int IDC_RESUME_PASSWORD = 1015;
