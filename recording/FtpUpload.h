#pragma once
// The FTP alarm's upload: the files of a list into one folder of a server, each under its own name
// (the path after its last "/" or "\"), on one connection made directly to the server.
//
// Waits: as CFtpClient, per exchange.

#include <atomic>
#include <string>
#include <vector>

// The number of files stored; 0 when the login or the folder fails. stop ends a running upload
// early (program end).
int FtpUploadFiles(const std::string& server, int port, const std::string& user, const std::string& password,
                   const std::string& folder, bool passive, const std::vector<std::string>& paths,
                   const std::atomic<bool>* stop = nullptr);
