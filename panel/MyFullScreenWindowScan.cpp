/*
 * Drives the window's timed rotation of cells and its vertical scroll bar; both rotate the layout
 * and then call Relayout. m_autoScanMs holds the running timer's period (0 when none), and
 * m_scrollPosition holds the bar's last position, from which each scroll action's change is
 * measured.
 */
#include "common/Settings.h"
#include "panel/BottomPanel.h"
#include "panel/MyFullScreenWindow.h"
#include "panel/PanelMessages.h"
#include "panel/PanelSettings.h"
#include "panel/TimePanel.h"

#include <QScrollBar>

#include <cstdlib>

// Kills any running timer first, so a second call restarts it with fresh settings. The scan runs
// only when IsRollingEnabled is exactly 1 and SetTimer succeeds.
void CMyFullScreenWindow::StartAutoScan() {
    m_window.KillTimer(kAutoScanTimer);
    m_autoScanMs = 0;
    CSettings& settings = *m_parts.settings;
    if (settings.GetDWord("IsRollingEnabled") != 1)
        return;
    const UINT period = AutoScanPeriodMs(settings.GetDWord("RollingTimeInterval"));
    if (m_window.SetTimer(kAutoScanTimer, period))
        m_autoScanMs = period;
}

void CMyFullScreenWindow::PlaceScrollBar(bool shown) {
    if (!m_scrollBar)
        return;
    // True when the bar's visibility flips. The margins are updated on every call, but the bottom
    // and time panels are moved only on a flip.
    const bool changed = m_scrollBar->isHidden() == shown;
    const int barWidth = shown ? m_scrollBar->sizeHint().width() : 0;
    if (shown)
        m_scrollBar->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scrollBar->setVisible(shown);
    if (shown)
        m_scrollBar->raise();
    setContentsMargins(0, 0, barWidth, 0);
    if (!changed)
        return;
    if (m_bottomPanel)
        m_bottomPanel->Relayout();
    if (m_timePanel)
        m_timePanel->Reposition();
}

void CMyFullScreenWindow::OnAutoScanTick() {
    // The first cell goes to the end, every other moves up one.
    m_parts.layout->Rotate(+1, TRUE);
    Relayout();
}

void CMyFullScreenWindow::OnVScroll(int action) {
    if (!m_scrollBar)
        return;
    int position = m_scrollBar->value();
    int change = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        position = m_scrollPosition;
        // Sub actions stop at position 1. Add actions advance only while GetScrollBarStepCount is
        // at least the current position.
        if (position > 1) {
            --position;
            change = -1;
        }
        break;
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        position = m_scrollPosition;
        if (m_parts.layout->GetScrollBarStepCount() >= position) {
            ++position;
            change = +1;
        }
        break;
    case QAbstractSlider::SliderMove:
        position = m_scrollBar->sliderPosition();
        change = position - m_scrollPosition;
        break;
    default:
        return;
    }
    m_scrollPosition = position;
    if (change == 0)
        return;
    // Each unit of change is GetScrollStep single rotations. With a step of 2, dragging from 1 to
    // 4 gives a change of 3 and six +1 rotations.
    const int step = m_parts.layout->GetScrollStep();
    const int turns = std::abs(change) * step;
    for (int i = 0; i < turns; ++i)
        m_parts.layout->Rotate(change > 0 ? +1 : -1, FALSE);
    Relayout();
    m_scrollBar->setSliderPosition(position);
}
