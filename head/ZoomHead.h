#pragma once
// CZoomHead: what the zoom modules on the head share. They are driven by text commands through
// the head client; ZoomSteps gathers fractions of a step until a whole step is due. A command that
// is not sent gives code 4 and keeps the steps not yet sent for the next move.

#include "head/Zoom.h"

class CTiltrax;

class CZoomHead : public CZoom {
public:
    // How a move of n whole steps is sent: the direction once, then n single steps (35x,
    // Balitech), or the direction n times (Kocom, LANC).
    enum class StepStyle { DirectionThenSteps, DirectionPerStep };

    int ZoomSteps(float steps) override;
    int ZoomTo(float percent) override;
    int Home() override;
    int ZoomIn() override;
    int ZoomOut() override;
    int Stop() override;
    // The head's own zoom ("z" of its description); -1 when the description cannot be read.
    float GetZoom() override;
    std::string GetDisplayName() override { return m_displayName; }
    // MD5 hex of the class name and the head's version ("" when the description cannot be read).
    std::string GetIdentifier() override;
    bool IsHeadZoom() const override { return true; }
    bool CanZoomContinuously() const override { return m_continuous; }
    int SetStepSize(int size) override;
    float GetAccumulatedSteps() const { return m_accumulated; }

protected:
    CZoomHead(const char* className, const char* displayName, int minimum, int maximum, CTiltrax* head,
              bool continuous, StepStyle style);
    // 0 when the head took the command, else 4.
    int Send(const std::string& command);
    // The head's description, or false.
    bool Describe(std::string& description);
    static int DescriptionNumber(const std::string& description, const char* key);

    CTiltrax* m_head = nullptr;
    std::string m_displayName;
    bool m_continuous = false;
    StepStyle m_style = StepStyle::DirectionThenSteps;
    float m_accumulated = 0.0f;
};
