#pragma once
// A widget's placement in the form CRegistryEx stores it.

#include "common/RegistryEx.h"

class QWidget;

WindowPlacement GetWidgetPlacement(const QWidget* widget);
// Restores the normal rectangle, then shows the widget as the placement says.
void SetWidgetPlacement(QWidget* widget, const WindowPlacement& placement);
