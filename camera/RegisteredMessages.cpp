/*
 * Keeps a fixed list of message names and, once RegisterMessages has run, a map from each name to
 * the number the platform gave it. Registering and every RegMsg lookup take the same mutex. A
 * lookup from any thread therefore sees either no entry, which gives 0, or the registered number.
 */
#include "camera/RegisteredMessages.h"

#include "platform/Messages.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Registration runs in this order, and RegisteredMessageNames reports the same order. Names are
// matched by exact text, with spaces and case included.
const std::vector<const char*> kNames = {
    "ATTACHED_WINDOW_POSITION_CHANGED", "TIMER_EVENT_FOR_ATTACHED_WINDOW_POSITION_CHANGED",
    "TIMER_EVENT_FOR_CURSOR", "CLOSE_MTSED", "CGIDONE", "FTP_DONE", "VIDEO_WINDOW_CLOSING",
    "WM_SCREENSHOT_TAKER", "UPDATE_TIMER", "NEW_REQUEST", "MOTION_TIMEEVENT_TIMER", "CAPVID_MEM_ERROR",
    "SEARCH_TILTRAX", "CHECK_STATUS_TIMER", "TRACK_MOUSE_MOVE", "TRACK_MOUSE_DOWN", "FTP_THREAD0_TIMER",
    "FTP_THREAD1_TIMER", "FTP_THREAD2_TIMER", "FTP_THREAD3_TIMER", "FTP_THREAD4_TIMER", "FTP_THREAD5_TIMER",
    "FTP_THREAD6_TIMER", "FTP_THREAD7_TIMER", "FTP_THREAD8_TIMER", "FTP_THREAD9_TIMER", "CLEAR_MEMORY",
    "MOUSE____________EVENT", "WM_SETKILLFOCUS", "WM_CAPPOS_CHANGED", "WM_CAPTURE_FINISHED",
    "WM_CAPTURE_START", "GRIDVUE_EXIT_TIMER", "ONLINEUSERS_TIMER", "FULLAUTO_TIMER", "LOGO_AUTOCOLOR",
    "FULLAUTO_TIMER2", "MOTION_STILLNESS_TIMER", "TRACKINGTIMEOUT_TIMER", "VIEWPOINT_TIMER2", "DRIVERS_INFO",
    "XBUTTON_CLICKED", "_BUTTON_CLICKED", "HLPBUTTON_CLICKED", "MOTOR_HOME", "CHANGE_CAMERA", "CHANGE_VELK",
    "TUNERBUTTON_CLICKED", "TRACKBUTTON_CLICKED", "LOGOBUTTON_CLICKED", "TRACK_BOX", "TRACK_SLOW",
    "TRACK_FAST", "SURVEILLANCE_SETTING", "VIDSIZE_BIGGER", "VIDSIZE_SMALLER", "LOOK_UP", "LOOK_DOWN",
    "LOOK_LEFT", "LOOK_RITE", "START_TRACKING", "STOP_TRACKING", "START_CAPTURING", "STOP_CAPTURING",
    "PANORAMABTN_CLICKED", "CAPAFRAMEBTN_CLICKED", "CHOOSEAFILEBTN_CLICKED", "CAPVIDEOBTN_CLICKED",
    "VOLUMEBTN_CLICKED", "Job Manager Timer", "Checking Covered Timer", "AVI Timer", "MATCH TEST",
    "CAPTURE TIME LIMIT", "ANI ICONS", "CONF_CLICKED", "CONF_RCLICKED", "ONLINE_CLICKED",
    "REMOTECONTROL_CLICKED", "PLAYBTN_CLICKED", "OPEN_AVIFILE", "OPEN_CAMERA", "VIDSOURCE_DLG",
    "POWERBTN_CLICKED", "TALK_CLEAR_TIMER", "WM_FIREWIRE_ZOOM", "CAMERA_FINISH", "REMOVE_TEMPFILE_TIMER",
    "POWEROFF_TIMER", "RESTART_DRIVER_TIMER", "WAIT_FOR_PLAYER_TO_CLOSE_TIMER",
    // Timers of single dialogs.
    "TIMELEFT_TIMER", "TIMELEFT_TIMER2", "Online Users"};

std::mutex g_mutex;
// Filled only by RegisterMessages; before that runs, every lookup finds nothing.
std::unordered_map<std::string, UINT> g_values;

} // namespace

const std::vector<const char*>& RegisteredMessageNames() {
    return kNames;
}

void RegisterMessages() {
    std::lock_guard lock(g_mutex);
    // Assigning over an existing key means a second call rewrites the same numbers instead of
    // adding entries.
    for (const char* name : kNames)
        g_values[name] = platform::RegisterWindowMessage(name);
}

UINT RegMsg(std::string_view name) {
    std::lock_guard lock(g_mutex);
    // The view is copied into a std::string because that is the map's key type. A name outside
    // kNames gives 0.
    auto it = g_values.find(std::string(name));
    return it == g_values.end() ? 0 : it->second;
}
