#pragma once
// The camera program's bitmap, cursor and icon resources, by their resource numbers.

#include "platform/WinTypes.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

inline constexpr UINT IDB_MAIN_SHAPE = 886;
inline constexpr UINT IDB_MAIN_BACKGROUND = 885;
inline constexpr UINT IDC_PRESS = 209;
inline constexpr UINT IDC_DRAG = 207;
inline constexpr UINT IDI_MAIN = 634;
// The window icons: tracking, no camera, camera open.
inline constexpr UINT IDI_TRACKING = 216;
inline constexpr UINT IDI_NO_CAMERA = 634;
inline constexpr UINT IDI_CAMERA = 638;

// A null pixmap for an unknown number.
QPixmap LoadBitmapResource(UINT id);
QCursor LoadCursorResource(UINT id);
QIcon LoadIconResource(UINT id);
