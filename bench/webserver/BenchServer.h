#pragma once
// The camera's HTTP server on a Qt thread of its own, serving a web root, for the benchmarks. The
// program's QCoreApplication must exist first.
//
// Waits: the start and the end wait for the server's thread (BlockingQueuedConnection); the end
// waits at most 30 s for the thread to quit.

#include "common/Settings.h"
#include "webserver/HttpSvrDoc.h"

#include <QObject>
#include <QThread>

#include <memory>
#include <string>

class CBenchServer {
public:
    explicit CBenchServer(const std::string& root) {
        m_thread.start();
        m_context.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_context,
            [this, root] {
                m_settings.RegisterString("HttpSvr\\Home", root, 0);
                m_doc = std::make_unique<CHttpSvrDoc>(0, m_settings);
                if (m_doc->StartListening())
                    m_port = m_doc->GetPort();
            },
            Qt::BlockingQueuedConnection);
    }
    ~CBenchServer() {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_doc.reset(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait(30000);
    }
    int Port() const { return m_port; }

private:
    QThread m_thread;
    QObject m_context;
    CSettings m_settings;
    std::unique_ptr<CHttpSvrDoc> m_doc;
    int m_port = 0;
};
