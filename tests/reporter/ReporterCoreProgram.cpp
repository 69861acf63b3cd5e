// A program that uses the reporter's core library and nothing of the user interface, so that the
// linker proves the library does without Qt Widgets, Qt Gui and X11 (the update checker links it).
#include "reporter/ReportState.h"
#include "reporter/UpdateCheckReply.h"
#include "reporter/UploadThread.h"

#include <cstdio>

int main() {
    CReportState state;
    state.SetCommandLine("/t 3");
    state.ParseCommandLine();
    CUploadThread upload;
    std::printf("type %d products %s body %zu\n", state.m_eventType,
                UpdateCheckReply::Read("Product\n0\n").product.c_str(),
                CUploadThread::MultipartBody({{"a", "b", {}}}, "x").size());
    return 0;
}
