/*
 * Shows a read-only tree, built once in OnInitDialog, with the processor, operating system,
 * memory, browser and colour depth read from a CSystemManage rooted at the host's system root.
 * Below it, a "Disk" branch lists the space of the host's local mounted file systems, one lettered
 * line per drive.
 */
#include "settings/SettingsHardwareSysteminfoSystem.h"

#include "outside/mechora/SystemManage.h"
#include "settings/SettingsHost.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

CSettingsHardwareSysteminfoSystem::CSettingsHardwareSysteminfoSystem(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsHardwareSysteminfoSystem), "Hardware::System Info", host) {
}

BOOL CSettingsHardwareSysteminfoSystem::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* tree = Named(new QTreeWidget(this), 312);
    tree->setHeaderHidden(true);
    tree->setRootIsDecorated(true);
    layout->addWidget(tree);
    auto* dot = Named(new QPushButton(".", this), 281);
    dot->hide();

    ISettingsHost* host = GetHost();
    // Without a host, the system facts are read relative to "/".
    const CSystemManage system(host ? host->GetSystemRoot() : std::string("/"));
    auto line = [](QTreeWidgetItem* parent, const std::string& text) {
        return new QTreeWidgetItem(parent, {QString::fromStdString(text)});
    };
    auto* root = new QTreeWidgetItem(tree, {"System Information"});
    char text[CSystemManage::kTextChars];
    char other[CSystemManage::kTextChars];
    system.GetCPUType(text);
    line(root, std::string("CPU: ") + text);
    system.GetOSVersion(text);
    line(root, std::string("Operating System: ") + text);

    unsigned long long totalKB = 0, availableKB = 0;
    char memory[96];
    // If reading the memory fails or reports a total of zero, both values become zero, so the
    // other branch prints "100% free / 0 KB".
    if (!system.GetMemory(totalKB, availableKB) || totalKB == 0)
        totalKB = availableKB = 0;
    // "98" is looked for in the distribution's name only (not in the kernel's release).
    if (system.GetOsPrettyName().find("98") != std::string::npos) {
        std::snprintf(memory, sizeof memory, "* free / %llu KB", totalKB);
    } else {
        // load is the used percentage, with available memory capped at the total; for example, a
        // total of 8000000 with 2000000 available gives 6000000*100/8000000 = 75, shown as "25%
        // free / 8000000 KB".
        const unsigned long long load =
            totalKB ? (totalKB - std::min(availableKB, totalKB)) * 100 / totalKB : 0;
        std::snprintf(memory, sizeof memory, "%llu%c free / %llu KB", 100 - load, '%', totalKB);
    }
    line(root, memory);
    system.GetIEVersion(text, other);
    line(root, std::string("Internet Explorer: ") + text);
    int depth = 0, width = 0, height = 0;
    system.GetGraphicSetting(depth, width, height);
    line(root, "Color: " + std::to_string(depth) + " Bit(s)");
    root->setExpanded(true);

    auto* disk = line(root, "Disk");
    if (host) {
        // Each local file system takes the next letter before its space is read, so one left out
        // for unreadable space still uses up its letter; after 'Z', the loop stops.
        char letter = 'A';
        for (const platform::MountedFileSystem& fs : host->GetMountedFileSystems()) {
            if (!fs.local)
                continue;
            if (letter > 'Z')
                break;
            const char drive = letter++;
            std::uint64_t freeBytes = 0, totalBytes = 0;
            if (!host->DriveSpace(fs.mountPoint, freeBytes, totalBytes))
                continue;
            char entry[96];
            // Shifting by 20 turns bytes into whole mebibytes, rounded down; for example,
            // 1610612736 bytes shows as 1536M.
            std::snprintf(entry, sizeof entry, "%c: %lluM / %lluM", drive,
                          static_cast<unsigned long long>(freeBytes >> 20),
                          static_cast<unsigned long long>(totalBytes >> 20));
            line(disk, entry)->setToolTip(0, QString::fromStdString(fs.mountPoint));
        }
    }
    // Without a host, the "Disk" branch is left with no entries.
    disk->setExpanded(true);
    return TRUE;
}
