// The guard tour's window methods, each handed to CGuardTourFeature (camera/GuardTourFeature.h).
#include "camera/TransparentWnd.h"

#include "camera/GuardTourFeature.h"

void CTransparentWnd::BuildPresetGrid() {
    m_tour->BuildPresetGrid();
}

void CTransparentWnd::LoadGuardTour() {
    m_tour->LoadGuardTour();
}

void CTransparentWnd::GuardTourStep() {
    m_tour->GuardTourStep();
}

void CTransparentWnd::ArmGuardTourTimeout() {
    m_tour->ArmGuardTourTimeout();
}

void CTransparentWnd::ResumeGuardTour() {
    m_tour->ResumeGuardTour();
}
