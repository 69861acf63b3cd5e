#pragma once
// The update checker's settings. The maker's host and the time-outs of its requests are the event
// reporter's (MakerSite: HKLM "Software\Corvanta\Notifex", "MakerUrl" ...). HKLM
// "Software\Corvanta\Updivo" holds:
//   "SigningKey"  REG_SZ, the maker's ed25519 public key as 64 hex digits; installers verify only
//                 under it, so without it (or with anything else) no installer is ever offered;
//   "CaFile"      REG_SZ, a PEM file of certificate authorities to trust instead of the system's
//                 (empty or missing: the system's).
// Reading waits at most 30 s for another process's registry write.

#include "reporter/MakerSite.h"

#include <string>

namespace updivo {

struct UpdivoSettings {
    static constexpr const char* kKey = "Software\\Corvanta\\Updivo";

    MakerSite site;
    std::string signingKey; // raw 32 bytes, or empty
    std::string caFile;

    static UpdivoSettings Read();
};

} // namespace updivo
