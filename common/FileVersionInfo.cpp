/*
 * Fills a CFileVersionInfo from an executable's version record. Create resets the object, reads
 * the record through the platform layer, and decodes the fixed block as little-endian 32-bit
 * words. It then picks one translation from the record's table and looks up each known string
 * under that translation's path. Strings not found stay empty. The version getters split the
 * stored 32-bit halves into 16-bit words.
 */
#include "common/FileVersionInfo.h"

#include "platform/VersionResource.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// With ms 0x00010002 and ls 0x00030004, indices 0 to 3 give 4, 3, 2, 1.
WORD VersionWord(DWORD ms, DWORD ls, int index) {
    switch (index) {
    case 0:
        return static_cast<WORD>(ls & 0xFFFF);
    case 1:
        return static_cast<WORD>(ls >> 16);
    case 2:
        return static_cast<WORD>(ms & 0xFFFF);
    case 3:
        return static_cast<WORD>(ms >> 16);
    default:
        return 0;
    }
}

// Little-endian whatever the host: bytes 01 02 03 04 give 0x04030201. The caller must keep at+3
// inside bytes.
DWORD LoadU32(const std::string& bytes, std::size_t at) {
    return DWORD{static_cast<BYTE>(bytes[at])} | (DWORD{static_cast<BYTE>(bytes[at + 1])} << 8) |
           (DWORD{static_cast<BYTE>(bytes[at + 2])} << 16) | (DWORD{static_cast<BYTE>(bytes[at + 3])} << 24);
}

// Looks for the language exactly, then (when allowed) by its primary language (the low byte).
const DWORD* FindLanguage(const DWORD* table, std::size_t count, WORD language, bool primaryToo) {
    for (std::size_t i = 0; i < count; ++i)
        if ((table[i] & 0xFFFF) == language)
            return &table[i];
    if (primaryToo)
        for (std::size_t i = 0; i < count; ++i)
            if ((table[i] & 0xFF) == (language & 0xFF))
                return &table[i];
    return nullptr;
}

} // namespace

BOOL CFileVersionInfo::Create() {
    return Create(platform::CurrentExecutablePath().c_str());
}

DWORD CFileVersionInfo::ChooseTranslation(const DWORD* table, std::size_t count, WORD userLanguage) {
    // An empty table gives translation 0, so the strings are looked up under the key 00000000.
    if (count == 0)
        return 0;
    const DWORD* found = FindLanguage(table, count, userLanguage, false);
    if (!found)
        found = FindLanguage(table, count, userLanguage, true);
    if (!found)
        found = FindLanguage(table, count, 0x0000, true);
    if (!found)
        found = FindLanguage(table, count, 0x0009, true);
    return found ? *found : table[0];
}

BOOL CFileVersionInfo::Create(const char* fileName) {
    Reset();
    std::string record;
    if (!fileName || !platform::ReadVersionResource(fileName, record))
        return FALSE;

    std::string value;
    // The block is read only when its size is exact; otherwise its fields keep the zeros from
    // Reset.
    if (platform::QueryVersionValue(record, "\\", value) && value.size() == platform::kFixedVersionBytes) {
        DWORD* fields[] = {&m_signature,        &m_strucVersion,     &m_fileVersionMS, &m_fileVersionLS,
                           &m_productVersionMS, &m_productVersionLS, &m_fileFlagsMask, &m_fileFlags,
                           &m_fileOS,           &m_fileType,         &m_fileSubtype,   &m_fileDateMS,
                           &m_fileDateLS};
        // Reads in steps of 4 bytes into the array's order, so that order must match the block's
        // layout.
        for (std::size_t i = 0; i < std::size(fields); ++i)
            *fields[i] = LoadU32(value, 4 * i);
    }

    std::vector<DWORD> table;
    if (platform::QueryVersionValue(record, "\\VarFileInfo\\Translation", value))
        for (std::size_t at = 0; at + 4 <= value.size(); at += 4)
            table.push_back(LoadU32(value, at));
    DWORD translation = ChooseTranslation(table.data(), table.size(), platform::UserDefaultLangID());

    char prefix[64];
    // The key is the language, then the code page, each as four hex digits: 0x12345678 gives
    // 56781234.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04X%04X\\", translation & 0xFFFF,
                  translation >> 16);
    const std::pair<const char*, std::string*> strings[] = {
        {"CompanyName", &m_companyName},
        {"FileDescription", &m_fileDescription},
        {"FileVersion", &m_fileVersionText},
        {"InternalName", &m_internalName},
        {"LegalCopyright", &m_legalCopyright},
        {"OriginalFileName", &m_originalFileName},
        {"ProductName", &m_productName},
        {"ProductVersion", &m_productVersionText},
        {"Comments", &m_comments},
        {"LegalTrademarks", &m_legalTrademarks},
        {"PrivateBuild", &m_privateBuild},
        {"SpecialBuild", &m_specialBuild},
    };
    for (const auto& [name, member] : strings)
        if (platform::QueryVersionValue(record, std::string(prefix) + name, value))
            *member = value;
    // TRUE once the record was read, even if it held neither the block nor any string.
    return TRUE;
}

WORD CFileVersionInfo::GetFileVersion(int index) const {
    return VersionWord(m_fileVersionMS, m_fileVersionLS, index);
}

WORD CFileVersionInfo::GetProductVersion(int index) const {
    return VersionWord(m_productVersionMS, m_productVersionLS, index);
}

void CFileVersionInfo::Reset() {
    m_signature = m_strucVersion = m_fileVersionMS = m_fileVersionLS = 0;
    m_productVersionMS = m_productVersionLS = m_fileFlagsMask = m_fileFlags = 0;
    m_fileOS = m_fileType = m_fileSubtype = m_fileDateMS = m_fileDateLS = 0;
    for (std::string* s : {&m_companyName, &m_fileDescription, &m_fileVersionText, &m_internalName,
                           &m_legalCopyright, &m_originalFileName, &m_productName, &m_productVersionText,
                           &m_comments, &m_legalTrademarks, &m_privateBuild, &m_specialBuild})
        s->clear();
}
