/*
 * Builds the listing page in OnInitDialog, loads it from the "LiveCams" section and keeps each
 * text's length bounded while the user types. The listing check box enables or disables the other
 * controls through OnListing. OnKillActive refuses to let the page be left while any text is
 * longer than 255 characters. While the camera is listed, it also refuses while a required text is
 * empty or no thumbnail has been shown. OnOK writes the flag, the rating and the six texts back.
 * Capture and Undo go through the host, and ShowThumbnail reloads the picture from m_thumbnail
 * after each.
 */
#include "settings/SettingsRemoteAccessLiveCams.h"

#include "common/Settings.h"
#include "platform/MessageBox.h"
#include "settings/SettingsHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The cap on typed text in each field; a stored text that is longer than this raises that field's
// own limit to the text's length instead.
constexpr int kTextLimit = 255;

// The texts that must be filled in while the camera is listed, each with the box shown when it is
// empty; they are checked in this order, so the earliest empty field gets the focus.
struct Required {
    int id;
    const char* message;
};
const Required kRequired[] = {
    {1562, "Please set the Name for your listing"},
    {1563, "Please set the City Keywords for your listing"},
    {1564, "Please set the Country Keywords for your listing"},
    {1565, "Please set the Keywords for your listing"},
    {1572, "Please set the Description for your listing"},
};

// The control id of each stored text and its key in the section; the description (1572) is a
// plain-text edit and the rest are line edits, so every loop over this table branches on that id.
struct TextSetting {
    int id;
    const char* name;
};
const TextSetting kTexts[] = {{1562, "Name"},     {1563, "CityKeywords"}, {1564, "CountryKeywords"},
                              {1565, "Keywords"}, {1572, "Description"},  {1566, "ListingURL"}};

} // namespace

CSettingsRemoteAccessLiveCams::CSettingsRemoteAccessLiveCams(ISettingsHost* host)
    : CSettingsTreePropPage(RUNTIME_CLASS(CSettingsRemoteAccessLiveCams), "Remote Access::Skeyra Live Cams",
                            host) {}

