#pragma once
// The head engine: the layer between image pixels and the pan/tilt head. It keeps the engine's
// settings (HeadEngineState), the head position it has commanded, converts between pixels, degrees
// and head units (degrees times the axis scale), moves the head through the head client the program
// hands it, and executes the FIXATE and STOP_FIXATE commands of the main window.
//
// The axis model is a stereo head's: right camera pan and tilt (ids 4, 5), left camera pan and tilt
// (6, 7) and the head's pan (8). The head carries one camera, the right one: its pan drives the
// head's pan, the shared tilt the head's tilt.
//
// Threads: the user interface thread and the viewpoint thread move the head; the tracker's frame
// thread asks for the position. The engine's state is behind one lock, which is never held while the
// head client is asked (a request can take a second), so a move is computed under the lock and sent
// after it.

#include <cstdint>
#include <functional>
#include <string>

class CTiltrax;
class JobManager;

inline constexpr int kHeadAxisCount = 5;

// Axis ids, by which the engine's functions name an axis.
enum HeadAxisId : int {
    HEAD_AXIS_RIGHT_PAN = 4,
    HEAD_AXIS_RIGHT_TILT = 5,
    HEAD_AXIS_LEFT_PAN = 6,
    HEAD_AXIS_LEFT_TILT = 7,
    HEAD_AXIS_HEAD_PAN = 8,
};

struct HeadModelLimits {
    const char* name;
    float panScale;
    float tiltScale;
};

// Zero at program start but for the models and the "Tiltrax" scales; HeadEngineInit gives the defaults.
struct HeadEngineState {
    // Indexed by axis index 0..4 (ids 4..8) unless said otherwise.
    std::int32_t axisId[kHeadAxisCount] = {};
    std::int32_t configuredHome[kHeadAxisCount] = {};
    // Arrow-button steps in image pixels, in the order left pan, right pan, left tilt, right tilt, head pan.
    std::int32_t nudge[kHeadAxisCount] = {};
    std::int32_t maximum[kHeadAxisCount] = {};
    std::int32_t minimum[kHeadAxisCount] = {};
    float scale[kHeadAxisCount] = {1.56f, -2.16f, 1.56f, -2.16f, 1.56f};
    float degreesPerImage[kHeadAxisCount] = {};
    float baseGain[kHeadAxisCount] = {};
    std::int32_t tolerance = 0;
    std::int32_t stepMode = 0;
    std::int32_t lights = 0;
    HeadModelLimits models[2] = {{"Tiltrax", 1.56f, -2.16f}, {"Torqon", 1.21f, -2.02f}};

    // Sets the scales from the named model (case ignored); another name leaves them.
    void SelectHeadModel(const std::string& name);
};

// A copy of the settings block, and a change made under the engine's lock.
HeadEngineState HeadEngineSettings();
void HeadEngineChange(const std::function<void(HeadEngineState&)>& change);

// The head client the engine drives (COcelApp::HeadClient); null: moves go nowhere and positions
// stay unanswered. The client must outlive its use here.
void HeadEngineSetClient(CTiltrax* client);

// Engine command codes of HeadJobCommand.
enum HeadCommandCode : std::int32_t {
    MOVE_EYE = 1,
    PAN_HEAD = 2,
    MOVE_HEAD = 3,
    CALIBRATE_HERE = 4,
    SET_CALIBRATED = 5,
    L_EYE_LEFT = 6,
    L_EYE_DN = 7,
    L_EYE_UP = 8,
    L_EYE_RITE = 9,
    R_EYE_LEFT = 10,
    R_EYE_DN = 11,
    R_EYE_UP = 12,
    R_EYE_RITE = 13,
    P_PAN_RITE = 14,
    P_PAN_LEFT = 15,
    HOME_HEAD = 16,
    ABORT_MOVE = 17,
    GET_EYE_POS = 18,
    GET_HEAD_POS = 19,
    FIXATE = 20,
    STOP_FIXATE = 21,
    TRIANGULATE = 22,
    CALIBRATE_FROM_POINT = 23,
    LOOK_AT_3D_POINT = 24,
    MOVE_LENS = 25,
};

// Cameras of HeadJobCommand.
inline constexpr std::int32_t kHeadLeftCamera = 1;
inline constexpr std::int32_t kHeadRightCamera = 2;

