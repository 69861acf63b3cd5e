#pragma once
// Reads the version record of one of the suite's executables: the fixed version block and twelve
// strings in the language that suits the user best.

#include "platform/WinTypes.h"

#include <string>

class CFileVersionInfo {
public:
    CFileVersionInfo() = default;
    virtual ~CFileVersionInfo() = default;

    // The running program (every module of the suite is its executable).
    BOOL Create();
    // An executable by path: FALSE when it carries no record or cannot be read, the object reset.
    BOOL Create(const char* fileName);
    BOOL Create(const std::string& fileName) { return Create(fileName.c_str()); }

    // One 16-bit word of the version: 0 the low word of the least significant half, 1 its high
    // word, 2 the low word of the most significant half, 3 its high word; 0 for other indices.
    WORD GetFileVersion(int index) const;
    WORD GetProductVersion(int index) const;
    DWORD GetFileFlagsMask() const { return m_fileFlagsMask; }
    DWORD GetFileFlags() const { return m_fileFlags; }
    DWORD GetFileOs() const { return m_fileOS; }
    DWORD GetFileType() const { return m_fileType; }
    DWORD GetFileSubtype() const { return m_fileSubtype; }

    std::string GetCompanyName() const { return m_companyName; }
    std::string GetFileDescription() const { return m_fileDescription; }
    std::string GetFileVersionString() const { return m_fileVersionText; }
    std::string GetInternalName() const { return m_internalName; }
    std::string GetLegalCopyright() const { return m_legalCopyright; }
    std::string GetOriginalFileName() const { return m_originalFileName; }
    std::string GetProductName() const { return m_productName; }
    std::string GetProductVersionString() const { return m_productVersionText; }
    std::string GetComments() const { return m_comments; }
    std::string GetLegalTrademarks() const { return m_legalTrademarks; }
    std::string GetPrivateBuild() const { return m_privateBuild; }
    std::string GetSpecialBuild() const { return m_specialBuild; }

    // Zeroes the fixed block and empties the strings.
    virtual void Reset();

    // The translation (language in the low word, code page in the high word) chosen from a table
    // for a user language: exact language, then the same primary language, then neutral, then
    // English, else the first entry.
    static DWORD ChooseTranslation(const DWORD* table, std::size_t count, WORD userLanguage);

private:
    // The fixed block, in its order.
    DWORD m_signature = 0;
    DWORD m_strucVersion = 0;
    DWORD m_fileVersionMS = 0;
    DWORD m_fileVersionLS = 0;
    DWORD m_productVersionMS = 0;
    DWORD m_productVersionLS = 0;
    DWORD m_fileFlagsMask = 0;
    DWORD m_fileFlags = 0;
    DWORD m_fileOS = 0;
    DWORD m_fileType = 0;
    DWORD m_fileSubtype = 0;
    DWORD m_fileDateMS = 0;
    DWORD m_fileDateLS = 0;

    std::string m_companyName;
    std::string m_fileDescription;
    std::string m_fileVersionText;
    std::string m_internalName;
    std::string m_legalCopyright;
    std::string m_originalFileName;
    std::string m_productName;
    std::string m_productVersionText;
    std::string m_comments;
    std::string m_legalTrademarks;
    std::string m_privateBuild;
    std::string m_specialBuild;
};
