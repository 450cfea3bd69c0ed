#pragma once

// curl run by a test while its own event loop goes on (the server under test
// lives in the same thread): the exit code, and what curl printed.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <functional>

namespace velt::test {

inline int Curl(QStringList arguments, QByteArray* sortie = nullptr, const std::function<void()>& pendant = {})
{
    QProcess p;
    arguments << QStringLiteral("--silent") << QStringLiteral("--show-error") << QStringLiteral("--max-time")
              << QStringLiteral("20");
    p.start(QStringLiteral("curl"), arguments);
    if (!p.waitForStarted()) {
        return -1;
    }
    while (p.state() != QProcess::NotRunning) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (pendant) {
            pendant();
        }
        p.waitForFinished(10);
    }
    if (sortie != nullptr) {
        *sortie = p.readAllStandardOutput();
    }
    return p.exitCode();
}

}  // namespace velt::test
