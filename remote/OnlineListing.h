#pragma once
// The listing's texts: the form the camera posts to the public directory, and what it keeps of the
// directory's answer. Pure functions; CTransparentWnd::SaveUserInfo gathers the values and posts.

#include <string>

struct UserInfoValues {
    bool videoReady = false;
    bool guestsAllowed = false;
    std::string id; // the installation's 32-digit id
    unsigned port = 0;
    int sessions = 0;
    std::string name;
    std::string publishedAddress;
    std::string keywords, city, country;
    std::string listingUrl;
    unsigned rating = 0;
    std::string description;
};

// The installation's PublicId without "{", "}" and "-"; empty unless exactly 32 characters remain.
std::string DirectoryId(const std::string& publicId);

// The form of CTransparentWnd::SaveUserInfo: the six fields always sent, then (unless refresh) the
// listing fields with "&listed=" Y or N.
std::string BuildUserInfoForm(const UserInfoValues& values, bool listed, bool refresh);

// Takes "SkeyraIP=" and "RealIP=" from the directory's answer: each up to the first "!" after it
// or the end of the answer. A key that is absent leaves its text as it was.
void ReadUserInfoAnswer(const std::string& answer, std::string& seenAddress, std::string& realAddress);
