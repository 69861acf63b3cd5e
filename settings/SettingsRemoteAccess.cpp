/*
 * Builds the Remote Access page over the "HttpSvr" section of the camera's settings. With a host,
 * OnInitDialog starts a worker that fills the port box through a shared link by calling
 * AddPortText and SetStatusText, and StopWorker detaches that link and stops it. OnKillActive and
 * OnApply check the typed port through CheckedFreePort. Store then writes the section, moves the
 * servers when the port changed, clears the old ports from the shared used-port lists and rebuilds
 * the free address.
 */
#include "settings/SettingsRemoteAccess.h"

#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "settings/SettingsHost.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>
#include <cstdio>

namespace {

const char* const kPortRefusal = "Please enter a port from 1 to 65534.";
// The command socket listens on port + 1, so 65534 is the highest port that keeps both within
// 65535.
constexpr int kHighestPort = 65534;

// The address is escaped once and used as both target and text, so a "&" in its query neither
// breaks the markup nor shows as an entity.
QString LinkHtml(const std::string& address) {
    const QString text = QString::fromStdString(address).toHtmlEscaped();
    return "<a href=\"" + text + "\">" + text + "</a>";
}

} // namespace

// Blanks are trimmed at both ends and every remaining character must be a digit. The bound is
// checked after each digit, so long input stops at once. " 09000 " gives 9000; "0", "65535", "+80"
// and "90 00" give 0, as empty text does.
int ParsePortText(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    if (begin == end)
        return 0;
    long value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return 0;
        value = value * 10 + (text[i] - '0');
        if (value > kHighestPort)
            return 0;
    }
    return static_cast<int>(value);
}

// Splits at every comma and keeps empty items, which are never removed. "9000,,9010" less 9010 is
// "9000,", " 9010,9000" less 9010 is "9000", and an empty list stays empty.
std::string RemovePortEntry(const std::string& list, int port) {
    std::vector<std::string> items;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        items.push_back(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    std::string out;
    bool first = true;
    for (const std::string& item : items) {
        if (!item.empty() && ParsePortText(item) == port)
            continue;
        if (!first)
            out += ",";
        out += item;
        first = false;
    }
    return out;
}

CSettingsRemoteAccess::CSettingsRemoteAccess(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsRemoteAccess), "Remote Access", host) {}

CSettingsRemoteAccess::~CSettingsRemoteAccess() {
    StopWorker();
}

// Runs from both the destructor and closeEvent. The link is detached before the worker is stopped,
// and each step is skipped while its member is null.
void CSettingsRemoteAccess::StopWorker() {
    if (m_link)
        m_link->Detach();
    if (m_worker)
        m_worker->Kill(0, TRUE);
}

