#pragma once
// The shared-memory channel to the head service: whether the service runs, the four named objects
// of one channel (events Exec and Done, mutex Free, a 4104-byte mapping), one request and its reply,
// the text of a request and the reading of a reply.
//
// Each channel also has a lock of this process: shared while a thread transacts on it, exclusive
// while it is opened or closed, so that the notification thread never unmaps a channel under a
// transaction of another thread.

#include "common/WriterFirstLock.h"
#include "platform/NamedEvent.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/WinTypes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

// The protocol tag that every request and notification carries.
inline constexpr const char* kHeadProtocolTag = "{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
inline constexpr const char* kHeadServiceName = "Corvanta Tiltrax Service";
inline constexpr const char* kHeadMainChannelBase =
    "TiltraxServiceShare{7D092729-8CA4-44bd-BE27-8CEDF1278522}";
// The reply the client makes up when the channel itself fails.
inline constexpr const char* kHeadNoCommunicationReply = "result=error&reason=no_communication";

// Answers of GetHeadServiceState besides the service states 1..7.
inline constexpr int HEAD_SERVICE_NO_MANAGER = -65535;
inline constexpr int HEAD_SERVICE_NO_LIST = -65534;
inline constexpr int HEAD_SERVICE_NOT_INSTALLED = -65533;

// The longest each wait of a transaction takes: for Free, then for Done.
inline constexpr DWORD kHeadChannelWaitMs = 1000;
// How often a wait for the service looks at its state, on the installed clock (common/Clock.h).
inline constexpr std::int64_t kHeadServicePollMs = 500;
// Where error texts send the user.
inline constexpr const char* kHeadSupportAddress = "https://support.corvanta.example/";

// The shared memory of one channel.
struct HeadChannelBlock {
    static constexpr std::size_t kTextBytes = 4096;
    char text[kTextBytes]; // request, then reply; NUL-terminated
    std::int32_t length;   // length of the request text, written after the text
    std::uint8_t unused[4];
};
static_assert(sizeof(HeadChannelBlock) == 4104);

namespace Internal {

// A line on standard output, for whoever has a console attached.
void HeadTrace(const std::string& text);
} // namespace Internal

// The client's record of one channel. A closed channel holds no object and its flag is clear.
struct HeadChannel {
    HeadChannelBlock* block = nullptr;
    platform::CNamedEvent done;
    platform::CNamedEvent exec;
    platform::CNamedMutex free;
    platform::CNamedMapping map;
    bool open = false;
    // Shared for transactions, exclusive for opening and closing; a waiting exclusive locker goes
    // before new shared ones, so a busy channel can still be reopened. A locker waits at most for
    // the transactions in progress, each bounded by its two waits (2 x kHeadChannelWaitMs).
    CWriterFirstLock lock;
};

// The service's state as the service table reports it (1..7), or one of the negative codes above.
int GetHeadServiceState();
// Waits while the service is stopped or starting, at most timeoutMs of the installed clock, then
// answers whether it runs.
bool WaitForHeadService(std::int64_t timeoutMs);

// Closes the channel if open, then opens (create false) or creates (create true) its four objects
// and maps the block. False leaves the channel closed.
bool OpenHeadChannel(HeadChannel& channel, const std::string& base, bool create);
void CloseHeadChannel(HeadChannel& channel);
// One request and its reply; each of the two waits takes at most waitMs. False when the channel is
// closed, the request does not fit into the block with its NUL (refused before anything is sent),
// Free was not obtained or no reply came; *error then tells which (ENOTCONN, EMSGSIZE, ETIMEDOUT,
// EIO), for the error texts.
bool HeadChannelTransact(HeadChannel& channel, const std::string& request, std::string& reply,
                         int* error = nullptr, DWORD waitMs = kHeadChannelWaitMs);

// "<text> failed with error <code>: <system text>. Please report this to support at <address>", with
// the errno of the call that failed.
std::string FormatHeadServiceError(const std::string& text, int code);

// The base name of a device's channel: the main base, "_" and the handle.
std::string HeadDeviceChannelBase(int handle);
// "prefix=<tag>&command=<command>&param=<param>", nothing escaped.
std::string FormatHeadServiceRequest(std::string_view command, std::string_view param);

// Appends text to the NUL-terminated text of a 4096-byte block when it fits with its NUL; false
// (and the block unchanged) otherwise.
bool AppendBounded(char* block, std::string_view text);

// The value of the first "<name>=" in the reply, up to the next "&" (the byte buffer's lookup).
bool GetHeadReplyValue(const std::string& reply, const std::string& name, std::string& value);
// A reply is a success only with "result" equal to "ok".
bool HeadReplyIsOk(const std::string& reply);
// Decimal text in the C locale whatever the process locale: "%f" of a float, and a float read as
// atof reads it (leading blanks, a sign, the longest number; 0 when there is none).
std::string FormatHeadFloat(float value);
float ParseHeadFloat(const std::string& text);
