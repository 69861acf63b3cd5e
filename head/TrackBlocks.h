/*
 * Defines the command codes and the byte layouts of both tracking records, with helpers that pack
 * and unpack HSV colours into one 32-bit field. Every field's offset is fixed by the device
 * format, and the static_asserts check the sizes and key offsets at compile time. The parameter
 * block's layout also depends on kTrackCommandCount and the name slot sizes, so changing any of
 * these constants moves every field after them.
 */
#pragma once
// The two records of every tracking request, byte for byte as the vision device takes them: the
// 100-byte command block (request, reply, and the in-process tracker's stored state of one object
// or overlay) and the 1596-byte parameter block. Little-endian 32-bit fields throughout.

#include <cstddef>
#include <cstdint>

// Codes run from 0 to 22 with no gaps, matching kTrackCommandCount and the order of commandCodes
// in the parameter block.
enum TrackCommandCode : std::int32_t {
    DRAW_CURSOR = 0,
    GET_MAJOR_AXIS = 1,
    TRACK = 2,
    INIT_TRACK = 3,
    STOP_TRACK = 4,
    GET_IMAGE = 5,
    GET_RECT = 6,
    GET_GRID = 7,
    GET_CAPTURE_FLAG = 8,
    DRAW_OVERLAY_RECT = 9,
    CLEAR_OVERLAY_RECT = 10,
    LOAD_RESFILE = 11,
    RESERVE_MEM = 12,
    MARK_LAND = 13,
    TRACK_LAND = 14,
    STOP_LAND = 15,
    PERSON_TRACK = 16,
    INIT_PERSON_TRACK = 17,
    STOP_PERSON_TRACK = 18,
    DRAW_OVERLAY_TEXT = 19,
    CLEAR_OVERLAY_TEXT = 20,
    DRAW_REC_SIGN = 21,
    CLEAR_REC_SIGN = 22,
};
// This sizes commandCodes: 904 + 23 x 4 = 996, the offset of LEFT_MONITOR_ID, so adding a code
// shifts the whole parameter block.
inline constexpr int kTrackCommandCount = 23;

// Start modes of INIT_TRACK (offset 64).
inline constexpr std::int32_t kTrackPickColour = -1; // the colour found at the start point
inline constexpr std::int32_t kTrackColourBox = 0;   // the camera's colour box
inline constexpr std::int32_t kTrackMotion = -3;     // watch for motion

// A colour without hue (grey) carries this hue.
inline constexpr std::int32_t kNoHue = 65535;

// Example key: object 3, TRACK (2), right camera gives 3 x 256 + 2 + 65536 = 66306; on the left
// camera it gives 770.
struct TrackCommandBlock {
    std::int32_t key = 0;           // 0: object id * 256 + code (+ 65536 unless the left camera)
    std::int32_t objectId = 0;      // 4
    std::int32_t command = 0;       // 8
    std::int32_t reserved12 = 0;    // 12
    std::int32_t updateTime = 0;    // 16: ms of the last frame in which the object was found
    std::int32_t reserved20 = 0;    // 20
    std::int32_t startX = 0;        // 24
    std::int32_t startY = 0;        // 28
    std::int32_t auxX = 0;          // 32
    std::int32_t auxY = 0;          // 36
    std::int32_t centreX = 0;       // 40
    std::int32_t centreY = 0;       // 44
    std::int32_t x1 = 0;            // 48: rectangle, or text x
    std::int32_t y1 = 0;            // 52: text y
    std::int32_t x2 = 0;            // 56: character width
    std::int32_t y2 = 0;            // 60: character height
    std::int32_t colour = 0;        // 64: packed HSV, start mode, or overlay colour
    std::int32_t initialColour = 0; // 68
    std::int32_t radius = 0;        // 72: packed like the colour
    std::int32_t initialRadius = 0; // 76
    std::int32_t camera = 0;        // 80: LEFT_MONITOR_ID or RIGHT_MONITOR_ID
    std::uint32_t address = 0;      // 84: a 32-bit address in the device's format
    std::int32_t width = 0;         // 88
    std::int32_t height = 0;        // 92
    std::int32_t result = 0;        // 96
};
// Any inserted, removed or resized field fails these asserts rather than silently shifting the
// wire layout.
static_assert(sizeof(TrackCommandBlock) == 100);
static_assert(offsetof(TrackCommandBlock, updateTime) == 16 && offsetof(TrackCommandBlock, startX) == 24);
static_assert(offsetof(TrackCommandBlock, auxX) == 32 && offsetof(TrackCommandBlock, centreX) == 40);
static_assert(offsetof(TrackCommandBlock, x1) == 48 && offsetof(TrackCommandBlock, y2) == 60);
static_assert(offsetof(TrackCommandBlock, colour) == 64 && offsetof(TrackCommandBlock, initialRadius) == 76);
static_assert(offsetof(TrackCommandBlock, camera) == 80 && offsetof(TrackCommandBlock, address) == 84);
static_assert(offsetof(TrackCommandBlock, width) == 88 && offsetof(TrackCommandBlock, result) == 96);

