/*
 * Runs the FTP alarm's upload on one CFtpClient that lives only for this call, so its connection
 * closes on return.
 */
#include "recording/FtpUpload.h"

#include "recording/FtpClient.h"

int FtpUploadFiles(const std::string& server, int port, const std::string& user, const std::string& password,
                   const std::string& folder, bool passive, const std::vector<std::string>& paths,
                   const std::atomic<bool>* stop) {
    if (paths.empty())
        return 0;
    CFtpClient client;
    client.SetAbortFlag(stop);
    if (client.Connect(server, port, user, password, passive) != CFtpClient::kDone)
        return 0;
    if (!client.ChangeDirectory(folder))
        return 0;
    int stored = 0;
    for (const std::string& path : paths) {
        // With no separator, npos + 1 wraps to 0, so "a.jpg" stays whole, while "C:\img\a.jpg"
        // gives "a.jpg".
        std::string name = path.substr(path.find_last_of("/\\") + 1);
        // Failed puts are skipped.
        if (client.Put(path, name))
            ++stored;
    }
    return stored;
}