BOOL CSettingsRemoteAccessLiveCams::OnInitDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* listed = Named(new QCheckBox("List this camera in Skeyra Live Cams section", this), 1561);
    layout->addWidget(listed);
    auto* rating = Named(new QComboBox(this), 1568);
    rating->addItems({"Safe for General Viewing", "List in Unmonitored Area"});
    layout->addWidget(rating);
    auto* group = new QGroupBox("Categorization", this);
    auto* grid = new QGridLayout(group);
    const char* labels[] = {"Name", "City Keywords", "Country Keywords", "Keywords", "Optional Listing URL"};
    const int ids[] = {1562, 1563, 1564, 1565, 1566};
    // Five rows, one per entry of labels and ids; both arrays must stay as long as the loop bound.
    for (int i = 0; i < 5; ++i) {
        grid->addWidget(new QLabel(labels[i], group), i, 0);
        auto* edit = Named(new QLineEdit(group), ids[i]);
        edit->setMaxLength(kTextLimit);
        grid->addWidget(edit, i, 1);
        // A longer stored text keeps its length as the limit until it is cut below 255.
        connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
            // Example: a stored 300-character name sets the limit to 300, and deleting one
            // character makes it 299. Once the name is down to 200, the limit is back at 255 and
            // never grows again. The limit is never below the current size, so setMaxLength cuts
            // nothing.
            edit->setMaxLength(std::max(kTextLimit, static_cast<int>(text.size())));
        });
        // Edits to the listing URL do not mark the page modified by themselves.
        if (ids[i] != 1566)
            connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(TRUE); });
    }
    layout->addWidget(group);
    auto* describe = new QGroupBox("Description  (255 characters max)", this);
    auto* describeLayout = new QVBoxLayout(describe);
    auto* description = Named(new QPlainTextEdit(describe), 1572);
    describeLayout->addWidget(description);
    layout->addWidget(describe);
    auto* thumb = new QGroupBox("Thumbnail", this);
    auto* thumbLayout = new QVBoxLayout(thumb);
    auto* capture = Named(new QPushButton("Click to Capture", thumb), 255);
    capture->setIconSize(QSize(160, 120));
    thumbLayout->addWidget(capture);
    auto* undo = Named(new QPushButton("Undo", thumb), 1569);
    undo->setEnabled(false);
    thumbLayout->addWidget(undo);
    layout->addWidget(thumb);

    // clicked fires only on user clicks, not on setChecked during loading.
    connect(listed, &QCheckBox::clicked, this, [this] { OnListing(); });
    connect(rating, &QComboBox::activated, this, [this] { SetModified(TRUE); });
    connect(description, &QPlainTextEdit::textChanged, this,
            &CSettingsRemoteAccessLiveCams::OnDescriptionChanged);
    connect(capture, &QPushButton::clicked, this, [this] { OnCapture(); });
    connect(undo, &QPushButton::clicked, this, [this] { OnUndo(); });

    // Without the section the controls keep their defaults, OnListing does not run, so they all
    // stay enabled, and no thumbnail path is set.
    m_section = FindSection("LiveCams");
    if (!m_section)
        return TRUE;
    listed->setChecked(m_section->GetDWord("ListCamera") != 0);
    rating->setCurrentIndex(static_cast<int>(m_section->GetDWord("Rating")));
    // Stored texts show whole, also past 255 characters: leaving the page refuses them, so
    // nothing is cut without the user seeing it.
    for (const TextSetting& text : kTexts) {
        const QString value = QString::fromStdString(m_section->GetString(text.name));
        const int limit = std::max(kTextLimit, static_cast<int>(value.size()));
        if (text.id == 1572) {
            // Blocking textChanged keeps loading from running OnDescriptionChanged, which would
            // mark the page modified.
            const QSignalBlocker quiet(description);
            m_descriptionLimit = limit;
            description->setPlainText(value);
        } else {
            // The limit comes from the value's own length, so setText keeps the whole stored text;
            // setText emits no textEdited, so loading marks nothing modified.
            Control<QLineEdit>(text.id)->setMaxLength(limit);
            Control<QLineEdit>(text.id)->setText(value);
        }
    }
    CSettings* root = GetHost()->GetSettings();
    // Without the root settings the home is empty, and both paths then start at "/".
    const std::string home = root ? root->GetString("HttpSvr\\Home") : std::string();
    m_thumbnail = home + "/thumbnail.jpg";
    m_thumbnail32 = home + "/thumbnail32.jpg";
    // A missing or unreadable file leaves the button's caption in place and m_shown false.
    ShowThumbnail();
    // Applies the loaded listing flag to the other controls.
    OnListing();
    return TRUE;
}

void CSettingsRemoteAccessLiveCams::OnDescriptionChanged() {
    auto* description = Control<QPlainTextEdit>(1572);
    const int size = static_cast<int>(description->toPlainText().size());
    if (size > m_descriptionLimit) {
        // What was typed or pasted past the limit goes again: it stands just before the cursor.
        QTextCursor cursor = description->textCursor();
        // Example: with a limit of 255 and 250 characters, pasting 10 at position 100 gives size
        // 260 and excess 5. The cursor is at 110, so characters 105 to 110, the last five pasted,
        // are removed, leaving 255.
        const int excess = size - m_descriptionLimit;
        const int end = cursor.position();
        // max(0, ...) keeps the anchor inside the text when the cursor stands nearer the start
        // than the excess.
        cursor.setPosition(std::max(0, end - excess));
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        // Blocked so that the removal does not re-enter this slot.
        const QSignalBlocker quiet(description);
        cursor.removeSelectedText();
        description->setTextCursor(cursor);
    }
    // The limit follows the text down but never below 255: a stored 300-character description cut
    // to 280 can no longer grow past 280.
    m_descriptionLimit = std::max(kTextLimit, static_cast<int>(description->toPlainText().size()));
    SetModified(TRUE);
}

void CSettingsRemoteAccessLiveCams::OnListing() {
    const bool on = Control<QCheckBox>(1561)->isChecked();
    // The check box itself and the Undo button are left as they are; the rating, the five texts,
    // the capture button and the URL follow the flag.
    for (int id : {1568, 1562, 1563, 1564, 1565, 1572, 255, 1566})
        Control<QWidget>(id)->setEnabled(on);
    SetModified(TRUE);
}

