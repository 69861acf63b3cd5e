/*
 * Builds the form that is posted to the public directory and reads back the two addresses from the
 * directory's answer; these are pure text functions with no shared state.
 */
#include "remote/OnlineListing.h"

#include "common/TextCodes.h"

std::string DirectoryId(const std::string& publicId) {
    std::string id;
    for (char c : publicId)
        if (c != '{' && c != '}' && c != '-')
            id += c;
    // A braced id of 38 characters loses its two braces and four dashes and keeps 32; any other
    // remaining length yields empty.
    return id.size() == 32 ? id : std::string();
}

std::string BuildUserInfoForm(const UserInfoValues& v, bool listed, bool refresh) {
    std::string form = std::string("video=") + (v.videoReady ? "Y" : "N");
    form += std::string("&GuestAllowed=") + (v.guestsAllowed ? "Y" : "N");
    form += "&id=" + v.id;
    form += "&has_id=yes";
    form += "&PortNum=" + std::to_string(v.port);
    form += "&AccessNum=" + std::to_string(v.sessions);
    // A refresh stops after the six fields, ending with AccessNum.
    if (refresh)
        return form;
    form += "&UserName=" + EscapeAllBytesPercent(v.name);
    form += "&SkeyraIP=" + v.publishedAddress;
    form += std::string("&listed=") + (listed ? "Y" : "N");
    // City and country are quoted after the keywords, with no blank before the first quote, and
    // are escaped together with them.
    form += "&Keywords=" + EscapeAllBytesPercent(v.keywords + "\"" + v.city + "\" \"" + v.country + "\"");
    form += "&SaveInfo=yes";
    form += "&SkeyraVersion=5.12";
    form += "&ListingURL=" + EscapeAllBytesPercent(v.listingUrl);
    // Only rating 1 sends Y.
    form += std::string("&censored=") + (v.rating == 1 ? "Y" : "N");
    form += "&des=" + EscapeAllBytesPercent(v.description);
    return form;
}

void ReadUserInfoAnswer(const std::string& answer, std::string& seenAddress, std::string& realAddress) {
    auto take = [&answer](const std::string& key, std::string& out) {
        const std::size_t at = answer.find(key);
        if (at == std::string::npos)
            return;
        // The value starts right after the first occurrence of the key.
        std::string value = answer.substr(at + key.size());
        const std::size_t bang = value.find('!');
        if (bang != std::string::npos)
            value.resize(bang);
        out = value;
    };
    take("SkeyraIP=", seenAddress);
    take("RealIP=", realAddress);
}
