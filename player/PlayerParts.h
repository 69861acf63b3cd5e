#pragma once
// The parts of the player built on their own, which the main dialog takes when they are there: the
// search bar above the view, the AVI export of the "&File" menu and the print dialog of the play
// panel. Without them the dialog keeps the search bar's place empty and the two commands do nothing.

#include "platform/WinTypes.h"

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class CPlayPanel;

// The search bar: a child widget of the dialog that drives the play panel (scans a root, builds play
// lists and starts playback).
class ISearchBar {
public:
    virtual ~ISearchBar() = default;
    virtual QWidget* Widget() = 0;
};

// Exports the play panel's play list as AVI files (the dialog's "&Save as AVI").
class IAviExport {
public:
    virtual ~IAviExport() = default;
    virtual void Run(QWidget* owner, CPlayPanel& panel) = 0;
};

// Prints or saves one frame (the panel's "Print..."): its JPEG bytes, none when it cannot be read.
class IFramePrinter {
public:
    virtual ~IFramePrinter() = default;
    virtual void Show(QWidget* owner, const std::vector<BYTE>& jpeg) = 0;
};

struct PlayerParts {
    std::function<std::unique_ptr<ISearchBar>(QWidget* parent, CPlayPanel& panel)> searchBar;
    std::shared_ptr<IAviExport> aviExport;
    std::shared_ptr<IFramePrinter> printer;
};
