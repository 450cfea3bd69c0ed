#pragma once

#include "enregistrements.h"
#include "messages.h"
#include "requetes.h"

#include "core/dates.h"
#include "core/horloge.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace velt::db {
class Connexion;
}
namespace velt::scenarios {
class TInfoLigne;
}

namespace velt::liaison {

class TCustomLiaisonInterface;

// One connected terminal.
class TUneInterface : public QObject {
    Q_OBJECT
public:
    TUneInterface(QTcpSocket* socket, TCustomLiaisonInterface* liaison, int numero);
    ~TUneInterface() override;

    QTcpSocket* Socket() const { return m_socket; }
    QString Adresse;
    int Atelier = 0;
    TDateTime DateConnexion = 0;
    int NumUnique = 0;

    void envoieTexte(const QByteArray& nom, const QByteArray& valeur = {});
    void envoieEnregistrement(const QByteArray& nom, const QByteArray& octets);
    // "LST_POSTE" when the session's filter lets the line pass.
    void envoieLigne(const scenarios::TInfoLigne& ligne);
    bool laissePasser(const scenarios::TInfoLigne& ligne);

private:
    friend class TCustomLiaisonInterface;
    void lit();
    void envoie(const QByteArray& message);
    // Ends the session at once, the reason told to the link's owner once.
    void coupe(const QString& raison);

    QTcpSocket* m_socket;
    TCustomLiaisonInterface* m_liaison;
    Tampon m_tampon;
    bool m_fermee = false;
    bool m_coupee = false;
    // Tick at which a message began to arrive and is still incomplete (0: none).
    quint32 m_debutPartiel = 0;
};

// The terminals' link on the server: listens, keeps a session per terminal,
// answers the built-in commands and hands the others to its owner.
class TCustomLiaisonInterface : public QObject {
    Q_OBJECT
public:
    // What a terminal may send in one message; a larger announced length closes the session.
    static constexpr int kTailleMaxTerminal = 4096;
    // Bounds of a terminal's query.
    static constexpr int kLignesMaxRequete = 10000;
    static constexpr int kSecondesMaxRequete = 10;

    explicit TCustomLiaisonInterface(QObject* parent = nullptr, Horloge* horloge = nullptr);

    // Bounds that keep careless or hostile terminals from holding the server:
    // what may wait unsent for one terminal, how long a message may stay
    // incomplete, how many sessions in all and from one address.
    qint64 TamponSortieMax = 2 * 1024 * 1024;
    int DelaiMessagePartielMs = 30000;
    int SessionsMax = 256;
    int SessionsParAdresseMax = 32;
    // Checks the incomplete messages (the owner's timer, or a test, calls it).
    void surveille();
    int nbConnexions() const { return m_nbConnexions; }
    ~TCustomLiaisonInterface() override;

    int PortInterface = 2002;
    QHostAddress AdresseEcoute = QHostAddress::Any;
    int CodeSociete = -1;
    QString NomSociete = QStringLiteral("inconnu");
    void setConnexion(db::Connexion* connexion) { m_connexion = connexion; }
    // The terminals' queries on their own attachment and thread (without it,
    // on the link's connection, in the main thread).
    void setRequetes(ExecuteurRequetes* requetes) { m_requetes = requetes; }
    bool BlocageTraitement() const { return m_blocage; }
    void setBlocageTraitement(bool blocage);
    Constantes ConstantesAffichage;

    // Hooks of the owner.
    // The password check: called on the main thread, it returns the check
    // itself, which runs on a worker thread (a digest takes tens of ms).
    std::function<std::function<bool(const QString&)>()> OnValideMDP;
    // Told on the main thread of each password accepted (to store it anew).
    std::function<void(const QString&)> OnMDPAccepte;
    // Failed attempts from one address: answered later and later (from this
    // delay, doubling), and past so many in a row, refused for a while.
    int DelaiEchecMDPMs = 500;
    int EchecsMDPMax = 10;
    int DureeRefusMDPMs = 5 * 60 * 1000;
    std::function<int()> NbLignesSuivies;
    std::function<bool(TUneInterface&, const QByteArray&, const QByteArray&)> OnProcessCommandeAutre;
    std::function<void(TUneInterface&)> OnProcessCommandeInitPostes;
    std::function<bool(TUneInterface&, const scenarios::TInfoLigne&)> OnPosteAffiche;

