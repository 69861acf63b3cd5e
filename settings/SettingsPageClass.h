#pragma once
// The run-time classes of the settings pages: the main window names the page a sheet opens on by
// its class, and the sheet compares classes to choose the active page. One object per page class,
// compared by address.

struct CRuntimeClass {
    const char* m_lpszClassName;
};

#define RUNTIME_CLASS(name) (&kRuntimeClass_##name)

inline constexpr CRuntimeClass kRuntimeClass_CSettingsTreePropPage{"CSettingsTreePropPage"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceMotion{"CSettingsSurveillanceMotion"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceCapture{"CSettingsSurveillanceCapture"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceAlarms{"CSettingsSurveillanceAlarms"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceAlarmsEmail{
    "CSettingsSurveillanceAlarmsEmail"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceAlarmsFTP{"CSettingsSurveillanceAlarmsFTP"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceAlarmsSound{
    "CSettingsSurveillanceAlarmsSound"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceAlarmsPager{
    "CSettingsSurveillanceAlarmsPager"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsSurveillanceGuardTour{"CSettingsSurveillanceGuardTour"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsHardwareTiltrax{"CSettingsHardwareTiltrax"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsHardwareCamera{"CSettingsHardwareCamera"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsHardwareSysteminfoSystem{
    "CSettingsHardwareSysteminfoSystem"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsHardwareZoomsource{"CSettingsHardwareZoomsource"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsRemoteAccess{"CSettingsRemoteAccess"};
inline constexpr CRuntimeClass kRuntimeClass_CSettingsRemoteAccessLiveCams{"CSettingsRemoteAccessLiveCams"};

// Every page in the order the sheet adds them (the order of its tree); the two plain parents
// "Surveillance" and "Hardware" are pages of the base class.
inline constexpr const CRuntimeClass* kSettingsPageClasses[] = {
    RUNTIME_CLASS(CSettingsTreePropPage),
    RUNTIME_CLASS(CSettingsSurveillanceMotion),
    RUNTIME_CLASS(CSettingsSurveillanceCapture),
    RUNTIME_CLASS(CSettingsSurveillanceAlarms),
    RUNTIME_CLASS(CSettingsSurveillanceAlarmsEmail),
    RUNTIME_CLASS(CSettingsSurveillanceAlarmsFTP),
    RUNTIME_CLASS(CSettingsSurveillanceAlarmsSound),
    RUNTIME_CLASS(CSettingsSurveillanceAlarmsPager),
    RUNTIME_CLASS(CSettingsSurveillanceGuardTour),
    RUNTIME_CLASS(CSettingsTreePropPage),
    RUNTIME_CLASS(CSettingsHardwareTiltrax),
    RUNTIME_CLASS(CSettingsHardwareCamera),
    RUNTIME_CLASS(CSettingsHardwareZoomsource),
    RUNTIME_CLASS(CSettingsHardwareSysteminfoSystem),
    RUNTIME_CLASS(CSettingsRemoteAccess),
    RUNTIME_CLASS(CSettingsRemoteAccessLiveCams),
};
