// The status pages and the terminals' file service of the server on the demo
// database: through curl on loopback, and in headless Chromium.
#include "serveurdemo.h"

#include "dataserveur.h"
#include "liaisoninterface.h"
#include "pagesweb.h"
#include "testing/curl.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace velt;

namespace {

using test::attend;
using test::ServeurDemo;

// The page rules are called directly here with no server running, so a failure points at the rule
// itself and not at the network or the demo database.
TEST(PagesWeb, TheLocalNetworkCheckAndTheSmallRules)
{
    using namespace services::web;
    struct Cas {
        const char* client;
        const char* serveur;
        bool admis;
    };
    const Cas cas[] = {
        {"192.168.1.20", "192.168.1.5", true},
        {"192.168.2.20", "192.168.1.5", false},
        {"127.0.0.5", "192.168.1.5", true},
        {"::1", "::1", true},
        {"10.0.0.7", "10.0.0.1", true},
        {"", "192.168.1.5", false},
        // This machine over IPv6, or IPv4 written as IPv6.
        {"::1", "192.168.1.5", true},
        {"::ffff:127.0.0.1", "192.168.1.5", true},
        {"::ffff:192.168.1.20", "::ffff:192.168.1.5", true},
        {"::ffff:192.168.2.20", "192.168.1.5", false},
        {"fe80::1", "192.168.1.5", false},
    };
    for (const Cas& c : cas) {
        // The pair of addresses is added to the message because the loop would otherwise not say
        // which row failed.
        EXPECT_EQ(AccesLocal(c.client, c.serveur), c.admis) << c.client << " / " << c.serveur;
    }
    // The clock page counts down through its own address: no parameter starts at 9, encore=5 leads
    // to encore=4, and 0 leads back to the menu. Text that is not a number also ends at the menu,
    // so a mistyped address cannot keep the page reloading.
    EXPECT_EQ(SuiteHeure(""), "heure.html?encore=9");
    EXPECT_EQ(SuiteHeure("encore=5"), "heure.html?encore=4");
    EXPECT_EQ(SuiteHeure("encore=0"), "index.html");
    EXPECT_EQ(SuiteHeure("encore=x"), "index.html");
    // Seconds are dropped from the result: forced at 10:15:40, the backup is due at 10:16:00, only
    // 20 seconds later.
    EXPECT_EQ(SauvegardeForcee(QDateTime(QDate(2026, 12, 14), QTime(10, 15, 40))),
              QDateTime(QDate(2026, 12, 14), QTime(10, 16)));
    // A leading percent sign followed by one character selects a colour, and both are removed from
    // the text shown: code 255 gives red and code 2 green. The rest of the line is escaped before
    // it goes inside the font tag, so "<b>" is shown as text while the tag itself still works.
    EXPECT_EQ(LigneTrace(QStringLiteral("%") + QChar(255) + "a <b>"), "* <font color=\"#FF0000\">a &lt;b&gt;</font>");
    EXPECT_EQ(LigneTrace(QStringLiteral("%") + QChar(2) + "x"), "* <font color=\"#008000\">x</font>");
    EXPECT_EQ(LigneTrace("plain & simple"), "* plain &amp; simple");
    // The address is escaped as well, since it is written into the page like any other text.
    EXPECT_EQ(RefusAcces("<x>"), "<P>Accès à la page non autorisé avec l'adresse &lt;x&gt;");
}

// The ports are taken before the demo server starts, and the two listeners stay open until the end
// of the test, so that both of the server's own attempts to listen must fail.
TEST(PagesWeb, APortTakenIsSaidWithABeepAndTheServerGoesOn)
{
    QTcpServer http;
    QTcpServer ftp;
    ASSERT_TRUE(http.listen(QHostAddress::LocalHost));
    ASSERT_TRUE(ftp.listen(QHostAddress::LocalHost));
    ServeurDemo demo;
    demo.parametres.EcritChaine({}, "PortHTTP", QString::number(http.serverPort()));
    demo.parametres.EcritChaine({}, "PortFTP", QString::number(ftp.serverPort()));
    demo.parametres.EcritChaine({}, "AdresseEcouteWeb", "127.0.0.1");
    int bips = 0;
    // The beep is replaced before the start because the failures happen during it; a hook set
    // afterwards would count nothing.
    demo.serveur->passes().bip = [&bips] { ++bips; };
    ASSERT_TRUE(demo.demarreAvecAutomate());
    const QString jour = demo.jour();
    // The count is 2 because the HTTP port and the FTP port are both taken, and the journal uses
    // the same wording for either.
    EXPECT_EQ(jour.count(QStringLiteral("ERREUR : écoute HTTP impossible : ")), 2) << jour.toStdString();
    EXPECT_GE(bips, 2);
    EXPECT_TRUE(demo.attendJournal(QStringLiteral("Term = 1")));  // the controllers are served all the same
}

// The demo server with its pages and file service on free ports.
struct Web : ::testing::Test {
    ServeurDemo demo;
    quint16 http = 0;

