#pragma once
// The Debian `motion` daemon, a reference of the camera benchmarks (never of the tests).

#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <unistd.h>

namespace corvanta::bench {

// The Debian `motion` daemon at hand: true when /usr/bin/motion runs, after installing the package
// with apt-get when it is missing and this process may (once per run); else a line says why not.
inline bool MotionAvailable() {
    static const bool available = [] {
        if (access("/usr/bin/motion", X_OK) == 0)
            return true;
        if (geteuid() == 0) {
            QProcess install;
            install.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            install.setStandardOutputFile(QProcess::nullDevice());
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("DEBIAN_FRONTEND", "noninteractive");
            install.setProcessEnvironment(environment);
            install.start("apt-get", {"install", "-y", "--no-install-recommends", "motion"});
            install.waitForFinished(600000);
        }
        const bool there = access("/usr/bin/motion", X_OK) == 0;
        if (!there)
            std::printf(
                "motion is not installed and apt-get could not install it: its reference is skipped\n");
        return there;
    }();
    return available;
}

} // namespace corvanta::bench
