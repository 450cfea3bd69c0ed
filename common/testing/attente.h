#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

#include <functional>

namespace velt::test {

// Runs the event loop until the condition holds; false after `ms`.
inline bool attend(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer chrono;
    chrono.start();
    while (!condition()) {
        if (chrono.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A port free at this instant on a loopback address.
inline quint16 portUdpLibre(const QString& adresse = QStringLiteral("127.0.0.1"))
{
    QUdpSocket sonde;
    sonde.bind(QHostAddress(adresse), 0);
    return sonde.localPort();
}

inline quint16 portTcpLibre()
{
    QTcpServer sonde;
    sonde.listen(QHostAddress::LocalHost, 0);
    return sonde.serverPort();
}

}  // namespace velt::test
