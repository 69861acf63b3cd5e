#include "platform/MessageBox.h"

#include "platform/Messages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdio>

namespace platform {

namespace {

std::atomic<CMessageBoxRecorder*> g_recorder{nullptr};

int FirstButton(UINT type) {
    switch (type & 0xF) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

int Show(const MessageBoxRecord& box) {
    if (CMessageBoxRecorder* recorder = g_recorder.load())
        return recorder->Record(box);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        std::fprintf(stderr, "%s: %s\n", box.caption.c_str(), box.text.c_str());
        return FirstButton(box.type);
    }
    struct Button {
        QMessageBox::StandardButton qt;
        int id;
    };
    std::vector<Button> buttons;
    switch (box.type & 0xF) {
    case MB_OKCANCEL:
        buttons = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_ABORTRETRYIGNORE:
        buttons = {
            {QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
        break;
    case MB_YESNOCANCEL:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    case MB_YESNO:
        buttons = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
        break;
    case MB_RETRYCANCEL:
        buttons = {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
        break;
    default:
        buttons = {{QMessageBox::Ok, IDOK}};
        break;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (box.type & 0xF0) {
    case MB_ICONHAND:
        icon = QMessageBox::Critical;
        break;
    case MB_ICONQUESTION:
        icon = QMessageBox::Question;
        break;
    case MB_ICONEXCLAMATION:
        icon = QMessageBox::Warning;
        break;
    case MB_ICONASTERISK:
        icon = QMessageBox::Information;
        break;
    default:
        break;
    }
    QString caption =
        box.caption.empty() ? QCoreApplication::applicationName() : QString::fromStdString(box.caption);
    QWidget* parent = qobject_cast<QWidget*>(WindowObject(box.owner));
    QMessageBox dialog(icon, caption, QString::fromStdString(box.text), QMessageBox::NoButton, parent);
    for (const auto& b : buttons)
        dialog.addButton(b.qt);
    int chosen = dialog.exec();
    for (const auto& b : buttons)
        if (chosen == b.qt)
            return b.id;
    // Closed without a button: Cancel where there is one, else the only button.
    for (const auto& b : buttons)
        if (b.id == IDCANCEL)
            return IDCANCEL;
    return buttons.size() == 1 ? buttons[0].id : IDCANCEL;
}

} // namespace

int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) {
    MessageBoxRecord box{owner, text, caption, type};
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return Show(box);
    // A worker's box: the GUI thread shows it while the worker waits.
    int answer = FirstButton(type);
    QMetaObject::invokeMethod(
        app, [&box, &answer] { answer = Show(box); }, Qt::BlockingQueuedConnection);
    return answer;
}

CMessageBoxRecorder::CMessageBoxRecorder() {
    g_recorder.store(this);
}

CMessageBoxRecorder::~CMessageBoxRecorder() {
    CMessageBoxRecorder* self = this;
    g_recorder.compare_exchange_strong(self, nullptr);
}

void CMessageBoxRecorder::SetAnswer(int answer) {
    std::lock_guard lock(m_mutex);
    m_answer = answer;
}

std::vector<MessageBoxRecord> CMessageBoxRecorder::Records() const {
    std::lock_guard lock(m_mutex);
    return m_records;
}

int CMessageBoxRecorder::Record(const MessageBoxRecord& record) {
    std::lock_guard lock(m_mutex);
    m_records.push_back(record);
    m_changed.notify_all();
    return m_answer ? m_answer : FirstButton(record.type);
}

bool CMessageBoxRecorder::WaitForCount(std::size_t n, DWORD timeoutMs) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    QCoreApplication* app = QCoreApplication::instance();
    bool pump = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(m_mutex);
    while (m_records.size() < n) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (pump) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            lock.lock();
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(pump ? 5 : 20));
    }
    return true;
}

} // namespace platform
