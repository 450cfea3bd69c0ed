#include "filsocket.h"

#include "supervision.h"
#include "trame.h"

#include <QUdpSocket>

namespace velt::plc {

QString FilSocket::ouvre(const QHostAddress& adresse, quint16 port, quint16& portLie)
{
    m_socket = new QUdpSocket(this);
    // Another program on the same port would silently share the datagrams.
    if (!m_socket->bind(adresse, port, QAbstractSocket::DontShareAddress)) {
        const QString erreur = QStringLiteral("Impossible d'ouvrir le port UDP %1 sur %2 : %3")
                                   .arg(port)
                                   .arg(adresse.toString(), m_socket->errorString());
        delete m_socket;
        m_socket = nullptr;
        return erreur;
    }
    // Room for a burst of every controller at once while this thread is busy.
    m_socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 1 << 20);
    portLie = m_socket->localPort();
    connect(m_socket, &QUdpSocket::readyRead, this, &FilSocket::lit);
    return {};
}

void FilSocket::ferme()
{
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
}

qintptr FilSocket::descripteur() const { return m_socket != nullptr ? m_socket->socketDescriptor() : -1; }

void FilSocket::lit()
{
    if (m_socket == nullptr) {
        return;
    }
    // Read without asking first: the socket may wake up with no datagram (a queued
    // network error), and only a read re-arms its notification; skipping it would
    // leave the link deaf.
    QByteArray tampon(static_cast<qsizetype>(kTailleDatagramme), '\0');
    int lus = 0;
    for (; lus < kLotLecture; ++lus) {
        TMemoTrameRecue trame;
        const qint64 lu = m_socket->readDatagram(tampon.data(), tampon.size(), &trame.expediteur, &trame.port);
        if (lu < 0) {
            break;
        }
        if (lu == 0) {
            continue;
        }
        trame.tick = m_supervision->horloge().tick();
        trame.donnees = tampon.left(static_cast<qsizetype>(lu));
        m_supervision->recoit(std::move(trame));
    }
    if (lus == kLotLecture) {
        QMetaObject::invokeMethod(this, &FilSocket::lit, Qt::QueuedConnection);
    }
}

}  // namespace velt::plc
