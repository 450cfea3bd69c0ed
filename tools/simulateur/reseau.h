#pragma once

#include "simulateur.h"

#include "core/horloge.h"

#include <QHostAddress>
#include <QObject>

#include <vector>

class QUdpSocket;

namespace velt::simulateur {

// The controllers on the wire: one UDP socket per controller address, all on the
// controllers' port. The server is the given address, or the last one heard from.
class SimulateurReseau : public QObject {
    Q_OBJECT
public:
    SimulateurReseau(Simulateur& simulateur, Horloge& horloge, quint16 port, QObject* parent = nullptr);
    ~SimulateurReseau() override;

    void setServeur(const QHostAddress& adresse, quint16 port);
    // Binds every controller's socket; an error text, empty on success.
    QString ouvre();
    // One step of the simulation: what is due leaves now.
    void pas();
    quint64 envoyes() const { return m_envoyes; }

private:
    void lit(int automate);
    // The clock's tick wraps; the simulation counts on.
    qint64 temps();

    Simulateur& m_simulateur;
    Horloge& m_horloge;
    quint16 m_port;
    std::vector<QUdpSocket*> m_sockets;
    QHostAddress m_serveur;
    quint16 m_portServeur = 0;
    bool m_serveurFixe = false;
    quint64 m_envoyes = 0;
    quint32 m_dernierTick = 0;
    qint64 m_temps = -1;
};

}  // namespace velt::simulateur
