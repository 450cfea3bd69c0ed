#pragma once

#include "ecoutehttp.h"
#include "pagesweb.h"
#include "serveurftp.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <QTcpServer>

#include <functional>
#include <vector>

class QTcpSocket;

namespace velt::scenarios {
class TDBAutomate;
}

namespace velt::serveur {

class ServeurSuivi;

// The server's status pages over HTTP and the file-transfer service of the
// controllers' terminals.
class TDataServeur : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit TDataServeur(ServeurSuivi& serveur, QObject* parent = nullptr);
    ~TDataServeur() override;

    // Reads "PortHTTP", "PortFTP", "DossierTravailFTP" and starts what has a port.
    void demarre();
    QString PortHTTP = QStringLiteral("2120");
    QString PortFTP = QStringLiteral("ftp");
    QString DossierTravailFTP;
    QHostAddress AdresseEcoute{QHostAddress::Any};
    // What the controller's re-initialisation waits before its page is answered
    // (a timer: the controllers and terminals are served meanwhile).
    int DelaiActionMs = 1000;
    quint16 portHttp() const;
    // Whether a client is on the plant's network (client, server address): the
    // pages' actions and some pages only for it. Tests may play an outsider.
    std::function<bool(const QString&, const QString&)> accesLocal = services::web::AccesLocal;
    services::TServeurFtp& ftp() { return m_ftp; }
    EcouteHttpBornee& ecouteHttp() { return m_ecoute; }
    int nbConnexionsHttp() const { return static_cast<int>(m_clients.size()); }

    struct Entree {
        QString titre, lien, suffixe;
        bool saut = false;
    };
    static const std::vector<Entree>& TablePages();

protected:
    bool handleRequest(const QHttpServerRequest& requete, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& requete, QTcpSocket* socket) override;

private:
    struct Reponse {
        QString titre;
        QString corps;
        QString tete;
        bool brut = false;  // the body is the whole page
        int delaiMs = 0;
    };
    struct Contexte {
        QString chemin, requete, client, local;
        bool local_ = false;
        // An action asked by a form of this server's pages: posted, with the
        // pages' token, from this site. Its fields.
        bool action = false;
        QHash<QString, QString> champs;
    };
    bool actionAdmise(const QHttpServerRequest& requete, QTcpSocket* socket, Contexte& c);
    static int IndexPage(const QString& chemin);
    // A posted action's form: its hidden token, the action and its value.
    QString formulaireAction(const QString& page, const QString& nom, const QString& valeur, const QString& bouton,
                             const QString& id) const;
    // The name a terminal session is closed by: not guessable from its number.
    QString idSession(int numero, double connexion) const;
    Reponse page(int index, const Contexte& c);
    Reponse menu(const Contexte& c);
    Reponse inconnue(const Contexte& c);
    Reponse automates(const Contexte& c);
    QString navigationSuivi(int selection, const scenarios::TDBAutomate* a) const;
    QString detailAutomate(const scenarios::TDBAutomate& automate, int selection, const QString& lienAutomate,
                           bool initEnvoye) const;
    QString tracesSuivi(int selection, const scenarios::TDBAutomate* a) const;
    Reponse suiviAutomate(const Contexte& c);
    Reponse interfaces(const Contexte& c);
    Reponse informations(const Contexte& c);
    Reponse heure(const Contexte& c);
    Reponse sauvegarde(const Contexte& c);
    Reponse scenarios(const Contexte& c);
    QString adresseServeur() const;
    void suitClient(QTcpSocket* socket, const QHttpServerRequest& requete);
    const scenarios::TDBAutomate* automateDe(const QHostAddress& adresse) const;

    ServeurSuivi& m_serveur;
    services::TServeurFtp m_ftp;
    EcouteHttpBornee m_ecoute;
    QSet<QTcpSocket*> m_clients;
    QString m_jeton;  // drawn at start: a page of another site cannot know it
};

}  // namespace velt::serveur
