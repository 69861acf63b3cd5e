/*
 * Client side of a request and reply channel to the head service, built on four named Windows
 * objects: a mapping that holds one HeadChannelBlock, the events Exec and Done, and the mutex
 * Free. OpenHeadChannel creates or opens all four under the channel's exclusive lock.
 * HeadChannelTransact runs under the shared lock: it takes Free so no other client writes into the
 * block, writes the request, sets Exec, waits for Done, then reads the reply from the same block.
 * The remaining functions check the service state, build request texts, read reply values and
 * write and read floats without depending on the locale.
 */
#include "head/HeadChannel.h"

#include "common/Buffer.h"
#include "common/Clock.h"
#include "platform/ServiceTable.h"
#include "platform/Threads.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <shared_mutex>

namespace Internal {

void HeadTrace(const std::string& text) {
    // The flush makes each line appear at once, even when stdout is a pipe or a file and would
    // otherwise be fully buffered.
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

} // namespace Internal

namespace {

void CloseChannelObjects(HeadChannel& channel) {
    // A channel with nothing open is left as it is, so closing twice, or closing a channel that
    // never opened, costs nothing.
    if (!channel.open && !channel.map.IsOpen() && !channel.free.IsOpen() && !channel.exec.IsOpen() &&
        !channel.done.IsOpen())
        return;
    // The block pointer is cleared before the mapping is closed, so the pointer never outlives the
    // memory it points into.
    channel.block = nullptr;
    channel.map.Close();
    channel.free.Close();
    channel.exec.Close();
    channel.done.Close();
    channel.open = false;
}

} // namespace

int GetHeadServiceState() {
    DWORD state = 0;
    // On success the table's state is handed on unchanged. Any failure other than a missing
    // service is reported as no manager.
    LONG error = platform::QueryServiceState(kHeadServiceName, state);
    if (error == ERROR_SUCCESS)
        return static_cast<int>(state);
    return error == ERROR_SERVICE_DOES_NOT_EXIST ? HEAD_SERVICE_NOT_INSTALLED : HEAD_SERVICE_NO_MANAGER;
}

bool WaitForHeadService(std::int64_t timeoutMs) {
    const IClock& clock = TheClock();
    // A negative timeout counts as zero, so the state is checked once and the loop is never
    // entered with time left.
    const std::int64_t deadline = clock.MonotonicMs() + std::max<std::int64_t>(timeoutMs, 0);
    int state = GetHeadServiceState();
    // Only stopped and start-pending are waited out. Any other state, including the negative
    // codes, ends the wait at once, and the result then depends only on whether that state is
    // running.
    while (state == SERVICE_STOPPED || state == SERVICE_START_PENDING) {
        const std::int64_t left = deadline - clock.MonotonicMs();
        if (left <= 0)
            break;
        // The sleep never runs past the deadline: with 700 ms left and a 500 ms poll it sleeps
        // 500, then 200.
        clock.Sleep(std::min(left, kHeadServicePollMs));
        state = GetHeadServiceState();
    }
    return state == static_cast<int>(SERVICE_RUNNING);
}

bool OpenHeadChannel(HeadChannel& channel, const std::string& base, bool create) {
    std::unique_lock guard(channel.lock);
    // Closing first means a reopen never leaks the objects of the previous base.
    CloseChannelObjects(channel);
    const std::string exec = "Global\\Exec" + base, done = "Global\\Done" + base,
                      free = "Global\\Free" + base, map = "Global\\Map" + base;
    // The && chain stops at the first failure, so later objects are not attempted; the close below
    // releases whichever ones were made.
    bool ok = create ? channel.exec.Create(exec, false, false) == ERROR_SUCCESS &&
                           channel.done.Create(done, false, false) == ERROR_SUCCESS &&
                           channel.free.Create(free, false) == ERROR_SUCCESS &&
                           channel.map.Create(map, sizeof(HeadChannelBlock)) == ERROR_SUCCESS
                     : channel.exec.Open(exec) == ERROR_SUCCESS && channel.done.Open(done) == ERROR_SUCCESS &&
                           channel.free.Open(free) == ERROR_SUCCESS &&
                           channel.map.Open(map, sizeof(HeadChannelBlock)) == ERROR_SUCCESS;
    if (!ok) {
        CloseChannelObjects(channel);
        return false;
    }
    channel.block = static_cast<HeadChannelBlock*>(channel.map.Data());
    channel.open = true;
    return true;
}

void CloseHeadChannel(HeadChannel& channel) {
    std::unique_lock guard(channel.lock);
    CloseChannelObjects(channel);
}

bool HeadChannelTransact(HeadChannel& channel, const std::string& request, std::string& reply, int* error,
                         DWORD waitMs) {
    reply.clear();
    auto fail = [error](int code) {
        if (error)
            *error = code;
        return false;
    };
    // An empty block would be a request the service cannot read, and its wait a wasted second.
    if (request.size() + 1 > HeadChannelBlock::kTextBytes)
        return fail(EMSGSIZE);
    // The lock is shared so several threads can transact at once; Free then puts them in order
    // across processes. An open or close has to wait until they finish.
    std::shared_lock guard(channel.lock);
    if (!channel.open || !channel.block || !channel.free.IsOpen() || !channel.exec.IsOpen() ||
        !channel.done.IsOpen())
        return fail(ENOTCONN);
    DWORD owned = channel.free.Lock(waitMs);
    // WAIT_ABANDONED still grants ownership (the previous owner exited while holding Free), so the
    // block is used as usual.
    if (owned != WAIT_OBJECT_0 && owned != WAIT_ABANDONED)
        return fail(owned == WAIT_TIMEOUT ? ETIMEDOUT : EIO);
    // A reply that came too late for an earlier request must not be taken for this one.
    channel.done.Reset();
    HeadChannelBlock* block = channel.block;
    // Zeroing the whole text terminates the request and clears what is left of a longer earlier
    // reply.
    std::memset(block->text, 0, sizeof block->text);
    std::memcpy(block->text, request.data(), request.size());
    block->length = static_cast<std::int32_t>(request.size());
    channel.exec.Set();
    DWORD answered = channel.done.Wait(waitMs);
    if (answered == WAIT_OBJECT_0)
        reply.assign(block->text, strnlen(block->text, sizeof block->text));
    // Free is released on both the success and the failure path before returning, so a service
    // that never answers does not lock out later requests.
    channel.free.Unlock();
    if (answered != WAIT_OBJECT_0)
        return fail(answered == WAIT_TIMEOUT ? ETIMEDOUT : EIO);
    if (error)
        *error = 0;
    return true;
}

std::string FormatHeadServiceError(const std::string& text, int code) {
    return text + " failed with error " + std::to_string(code) + ": " + platform::SystemErrorText(code) +
           ". Please report this to support at " + kHeadSupportAddress;
}

std::string HeadDeviceChannelBase(int handle) {
    return std::string(kHeadMainChannelBase) + "_" + std::to_string(handle);
}

std::string FormatHeadServiceRequest(std::string_view command, std::string_view param) {
    std::string request = "prefix=";
    request += kHeadProtocolTag;
    request += "&command=";
    request += command;
    request += "&param=";
    request += param;
    return request;
}

bool AppendBounded(char* block, std::string_view text) {
    // With no NUL in the block, used is 4096 and any append is refused. Example: with 4090 bytes
    // used, 5 more fit (4090 + 5 + 1 = 4096), and the NUL lands at byte 4095.
    std::size_t used = strnlen(block, HeadChannelBlock::kTextBytes);
    if (used + text.size() + 1 > HeadChannelBlock::kTextBytes)
        return false;
    std::memcpy(block + used, text.data(), text.size());
    block[used + text.size()] = '\0';
    return true;
}

bool GetHeadReplyValue(const std::string& reply, const std::string& name, std::string& value) {
    CBuffer buffer;
    buffer.Append(reply);
    // The reply is copied into a CBuffer, and the lookup's BOOL result is turned into bool.
    return buffer.GetValue(name, value) != FALSE;
}

bool HeadReplyIsOk(const std::string& reply) {
    std::string result;
    // A reply with no "result" value is not a success.
    return GetHeadReplyValue(reply, "result", result) && result == "ok";
}

std::string FormatHeadFloat(float value) {
    char text[64];
    // to_chars in fixed format with 6 digits always uses '.' whatever the locale: 1.5f gives
    // "1.500000". The largest float has 39 integer digits, so 64 bytes are enough.
    auto [end, ec] =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
}

float ParseHeadFloat(const std::string& text) {
    const char* p = text.c_str();
    const char* end = p + text.size();
    // Skips the same blanks isspace accepts in the C locale: space and \t through \r.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    // The sign is handled here because from_chars accepts '-' but not '+'. Example: " -2.5x"
    // yields -2.5, since from_chars stops at the 'x'.
    if (p < end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    if (p < end && (*p == '+' || *p == '-'))
        return 0.0f; // a second sign: no number
    double value = 0.0;
    if (std::from_chars(p, end, value).ec != std::errc())
        return 0.0f;
    return static_cast<float>(negative ? -value : value);
}
