// Stands in for the player until it is built: appends how it was started to "replayo.log" under the
// data root (one record: its arguments, its working folder and its open descriptors) and ends with
// code 0.
#include "platform/DataRoot.h"
#include "platform/Process.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

int main(int argc, char** argv) {
    std::ostringstream record;
    record << "argv";
    for (int i = 0; i < argc; ++i)
        record << '\t' << argv[i];
    std::error_code error;
    record << "\ncwd\t" << std::filesystem::current_path(error).string() << "\nfds";
    for (int fd : platform::OpenDescriptors())
        record << '\t' << fd;
    record << '\n';
    std::string root = platform::DataRoot();
    std::filesystem::create_directories(root, error);
    std::ofstream log(root + "/replayo.log", std::ios::app);
    log << record.str();
    return 0;
}