// Packed HSV (and packed radii): hue in bits 0-15, saturation in bits 16-23, value in bits 24-31.
inline constexpr std::int32_t PackHsv(int h, int s, int v) {
    // Each part is masked first, so h = 70000 is stored as 70000 & 0xFFFF = 4464. Example:
    // PackHsv(120, 200, 100) = 120 + 200 x 65536 + 100 x 16777216 = 1690828920. A value of 128 or
    // more makes the packed int negative.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(h) & 0xFFFFu) |
                                     ((static_cast<std::uint32_t>(s) & 0xFFu) << 16) |
                                     ((static_cast<std::uint32_t>(v) & 0xFFu) << 24));
}
inline constexpr int PackedHue(std::int32_t packed) {
    // Unpacking goes through uint32, so a negative packed value still reads back its parts without
    // sign bits leaking into the shifts.
    return static_cast<int>(static_cast<std::uint32_t>(packed) & 0xFFFFu);
}
inline constexpr int PackedSaturation(std::int32_t packed) {
    return static_cast<int>((static_cast<std::uint32_t>(packed) >> 16) & 0xFFu);
}
inline constexpr int PackedValue(std::int32_t packed) {
    return static_cast<int>((static_cast<std::uint32_t>(packed) >> 24) & 0xFFu);
}

// 30 slots of 30 bytes make 900 bytes, so the names run from offset 4 to 904.
inline constexpr int kTrackNameSlots = 30;
inline constexpr int kTrackNameBytes = 30;

