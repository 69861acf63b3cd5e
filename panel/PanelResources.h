#pragma once
// The panel's bitmaps by their resource numbers: our own artwork, drawn here. A button's faces
// (normal, pressed, hover) are a black body on the strip's grey, with a light label inside, so that
// a face can also serve as the button's mask, as the bottom panel's buttons use them: the body with
// the label it encloses is the button.

#include "platform/WinTypes.h"

#include <QPixmap>

namespace panel {

// A null pixmap for an unknown number. In a namespace of its own: the camera's bitmaps are loaded by
// a function of the same name, and some programs link both.
QPixmap LoadBitmapResource(UINT id);

} // namespace panel

using panel::LoadBitmapResource;
