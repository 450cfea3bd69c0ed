#pragma once

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

namespace velt::serveur {

// The status pages' listening socket, with the bounds a plant's network needs:
// connections per address and in all, a request's head and body sizes, and the
// time a request may take to arrive. Qt's HTTP server reads whatever comes;
// this side sees every connection first and ends those that go beyond.
class EcouteHttpBornee : public QTcpServer {
    Q_OBJECT
public:
    explicit EcouteHttpBornee(QObject* parent = nullptr) : QTcpServer(parent) {}

    int ConnexionsMax = 128;
    int ConnexionsParAdresseMax = 16;
    qint64 TeteMax = 16 * 1024;    // request line and headers
    qint64 TotalMax = 256 * 1024;  // all a connection may send
    int DelaiRequeteMs = 10000;    // from the connection to a complete head

    int connexions() const { return m_connexions; }

protected:
    void incomingConnection(qintptr descripteur) override;

private:
    void refuse(QTcpSocket* socket, const QByteArray& statut);

    int m_connexions = 0;
    QHash<QHostAddress, int> m_parAdresse;
};

}  // namespace velt::serveur