BOOL CSettingsRemoteAccessLiveCams::ShowThumbnail() {
    // QImage reads the file now; a null image means the file is missing or could not be read, and
    // the button then keeps what it showed before.
    QImage image(QString::fromStdString(m_thumbnail));
    if (image.isNull())
        return FALSE;
    auto* button = Control<QPushButton>(255);
    button->setIcon(QPixmap::fromImage(image));
    button->setText(QString());
    // m_shown is never cleared, so one shown picture satisfies OnKillActive for the rest of the
    // page's life.
    m_shown = true;
    return TRUE;
}

void CSettingsRemoteAccessLiveCams::OnCapture() {
    ISettingsHost* host = GetHost();
    if (!host)
        return;
    // The backup is taken before capturing, even when the capture then fails.
    host->BackupLiveCamThumbnails();
    std::string path, path32;
    // Zero-initialised and passed to the host; it is not read afterwards here.
    BITMAPINFOHEADER header{};
    if (!host->CaptureLiveCamThumbnails(&path, &path32, &header)) {
        Box("Failed to capture a thumbnail.", "Error", MB_ICONERROR);
        return;
    }
    m_thumbnail = path;
    m_thumbnail32 = path32;
    // Undo is enabled only when the new picture loads.
    if (ShowThumbnail()) {
        Control<QWidget>(1569)->setEnabled(true);
        SetModified(TRUE);
    }
}

void CSettingsRemoteAccessLiveCams::OnUndo() {
    if (GetHost())
        GetHost()->UndoLiveCamThumbnails();
    // The picture is reloaded from m_thumbnail; Undo turns off only when that load succeeds.
    if (ShowThumbnail()) {
        Control<QWidget>(1569)->setEnabled(false);
        SetModified(TRUE);
    }
}

BOOL CSettingsRemoteAccessLiveCams::OnKillActive() {
    // The length check covers all six texts whether or not the camera is listed, so an over-long
    // stored text blocks leaving the page even when the camera is unlisted.
    for (const TextSetting& text : kTexts) {
        const qsizetype size = text.id == 1572 ? Control<QPlainTextEdit>(1572)->toPlainText().size()
                                               : Control<QLineEdit>(text.id)->text().size();
        if (size > kTextLimit) {
            Box("Please enter no more than 255 characters.", "Lumivue", MB_ICONEXCLAMATION);
            Focus(text.id);
            return FALSE;
        }
    }
    // Without the section the listing is never stored, so the completeness checks are skipped.
    if (m_section && Control<QCheckBox>(1561)->isChecked()) {
        for (const Required& required : kRequired) {
            const QString text = required.id == 1572 ? Control<QPlainTextEdit>(1572)->toPlainText()
                                                     : Control<QLineEdit>(required.id)->text();
            if (text.isEmpty()) {
                Box(required.message, "Invalid Input", MB_ICONERROR);
                Focus(required.id);
                return FALSE;
            }
        }
        // Refused until ShowThumbnail has succeeded once, either at load or after a capture.
        if (!m_shown) {
            Box("Please choose the thumbnail for your camera", "Invalid Input", MB_ICONERROR);
            return FALSE;
        }
    }
    return CSettingsTreePropPage::OnKillActive();
}

void CSettingsRemoteAccessLiveCams::OnOK() {
    if (m_section) {
        // Read before the write, so the host is told only when the flag actually changes, for
        // example once from 0 to 1.
        const DWORD old = m_section->GetDWord("ListCamera");
        const DWORD listed = Control<QCheckBox>(1561)->isChecked() ? 1 : 0;
        m_section->SetDWord("ListCamera", listed, 0);
        m_section->SetDWord("Rating",
                            static_cast<DWORD>(std::max(0, Control<QComboBox>(1568)->currentIndex())), 0);
        for (const TextSetting& text : kTexts) {
            const QString value = text.id == 1572 ? Control<QPlainTextEdit>(1572)->toPlainText()
                                                  : Control<QLineEdit>(text.id)->text();
            // Each text is stored as shown, the URL even when it is empty.
            m_section->SetString(text.name, value.toStdString(), 0);
        }
        if (listed != old && GetHost())
            GetHost()->EnableOnlineListing(static_cast<int>(listed));
    }
    CSettingsTreePropPage::OnOK();
}