// Controls that are used later get a number through Named and are found again by Control with that
// number. Without an "HttpSvr" section the page returns after building its widgets, with no worker
// and no port checks.
BOOL CSettingsRemoteAccess::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* portGroup = new QGroupBox("HTTP Port", this);
    auto* portRow = new QHBoxLayout(portGroup);
    portRow->addWidget(new QLabel("HTTP Port", portGroup));
    auto* port = Named(new QComboBox(portGroup), 1540);
    port->setEditable(true);
    port->setInsertPolicy(QComboBox::NoInsert);
    portRow->addWidget(port);
    portRow->addWidget(Named(new QLabel("Populating list...", portGroup), 1542));
    auto* check = Named(new QPushButton("Check Availability", portGroup), 286);
    portRow->addWidget(check);
    layout->addWidget(portGroup);

    auto* dynamic = new QGroupBox("Dynamic IP", this);
    auto* dynamicGrid = new QGridLayout(dynamic);
    auto* listed = Named(new QCheckBox("Create a FIXED URL for my cameras:", dynamic), 1535);
    dynamicGrid->addWidget(listed, 0, 0, 1, 3);
    dynamicGrid->addWidget(new QLabel("Free URL  for current camera", dynamic), 1, 0);
    auto* freeLink = Named(new QLabel(dynamic), 1537);
    freeLink->setTextFormat(Qt::RichText);
    dynamicGrid->addWidget(freeLink, 1, 1);
    auto* copy = Named(new QPushButton("Copy", dynamic), 1541);
    dynamicGrid->addWidget(copy, 1, 2);
    layout->addWidget(dynamic);

    auto* security = new QGroupBox("Remote Access Security Level", this);
    auto* securityRow = new QHBoxLayout(security);
    auto* guests = Named(new QCheckBox("No password required to", security), 1536);
    auto* view = Named(new QRadioButton("View", security), 1538);
    auto* control = Named(new QRadioButton("View + Control", security), 1539);
    securityRow->addWidget(guests);
    securityRow->addWidget(view);
    securityRow->addWidget(control);
    securityRow->addWidget(new QLabel("cameras", security));
    layout->addWidget(security);

    layout->addWidget(new QLabel("* Note 1: The settings above affect all the cameras.", this));
    layout->addWidget(new QLabel("* Note 2: Different cameras have different TCP/IP ports.", this));
    layout->addWidget(new QLabel(
        "* Note 3: If you are using a router, you must forward the ports to your computer.", this));
    auto* helpRow = new QHBoxLayout;
    helpRow->addWidget(new QLabel("For more information, please visit", this));
    auto* help = Named(new QLabel(this), 1534);
    helpRow->addWidget(help);
    helpRow->addStretch(1);
    layout->addLayout(helpRow);
    layout->addStretch(1);

    auto open = [this](const QString& address) {
        if (GetHost())
            GetHost()->ShowTunerDialog(address.toStdString());
    };
    connect(freeLink, &QLabel::linkActivated, this, open);
    connect(help, &QLabel::linkActivated, this, open);
    connect(port, &QComboBox::editTextChanged, this,
            [this](const QString& text) { OnPortText(text.toStdString()); });
    connect(port, &QComboBox::activated, this,
            [this, port](int index) { OnPortText(port->itemText(index).toStdString()); });
    connect(check, &QPushButton::clicked, this, [this] { OnCheckAvailability(); });
    connect(copy, &QPushButton::clicked, this, [this] { OnCopy(); });
    connect(listed, &QCheckBox::clicked, this, [this](bool on) {
        Control<QWidget>(1537)->setEnabled(on);
        SetModified(TRUE);
    });
    connect(guests, &QCheckBox::clicked, this, [this](bool on) {
        Control<QWidget>(1538)->setEnabled(on);
        Control<QWidget>(1539)->setEnabled(on);
        SetModified(TRUE);
    });
    connect(view, &QRadioButton::clicked, this, [this] { SetModified(TRUE); });
    connect(control, &QRadioButton::clicked, this, [this] { SetModified(TRUE); });

    const std::string maker = GetHost() ? GetHost()->GetDirectoryHost() : "127.0.0.1";
    help->setText(LinkHtml("http://" + maker + "/VrelWeb/Router/index.htm"));

    m_section = FindSection("HttpSvr");
    if (!m_section)
        return TRUE;
    const std::string portText = std::to_string(m_section->GetDWord("Port"));
    listed->setChecked(m_section->GetDWord("Listed") != 0);
    guests->setChecked(m_section->GetDWord("AllowGuests") != 0);
    (m_section->GetDWord("AllowMove") == 0 ? view : control)->setChecked(true);

    if (ISettingsHost* host = GetHost()) {
        // The window is reached only through the link, which StopWorker detaches before the page goes.
        PortProbe probe;
        // These run on the worker's thread. A port to which a connection succeeds counts as in
        // use.
        probe.findFreePort = [host](int previous) { return host->FindFreePort(previous); };
        probe.inUse = [host](const std::string& address, int number) {
            return host->IsPortInUse(address, number) != FALSE;
        };
        m_link = std::make_shared<CPortListPage>(this, this, std::move(probe));
        m_worker = std::make_unique<CPopulateAvailableHttpPortsThread>(m_link);
        m_worker->Start();
    }
    // The stored port is put in the edit text before BuildFreeAddress, which reads the port from
    // there. OnPortText then disables Check Availability, because the text equals the stored port.
    port->addItem(QString::fromStdString(portText));
    port->setCurrentIndex(port->findText(QString::fromStdString(portText)));
    port->setEditText(QString::fromStdString(portText));
    BuildFreeAddress();
    OnPortText(portText);
    freeLink->setEnabled(listed->isChecked());
    view->setEnabled(guests->isChecked());
    control->setEnabled(guests->isChecked());
    SetModified(FALSE);
    return TRUE;
}