// Field names are the parameter names that TrackDefaultsByName takes.
struct TrackParameterBlock {
    std::int32_t PRINTTD = 0;                              // 0: boxes for send and open failures
    char commandNames[kTrackNameSlots][kTrackNameBytes]{}; // 4
    std::int32_t commandCodes[kTrackCommandCount]{};       // 904
    // Six 4-byte ids from 996 end at 1020, where IMAGE_X_SIZE starts.
    std::int32_t LEFT_MONITOR_ID = 0;                      // 996
    std::int32_t RIGHT_MONITOR_ID = 0;
    std::int32_t RED_IMAGE_ID = 0;
    std::int32_t GREEN_IMAGE_ID = 0;
    std::int32_t BLUE_IMAGE_ID = 0;
    std::int32_t TRUE_IMAGE_ID = 0;
    std::int32_t IMAGE_X_SIZE = 0; // 1020
    std::int32_t IMAGE_Y_SIZE = 0;
    std::int32_t VCONF_X_SIZE = 0;
    std::int32_t VCONF_Y_SIZE = 0;
    std::int32_t IMAGE_PIX_SIZE = 0;
    std::int32_t DRAWPOINTS = 0;
    // After BRI_MATCH at 1056, the 256 reserved bytes fill 1060 to 1316, where GRADTHRESH starts.
    std::int32_t DRAWBBOX = 0; // 1044
    std::int32_t NBD_RADIUS = 0;
    std::int32_t CLR_MATCH = 0;
    std::int32_t BRI_MATCH = 0;
    std::uint8_t reserved1060[256]{};
    std::int32_t GRADTHRESH = 0; // 1316
    std::int32_t LINE_TESTS = 0;
    std::int32_t HASH_MARKS = 0;
    std::int32_t HASH_WIDTH = 0;
    std::int32_t HASH_STEPS = 0;
    // Each HSV group is six ints, or 24 bytes: 1336, 1360, 1384, 1408, 1432, 1456, ending at
    // SCAN_STEP's 1480. _R groups come before their _L counterparts.
    std::int32_t Hcenter_R = 0; // 1336
    std::int32_t Scenter_R = 0;
    std::int32_t Vcenter_R = 0;
    std::int32_t Hradius_R = 0;
    std::int32_t Sradius_R = 0;
    std::int32_t Vradius_R = 0;
    std::int32_t Hcenter_L = 0; // 1360
    std::int32_t Scenter_L = 0;
    std::int32_t Vcenter_L = 0;
    std::int32_t Hradius_L = 0;
    std::int32_t Sradius_L = 0;
    std::int32_t Vradius_L = 0;
    std::int32_t Hue_Thresh_Hi_R = 0; // 1384
    std::int32_t Hue_Thresh_Lo_R = 0;
    std::int32_t Sat_Thresh_Hi_R = 0;
    std::int32_t Sat_Thresh_Lo_R = 0;
    std::int32_t Val_Thresh_Hi_R = 0;
    std::int32_t Val_Thresh_Lo_R = 0;
    std::int32_t Hue_Thresh_Hi2_R = 0; // 1408
    std::int32_t Hue_Thresh_Lo2_R = 0;
    std::int32_t Sat_Thresh_Hi2_R = 0;
    std::int32_t Sat_Thresh_Lo2_R = 0;
    std::int32_t Val_Thresh_Hi2_R = 0;
    std::int32_t Val_Thresh_Lo2_R = 0;
    std::int32_t Hue_Thresh_Hi_L = 0; // 1432
    std::int32_t Hue_Thresh_Lo_L = 0;
    std::int32_t Sat_Thresh_Hi_L = 0;
    std::int32_t Sat_Thresh_Lo_L = 0;
    std::int32_t Val_Thresh_Hi_L = 0;
    std::int32_t Val_Thresh_Lo_L = 0;
    std::int32_t Hue_Thresh_Hi2_L = 0; // 1456
    std::int32_t Hue_Thresh_Lo2_L = 0;
    std::int32_t Sat_Thresh_Hi2_L = 0;
    std::int32_t Sat_Thresh_Lo2_L = 0;
    std::int32_t Val_Thresh_Hi2_L = 0;
    std::int32_t Val_Thresh_Lo2_L = 0;
    // Eleven ints from 1480 end at 1524, where the two floats begin; they occupy 1524 to 1532.
    std::int32_t SCAN_STEP = 0; // 1480
    std::int32_t FIND_STEP = 0;
    std::int32_t SCALAR = 0;
    std::int32_t LEFTBORDER = 0;
    std::int32_t RIGHTBORDER = 0;
    std::int32_t TOPBORDER = 0;
    std::int32_t BOTTOMBORDER = 0;
    std::int32_t SCANLINE_MAG = 0;
    std::int32_t BTRACKSCALAR = 0;
    std::int32_t SERIESTHRESHOLD = 0;
    std::int32_t MAX_HIS_SIZE = 0;
    float V_PROJECT_THRESH = 0.0f; // 1524
    float V_PROJECT_FAIL_THRESH = 0.0f;
    // Nine ints from 1532 end at AAGAIN at 1568. After it come LIMIT 1572, THRESH 1576, reserved
    // 1580 and SCALENUM 1584, then SCALEDEN 1588 and SENSITIVITY 1592; the block ends at 1596.
    std::int32_t UPPERHUE = 0; // 1532
    std::int32_t LOWERHUE = 0;
    std::int32_t UPPERSAT = 0;
    std::int32_t LOWERSAT = 0;
    std::int32_t UPPERVAL = 0;
    std::int32_t LOWERVAL = 0;
    std::int32_t SKIN = 0;
    std::int32_t SHADOW = 0;
    std::int32_t MAXVAL = 0;
    float AAGAIN = 0.0f; // 1568
    std::int32_t LIMIT = 0;
    std::int32_t THRESH = 0;
    std::int32_t reserved1580 = 0;
    std::int32_t SCALENUM = 0; // 1584
    std::int32_t SCALEDEN = 0;
    std::int32_t SENSITIVITY = 0; // 1592: motion threshold, 0 to 99
};
// The size check also holds float to 4 bytes, since the floats sit between int fields at checked
// offsets.
static_assert(sizeof(TrackParameterBlock) == 1596);
static_assert(offsetof(TrackParameterBlock, commandNames) == 4 &&
              offsetof(TrackParameterBlock, commandCodes) == 904);
static_assert(offsetof(TrackParameterBlock, LEFT_MONITOR_ID) == 996 &&
              offsetof(TrackParameterBlock, IMAGE_X_SIZE) == 1020);
static_assert(offsetof(TrackParameterBlock, DRAWBBOX) == 1044 &&
              offsetof(TrackParameterBlock, BRI_MATCH) == 1056);
static_assert(offsetof(TrackParameterBlock, GRADTHRESH) == 1316 &&
              offsetof(TrackParameterBlock, Hcenter_R) == 1336);
static_assert(offsetof(TrackParameterBlock, Hcenter_L) == 1360 &&
              offsetof(TrackParameterBlock, Hue_Thresh_Hi_R) == 1384);
static_assert(offsetof(TrackParameterBlock, Hue_Thresh_Hi2_L) == 1456 &&
              offsetof(TrackParameterBlock, SCAN_STEP) == 1480);
static_assert(offsetof(TrackParameterBlock, V_PROJECT_THRESH) == 1524 &&
              offsetof(TrackParameterBlock, UPPERHUE) == 1532);
static_assert(offsetof(TrackParameterBlock, AAGAIN) == 1568 &&
              offsetof(TrackParameterBlock, SCALENUM) == 1584);
static_assert(offsetof(TrackParameterBlock, SENSITIVITY) == 1592);
