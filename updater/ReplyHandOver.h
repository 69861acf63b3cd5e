#pragma once
// IReplyHandOver: how the check thread gives a reply to the tray window. HandOver returns true only
// when a tray took the text; false means there is no tray (none runs, or the call failed). It may
// wait (at most its own bound) and gives up early once stopRequested() answers true. Called on the
// check thread only.

#include <functional>
#include <string>

namespace updivo {

class IReplyHandOver {
public:
    virtual ~IReplyHandOver() = default;
    virtual bool HandOver(const std::string& text, const std::function<bool()>& stopRequested) = 0;
};

} // namespace updivo
