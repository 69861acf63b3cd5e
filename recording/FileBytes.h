#pragma once
// A whole file's bytes for the senders (mail attachments, page templates), read in large blocks.

#include <string>

// False when the file cannot be opened or read; bytes then holds no meaning.
bool ReadFileBytes(const std::string& path, std::string& bytes);