// Entries are ordered as text, not as numbers: with "9000" and "9010" in the box, "10000" goes
// first because "1" sorts before "9".
void CSettingsRemoteAccess::AddPortText(const std::string& text) {
    auto* port = Control<QComboBox>(1540);
    // The box is sorted, and its edit text stays what the user typed.
    const QString typed = port->currentText();
    int at = 0;
    const QString entry = QString::fromStdString(text);
    while (at < port->count() && port->itemText(at) < entry)
        ++at;
    port->insertItem(at, entry);
    port->setEditText(typed);
}

void CSettingsRemoteAccess::SetStatusText(const std::string& text) {
    Control<QLabel>(1542)->setText(QString::fromStdString(text));
}

std::string CSettingsRemoteAccess::PortText() const {
    return Control<QComboBox>(1540)->currentText().toStdString();
}

// The button is enabled only when the text's number differs from the stored port, and unreadable
// text counts as differing. "09000" against a stored 9000 counts as equal. Going back to the
// stored port does not clear the modified mark.
void CSettingsRemoteAccess::OnPortText(const std::string& text) {
    if (!m_section)
        return;
    const bool stored = ParsePortText(text) == static_cast<int>(m_section->GetDWord("Port"));
    Control<QWidget>(286)->setEnabled(!stored);
    if (!stored)
        SetModified(TRUE);
}

// Braces and dashes are dropped, and exactly 32 characters must remain, else there is a message
// box and FALSE. The address carries the current edit text as its port, so Store rebuilds it after
// a move.
BOOL CSettingsRemoteAccess::BuildFreeAddress() {
    std::string id;
    if (!GetHost() || !GetHost()->GetInstallationId(id))
        return FALSE;
    std::string bare;
    for (char c : id)
        if (c != '{' && c != '}' && c != '-')
            bare += c;
    if (bare.size() != 32) {
        Box("Cannot read online settings!\nYou may need to reinstall Gridvue.", "Lumivue", MB_OK);
        return FALSE;
    }
    m_freeAddress =
        "http://" + GetHost()->GetDirectoryHost() + "/gridvue.php?port=" + PortText() + "&id=" + bare;
    Control<QLabel>(1537)->setText(LinkHtml(m_freeAddress));
    return TRUE;
}

// Text that is not a port counts as taken without probing; with no host, any valid port counts as
// available.
void CSettingsRemoteAccess::OnCheckAvailability() {
    const int port = ParsePortText(PortText());
    const bool taken = port == 0 || (GetHost() && GetHost()->IsPortInUse("127.0.0.1", port));
    Box(taken ? "Port is NOT available." : "Port is available.", "Success", MB_OK);
}

void CSettingsRemoteAccess::OnCopy() {
    QApplication::clipboard()->setText(QString::fromStdString(m_freeAddress));
}

int CSettingsRemoteAccess::CheckedPort() {
    const int port = ParsePortText(PortText());
    if (port == 0) {
        Box(kPortRefusal, "Error", MB_ICONEXCLAMATION);
        Focus(1540);
    }
    return port;
}

