/*
 * Carries datagrams between UDP sockets and the simulation, which itself touches no socket.
 * Sockets are created in the order of the controllers, so one index designates both, and they must
 * be opened before a step has anything to send. What arrives is handed to the simulation and
 * followed at once by a step; a step asks the simulation what is due and sends it to the server.
 * Both paths share one running time, counted on from the clock's tick.
 */
#include "reseau.h"

#include "trame.h"

#include <QUdpSocket>

namespace velt::simulateur {

SimulateurReseau::SimulateurReseau(Simulateur& simulateur, Horloge& horloge, quint16 port, QObject* parent)
    : QObject(parent), m_simulateur(simulateur), m_horloge(horloge), m_port(port)
{
}

SimulateurReseau::~SimulateurReseau() = default;

void SimulateurReseau::setServeur(const QHostAddress& adresse, quint16 port)
{
    m_serveur = adresse;
    m_portServeur = port;
    // A given address is no longer replaced by that of a sender. Passing a null one goes back to
    // following the last sender.
    m_serveurFixe = !adresse.isNull();
}

QString SimulateurReseau::ouvre()
{
    const auto& automates = m_simulateur.automates();
    for (std::size_t i = 0; i < automates.size(); ++i) {
        // The parent owns the socket, also when the bind below fails and the method returns early;
        // the vector holds plain pointers.
        auto* socket = new QUdpSocket(this);
        if (!socket->bind(automates[i].adresse, m_port, QAbstractSocket::DontShareAddress)) {
            return QStringLiteral("Impossible d'ouvrir %1:%2 : %3")
                .arg(automates[i].adresse.toString())
                .arg(m_port)
                .arg(socket->errorString());
        }
        // Captured by value, so each socket keeps its own controller index after the loop.
        const int index = static_cast<int>(i);
        connect(socket, &QUdpSocket::readyRead, this, [this, index] { lit(index); });
        m_sockets.push_back(socket);
    }
    return {};
}

void SimulateurReseau::lit(int automate)
{
    QUdpSocket* socket = m_sockets[static_cast<std::size_t>(automate)];
    // Read until the socket says there is nothing: that read also re-arms it.
    QByteArray donnees(65536, '\0');
    // The buffer is larger than any UDP payload over IPv4, so datagrams are not cut. An empty
    // datagram reads as 0 and is passed on; only a negative result ends the loop.
    while (true) {
        QHostAddress expediteur;
        quint16 port = 0;
        const qint64 lu = socket->readDatagram(donnees.data(), donnees.size(), &expediteur, &port);
        if (lu < 0) {
            break;
        }
        if (!m_serveurFixe) {
            m_serveur = expediteur;
            m_portServeur = port;
        }
        m_simulateur.recoit(automate, donnees.left(static_cast<qsizetype>(lu)), temps());
    }
    // Echoes leave at once, as a controller answers.
    pas();
}

qint64 SimulateurReseau::temps()
{
    const quint32 tick = m_horloge.tick();
    // The first call takes the tick as it is, -1 meaning no time yet; later calls add the gap
    // since the previous tick to a 64-bit total.
    m_temps = m_temps < 0 ? tick : m_temps + EcartTick(m_dernierTick, tick);
    m_dernierTick = tick;
    return m_temps;
}

void SimulateurReseau::pas()
{
    // Runs even without a server, so that cycles and scripts keep their times; what it returns is
    // then dropped.
    const std::vector<Datagramme> sortie = m_simulateur.avance(temps());
    if (m_serveur.isNull() || m_portServeur == 0) {
        return;  // nobody to talk to yet; scenarios are repeated until acknowledged
    }
    for (const Datagramme& d : sortie) {
        // Only datagrams the socket accepted are counted. One it refused is not kept here.
        if (m_sockets[static_cast<std::size_t>(d.automate)]->writeDatagram(d.donnees, m_serveur, m_portServeur) >= 0) {
            ++m_envoyes;
        }
    }
}

}  // namespace velt::simulateur
