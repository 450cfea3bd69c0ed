#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace velt::plc {

class TCustomSupervision2;

// Lives in the socket thread: owns the UDP socket so that its notifications
// arrive there, reads datagrams, and hands them to the link with their tick.
class FilSocket : public QObject {
    Q_OBJECT
public:
    explicit FilSocket(TCustomSupervision2* supervision) : m_supervision(supervision) {}

    // Both run in the socket thread. `ouvre` returns an error text, empty when bound.
    QString ouvre(const QHostAddress& adresse, quint16 port, quint16& portLie);
    void ferme();
    qintptr descripteur() const;

private:
    void lit();

    TCustomSupervision2* m_supervision;
    QUdpSocket* m_socket = nullptr;
};

}  // namespace velt::plc