// Needs m_section, which both callers check first. The stored port is not probed, since the
// camera's own server may hold it; any other port to which a connection succeeds is refused.
int CSettingsRemoteAccess::CheckedFreePort() {
    const int port = CheckedPort();
    if (port == 0)
        return 0;
    if (port != static_cast<int>(m_section->GetDWord("Port")) && GetHost() &&
        GetHost()->IsPortInUse("127.0.0.1", port)) {
        Box("Port is NOT available.", "Error", MB_ICONEXCLAMATION);
        Focus(1540);
        return 0;
    }
    return port;
}

BOOL CSettingsRemoteAccess::OnKillActive() {
    if (m_section && CheckedFreePort() == 0)
        return FALSE;
    return CSettingsTreePropPage::OnKillActive();
}

BOOL CSettingsRemoteAccess::OnApply() {
    // A port another program holds would stop the servers and never start them again: Apply
    // refuses it as leaving the page does, and stores nothing.
    if (m_section && CheckedFreePort() == 0)
        return FALSE;
    return Store() ? TRUE : FALSE;
}

// The result is dropped, so OK goes on even when Store refuses the port or the servers cannot
// move; in those cases the base class's OnOK is not called.
void CSettingsRemoteAccess::OnOK() {
    Store();
}

bool CSettingsRemoteAccess::Store() {
    if (!m_section) {
        CSettingsTreePropPage::OnOK();
        return true;
    }
    const int port = ParsePortText(PortText());
    if (port == 0)
        return false; // refused in OnApply; nothing is stored
    // The old values are read before the writes below: the old ports are cleared from the
    // used-port lists, and the listing report depends on a change of the flag.
    CSettings* root = GetHost()->GetSettings();
    const int oldPort = static_cast<int>(m_section->GetDWord("Port"));
    const int oldCommandPort = static_cast<int>(root->GetDWord("PHPSocket\\Port"));
    const DWORD oldListed = m_section->GetDWord("Listed");
    const DWORD listed = Control<QCheckBox>(1535)->isChecked() ? 1 : 0;
    m_section->SetDWord("Port", static_cast<DWORD>(port), 0);
    root->SetDWord("PHPSocket\\Port", static_cast<DWORD>(port + 1), 0);
    m_section->SetDWord("Listed", listed, 0);
    m_section->SetDWord("AllowGuests", Control<QCheckBox>(1536)->isChecked() ? 1 : 0, 0);
    m_section->SetDWord("AllowMove", Control<QRadioButton>(1539)->isChecked() ? 1 : 0, 0);
    bool moved = true;
    // Only a changed port restarts the servers, and only after the new ports are written, since
    // StartServers listens on the stored ports.
    if (port != oldPort)
        moved = GetHost()->StartServers() != FALSE;
    // Old entries leave the shared lists only once the servers listen on the new port. When the
    // port mutex is not obtained in time, the lists keep those entries.
    if (port != oldPort && moved) {
        GetHost()->EditPortLists([&] {
            root->SetString("HttpSvr\\PortsUsed",
                            RemovePortEntry(root->GetString("HttpSvr\\PortsUsed"), oldPort), 0);
            root->SetString("PHPSocket\\PortsUsed",
                            RemovePortEntry(root->GetString("PHPSocket\\PortsUsed"), oldCommandPort), 0);
        });
        // The edit text becomes the plain number ("09000" becomes "9000") before BuildFreeAddress
        // reads it.
        Control<QComboBox>(1540)->setEditText(QString::number(port));
        BuildFreeAddress();
    }
    // Runs before the failure check, so a changed flag is reported even when the move failed.
    if (listed != oldListed)
        GetHost()->CheckPublicListing({});
    // After a failed move the other values stay written, and the base class's OnOK is skipped.
    if (!moved) {
        Box("Port is NOT available.", "Error", MB_ICONEXCLAMATION);
        Focus(1540);
        return false;
    }
    CSettingsTreePropPage::OnOK();
    return true;
}

void CSettingsRemoteAccess::closeEvent(QCloseEvent* event) {
    StopWorker();
    CSettingsTreePropPage::closeEvent(event);
}
