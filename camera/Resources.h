#pragma once
// The camera program's bitmap and cursor resources, by their resource numbers.

#include "platform/WinTypes.h"

#include <QCursor>
#include <QPixmap>

inline constexpr UINT IDB_MAIN_SHAPE = 886;
inline constexpr UINT IDB_MAIN_BACKGROUND = 885;
inline constexpr UINT IDC_PRESS = 209;
inline constexpr UINT IDI_MAIN = 634;

// A null pixmap for an unknown number.
QPixmap LoadBitmapResource(UINT id);
QCursor LoadCursorResource(UINT id);
