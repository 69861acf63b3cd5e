#pragma once
// The camera's HTTP server on a Qt thread of its own, serving a web root, for the benchmarks (see
// CServerThread for its waits). The program's QCoreApplication must exist first.

#include "bench/support/BenchServerThread.h"
#include "common/Settings.h"
#include "webserver/HttpSvrDoc.h"

#include <functional>
#include <memory>
#include <string>

class CBenchServer {
public:
    // handlers, when given, makes the server's request handlers on its thread.
    explicit CBenchServer(const std::string& root,
                          const std::function<std::shared_ptr<CHttpHandlers>()>& handlers = nullptr)
        : m_server([&]() -> std::unique_ptr<CHttpSvrDoc> {
              m_settings.RegisterString("HttpSvr\\Home", root, 0);
              return std::make_unique<CHttpSvrDoc>(0, m_settings, handlers ? handlers() : nullptr);
          }) {}
    int Port() const { return m_server.Port(); }

private:
    CSettings m_settings;
    corvanta::bench::CServerThread<CHttpSvrDoc> m_server;
};
