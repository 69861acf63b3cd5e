#pragma once
// The panel's bitmaps by their resource numbers: our own artwork, drawn here. A button's faces
// (normal, pressed, hover) are black where the button is, so that a face can also serve as the
// button's mask, as the bottom panel's buttons use them; the label's pixels are then not part of
// the button (a click on them goes to the strip behind).

#include "platform/WinTypes.h"

#include <QPixmap>

// A null pixmap for an unknown number.
QPixmap LoadBitmapResource(UINT id);