    void SetUp() override
    {
        // Port 0 lets the system choose a free port, so runs side by side do not collide. The real
        // HTTP port is read back once the server has started.
        demo.parametres.EcritChaine({}, "PortHTTP", "0");
        demo.parametres.EcritChaine({}, "PortFTP", "0");
        // Both address families, so that a client from outside the plant's
        // network can be played by IPv6's loopback.
        demo.parametres.EcritChaine({}, "AdresseEcouteWeb", "::");
        demo.parametres.EcritChaine({}, "DossierTravailFTP", dossierFtp.path());
        ASSERT_TRUE(demo.demarreAvecAutomate());
        // A port of 0 at this point means that nothing is listening. The fatal check in SetUp then
        // keeps the test body from running against a dead address.
        http = demo.serveur->web().portHttp();
        ASSERT_NE(http, 0);
        // A machine of this test box has no address outside its loopback: a
        // client over IPv6's loopback plays one from outside the plant's network.
        demo.serveur->web().accesLocal = [](const QString& client, const QString& serveur) {
            return client != QStringLiteral("::1") && services::web::AccesLocal(client, serveur);
        };
    }
    QString url(const QString& chemin, bool v6 = false) const
    {
        // An IPv6 address needs brackets in a URL, or its colons would be read as the start of the
        // port. The path must be filled in last: an encoded path such as "%3Cscript" inserted
        // earlier would have its "%3" taken for a placeholder by a later arg().
        return QStringLiteral("http://%1:%2/%3").arg(v6 ? "[::1]" : "127.0.0.1").arg(http).arg(chemin);
    }
    // Fetches a page with curl while the callback keeps the demo's network moving. The check is on
    // curl's exit code, which is 0 for a page of refusal too, so callers must look at the text. It
    // is an EXPECT because a fatal gtest check cannot be used in a function that returns a value.
    QByteArray get(const QString& chemin, bool v6 = false, QStringList extra = {})
    {
        QByteArray page;
        EXPECT_EQ(test::Curl(extra << (v6 ? "-6" : "-4") << url(chemin, v6), &page, [this] { demo.reseau->pas(); }), 0)
            << chemin.toStdString();
        return page;
    }
    // An action as a page's form posts it; `jeton` empty: the page's own.
    QByteArray post(const QString& chemin, const QString& champs, bool v6 = false, QStringList extra = {})
    {
        // The --data option turns the request into a form POST. Nothing is added to the fields, so
        // a caller that wants the action accepted must put the token in them.
        return get(chemin, v6, extra << "--data" << champs);
    }
    // The token the pages put in their forms.
    QString jeton()
    {
        static const QRegularExpression re(QStringLiteral("name=jeton value=\"([0-9a-f]+)\""));
        // Returns an empty string when the page holds no token, which is why the caller checks the
        // length before using it.
        return re.match(QString::fromUtf8(get("sauve.html"))).captured(1);
    }
    QTemporaryDir dossierFtp;
};

TEST_F(Web, PagesTheirTextsAndTheirEscaping)
{
    QByteArray entetes;
    // Headers go to standard output and the body is thrown away, so the checks below cannot be
    // satisfied by text in the page.
    test::Curl({"-4", "-D", "-", "-o", "/dev/null", url("")}, &entetes);
    EXPECT_TRUE(entetes.contains("Pragma: no-cache")) << entetes.toStdString();
    EXPECT_TRUE(entetes.contains("Expires: -1"));
    const QString menu = QString::fromUtf8(get(""));
    EXPECT_TRUE(menu.contains("<title>Menu</title>"));
    EXPECT_TRUE(
        menu.contains("<P>Bonjour,</P>\r\n\r\n<A href=\"/Informations\">Général</A><br><br>\r\n<A "
                      "href=\"/automate.html\">Liste des automates</A><br>"))
        << menu.toStdString();
    EXPECT_TRUE(menu.contains("<A href=\"/suivi-auto.html?1\">Suivi des automates</A>"));
    // Page names are matched without regard to case. The whole page is compared, so the menu must
    // not hold anything that changes from one request to the next.
    EXPECT_EQ(QString::fromUtf8(get("INDEX.HTML")), menu);

    // The server decodes the path and then repeats it in its answer. The test needs both halves:
    // the escaped form present and the raw tag absent.
    const QString inconnue = QString::fromUtf8(get("%3Cscript%3Ealert(1)%3C/script%3E"));
    EXPECT_TRUE(inconnue.contains("<P>Page demandée (/&lt;script&gt;alert(1)&lt;/script&gt;) inexistante</P>"))
        << inconnue.toStdString();
    EXPECT_FALSE(inconnue.contains("<script>alert"));

    const QString liste = QString::fromUtf8(get("automate.html"));
    EXPECT_TRUE(liste.contains("atelier 1"));
    EXPECT_TRUE(liste.contains("term n°1 <a href=\"/suivi-auto.html?1\">(127.0.0.2)</a>")) << liste.toStdString();

    const QString info = QString::fromUtf8(get("Informations"));
    EXPECT_TRUE(info.contains(QStringLiteral("Nombre d'automates : %1").arg(demo.serveur->supervision().NbAutomate())));
    EXPECT_TRUE(info.contains("Automates connectés : oui"));
    // The states the terminals get, whether or not a controller asked for them yet.
    const int etats = test::litValeur(demo.serveur->connexion(), "SELECT COUNT(*) FROM SP_ETAT_POSTE").toInt();
    ASSERT_GT(etats, 0);
    EXPECT_TRUE(info.contains(QStringLiteral("Nombre d'états existants : %1").arg(etats))) << info.toStdString();

    // A number that cannot be read gives the page without its detail section, not an error.
    const QString lettres = QString::fromUtf8(get("suivi-auto.html?abc"));
    EXPECT_FALSE(lettres.contains("Détail de l'automate"));
    EXPECT_TRUE(lettres.contains("raffraichir"));
    const QString detail = QString::fromUtf8(get("suivi-auto.html?1"));
    EXPECT_TRUE(detail.contains("Détail de l'automate n°1 : "));
    EXPECT_TRUE(detail.contains("* machine n°1 : <b>Presse 250 T n°1</b> (101)<br>"));

    const QString horloge = QString::fromUtf8(get("heure.html?encore=0"));
    EXPECT_TRUE(horloge.contains("<meta http-equiv=\"refresh\" content=\"1; URL=index.html\">"));

    // The scenario results file, read as text: a name in it stays text.
    QFile f(QDir(demo.serveur->dossierScripts()).filePath("Scenario.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Scénarios\nTopCycle <3>\n\nFin\n");
    // The file is closed before the page is asked for, so that what was written has left the
    // buffer and the server can read it.
    f.close();
    const QString resultats = QString::fromUtf8(get("scenario.html"));
    // Each line ends in a break and the empty line gives a break alone. In this sample the first
    // line and the one after the empty line come out in bold.
    EXPECT_TRUE(resultats.contains("<P><b>Scénarios</b><br>TopCycle &lt;3&gt;<br><br><b>Fin</b><br></P>"))
        << resultats.toStdString();
}

TEST_F(Web, ActionsFromThePlantsNetworkOnlyAndWithoutBlockingTheServer)
{
    // From outside the plant's network (IPv6 loopback here): refused, and nothing done.
    QByteArray dehors;
    if (test::Curl({"-6", url("scenario.html", true)}, &dehors) != 0) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    EXPECT_TRUE(dehors.contains("<P>Accès à la page non autorisé avec l'adresse ::1")) << dehors.toStdString();
    const QDateTime avant = demo.serveur->prochaineSauvegarde();
    // The token is fetched over IPv4, where pages are allowed, and is a valid one. The refusals
    // over IPv6 that follow are therefore due to the address alone.
    const QString j = jeton();
    ASSERT_EQ(j.size(), 32) << j.toStdString();
    EXPECT_TRUE(post("sauve.html", "jeton=" + j + "&action=forcer", true).contains("non autorisé"));
    EXPECT_EQ(demo.serveur->prochaineSauvegarde(), avant);
    EXPECT_TRUE(post("suivi-auto.html?1", "jeton=" + j + "&action=init", true).contains("non autorisé"));
    // The journal writes "MR7=1" when a controller is initialised; register 7 is read in the
    // simulator further down for the same action.
    EXPECT_FALSE(demo.jour().contains("MR7=1"));

    // From the plant, but not from these pages: a link followed, a form of
    // another site, a page of another site posting with no token.
    const QString avantJour = demo.jour();
    get("sauve.html?forcer");
    get("suivi-auto.html?1&envoi_init");
    QByteArray code;
    // The token is right and only the Origin header is foreign, so this 403 shows that the origin
    // is checked on its own. The body is discarded and curl prints just the status code.
    test::Curl({"-4", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--data", "jeton=" + j + "&action=forcer", "-H",
                "Origin: http://intrus.example", url("sauve.html")},
               &code, [this] { demo.reseau->pas(); });
    EXPECT_EQ(code, "403");
    // The reverse case: no Origin header and no token, so the missing token is enough for a
    // refusal.
    test::Curl({"-4", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--data", "action=forcer", url("sauve.html")},
               &code, [this] { demo.reseau->pas(); });
    EXPECT_EQ(code, "403");
    EXPECT_EQ(demo.serveur->prochaineSauvegarde(), avant);
    EXPECT_FALSE(demo.jour().contains("MR7=1"));
    EXPECT_TRUE(demo.jour().contains("Action http refusée (origine ou jeton)"));

    // From the plant, the page's form: the controller is initialised; the page
    // comes after a second, and the controller is served meanwhile.
    const QString detail = QString::fromUtf8(get("suivi-auto.html?1"));
    EXPECT_TRUE(detail.contains("<form method=post action=\"/suivi-auto.html?1\"")) << detail.toStdString();
    QElapsedTimer chrono;
    chrono.start();
    const QString init = QString::fromUtf8(post("suivi-auto.html?1", "jeton=" + j + "&action=init", false,
                                                {"-H", QStringLiteral("Origin: http://127.0.0.1:%1").arg(http)}));
    // The answer is held back for about a second; 900 ms leaves room for timer inaccuracy. An
    // answer sent at once would fail here.
    EXPECT_GE(chrono.elapsed(), 900);
    EXPECT_TRUE(init.contains(" (<b>init envoyé</b>)")) << init.toStdString();
    // The page can arrive before the controller has received its order, so the network is stepped
    // until register 7 reads 1.
    EXPECT_TRUE(attend([&] {
        demo.reseau->pas();
        return demo.sim.automates()[0].image.registre(7) == 1;
    }));
    // The backup forced: a minute ahead, and a redirection.
    const QString force = QString::fromUtf8(post("sauve.html", "jeton=" + j + "&action=forcer"));
    EXPECT_TRUE(force.contains("content=\"0; URL=sauve.html\"") && force.contains("redirection"));
    EXPECT_TRUE(demo.jour().contains("Forçage de la sauvegarde/restauration à "));
    EXPECT_NE(demo.serveur->prochaineSauvegarde(), avant);

    // A terminal connected; closing it from the page sends it "DECONNEXION".
    // The form names the session by an id that its number does not give away.
    QTcpSocket terminal;
    terminal.connectToHost(QHostAddress::LocalHost, demo.portInterface);
    ASSERT_TRUE(attend([&] { return demo.serveur->liaison().NbSessions() == 1; }));
    const int numero = demo.serveur->liaison().session(0)->NumUnique;
    const QString liste = QString::fromUtf8(get("interface.html"));
    EXPECT_TRUE(liste.contains("Nombre d'interfaces connectées : 1<br>"));
    // The session number appears in the page as the element's id, while the form's value is a
    // separate string of 32 hexadecimal digits.
    EXPECT_TRUE(liste.contains(QStringLiteral("id=I%1 value=\"fermer\"").arg(numero))) << liste.toStdString();
    static const QRegularExpression champFermer(QStringLiteral("name=\"fermer\" value=\"([0-9a-f]+)\""));
    const QString id = champFermer.match(liste).captured(1);
    ASSERT_EQ(id.size(), 32);
    QByteArray recu;
    // Bytes are accumulated because TCP may deliver the word in several pieces.
    QObject::connect(&terminal, &QTcpSocket::readyRead, [&] { recu += terminal.readAll(); });
    // The visible session number is tried first and must not close anything. The session is still
    // open for the next post, which uses the real id.
    EXPECT_FALSE(post("interface.html", "jeton=" + j + "&fermer=" + QString::number(numero)).contains("fermeture"));
    const QString ferme = QString::fromUtf8(post("interface.html", "jeton=" + j + "&fermer=" + id));
    EXPECT_TRUE(ferme.contains("(<b>fermeture demandée</b>)<br>"));
    EXPECT_TRUE(attend([&] { return recu.contains("DECONNEXION"); }));
}

TEST_F(Web, TheFileServiceForTheControllersTerminals)
{
    const quint16 ftp = demo.serveur->web().ftp().port();
    ASSERT_NE(ftp, 0);
    QTemporaryDir client;
    QFile f(client.filePath("etiquette.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("format 3");
    f.close();
    const QString racine = QStringLiteral("ftp://127.0.0.1:%1/").arg(ftp);
    // From the controller's address: accepted; the line goes to its own list.
    ASSERT_EQ(test::Curl({"--interface", "127.0.0.2", "--user", "terminal:", "-T", f.fileName(), racine}, nullptr,
                         [this] { demo.reseau->pas(); }),
              0);
    EXPECT_TRUE(QFile::exists(dossierFtp.filePath("etiquette.txt")));
    // The journal keeps a list per controller, and the first controller is at index 0 although the
    // pages call it number 1.
    const auto& liste = demo.serveur->journal().liste(0);
    EXPECT_TRUE(std::any_of(liste.begin(), liste.end(), [](const QString& l) { return l.contains("FTP < STOR"); }));
    // From elsewhere: refused at the connection (a "530" greeting, a weird reply to curl).
    EXPECT_EQ(test::Curl({"--interface", "127.0.0.1", "--user", "terminal:", racine}), 8);
}

// Chromium driven through chromedriver's HTTP interface.
class Chromium {
public:
    // Starts the driver and opens a browser session. It returns false when a program is missing or
    // no session could be opened, and the test is then skipped instead of failed.
    bool demarre()
    {
        const QString pilote = QStandardPaths::findExecutable("chromedriver");
        if (pilote.isEmpty() || QStandardPaths::findExecutable("chromium").isEmpty()) {
            return false;
        }
        m_port = test::portTcpLibre();
        m_pilote.start(pilote, {QStringLiteral("--port=%1").arg(m_port)});
        if (!m_pilote.waitForStarted()) {
            return false;
        }
        // Chromium will not run as root with its sandbox on, as often happens in containers, hence
        // --no-sandbox. The fixed window size keeps screenshots comparable.
        QJsonObject options{
            {"binary", QStandardPaths::findExecutable("chromium")},
            {"args", QJsonArray{"--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,800"}}};
        QJsonObject capacites{
            {"capabilities", QJsonObject{{"alwaysMatch", QJsonObject{{"goog:chromeOptions", options}}}}}};
        // A started process is not yet listening. Until it is, the call yields an empty object and
        // so an empty session id; the loop tries up to 50 times with 100 ms between tries, about 5
        // seconds of pauses.
        for (int essai = 0; essai < 50 && m_session.isEmpty(); ++essai) {
            const QJsonObject r = appel("POST", "/session", capacites);
            m_session = r.value("value").toObject().value("sessionId").toString();
            if (m_session.isEmpty()) {
                QThread::msleep(100);
            }
        }
        return !m_session.isEmpty();
    }
    ~Chromium()
    {
        // The session is ended first so that the driver closes the browser, since killing the
        // driver alone could leave Chromium running. This call runs `pendant` again, so whatever
        // that function captures must outlive this object.
        if (!m_session.isEmpty()) {
            appel("DELETE", "/session/" + m_session, {});
        }
        m_pilote.kill();
        m_pilote.waitForFinished();
    }
    void va(const QString& url) { appel("POST", "/session/" + m_session + "/url", QJsonObject{{"url", url}}); }
    void clique(const QString& id)
    {
        // The driver answers with an object holding a single entry, whose key is a fixed
        // identifier from the WebDriver standard. Taking the first value avoids spelling that key
        // out. The caller learns whether the click worked from the page that follows.
        const QJsonObject e = appel("POST", "/session/" + m_session + "/element",
                                    QJsonObject{{"using", "css selector"}, {"value", "#" + id}});
        const QString element = e.value("value").toObject().begin().value().toString();
        appel("POST", "/session/" + m_session + "/element/" + element + "/click", QJsonObject{});
    }
    QString source() { return appel("GET", "/session/" + m_session + "/source", {}).value("value").toString(); }
    void capture(const QString& fichier)
    {
        // The driver sends the picture as base64 text inside its JSON answer.
        const QByteArray png = QByteArray::fromBase64(
            appel("GET", "/session/" + m_session + "/screenshot", {}).value("value").toString().toLatin1());
        QFile f(fichier);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(png);
        }
    }
    // Each call waits with the event loop running: the server answers from this thread.
    std::function<void()> pendant;

private:
    // Sends one WebDriver command and waits for its answer without blocking the thread. A blocking
    // wait would lock up: the driver waits for the page, and the page is served from this same
    // thread. After 30 seconds, or on an answer that is not JSON, the caller gets an empty object.
    QJsonObject appel(const QByteArray& methode, const QString& chemin, const QJsonObject& corps)
    {
        QNetworkRequest r(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(chemin)));
        r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reponse =
            m_reseau.sendCustomRequest(r, methode, methode == "GET" ? QByteArray() : QJsonDocument(corps).toJson());
        QElapsedTimer t;
        t.start();
        while (!reponse->isFinished() && t.elapsed() < 30000) {
            // Events are handled for at most 20 ms at a time, so that `pendant` is called
            // regularly and the simulated controllers keep moving.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (pendant) {
                pendant();
            }
        }
        const QJsonObject o = QJsonDocument::fromJson(reponse->readAll()).object();
        reponse->deleteLater();
        return o;
    }
    QProcess m_pilote;
    QNetworkAccessManager m_reseau;
    quint16 m_port = 0;
    QString m_session;
};

// Careless and hostile clients of the pages: a head that never ends, a body
// too large, a request that never completes, too many connections. Each is
// answered and closed; the pages still answer, and the controllers too.
TEST_F(Web, RequestsBeyondTheirBoundsAreRefusedAndClosed)
{
    auto& ecoute = demo.serveur->web().ecouteHttp();
    // The limits are lowered on the running server so that the test reaches them quickly: an
    // unfinished request is given up after 300 ms, well within the 5 seconds that `envoie` waits.
    ecoute.DelaiRequeteMs = 300;
    ecoute.ConnexionsParAdresseMax = 4;
    // Sends raw bytes, which curl would not do for malformed requests, and returns all that was
    // received until the server closed the connection or the wait ran out.
    const auto envoie = [this](const QByteArray& octets, int attenteMs = 5000) {
        QTcpSocket s;
        s.connectToHost(QHostAddress("127.0.0.1"), http);
        // This blocking wait is harmless although the server shares the thread: the system
        // completes the connection from the listening queue before the server accepts it.
        EXPECT_TRUE(s.waitForConnected(3000));
        s.write(octets);
        QByteArray recu;
        test::attend(
            [&] {
                demo.reseau->pas();
                recu += s.readAll();
                return s.state() == QAbstractSocket::UnconnectedState;
            },
            attenteMs);
        // The last read picks up bytes that arrived after the final poll.
        return recu + s.readAll();
    };
    // The head has no closing blank line, so it is its size, over 64 KB, that must end the
    // request.
    EXPECT_TRUE(envoie("GET /index.html HTTP/1.1\r\nX-Long: " + QByteArray(64 * 1024, 'a')).startsWith("HTTP/1.1 431"));
    // The announced body is 1,000,000 bytes but only 614,400 are sent, so the refusal has to come
    // before the body is complete.
    EXPECT_TRUE(envoie("POST /sauve.html HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000000\r\n\r\n" +
                       QByteArray(600 * 1024, 'b'))
                    .startsWith("HTTP/1.1 413"));
    EXPECT_TRUE(envoie("GET /index.html HTTP/1.1\r\nHost: 127").startsWith("HTTP/1.1 408"));
    // Four held open from one address: the fifth is refused at once.
    std::vector<std::unique_ptr<QTcpSocket>> ouvertes;
    for (int i = 0; i < 4; ++i) {
        ouvertes.push_back(std::make_unique<QTcpSocket>());
        ouvertes.back()->connectToHost(QHostAddress("127.0.0.1"), http);
        ASSERT_TRUE(ouvertes.back()->waitForConnected(3000));
    }
    // A client sees its connection open before the server has accepted it. Without this wait the
    // fifth could arrive while fewer than four are counted, and be served.
    ASSERT_TRUE(attend([&] { return ecoute.connexions() >= 4; }));
    EXPECT_TRUE(envoie("GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").startsWith("HTTP/1.1 503"));
    ouvertes.clear();
    // The count must fall back to zero first, because the request below comes from the same
    // address and would otherwise meet the same limit.
    ASSERT_TRUE(attend([&] { return ecoute.connexions() == 0; }));
    // The pages answer as before.
    EXPECT_TRUE(get("index.html").contains("Bonjour"));
}

TEST_F(Web, TheInitButtonWorksInABrowser)
{
    Chromium navigateur;
    // This is set before the start because opening the session already goes through the waiting
    // loop.
    navigateur.pendant = [this] { demo.reseau->pas(); };
    if (!navigateur.demarre()) {
        GTEST_SKIP() << "chromium and chromedriver are not installed (scripts/install-deps.sh installs them)";
    }
    const QString dossier = qEnvironmentVariable("VELT_BUILD_DIR");
    navigateur.va(url(""));
    EXPECT_TRUE(navigateur.source().contains("Bonjour,"));
    navigateur.capture(QDir(dossier).filePath("web-menu.png"));
    navigateur.va(url("suivi-auto.html?1"));
    EXPECT_TRUE(navigateur.source().contains("Détail de l'automate n°1"));
    // The browser submits the form itself, with the token from the page and its own Origin header,
    // which the curl tests have to supply by hand.
    navigateur.clique("B1");
    // Each poll is a full driver call that runs the event loop, so the server can finish its
    // delayed answer meanwhile. The 15 seconds allow for a slow browser.
    EXPECT_TRUE(attend([&] { return navigateur.source().contains("init envoyé"); }, 15000));
    EXPECT_TRUE(attend([&] {
        demo.reseau->pas();
        return demo.sim.automates()[0].image.registre(7) == 1;
    }));
    navigateur.capture(QDir(dossier).filePath("web-suivi-automate.png"));
}

}  // namespace