    bool Ecoute();
    quint16 portEcoute() const;
    void Arrete();
    bool enEcoute() const;

    void diffuseTexte(const QByteArray& nom, const QByteArray& valeur = {});
    void diffuseEnregistrement(const QByteArray& nom, const QByteArray& octets);
    void diffuseLigne(const scenarios::TInfoLigne& ligne);
    bool envoieAdresse(const QString& adresse, const QByteArray& nom, const QByteArray& valeur = {});

    QString LibelleEtat(int code) const;
    // Throws the supervision error of a wrong state code (-1003, -1004).
    bool chargeEtats(bool forcer);
    void chargeAteliers();
    const QList<EtatPosteLien>& etats() const { return m_etats; }
    const QList<AtelierLien>& ateliers() const { return m_ateliers; }
    int NbSessions() const { return static_cast<int>(m_sessions.size()); }
    TUneInterface* session(int index) const { return m_sessions.value(index); }

Q_SIGNALS:
    void OnConnexionInterface(velt::liaison::TUneInterface* session, int nombre);
    void OnDeconnexionInterface(velt::liaison::TUneInterface* session, int nombre);
    void OnCommandeInterface(velt::liaison::TUneInterface* session, const QByteArray& commande,
                             const QByteArray& charge, int duree);
    // A session ended by the server, or a connection refused, with why.
    void OnSessionCoupee(const QString& adresse, const QString& raison);
    // Password guessing from an address: refused for a while (said once).
    void OnMDPRefuse(const QString& adresse, int echecs);
    // After each command the link recognised (handled by itself or by its owner).
    void OnProcessCommande(velt::liaison::TUneInterface* session, const QByteArray& commande, const QByteArray& charge);

private:
    friend class TUneInterface;
    void accepte();
    void traite(TUneInterface& session, const Message& message);
    void requete(TUneInterface& session, const QString& sql);
    void ferme(TUneInterface* session);

    QTcpServer* m_serveur;
    Horloge* m_horloge;
    QTimer m_surveillance;
    QString m_dernierRefus;  // said once per burst of refusals of one kind
    struct EssaisMDP {
        int echecs = 0;
        quint32 refusJusqua = 0;
        bool refuse = false;
    };
    QHash<QString, EssaisMDP> m_essaisMDP;
    QSet<QString> m_mdpEnCours;
    void verifieMDP(TUneInterface& session, const QString& offert);
    QList<TUneInterface*> m_sessions;
    db::Connexion* m_connexion = nullptr;
    QList<EtatPosteLien> m_etats;
    QList<AtelierLien> m_ateliers;
    bool m_blocage = false;
    ExecuteurRequetes* m_requetes = nullptr;
    static constexpr int kRequetesEnAttenteMax = 16;
    QSet<QString> m_requetesEnCours;  // addresses with a query asked and not answered
    int m_nbConnexions = 0;
    int m_compteurSessions = 0;
};

// Runs one terminal query as a single read-only SELECT with bounds on rows,
// time and bytes; the messages to send, in order ("REQ_ENTETE", rows,
// "REQ_FIN", or "REQ_ERREUR").
QList<QByteArray> ExecuteRequete(db::Connexion& connexion, const QString& sql, int lignesMax, int secondesMax,
                                 qint64 octetsMax = 1024 * 1024);
// Why a terminal's query is refused before it is prepared (empty: it may run).
QString RefusRequete(const QString& sql);

}  // namespace velt::liaison
