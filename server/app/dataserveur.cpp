/*
 * Answers the plant server's web status pages and starts the FTP service beside them. Each request
 * enters handleRequest, which records the connection, filters posted actions, turns the path into
 * a row of the page table and calls the builder for that row. The builder returns a Reponse, which
 * is wrapped in the common page and written at once or after a delay. The token drawn in the
 * constructor ties the forms to the checks on posted actions and goes into the session
 * identifiers. Nothing listens until demarre has read the settings.
 */
#include "dataserveur.h"

#include "core/dates.h"
#include "core/paths.h"
#include "echeances.h"
#include "infoligne.h"
#include "liaisoninterface.h"
#include "pagesweb.h"
#include "sauverestaure.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "textesjournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <cmath>
#include <memory>

namespace velt::serveur {

using namespace services::web;
using services::SansPrefixeV6;

namespace {

QString TexteAdresse(const scenarios::TDBAutomate& a)
{
    return a.AutomateReel() ? a.adresseIp().toString() : QStringLiteral("fictif");
}

void EcritPage(QHttpServerResponder& repondeur, const QByteArray& html)
{
    // The status line and headers must precede the body. The length is taken from the encoded
    // bytes, not from the text: an accented letter counts for two in UTF-8. The last two headers
    // keep the browser from showing an old state.
    repondeur.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    repondeur.writeHeader("Content-Type", "text/html; charset=utf-8");
    repondeur.writeHeader("Content-Length", QByteArray::number(html.size()));
    repondeur.writeHeader("Pragma", "no-cache");
    repondeur.writeHeader("Expires", "-1");
    repondeur.writeBody(html);
}

// A port that is not a number or exceeds 65535 gives the standard one: "70000", "abc" and "-1" all
// fall back, while " 8080 " gives 8080. "0" is accepted as it stands, which lets the system choose
// a free port.
quint16 PortService(const QString& port, quint16 standard)
{
    bool ok = false;
    const uint n = port.trimmed().toUInt(&ok);
    return ok && n <= 65535 ? static_cast<quint16>(n) : standard;
}

}  // namespace

// The position of a row is its identity: IndexPage returns it, page() switches on it, and the
// builders take their titles from it by number. Inserting or moving a row means changing all
// three. Row 0 has no link and serves for unknown pages.
const std::vector<TDataServeur::Entree>& TDataServeur::TablePages()
{
    // In order: title, link, query added to the link in the menu, and whether the menu puts a
    // blank line before the entry. The query plays no part when a path is looked up.
    static const std::vector<Entree> table{
        {QStringLiteral("Autres"), {}, {}, false},
        {QStringLiteral("Menu"), QStringLiteral("index.html"), {}, false},
        {QStringLiteral("Général"), QStringLiteral("Informations"), {}, false},
        {QStringLiteral("Liste des automates"), QStringLiteral("automate.html"), {}, true},
        {QStringLiteral("Suivi des automates"), QStringLiteral("suivi-auto.html"), QStringLiteral("?1"), false},
        {QStringLiteral("Interfaces connectées"), QStringLiteral("interface.html"), {}, true},
        {QStringLiteral("Date/heure serveur"), QStringLiteral("heure.html"), {}, true},
        {QStringLiteral("Sauvegarde / restauration"), QStringLiteral("sauve.html"), {}, true},
        {QStringLiteral("Résultat des scénarios"), QStringLiteral("scenario.html"), {}, true},
    };
    return table;
}

TDataServeur::TDataServeur(ServeurSuivi& serveur, QObject* parent) : QAbstractHttpServer(parent), m_serveur(serveur)
{
    // 128 bits, always 32 hexadecimal digits.
    for (int i = 0; i < 2; ++i) {
        // Each turn adds 16 digits padded with zeros, so a small random value does not shorten the
        // token. It is drawn again with each new object: a form shown before a restart is refused
        // after it.
        m_jeton += QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    }
    // Each FTP line is filed under the controller that has the client's address, or under -1, the
    // list of the unassigned lines, when none has it. The line comes from outside, so it goes
    // through TexteExterieur first.
    m_ftp.trace = [this](const QHostAddress& client, const QString& ligne) {
        const scenarios::TDBAutomate* a = automateDe(client);
        m_serveur.journal().ajoutePair(a != nullptr ? a->NumeroInterne : -1, client.toString(),
                                       services::TexteExterieur(ligne));
    };
    // The terminals' account: from a controller of the plant, or an address the
    // site listed ("AdressesFTPAutorisees"); from nowhere else.
    m_ftp.adresseAutorisee = [this](const QHostAddress& client) {
        if (automateDe(client) != nullptr) {
            return true;
        }
        const QStringList listees = m_serveur.parametres()
                                        .LitChaine({}, QStringLiteral("AdressesFTPAutorisees"), QString())
                                        .split(QRegularExpression(QStringLiteral("[,; ]+")), Qt::SkipEmptyParts);
        for (const QString& a : listees) {
            if (QHostAddress(a) == client) {
                return true;
            }
        }
        return false;
    };
}

TDataServeur::~TDataServeur()
{
    // The clients' sockets go with this object: their farewells must not reach it.
    for (QTcpSocket* s : std::as_const(m_clients)) {
        // Drops both connections made by suitClient, since this object is their context. Without
        // it, a socket closing during the destruction would call lambdas that use m_clients and
        // the journal.
        s->disconnect(this);
    }
    m_clients.clear();
    if (m_ftp.enEcoute()) {
        m_ftp.arrete();
    }
}

// The port really opened, which can differ from the PortHTTP setting when that one was replaced by
// the standard port or was 0.
quint16 TDataServeur::portHttp() const { return m_ecoute.serverPort(); }

// Searches in the order of the supervision and returns the first match, so two controllers with
// the same address both resolve to the earlier one. Callers must expect a null pointer for an
// address that no controller has.
const scenarios::TDBAutomate* TDataServeur::automateDe(const QHostAddress& adresse) const
{
    auto& s = m_serveur.supervision();
    for (int i = 0; i < s.NbAutomate(); ++i) {
        if (s.automateDb(i) != nullptr && s.automateDb(i)->adresseIp() == adresse) {
            return s.automateDb(i);
        }
    }
    return nullptr;
}

void TDataServeur::demarre()
{
    TParametres& p = m_serveur.parametres();
    // The present value of the member is the default, so a port set before demarre stays in force
    // when the settings do not give one.
    PortHTTP = p.LitChaine({}, QStringLiteral("PortHTTP"), PortHTTP);
    PortFTP = p.LitChaine({}, QStringLiteral("PortFTP"), PortFTP);
    const QString kep = QDir(DossierExecutable()).filePath(QStringLiteral("KEP"));
    DossierTravailFTP = p.LitChaine({}, QStringLiteral("DossierTravailFTP"), kep);
    // Covers a setting that exists but is blank, for which the default passed to LitChaine may not
    // apply: the files then go to the KEP folder beside the executable.
    if (DossierTravailFTP.trimmed().isEmpty()) {
        DossierTravailFTP = kep;
    }
    // The setting is in megabytes: 64 gives 67108864 bytes. The conversion to 64 bits comes before
    // the products, because 4096 would already overflow a 32-bit integer.
    m_ftp.TailleMax = static_cast<qint64>(p.LitEntier({}, QStringLiteral("TailleMaxFichierFTPMo"), 64)) * 1024 * 1024;
    auto& journal = m_serveur.journal();
    journal.ajoute(-1, QStringLiteral("Ecoute http : port=") + PortHTTP);
    journal.ajoute(-1,
                   QStringLiteral("Ecoute ftp : port=") + PortFTP + QStringLiteral(", données=") + DossierTravailFTP);
    // Either service failing is said in the one text the operators know, with
    // a beep; the server goes on without it.
    const auto echec = [this, &journal](const QString& message) {
        journal.ajoute(-1, QStringLiteral("ERREUR : écoute HTTP impossible : ") + message, true);
        if (const auto& bip = m_serveur.passes().bip) {
            bip();
        }
    };
    // A blank port turns the service off. This must be tested before PortService, which would turn
    // the blank into the standard port. The same rule holds for FTP below.
    if (!PortHTTP.trimmed().isEmpty()) {
        if (m_ecoute.listen(AdresseEcoute, PortService(PortHTTP, 2120))) {
            // bind needs a server that is already listening, hence its place after a successful
            // listen.
            bind(&m_ecoute);
        } else {
            echec(m_ecoute.errorString());
        }
    }
    if (!PortFTP.trimmed().isEmpty()) {
        // The folder is assigned and created before the service starts, so that the first client
        // finds it. mkpath also succeeds when the folder already exists.
        m_ftp.DossierTravail = DossierTravailFTP;
        QDir().mkpath(DossierTravailFTP);
        if (m_ftp.demarre(AdresseEcoute, PortService(PortFTP, 21))) {
            journal.ajoute(-1, QStringLiteral("Serveur FTP démarré"));
        } else {
            // The common text speaks of HTTP, so this prefix is what tells the operator that the
            // FTP service is the one that failed.
            echec(QStringLiteral("FTP, ") + m_ftp.erreur());
        }
    }
}

void TDataServeur::suitClient(QTcpSocket* socket, const QHttpServerRequest& requete)
{
    // A kept-alive connection carries several requests and this method runs for each of them. The
    // test gives one journal line and one pair of signal connections per socket, not per request.
    if (m_clients.contains(socket)) {
        return;
    }
    m_clients.insert(socket);
    // Kept as text and copied into the lambda below, so the farewell line bears the same address
    // as the greeting, whatever the socket reports by then.
    const QString adresse = SansPrefixeV6(socket->peerAddress()).toString();
    m_serveur.journal().ajoutePair(-1, adresse,
                                   QStringLiteral("Connexion http : ") + adresse + QStringLiteral(" (") +
                                       services::TexteExterieur(QString::fromUtf8(requete.value("User-Agent"))) +
                                       QLatin1Char(')'));
    connect(socket, &QTcpSocket::disconnected, this, [this, socket, adresse] {
        m_clients.remove(socket);
        m_serveur.journal().ajoutePair(-1, adresse, QStringLiteral("Déconnexion http : ") + adresse);
    });
    // Covers a socket destroyed without a disconnected signal, which would leave a dangling
    // pointer in the set that interfaces() walks through. The pointer serves here as a key and is
    // not dereferenced; removing it twice does no harm.
    connect(socket, &QObject::destroyed, this, [this, socket] { m_clients.remove(socket); });
}

void TDataServeur::missingHandler(const QHttpServerRequest& requete, QTcpSocket* socket)
{
    // A fallback: handleRequest returns true on each of its paths, unknown pages included, and so
    // answers the requests itself.
    makeResponder(requete, socket).write(QHttpServerResponder::StatusCode::NotFound);
}

// An action: only from a form of these pages, shown on this site. Its fields
// go into the context; false when it must be refused (journaled).
bool TDataServeur::actionAdmise(const QHttpServerRequest& requete, QTcpSocket* socket, Contexte& c)
{
    // An action: only from a form of these pages, shown on this site.
    const QUrlQuery formulaire(QString::fromUtf8(requete.body()));
    for (const auto& [nom, valeur] : formulaire.queryItems(QUrl::FullyDecoded)) {
        c.champs.insert(nom, valeur);
    }
    const QByteArray hote = requete.value("Host");
    const QByteArray origine = requete.value("Origin");
    const QUrl referant(QString::fromUtf8(requete.value("Referer")));
    const bool memeSite =
        (origine.isEmpty() || QUrl(QString::fromUtf8(origine)).authority() == QString::fromUtf8(hote)) &&
        (referant.isEmpty() || referant.authority() == QString::fromUtf8(hote));
    // A form without the field gives an empty text, which differs from the 32 digits of the token
    // and is refused like a wrong one.
    if (!memeSite || c.champs.value(QStringLiteral("jeton")) != m_jeton) {
        const QString pair = SansPrefixeV6(socket->peerAddress()).toString();
        m_serveur.journal().ajoutePair(-1, pair, QStringLiteral("Action http refusée (origine ou jeton) : ") + pair);
        return false;
    }
    // The page builders test this flag before they look at the fields, so a GET cannot trigger an
    // action, whatever its query holds.
    c.action = true;
    return true;
}

// The row of the pages' table a path names; 0 for none.
int TDataServeur::IndexPage(const QString& chemin)
{
    const auto& table = TablePages();
    // Starts at 1 because row 0 has an empty link, which would match "/". Case is ignored:
    // "/AUTOMATE.HTML" gives 3.
    for (int i = 1; i < static_cast<int>(table.size()); ++i) {
        if (chemin.compare(QStringLiteral("/") + table[static_cast<std::size_t>(i)].lien, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return 0;
}

bool TDataServeur::handleRequest(const QHttpServerRequest& requete, QTcpSocket* socket)
{
    // Done before any check, so that a client whose request is refused also appears in the
    // journal.
    suitClient(socket, requete);
    QHttpServerResponder repondeur = makeResponder(requete, socket);
    const bool poste = requete.method() == QHttpServerRequest::Method::Post;
    if (requete.method() != QHttpServerRequest::Method::Get && !poste) {
        repondeur.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
        return true;
    }
    Contexte c;
    if (poste && !actionAdmise(requete, socket, c)) {
        repondeur.write(QHttpServerResponder::StatusCode::Forbidden);
        return true;
    }
    c.chemin = requete.url().path();
    // Read for a POST too: a form sent to "suivi-auto.html?3" names its controller here and its
    // action in the body.
    c.requete = requete.url().query(QUrl::FullyDecoded);
    c.client = SansPrefixeV6(socket->peerAddress()).toString();
    c.local = SansPrefixeV6(socket->localAddress()).toString();
    // Whether this client may act on the plant, decided from both ends of the connection. The
    // builders read it before an action, and scenarios() before showing anything.
    c.local_ = accesLocal(c.client, c.local);
    if (c.chemin.isEmpty() || c.chemin == QStringLiteral("/") || c.chemin == QStringLiteral("\\")) {
        c.chemin = QStringLiteral("/index.html");
    }
    const int index = IndexPage(c.chemin);
    Reponse r;
    // An exception in a builder becomes an ordinary page with its text, so one failing page does
    // not stop the server. The requested path comes from the client and is escaped before being
    // shown.
    try {
        r = page(index, c);
    } catch (const std::exception& e) {
        r = Reponse{QStringLiteral("Erreur"), QStringLiteral("<P>Page demandée : ") + E(c.chemin) +
                                                  QStringLiteral("</P><br>Exception : ") + E(TexteErreur(e))};
    }
    // Read after the builder has run, so the frame of the page reflects an action that the builder
    // may just have started.
    const bool bloque = m_serveur.supervision().BlocageTraitement();
    // A raw body is already a complete HTML document and must not be wrapped a second time.
    const QByteArray html = (r.brut ? r.corps : Page(r.titre, r.corps, c.client, bloque, r.tete)).toUtf8();
    if (r.delaiMs <= 0) {
        EcritPage(repondeur, html);
        return true;
    }
    // The action's wait: the page comes later, the server goes on meanwhile.
    auto differe = std::make_shared<QHttpServerResponder>(std::move(repondeur));
    // The client may leave during the wait. The guarded pointer becomes null if the socket is
    // destroyed, and the state test covers one that is closed but still exists. The HTML is
    // already built, so the page shows the state at the time of the action.
    QPointer<QTcpSocket> garde(socket);
    QTimer::singleShot(r.delaiMs, this, [differe, garde, html] {
        if (garde != nullptr && garde->state() == QAbstractSocket::ConnectedState) {
            EcritPage(*differe, html);
        }
    });
    return true;
}

QString TDataServeur::formulaireAction(const QString& page, const QString& nom, const QString& valeur,
                                       const QString& bouton, const QString& id) const
{
    // The six values are replaced in a single pass, so a "%1" inside one of them stays as it is.
    // The id attribute has no quotes in the template: it must be one word, such as "B1" or
    // "SAUVE". The token needs no escaping, being hexadecimal.
    return QStringLiteral(
               "<form method=post action=\"/%1\" style=\"display:inline\">"
               "<input type=hidden name=jeton value=\"%2\"><input type=hidden name=\"%3\" value=\"%4\">"
               "<input type=submit id=%5 value=\"%6\"></form>")
        .arg(E(page), m_jeton, E(nom), E(valeur), E(id), E(bouton));
}

QString TDataServeur::idSession(int numero, double connexion) const
{
    // Hashes the token, the session number and the connection date, and keeps 32 hexadecimal
    // digits, or 128 bits. interfaces() computes it again at each display to find the session to
    // close, so the date has a fixed format of nine decimals: the same session must give the same
    // text each time.
    return QString::fromLatin1(
        QCryptographicHash::hash((m_jeton + QStringLiteral("|%1|%2").arg(numero).arg(connexion, 0, 'f', 9)).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32));
}

TDataServeur::Reponse TDataServeur::page(int index, const Contexte& c)
{
    switch (index) {
        case 1:
            return menu(c);
        case 2:
            return informations(c);
        case 3:
            return automates(c);
        case 4:
            return suiviAutomate(c);
        case 5:
            return interfaces(c);
        case 6:
            return heure(c);
        case 7:
            return sauvegarde(c);
        case 8:
            return scenarios(c);
        // IndexPage returns 0 for a path without a row, which lands here.
        default:
            return inconnue(c);
    }
}

TDataServeur::Reponse TDataServeur::menu(const Contexte&)
{
    QString corps = QStringLiteral("<P>Bonjour,</P>\r\n");
    const auto& table = TablePages();
    // Starts at 2 to leave out the row of unknown pages and the menu itself. Row 4 gives the link
    // "/suivi-auto.html?1", which opens the first controller.
    for (std::size_t i = 2; i < table.size(); ++i) {
        const Entree& e = table[i];
        corps += (e.saut ? QStringLiteral("<br>") : QString()) + QStringLiteral("\r\n<A href=\"/") +
                 E(e.lien + e.suffixe) + QStringLiteral("\">") + E(e.titre) + QStringLiteral("</A><br>");
    }
    return {table[1].titre, corps};
}

TDataServeur::Reponse TDataServeur::inconnue(const Contexte& c)
{
    return {TablePages()[0].titre, QStringLiteral("<P>Page demandée (") + E(c.chemin) +
                                       QStringLiteral(") inexistante</P><br>") + LienMenu() + LienRafraichir({})};
}

TDataServeur::Reponse TDataServeur::automates(const Contexte&)
{
    auto& s = m_serveur.supervision();
    QString corps;
    int atelier = -1;
    int colonne = 0;
    // Fills a started row with empty cells up to seven and closes it: after nine controllers, the
    // second row has two cells and gets five blanks. After exactly seven, colonne is already back
    // to 0 and nothing is added.
    const auto finRangee = [&] {
        if (colonne > 0) {
            for (; colonne < 7; ++colonne) {
                corps += Cellule(7, {});
            }
            corps += QStringLiteral("</tr>");
        }
        colonne = 0;
    };
    for (int i = 0; i < s.NbAutomate(); ++i) {
        const scenarios::TDBAutomate* a = s.automateDb(i);
        // A new table starts whenever the workshop differs from that of the previous controller,
        // so a workshop whose controllers do not follow each other gets several tables. The test
        // on i opens the first table even if its workshop is -1, the initial value.
        if (a->AtelierAutomate != atelier || i == 0) {
            finRangee();
            if (i > 0) {
                corps += QStringLiteral("</table>");
            }
            atelier = a->AtelierAutomate;
            corps += QStringLiteral("<table border=1 width=\"100%\"><tr>");
            for (int k = 0; k < 7; ++k) {
                corps += CelluleTitre(7, k == 3 ? QStringLiteral("atelier %1").arg(atelier) : QString());
            }
            corps += QStringLiteral("</tr>");
        }
        if (colonne == 0) {
            corps += QStringLiteral("<tr>");
        }
        // Controllers are numbered from 1 on the pages and from 0 in the supervision. Both places
        // of "%1" receive the same number.
        corps += Cellule(7, QStringLiteral("term n°%1 <a href=\"/suivi-auto.html?%1\">(").arg(i + 1) +
                                E(TexteAdresse(*a)) + QStringLiteral(")</a>"));
        if (++colonne == 7) {
            corps += QStringLiteral("</tr>");
            colonne = 0;
        }
    }
    finRangee();
    // Without any controller no table was opened, so there is none to close.
    if (s.NbAutomate() > 0) {
        corps += QStringLiteral("</table>");
    }
    corps += QStringLiteral("<br><br>") + LienMenu() + LienRafraichir(QStringLiteral("automate.html"));
    return {TablePages()[3].titre, corps};
}

// The page's navigation: the unassigned and all frames, the workshops, the workshop's controllers.
QString TDataServeur::navigationSuivi(int selection, const scenarios::TDBAutomate* a) const
{
    const auto& s = m_serveur.supervision();
    const int n = s.NbAutomate();
    QString corps;
    corps +=
        QStringLiteral("<table border=1 width=\"100%\"><tr>") +
        CelluleLien(2, QStringLiteral("Trames non affectées à un automate"), QStringLiteral("suivi-auto.html?-100"),
                    selection == -100) +
        CelluleLien(2, QStringLiteral("Toutes les trames"), QStringLiteral("suivi-auto.html?-101"), selection == -101) +
        QStringLiteral("</tr></table>");
    struct Serie {
        int atelier, premier;
    };
    // One entry per run of controllers of the same workshop, with the page number of the first
    // one. Workshops 1, 1, 2 give {1, 1} and {2, 3}: the link of workshop 2 opens controller 3.
    std::vector<Serie> series;
    for (int i = 0; i < n; ++i) {
        const int at = s.automateDb(i)->AtelierAutomate;
        if (series.empty() || series.back().atelier != at) {
            series.push_back({at, i + 1});
        }
    }
    // Without a controller chosen, the last row lists those of workshop 1, but the workshop is not
    // marked as selected.
    const int atelierChoisi = a != nullptr ? a->AtelierAutomate : 1;
    const int colonnes = static_cast<int>(series.size()) + 1;
    corps += QStringLiteral("<table border=1 width=\"100%\"><tr>");
    for (const Serie& se : series) {
        const QString texte = QStringLiteral("Atelier %1").arg(se.atelier);
        corps += CelluleLien(colonnes, texte, QStringLiteral("suivi-auto.html?%1").arg(se.premier),
                             a != nullptr && se.atelier == atelierChoisi);
    }
    corps += QStringLiteral("</tr></table><table border=1 width=\"100%\"><tr>");
    // Counted in a first pass, because each cell needs the total number of cells from the first
    // one on.
    int dansAtelier = 0;
    for (int i = 0; i < n; ++i) {
        dansAtelier += s.automateDb(i)->AtelierAutomate == atelierChoisi ? 1 : 0;
    }
    for (int i = 0; i < n; ++i) {
        if (s.automateDb(i)->AtelierAutomate == atelierChoisi) {
            corps += CelluleLien(dansAtelier, QStringLiteral("Term %1").arg(i + 1),
                                 QStringLiteral("suivi-auto.html?%1").arg(i + 1), i + 1 == selection);
        }
    }
    corps += QStringLiteral("</tr></table><br>");
    return corps;
}

// The controller chosen: its init button, counters and machines.
QString TDataServeur::detailAutomate(const scenarios::TDBAutomate& automate, int selection, const QString& lienAutomate,
                                     bool initEnvoye) const
{
    const scenarios::TDBAutomate* a = &automate;
    QString corps;
    corps += QStringLiteral("Détail de l'automate n°%1 : ").arg(selection) + lienAutomate +
             QStringLiteral("&nbsp; &nbsp; &nbsp; ") +
             formulaireAction(QStringLiteral("suivi-auto.html?%1").arg(selection), QStringLiteral("action"),
                              QStringLiteral("init"), QStringLiteral("init"), QStringLiteral("B1")) +
             (initEnvoye ? QStringLiteral(" (<b>init envoyé</b>)") : QString()) + QStringLiteral("\r\n<br>");
    corps +=
        QStringLiteral("Dernier coucou : ") +
        (a->DernierCoucou.isValid() ? a->DernierCoucou.toString(QStringLiteral("hh:mm:ss")) : QStringLiteral("aucun")) +
        QStringLiteral("<br>Nb erreur : %1<br>Nb timeout : %2").arg(a->NbErreurScenario).arg(a->NbTimeOut());
    // The date of the last timeout has a meaning once there has been one, so it is left out while
    // the counter is 0.
    if (a->NbTimeOut() > 0) {
        corps += QStringLiteral(" &nbsp; &nbsp; dernier timeout : ") +
                 depuisDateTime(a->DernierTimeOut()).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    corps += QStringLiteral("<br>Résumé : envoi=%1 (réémission=%2), réception=%3 (dont scénario=%4))<br>")
                 .arg(a->NbEnvoi())
                 .arg(a->NbReemission())
                 .arg(a->NbReception())
                 .arg(a->NbScenario);
    // Lines with a negative NPoste are left out of the list and of the count. rang numbers the
    // machines shown from 1, apart from their NPoste. The text is built aside because the total is
    // printed before it.
    int rang = 0;
    QString machines;
    for (const auto& l : a->lignes) {
        if (l->NPoste >= 0) {
            ++rang;
            machines += QStringLiteral(" * machine n°%1 : <b>").arg(rang) + E(l->NomPoste) +
                        QStringLiteral("</b> (%1)<br>").arg(l->NPoste);
        }
    }
    corps += QStringLiteral("Machines sur le terminal : %1<br>").arg(rang) + machines;
    return corps;
}

// The journal lines of the choice: a controller's, the unassigned ones, all.
QString TDataServeur::tracesSuivi(int selection, const scenarios::TDBAutomate* a) const
{
    QString corps;
    // The div opened here is closed by suiviAutomate, after the lines.
    corps += QStringLiteral("<br>Liste des trames : <div class=\"XX\">");
    const auto& journal = m_serveur.journal();
    const std::deque<QString>* lignes = nullptr;
    // A controller numbered above 150 has no list: the pointer stays null and the page shows no
    // lines. The same goes for selection 0 or a number beyond the last controller.
    if (a != nullptr && selection - 1 < 150) {
        lignes = &journal.liste(a->NumeroInterne);
    } else if (selection == -100) {
        lignes = &journal.liste(-1);
    } else if (selection == -101) {
        lignes = &journal.toutes();
    }
    if (lignes != nullptr) {
        for (const QString& l : *lignes) {
            corps += LigneTrace(l) + QStringLiteral("<br>");
        }
    }
    return corps;
}

TDataServeur::Reponse TDataServeur::suiviAutomate(const Contexte& c)
{
    auto& s = m_serveur.supervision();
    const int n = s.NbAutomate();
    const QString premier = c.requete.section(QLatin1Char('&'), 0, 0);
    const bool action = c.action && c.champs.value(QStringLiteral("action")) == QLatin1String("init");
    // An empty query selects controller 1. Otherwise the part before the first "&" must be a
    // number: "3&x" gives 3, "-101" asks for all the lines, and "abc" gives 0, which selects
    // nothing.
    bool nombre = c.requete.isEmpty();
    const int choix = c.requete.isEmpty() ? 1 : premier.toInt(&nombre);
    const int selection = nombre ? choix : 0;  // 0: nothing selected
    // Null for the special selections and for numbers out of range: with 12 controllers, 13 gives
    // null. The rest of the page relies on this pointer rather than on the number.
    const scenarios::TDBAutomate* a = selection >= 1 && selection <= n ? s.automateDb(selection - 1) : nullptr;
    Reponse r{TablePages()[4].titre, {}};
    bool initEnvoye = false;
    if (action && a != nullptr) {
        // Tested before the initialisation: a client without local access gets the refusal page
        // and the controller receives nothing.
        if (!c.local_) {
            return {r.titre, RefusAcces(c.client)};
        }
        m_serveur.initAutomate(selection - 1);
        initEnvoye = true;
        // Makes handleRequest hold the page back by this delay. The rest of the page is still
        // built now.
        r.delaiMs = DelaiActionMs;
    }
    QString& corps = r.corps;
    corps += navigationSuivi(selection, a);
    const QString lienAutomate = a != nullptr ? QStringLiteral("<a href=\"/suivi-auto.html?%1\">").arg(selection) +
                                                    E(TexteAdresse(*a)) + QStringLiteral("</a>")
                                              : QString();
    if (a != nullptr) {
        corps += detailAutomate(*a, selection, lienAutomate, initEnvoye);
    }
    corps += tracesSuivi(selection, a);
    // With a controller chosen, the link to it also reloads the page. Otherwise the refresh link
    // repeats the query, to come back to the same list.
    corps += QStringLiteral("</div><br><br><br>") + LienMenu() +
             LienPage(QStringLiteral("automate.html"), TablePages()[3].titre) +
             (a != nullptr ? QStringLiteral(" (") + lienAutomate + QLatin1Char(')')
                           : LienRafraichir(QStringLiteral("suivi-auto.html?") + c.requete));
    return r;
}

TDataServeur::Reponse TDataServeur::interfaces(const Contexte& c)
{
    auto& liaison = m_serveur.liaison();
    QString corps = QStringLiteral("Nombre d'interfaces connectées : %1<br>").arg(liaison.NbSessions());
    // Stays empty without an admitted action. A session identifier has 32 digits, so an empty
    // value matches none of them and nothing is closed by a simple display.
    const QString fermer = c.action ? c.champs.value(QStringLiteral("fermer")) : QString();
    if (!fermer.isEmpty() && !c.local_) {
        return {TablePages()[5].titre, RefusAcces(c.client)};
    }
    for (int k = 0; k < liaison.NbSessions(); ++k) {
        // The identifier is computed again for each session and compared with the one posted. If
        // the session has ended meanwhile, nothing matches and the page just shows the present
        // list.
        const liaison::TUneInterface* s = liaison.session(k);
        corps += QStringLiteral(" * ") + E(s->Adresse) + QStringLiteral(" - vision atelier=%1 &nbsp; ").arg(s->Atelier);
        const QString id = idSession(s->NumUnique, s->DateConnexion);
        if (id == fermer) {
            corps += QStringLiteral("(<b>fermeture demandée</b>)<br>");
            // This session, not the first of its address: two terminals may share one.
            const_cast<liaison::TUneInterface*>(s)->envoieTexte("DECONNEXION");
        } else {
            corps += QStringLiteral("(") +
                     depuisDateTime(s->DateConnexion).toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) +
                     QStringLiteral(")&nbsp; &nbsp; ") +
                     formulaireAction(QStringLiteral("interface.html"), QStringLiteral("fermer"), id,
                                      QStringLiteral("fermer"), QStringLiteral("I%1").arg(s->NumUnique)) +
                     QStringLiteral("<br>");
        }
    }
    // Includes the connection that asks for this page, since suitClient adds it before the page is
    // built.
    corps += QStringLiteral("<br><br>Nombre de connexion HTTP : %1<br>").arg(m_clients.size());
    for (QTcpSocket* s : m_clients) {
        corps += QStringLiteral(" * ") + E(SansPrefixeV6(s->peerAddress()).toString()) + QStringLiteral("<br>");
    }
    corps += QStringLiteral("<br>") + LienMenu() + LienRafraichir(QStringLiteral("interface.html"));
    return {TablePages()[5].titre, corps};
}

QString TDataServeur::adresseServeur() const
{
    // The first IPv4 address that is not a loopback one, in the order given by the system. On a
    // machine with several network cards it may not be the one the client used.
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            return a.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

TDataServeur::Reponse TDataServeur::informations(const Contexte& c)
{
    auto& s = m_serveur.supervision();
    auto& liaison = m_serveur.liaison();
    int machines = 0;
    int envois = 0;
    int reemissions = 0;
    // The supervision's counters are kept per controller; the totals of the page are added up here
    // at each display.
    for (int i = 0; i < s.NbAutomate(); ++i) {
        machines += s.automateDb(i)->NbLigneAutomate();
        envois += s.automateDb(i)->NbEnvoi();
        reemissions += s.automateDb(i)->NbReemission();
    }
    QStringList l;
    l << QStringLiteral("Adresse serveur : ") + adresseServeur()
      << QStringLiteral("Port serveur : %1").arg(s.PortListen())
      << QStringLiteral("Démarrage serveur : ") + TexteDateHeure(m_serveur.demarrage())
      << QStringLiteral("Automates connectés : ") +
             (s.BlocageTraitement() ? QStringLiteral("non") : QStringLiteral("oui"))
      << QStringLiteral("Numéro supervision : %1").arg(s.NumSupervision) << QString()
      << QStringLiteral("Nombre d'automates : %1 <a href=\"/automate.html\">(détail)</a>").arg(s.NbAutomate())
      << QStringLiteral("Nombre de machines : %1").arg(machines)
      << QStringLiteral("Nombre d'ateliers : %1").arg(liaison.ateliers().size())
      << QStringLiteral("Nombre d'états existants : %1").arg(s.etatsPostesLus().size()) << QString()
      << QStringLiteral("Nombre d'interfaces connectées : %1 <a href=\"/interface.html\">(détail)</a>")
             .arg(liaison.NbSessions())
      << QString() << QStringLiteral("Nombre de trames maxi en attente : %1").arg(s.NbTrameMaxiMemo())
      << QStringLiteral("Attente d'envoi : %1 mots, %2 chaines, %3 réceptions")
             .arg(s.nbAutomatesAvecCommandes())
             .arg(s.nbTextesEnFile())
             .arg(s.nbTramesEnFile())
      << QStringLiteral("Nombre d'envoi (total) : %1").arg(envois)
      << QStringLiteral("Nombre de réémission : %1").arg(reemissions)
      << QStringLiteral("Nombre de time out : %1").arg(s.NbTimeOut());
    QString corps = l.join(QStringLiteral("<br>")) + QStringLiteral("<br>");
    // Any query shows all the lines, whatever its value; without one, the list is that of the
    // lines filed under -1.
    const bool toutes = !c.requete.isEmpty();
    corps +=
        QStringLiteral("<table border=1 width=\"100%\"><tr>") +
        CelluleLien(2, QStringLiteral("Trames non affectées à un automate"), QStringLiteral("Informations"), !toutes) +
        CelluleLien(2, QStringLiteral("Toutes les trames"), QStringLiteral("Informations?1"), toutes) +
        QStringLiteral("</tr></table><br><div class=\"XX\">");
    const auto& journal = m_serveur.journal();
    for (const QString& ligne : toutes ? journal.toutes() : journal.liste(-1)) {
        corps += LigneTrace(ligne) + QStringLiteral("<br>");
    }
    corps += QStringLiteral("</div><br>") + LienMenu() + LienRafraichir(QStringLiteral("Informations"));
    return {TablePages()[2].titre, corps};
}

TDataServeur::Reponse TDataServeur::heure(const Contexte& c)
{
    Reponse r{TablePages()[6].titre,
              QStringLiteral("<P>") + TexteDateHeure(QDateTime::currentDateTime()) + QStringLiteral("</P>")};
    // The browser reloads the page every second at the address SuiteHeure derives from the query.
    // That address is escaped because the query comes from the client.
    r.tete = QStringLiteral("<meta http-equiv=\"refresh\" content=\"1; URL=") + E(SuiteHeure(c.requete)) +
             QStringLiteral("\">");
    return r;
}

TDataServeur::Reponse TDataServeur::sauvegarde(const Contexte& c)
{
    const QString titre = TablePages()[7].titre;
    if (c.action && c.champs.value(QStringLiteral("action")) == QLatin1String("forcer")) {
        // Forcing the backup is an action: from the plant's network only.
        if (!c.local_) {
            return {titre, RefusAcces(c.client)};
        }
        m_serveur.forceSauvegarde();
        // Sends the browser back to the page with a GET, so that reloading it afterwards does not
        // post the action again. The document is complete in itself, hence brut.
        Reponse r{titre, QStringLiteral("<HTML><HEAD><meta http-equiv=\"refresh\" content=\"0; URL=sauve.html\"></HEAD>"
                                        "<BODY>redirection</BODY></HTML>")};
        r.brut = true;
        return r;
    }
    const bool bloque = m_serveur.supervision().BlocageTraitement();
    QString corps;
    if (bloque) {
        corps += QStringLiteral("<br><font color=#DD0000>ATTENTION : SAUVEGARDE EN COURS</font><br><br>");
    }
    corps += QStringLiteral("Sauvegarde active : ") +
             (m_serveur.sauveRestaure() ? QStringLiteral("oui") : QStringLiteral("non")) +
             QStringLiteral("<br>Prochaine sauvegarde : ") + TexteDateHeure(m_serveur.prochaineSauvegarde()) +
             QStringLiteral("<br>Script après sauvegarde : ") + E(m_serveur.scriptApresSauvegarde()) +
             QStringLiteral("<br>");
    // At -100 neither the result nor the transactions are shown. Any other value goes through
    // TexteResultat.
    if (m_serveur.resultatSauvegarde() != -100) {
        QStringList lignes;
        for (const QString& l : m_serveur.transactionsSauvegarde()) {
            lignes << E(l);
        }
        corps += QStringLiteral("Résultat dernier backup : %1<br>")
                     .arg(E(serveur::TFormSauveRestaure::TexteResultat(m_serveur.resultatSauvegarde()))) +
                 QStringLiteral("Etat des transactions juste avant la sauvegarde :<br> &nbsp; &nbsp; &nbsp; ") +
                 lignes.join(QStringLiteral("<br> &nbsp; &nbsp; &nbsp; "));
    }
    corps += QStringLiteral("<br><br>");
    // Leaving out the button is for display; the access is tested again above when the form comes
    // back.
    if (!bloque && c.local_) {
        // The distance counts on both sides of the planned time: the warning replaces the button
        // from 60 seconds before to 60 seconds after. An invalid date gives a distance of 0, and
        // so the warning too.
        const qint64 ecart = std::abs(QDateTime::currentDateTime().secsTo(m_serveur.prochaineSauvegarde()));
        corps += ecart <= 60 ? QStringLiteral("<font color=#DD0000>Sauvegarde dans moins d'une minute</font>")
                             : formulaireAction(
                                   QStringLiteral("sauve.html"), QStringLiteral("action"), QStringLiteral("forcer"),
                                   QStringLiteral("Forcer Sauvegarde/restauration"), QStringLiteral("SAUVE"));
    }
    return {titre, QStringLiteral("<P>") + corps + QStringLiteral("</P>")};
}

TDataServeur::Reponse TDataServeur::scenarios(const Contexte& c)
{
    const QString titre = TablePages()[8].titre;
    // Here the reading itself is reserved, not just an action: the test comes before the file is
    // opened, and before its path could appear in the page.
    if (!c.local_) {
        return {titre, RefusAcces(c.client)};
    }
    const QString chemin = QDir(m_serveur.dossierScripts()).filePath(QStringLiteral("Scenario.txt"));
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {titre, QStringLiteral("<P>Fichier %1 introuvable.</P>").arg(E(chemin))};
    }
    QString corps;
    // The first line and each line that follows an empty one are titles, in bold. With "A", "b",
    // "", "C", the lines A and C are bold. After several empty lines, the next text is still a
    // title.
    bool titreSuivant = true;
    QTextStream flux(&f);
    while (!flux.atEnd()) {
        const QString ligne = flux.readLine();
        corps += titreSuivant ? QStringLiteral("<b>") + E(ligne) + QStringLiteral("</b><br>") : E(ligne) + "<br>";
        titreSuivant = ligne.isEmpty();
    }
    return {titre, QStringLiteral("<P>") + corps + QStringLiteral("</P>")};
}

}  // namespace velt::serveur
