/*
 * Counts each incoming status-page connection, turns it away with a bare 503 when the total or its
 * address's share is full, and otherwise watches its input before queuing it for the HTTP server.
 * The timer and the readyRead slot share one flag, whether the head is complete, and answer 408,
 * 431 or 413 through the same refusal, which closes the connection.
 */
#include "ecoutehttp.h"

#include "serveurftp.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace velt::serveur {

void EcouteHttpBornee::refuse(QTcpSocket* socket, const QByteArray& statut)
{
    // It reads no more of it; its count goes with it as before.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    socket->write("HTTP/1.1 " + statut + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    socket->flush();
    socket->disconnectFromHost();
    // A peer that does not take even that is cut.
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

void EcouteHttpBornee::incomingConnection(qintptr descripteur)
{
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descripteur)) {
        delete socket;
        return;
    }
    const QHostAddress adresse = services::SansPrefixeV6(socket->peerAddress());
    if (m_connexions >= ConnexionsMax || m_parAdresse.value(adresse) >= ConnexionsParAdresseMax) {
        // Never handed to the pages: refused here, and closed.
        refuse(socket, "503 Service Unavailable");
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        return;
    }
    ++m_connexions;
    ++m_parAdresse[adresse];
    // The address is captured because the socket can no longer give it when destroyed fires.
    // Dropping the entry at zero keeps the table from holding every address ever seen.
    connect(socket, &QObject::destroyed, this, [this, adresse] {
        --m_connexions;
        if (--m_parAdresse[adresse] <= 0) {
            m_parAdresse.remove(adresse);
        }
    });
    // Connected before the pages' own reading: these slots see each datagram first.
    auto recu = std::make_shared<qint64>(0);
    auto teteComplete = std::make_shared<bool>(false);
    auto* delai = new QTimer(socket);
    delai->setSingleShot(true);
    connect(delai, &QTimer::timeout, socket, [this, socket, teteComplete] {
        if (!*teteComplete) {
            refuse(socket, "408 Request Timeout");
        }
    });
    delai->start(DelaiRequeteMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, recu, teteComplete, delai] {
        *recu += socket->bytesAvailable();
        if (!*teteComplete) {
            // Peeking leaves the bytes for the HTTP server to read. The four extra bytes make room
            // for the closing blank line: a head of exactly 16384 bytes is found complete within
            // the 16388 looked at.
            const QByteArray debut = socket->peek(TeteMax + 4);
            *teteComplete = debut.contains("\r\n\r\n");
            if (!*teteComplete && *recu > TeteMax) {
                refuse(socket, "431 Request Header Fields Too Large");
                return;
            }
            if (*teteComplete) {
                delai->stop();
            }
        }
        if (*recu > TotalMax) {
            refuse(socket, "413 Content Too Large");
        }
    });
    addPendingConnection(socket);
}

}  // namespace velt::serveur
