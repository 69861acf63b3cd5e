#pragma once
// The choice of the address the camera publishes, and the list of all its addresses, from the
// machine's address table (dotted IPv4 texts in the system's order).

#include <string>
#include <vector>

// TRUE when the texts before their last "." are equal.
bool IsSameSubnet24(const std::string& a, const std::string& b);

// The stored address while the machine still has it; else one in the stored address's /24
// network; else the first public address of the table, or without one the last private one;
// loopback only when nothing else exists. A stored public address, or an empty stored text, stays.
std::string ChoosePublishedAddress(const std::string& stored, const std::vector<std::string>& table);

// The stored address, then each address of the table that the text does not contain yet (a text
// search: an address inside a longer one already listed is skipped), then 127.0.0.1 unless the
// text holds it; joined by ":".
std::string ListAllAddresses(const std::string& stored, const std::vector<std::string>& table);
