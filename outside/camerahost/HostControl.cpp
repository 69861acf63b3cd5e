/*
 * Runs `camera-host ctl`. It finds the host through the directory mapping named for the camera and
 * reads the cell and camera window ids from it. "forge" sends a record straight to the camera
 * window, naming the cell as its sender. Every other command is joined with tabs and sent to the
 * cell window as control data, and the answer decides the printed result and the exit code.
 */
#include "outside/camerahost/HostControl.h"

#include "outside/camerahost/HostCell.h"
#include "outside/camerahost/HostRecord.h"
#include "platform/Messages.h"
#include "platform/NamedMapping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace camerahost {

namespace {

void PrintReply(LRESULT reply) {
    if (reply == kNoReply)
        std::printf("no reply\n");
    else
        std::printf("reply %ld\n", static_cast<long>(reply));
}

} // namespace

int RunControl(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: camera-host ctl CAMERA COMMAND [ARGUMENT...]\n");
        return 1;
    }
    platform::CNamedMapping directory;
    if (directory.Open(HostDirectoryName(arguments[0]), 2 * sizeof(std::int32_t)) != ERROR_SUCCESS) {
        std::fprintf(stderr, "camera-host ctl: no host runs camera \"%s\"\n", arguments[0].c_str());
        return 2;
    }
    // The camera id is 0 when the camera has not greeted yet.
    std::int32_t ids[2] = {};
    std::memcpy(ids, directory.Data(), sizeof ids);
    const HWND host = ids[0];
    const HWND camera = ids[1];
    const std::string& command = arguments[1];

    if (command == "forge" && arguments.size() > 2) {
        const int code = std::atoi(arguments[2].c_str());
        std::vector<char> record = MakeRecord(code, arguments.size() > 3 ? arguments[3] : "", host);
        COPYDATASTRUCT data{kRecordData, static_cast<DWORD>(record.size()), record.data()};
        DWORD_PTR result = 0;
        const bool answered = platform::SendMessageTimeout(camera, WM_COPYDATA, static_cast<WPARAM>(host),
                                                           reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                                           RecordTimeoutMs(code), &result) != 0;
        PrintReply(answered ? static_cast<LRESULT>(result) : kNoReply);
        return answered ? 0 : 1;
    }

    std::string text;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        text += (i > 1 ? "\t" : "") + arguments[i];
    // The size counts the terminating zero byte, which Words on the host stops at.
    COPYDATASTRUCT data{kControlData, static_cast<DWORD>(text.size() + 1), text.data()};
    DWORD_PTR result = 0;
    if (!platform::SendMessageTimeout(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                                      kControlWaitMs, &result)) {
        std::fprintf(stderr, "camera-host ctl: the host did not answer\n");
        return 1;
    }
    const LRESULT reply = static_cast<LRESULT>(result);
    // For send, the reply is the camera's answer as the host passed it on.
    if (command == "send") {
        PrintReply(reply);
        return reply == kNoReply ? 1 : 0;
    }
    // Any nonzero reply counts as carried out.
    std::printf("%s\n", reply ? "ok" : "failed");
    return reply ? 0 : 1;
}

} // namespace camerahost
