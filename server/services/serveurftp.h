#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>
#include <memory>
#include <vector>

namespace velt::services {

class SessionFtp;

// An IPv4 client seen through a dual-stack socket, as plain IPv4.
QHostAddress SansPrefixeV6(const QHostAddress& adresse);

// The controllers' operator terminals fetch and leave files here: one account,
// one flat working folder, passive data connections only.
class TServeurFtp : public QObject {
    Q_OBJECT
public:
    explicit TServeurFtp(QObject* parent = nullptr);
    ~TServeurFtp() override;

    bool demarre(const QHostAddress& adresse, quint16 port);
    void arrete();
    bool enEcoute() const { return m_ecoute.isListening(); }
    quint16 port() const { return m_ecoute.serverPort(); }
    QString erreur() const { return m_ecoute.errorString(); }
    int nbClients() const { return static_cast<int>(m_sessions.size()); }

    QString DossierTravail;
    QString Banniere = QStringLiteral("220 Serveur VELT pret");
    quint16 PortPassifDebut = 16384;
    int NbPortsPassifs = 100;
    // Larger uploads are refused and nothing of them is kept.
    qint64 TailleMax = 64LL * 1024 * 1024;
    // Downloads wait this long once their data connection is open (the
    // terminals' firmware needs the pause); a timer, never a blocking wait.
    int DelaiTelechargementMs = 1000;
    // Whether the account may log in from that address (a known controller, a
    // listed address). Without it nobody may.
    std::function<bool(const QHostAddress&)> adresseAutorisee;
    // Sessions at most, in all and from one address; a session silent this long is closed.
    int SessionsMax = 64;
    int SessionsParAdresseMax = 8;
    int DelaiInactiviteMs = 300000;
    // A session not logged in this long after it opened is closed, whatever it sends meanwhile.
    int DelaiConnexionMs = 30000;
    // Every command and answer, and connections, for the journal.
    std::function<void(const QHostAddress& client, const QString& ligne)> trace;

private:
    friend class SessionFtp;
    void nouvelleConnexion();
    void termine(SessionFtp* session);

    QTcpServer m_ecoute;
    std::vector<std::unique_ptr<SessionFtp>> m_sessions;
};

}  // namespace velt::services
