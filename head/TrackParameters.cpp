/*
 * Owns the process-wide tracking parameter block and its defaults. The block is built on first
 * access with every default applied, and a single static mutex guards it. CTrackParameters takes
 * that mutex when it is made and gives access to the block until it is destroyed. Resetting by
 * name looks a field up in a table of field names and offsets, then writes the default's bytes at
 * that offset.
 */
#include "head/TrackParameters.h"

#include <algorithm>
#include <cstring>

namespace {

// A name's position is its command code: ResetCommands gives name i the code i.
const char* const kCommandNames[kTrackCommandCount] = {
    "DRAW_CURSOR",       "GET_MAJOR_AXIS",     "TRACK",
    "INIT_TRACK",        "STOP_TRACK",         "GET_IMAGE",
    "GET_RECT",          "GET_GRID",           "GET_CAPTURE_FLAG",
    "DRAW_OVERLAY_RECT", "CLEAR_OVERLAY_RECT", "LOAD_RESFILE",
    "RESERVE_MEM",       "MARK_LAND",          "TRACK_LAND",
    "STOP_LAND",         "PERSON_TRACK",       "INIT_PERSON_TRACK",
    "STOP_PERSON_TRACK", "DRAW_OVERLAY_TEXT",  "CLEAR_OVERLAY_TEXT",
    "DRAW_REC_SIGN",     "CLEAR_REC_SIGN",
};

// One default: the field's name as written in TrackParameterBlock, its byte offset, and either
// value or fvalue as isFloat selects.
struct Default {
    const char* name;
    std::size_t offset;
    std::int32_t value;
    float fvalue;
    bool isFloat;
};

// #field stringizes the member name, so lookups by name must match the field name exactly, case
// included.
#define INT_DEFAULT(field, v)                                                                                \
    { #field, offsetof(TrackParameterBlock, field), v, 0.0f, false }
#define FLOAT_DEFAULT(field, v)                                                                              \
    { #field, offsetof(TrackParameterBlock, field), 0, v, true }

// "all" applies every entry, PRINTTD included, in this order; a single-name reset uses the first
// entry whose name matches.
const Default kDefaults[] = {
    INT_DEFAULT(PRINTTD, 0),
    INT_DEFAULT(LEFT_MONITOR_ID, 9),
    INT_DEFAULT(RIGHT_MONITOR_ID, 10),
    INT_DEFAULT(RED_IMAGE_ID, 1),
    INT_DEFAULT(GREEN_IMAGE_ID, 2),
    INT_DEFAULT(BLUE_IMAGE_ID, 3),
    INT_DEFAULT(TRUE_IMAGE_ID, 4),
    INT_DEFAULT(IMAGE_X_SIZE, 176),
    INT_DEFAULT(IMAGE_Y_SIZE, 144),
    INT_DEFAULT(VCONF_X_SIZE, 100),
    INT_DEFAULT(VCONF_Y_SIZE, 100),
    INT_DEFAULT(IMAGE_PIX_SIZE, 3),
    INT_DEFAULT(DRAWPOINTS, 1),
    INT_DEFAULT(DRAWBBOX, 1),
    INT_DEFAULT(NBD_RADIUS, 1),
    INT_DEFAULT(CLR_MATCH, 90),
    INT_DEFAULT(BRI_MATCH, 30),
    INT_DEFAULT(GRADTHRESH, 20),
    INT_DEFAULT(LINE_TESTS, 10),
    INT_DEFAULT(HASH_MARKS, 3),
    INT_DEFAULT(HASH_WIDTH, 20),
    INT_DEFAULT(HASH_STEPS, 2),
    INT_DEFAULT(Hcenter_R, 205),
    INT_DEFAULT(Scenter_R, 70),
    INT_DEFAULT(Vcenter_R, 57),
    INT_DEFAULT(Hradius_R, 10),
    INT_DEFAULT(Sradius_R, 20),
    INT_DEFAULT(Vradius_R, 27),
    INT_DEFAULT(Hcenter_L, 205),
    INT_DEFAULT(Scenter_L, 70),
    INT_DEFAULT(Vcenter_L, 57),
    INT_DEFAULT(Hradius_L, 10),
    INT_DEFAULT(Sradius_L, 30),
    INT_DEFAULT(Vradius_L, 27),
    INT_DEFAULT(Hue_Thresh_Hi_R, 245),
    INT_DEFAULT(Hue_Thresh_Lo_R, 225),
    INT_DEFAULT(Sat_Thresh_Hi_R, 88),
    INT_DEFAULT(Sat_Thresh_Lo_R, 40),
    INT_DEFAULT(Val_Thresh_Hi_R, 88),
    INT_DEFAULT(Val_Thresh_Lo_R, 35),
    INT_DEFAULT(Hue_Thresh_Hi2_R, 7),
    INT_DEFAULT(Hue_Thresh_Lo2_R, 7),
    INT_DEFAULT(Sat_Thresh_Hi2_R, 7),
    INT_DEFAULT(Sat_Thresh_Lo2_R, 7),
    INT_DEFAULT(Val_Thresh_Hi2_R, 7),
    INT_DEFAULT(Val_Thresh_Lo2_R, 7),
    INT_DEFAULT(Hue_Thresh_Hi_L, 214),
    INT_DEFAULT(Hue_Thresh_Lo_L, 195),
    INT_DEFAULT(Sat_Thresh_Hi_L, 100),
    INT_DEFAULT(Sat_Thresh_Lo_L, 40),
    INT_DEFAULT(Val_Thresh_Hi_L, 85),
    INT_DEFAULT(Val_Thresh_Lo_L, 30),
    INT_DEFAULT(Hue_Thresh_Hi2_L, 266),
    INT_DEFAULT(Hue_Thresh_Lo2_L, 222),
    INT_DEFAULT(Sat_Thresh_Hi2_L, 96),
    INT_DEFAULT(Sat_Thresh_Lo2_L, 1),
    INT_DEFAULT(Val_Thresh_Hi2_L, 255),
    INT_DEFAULT(Val_Thresh_Lo2_L, 66),
    INT_DEFAULT(SCAN_STEP, 2),
    INT_DEFAULT(FIND_STEP, 3),
    INT_DEFAULT(SCALAR, 5),
    INT_DEFAULT(LEFTBORDER, 0),
    INT_DEFAULT(RIGHTBORDER, 511),
    INT_DEFAULT(TOPBORDER, 0),
    INT_DEFAULT(BOTTOMBORDER, 479),
    INT_DEFAULT(SCANLINE_MAG, 20),
    INT_DEFAULT(BTRACKSCALAR, 5),
    INT_DEFAULT(SERIESTHRESHOLD, 0),
    INT_DEFAULT(MAX_HIS_SIZE, 3),
    FLOAT_DEFAULT(V_PROJECT_THRESH, 0.8f),
    FLOAT_DEFAULT(V_PROJECT_FAIL_THRESH, 0.0f),
    INT_DEFAULT(UPPERHUE, 350),
    INT_DEFAULT(LOWERHUE, 20),
    INT_DEFAULT(UPPERSAT, 60),
    INT_DEFAULT(LOWERSAT, 35),
    INT_DEFAULT(UPPERVAL, 65),
    INT_DEFAULT(LOWERVAL, 25),
    INT_DEFAULT(SKIN, 5),
    INT_DEFAULT(SHADOW, 20),
    INT_DEFAULT(MAXVAL, 338),
    FLOAT_DEFAULT(AAGAIN, 1.4f),
    INT_DEFAULT(LIMIT, 50),
    INT_DEFAULT(THRESH, 255),
    INT_DEFAULT(SCALENUM, 1),
    INT_DEFAULT(SCALEDEN, 2),
    INT_DEFAULT(SENSITIVITY, 20),
};

#undef INT_DEFAULT
#undef FLOAT_DEFAULT

// memcpy writes the 4-byte int or float straight into the field's bytes at its offset, without
// going through a pointer of another type.
void Apply(TrackParameterBlock& block, const Default& d) {
    auto* at = reinterpret_cast<unsigned char*>(&block) + d.offset;
    if (d.isFloat)
        std::memcpy(at, &d.fvalue, sizeof d.fvalue);
    else
        std::memcpy(at, &d.value, sizeof d.value);
}

void ResetCommands(TrackParameterBlock& block) {
    // Zeroing first means each copied name ends in a terminator. A name longer than
    // kTrackNameBytes - 1 is cut, but its last byte stays 0.
    std::memset(block.commandNames, 0, sizeof block.commandNames);
    for (int i = 0; i < kTrackCommandCount; ++i) {
        std::strncpy(block.commandNames[i], kCommandNames[i], kTrackNameBytes - 1);
        block.commandCodes[i] = i;
    }
}

// The block starts with its defaults, so the tracker works before the settings are loaded.
TrackParameterBlock MakeDefaults() {
    TrackParameterBlock block;
    TrackInternal::ResetParameters(block, "all");
    return block;
}

} // namespace

namespace TrackInternal {

// A function-local static, created on the first call with thread-safe initialisation. std::mutex
// is not recursive, so a thread holding a CTrackParameters must not make another one.
std::mutex& TrackerLock() {
    static std::mutex lock;
    return lock;
}

TrackParameterBlock& ParameterBlock() {
    // MakeDefaults runs once, on the first call. This accessor takes no lock itself; callers must
    // hold TrackerLock.
    static TrackParameterBlock block = MakeDefaults();
    return block;
}

void ResetParameters(TrackParameterBlock& block, const std::string& name) {
    // "all" and "CMDS" are checked before field names. An unknown name leaves the block as it was.
    if (name == "all") {
        for (const auto& d : kDefaults)
            Apply(block, d);
        ResetCommands(block);
        return;
    }
    if (name == "CMDS") {
        ResetCommands(block);
        return;
    }
    for (const auto& d : kDefaults) {
        if (name == d.name) {
            Apply(block, d);
            return;
        }
    }
}

int Sensitivity(const TrackParameterBlock& block) {
    // Example: a stored 150 reads as 99, and -5 reads as 0.
    return std::clamp(block.SENSITIVITY, 0, 99);
}

} // namespace TrackInternal

CTrackParameters::CTrackParameters()
    : m_guard(TrackInternal::TrackerLock()), m_block(&TrackInternal::ParameterBlock()) {}

void TrackDefaultsByName(const std::string& name) {
    CTrackParameters parameters;
    // The lock is held for the whole reset, so no frame pass sees a half-reset block.
    TrackInternal::ResetParameters(*parameters, name);
}
