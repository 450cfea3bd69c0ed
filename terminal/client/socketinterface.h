#pragma once

#include "core/horloge.h"
#include "enregistrements.h"
#include "infoligne.h"
#include "messages.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

namespace velt::terminal {

// A failure of the link the caller shows to the operator.
class ErreurInterface : public std::runtime_error {
public:
    explicit ErreurInterface(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// What a "REQ" brought back.
struct ResultatRequete {
    QVector<liaison::ChampRequete> champs;
    QList<QVariantList> lignes;
    int indexChamp(const QString& nom) const;
};

// The terminal's side of the link: one TCP connection to the server, the
// server's lists (states, workshops, lines), queries, and a watch that
// reconnects on its own.
class TCustomSocketInterface : public QObject {
    Q_OBJECT
public:
    static constexpr int kAttenteMs = 10000;

    explicit TCustomSocketInterface(QObject* parent = nullptr);
    ~TCustomSocketInterface() override;

    int Port() const { return m_port; }
    void setPort(int port);
    QString Adresse() const { return m_adresse; }
    void setAdresse(const QString& adresse);
    QString NomServeur = QStringLiteral("VELT");
    QAbstractSocket::SocketState State() const { return m_socket.state(); }
    bool connecte() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QString DerniereErreur;
    int LgRecuAttente() const { return static_cast<int>(m_tampon.taille()); }
    int TailleBuffer = 2048;
    int DerniereLgAttendu = 0;
    int CodeSociete = -1;
    liaison::InfoDemarrage infos() const { return m_infos; }
    // The watch's period: one tick a second on the shop floor, shorter in tests.
    int IntervalleTimer = 1000;
    std::function<void()> bip;

    // Connects (waiting while the socket connects); 0 or the socket's error code.
    int Connecte();
    void Deconnecte();
    void envoieTexte(const QByteArray& nom, const QByteArray& valeur = {});
    void envoieEnregistrement(const QByteArray& nom, const QByteArray& octets);
    // "REQ=" + statement, the answer awaited; throws ErreurInterface.
    ResultatRequete requete(const QString& sql, const std::function<void(int)>& progression = {});
    void razBuffer() { m_tampon = liaison::Tampon(); }

    // Milliseconds since the last message received, on the link's clock (a
    // test gives its own).
    qint64 silenceMs() const { return m_activite ? static_cast<quint32>(m_horloge->tick() - m_tickActivite) : 0; }
    void setHorloge(Horloge* horloge) { m_horloge = horloge; }

    QList<liaison::EtatPosteLien> etats() const { return m_etats; }
    QList<liaison::AtelierLien> ateliers() const { return m_ateliers; }
    QString LibelleEtat(int code) const;
    int CouleurEtat(int code) const;
    int NbLignesAtelier(int code) const;
    scenarios::TInfoLigneKTR* ligne(int poste) const;
    const std::map<int, std::unique_ptr<scenarios::TInfoLigneKTR>>& lignes() const { return m_lignes; }
    liaison::Constantes constantes() const { return m_constantes; }
    bool SauvegardeEnCours() const { return m_sauvegarde; }

Q_SIGNALS:
    void OnProcessCommand(const QByteArray& nom, const QByteArray& charge);
    void OnSessionConnected(int erreur);
    void OnSessionClosed();
    void OnTimer();
    void OnInfosDemarrage(const velt::liaison::InfoDemarrage& infos);
    void OnCommandeDeconnexion();
    void OnLigne(velt::scenarios::TInfoLigneKTR* ligne, bool nouvelle);
    void OnConstantes();
    void OnSauvegarde(bool enCours);
    void OnResultatScenario(bool ok, const QString& texte);

protected:
    // May refuse a received line (another workshop's, say).
    virtual bool accepteLigne(int /*atelier*/, const QByteArray& /*charge*/) { return true; }

private:
    void recoit();
    void traite(const liaison::Message& message);
    bool attendReponse(const std::function<void(int)>& progression);
    void tick();

    QTcpSocket m_socket;
    liaison::Tampon m_tampon;
    QTimer m_timer;
    int m_compteurTimer = 0;
    bool m_dansTimer = false;
    int m_port = 2002;
    QString m_adresse;
    liaison::InfoDemarrage m_infos;
    liaison::Constantes m_constantes;
    QList<liaison::EtatPosteLien> m_etats;
    QList<liaison::AtelierLien> m_ateliers;
    std::map<int, std::unique_ptr<scenarios::TInfoLigneKTR>> m_lignes;
    Horloge* m_horloge = &HorlogeSysteme();
    bool m_activite = false;
    quint32 m_tickActivite = 0;
    bool m_sauvegarde = false;
    // The query in progress: 0 waiting, 1 complete, 2 refused.
    int m_reponse = 0;
    QElapsedTimer m_debutAttente;
    ResultatRequete* m_resultat = nullptr;
};

// The plant's terminal: its lines are the extended records.
using TInterfaceKTR = TCustomSocketInterface;

}  // namespace velt::terminal
