#include "crossbar/Inputra.h"

#include "crossbar/CaptureGraph.h"
#include "crossbar/Crossbar.h"
#include "crossbar/CrossbarToolArgs.h"
#include "crossbar/DeviceEntry.h"
#include "crossbar/ListingWriter.h"

#include <vector>

namespace crossbar {

namespace {

void ReportFailure(int err) {
    CListingWriter(err).WriteLine(CaptureGraph().LastError());
}

} // namespace

int WinMain(std::string_view commandLine, int out, int err) {
    const CrossbarToolArgs args = CrossbarToolArgs::Parse(commandLine);
    if (args.refused)
        return 0;
    if (args.hasPath) {
        if (!OpenCrossbar(args.devicePath, true, args.owner))
            ReportFailure(err);
        return 0;
    }
    CListingWriter listing(out);
    std::vector<DeviceEntry> devices;
    EnumerateDevices(kVideoInputs, devices, listing);
    // Whoever started the tool no longer reads it: leave the cards as they are.
    if (listing.Failed()) {
        CaptureGraph().SetLastError(kListingFailed);
        ReportFailure(err);
        return 0;
    }
    std::vector<const DeviceEntry*> cards;
    for (const DeviceEntry& device : devices)
        if (device.name.find(kMatchedCard) != std::string::npos)
            cards.push_back(&device);
    // A single card needs no routing; several of them come up on the wrong input.
    if (cards.size() < 2)
        return 0;
    for (const DeviceEntry* card : cards)
        if (!OpenCrossbar(card->path, false, 0))
            ReportFailure(err);
    return 0;
}

} // namespace crossbar
