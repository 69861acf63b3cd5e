// As CorePrecompiled.h, for the libraries and programs with a user interface.
#pragma once

#include "CorePrecompiled.h"

#include <QtGui>
#include <QtWidgets>