struct HeadJobCommand {
    std::int32_t code = 0;
    std::int32_t camera = 0;
    std::int32_t object = 0;
    std::int32_t leftX = 0;
    std::int32_t rightX = 0;
    std::int32_t leftY = 0;
    std::int32_t rightY = 0;
    std::int32_t leftPanOut = 0;
    std::int32_t rightPanOut = 0;
    float pointX = 0.0f;
    float pointY = 0.0f;
    float pointZ = 0.0f;
    std::int32_t headPan = 0;
    std::uint8_t calibratedOut = 0;
};

// Settings and model.
// Defaults of the settings block (ids, configured home, nudge steps, degrees per image, base gains,
// tolerance, step mode, lights); limits, scales and the engine's position are left alone.
void HeadEngineInit(const std::string& which);
void HeadResetScales();
// Sets the scales from the named head model (HeadEngineState::SelectHeadModel). The commanded
// position and the homes are head units of the scales they were taken with: they are converted, so
// the head stays where it points and a tracking move after a head's report continues from there.
void HeadSelectModel(const std::string& name);
// Scales +-1, home the head, calibrated, the recorded position becomes home.
void HeadEngineReset();
// The base gains of the four camera axes from a tracking speed (1 slowest .. 10 fastest as the user
// sets it): (10 - speed) / 2 + 2, kept within 2.0 .. 7.0; a speed that is not a number counts as 6.
// Returns the gain set.
float HeadSetSpeed(double speed);

// Conversions.
float PixelsToDegreesX(int pixels);
float PixelsToDegreesY(int pixels);
float HeadAxisFactor(int axisId);
int HeadUnitsToPixels(int axisId, int units);
int PixelsToHeadUnits(int axisId, int pixels);
int ClampToAxisLimits(int axisId, int value);
void HeadAxisPosition(int axisId, int& value);
float FloatAbs(float x);

// Moves and positions. Pixel amounts in the order left pan, left tilt, right pan, right tilt, head
// pan; the head's pan comes from the right pan, its tilt from the left tilt.
void HeadMoveBy(int leftPan, int leftTilt, int rightPan, int rightTilt, int headPan);
void HeadMoveTo(int leftPan, int leftTilt, int rightPan, int rightTilt, int headPan);
void HeadMoveChannel(char channel, int dx, int dy);
void HeadMoveChannelIfAbove(int tolerance, int& dx, int& dy, char channel);
// The head's position in head units; false (outputs untouched) when the head does not answer.
bool HeadGetPosition(int& leftPan, int& leftTilt, int& rightPan, int& rightTilt, int& headPan);
// The same for those that ask many times a second (the motion analysis, the motion alarm check):
// the head service is asked only while the head can have moved. The last answer is given again once
// the same position came back over kHeadStillMs and no request that may move the head went since
// (the client's count); it is asked again at least every kHeadWatchRefreshMs, which is how soon a
// head moved by another program is seen. A client that does not count is always asked.
inline constexpr std::int64_t kHeadStillMs = 200;
inline constexpr std::int64_t kHeadWatchRefreshMs = 500;
bool HeadWatchPosition(int& leftPan, int& leftTilt, int& rightPan, int& rightTilt, int& headPan);
void HeadSetHome(int pan, int tilt);
void HeadStoreCurrentAsHome();
void HeadGoHome();

// Commands and fixation.
int HeadExecuteCommand(HeadJobCommand& command, JobManager* manager);
int FixateBegin();
void FixateEnd();

// Head service texts.
void HeadBufferingOn();
void HeadBufferingOff();
void HeadLinkCommand(char letter, int value);

// The engine's variables, for the tracking loop and the tests.
struct HeadEngineRecord {
    std::int32_t rightPan = 0;
    std::int32_t rightTilt = 0;
    std::int32_t leftPan = 0;
    std::int32_t leftTilt = 0;
    std::int32_t headPan = 0;
};
HeadEngineRecord HeadRecordedPosition();
// Home of an axis id (4..8), head units.
int HeadHomeOf(int axisId);
bool HeadIsCalibrated();
bool HeadIsFixating();
int HeadFollowedObject();
// The object id of the latest tracking step (set by each step), 0 before the first.
int HeadLastFollowedObject();
void HeadSetLastFollowedObject(int objectId);
// Update time of the tracker's result last acted on, per camera ('R' or 'L'); FixateBegin resets both.
std::int32_t HeadLastTrackerUpdate(char channel);
void HeadSetLastTrackerUpdate(char channel, std::int32_t time);
