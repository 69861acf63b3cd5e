#pragma once
// Video for Windows capture drivers. Linux has no such drivers: every capture device is a V4L2
// device (or the synthetic camera) and is listed by CCapvid, so this manager lists none.

class CVFWSrcMan {
public:
    int GetSourceCount() const { return 0; }
};
