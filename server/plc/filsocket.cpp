#include "filsocket.h"

#include "supervision.h"
#include "trame.h"

#include <QUdpSocket>

#include <algorithm>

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
    for (int n = 0; n < kLotLecture && m_socket->hasPendingDatagrams(); ++n) {
        const qint64 annonce = m_socket->pendingDatagramSize();
        QByteArray donnees(static_cast<qsizetype>(std::clamp<qint64>(annonce, 0, kTailleDatagramme)), '\0');
        TMemoTrameRecue trame;
        const qint64 lu = m_socket->readDatagram(donnees.data(), donnees.size(), &trame.expediteur, &trame.port);
        if (lu <= 0) {
            continue;
        }
        donnees.truncate(static_cast<qsizetype>(lu));
        trame.tick = m_supervision->horloge().tick();
        trame.donnees = std::move(donnees);
        m_supervision->recoit(std::move(trame));
    }
    if (m_socket->hasPendingDatagrams()) {
        QMetaObject::invokeMethod(this, &FilSocket::lit, Qt::QueuedConnection);
    }
}

}  // namespace velt::plc
