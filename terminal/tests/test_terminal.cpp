// The terminal against the tracking server on loopback, on the demo database,
// with the controller simulator.
#include "cadremachine.h"
#include "enregistrements.h"
#include "fenetreinfoof.h"
#include "fenetreinterface.h"
#include "infoligne.h"
#include "messages.h"
#include "reseau.h"
#include "serveursuivi.h"
#include "serveurterminal.h"
#include "settings/parametres.h"
#include "simulateur.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

using namespace velt;

namespace {

using test::attend;
using Terminal = test::Terminal;

// A server of the test's own that greets each terminal and answers it.
class FauxServeur {
public:
    // Port 0 lets the system pick a free port, which port() then reports, so tests need no fixed
    // number. Each new socket is recorded in connexions before the greeting runs; the size of that
    // list is therefore the number of times the terminal has connected. The sockets belong to
    // m_serveur and go with it.
    explicit FauxServeur(std::function<void(QTcpSocket*)> accueil) : m_accueil(std::move(accueil))
    {
        m_serveur.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_serveur, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = m_serveur.nextPendingConnection();
            connexions << s;
            m_accueil(s);
        });
    }
    quint16 port() const { return m_serveur.serverPort(); }
    QList<QTcpSocket*> connexions;

private:
    QTcpServer m_serveur;
    std::function<void(QTcpSocket*)> m_accueil;
};

// Settings of a terminal talking to that server.
struct ProfilTerminal {
    // The settings path is process-wide and applies to settings objects opened afterwards, so it
    // has to be set before OuvreParametres. The port written here is the one the terminal will
    // read when it starts.
    explicit ProfilTerminal(quint16 port)
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
        parametres.EcritEntier({}, "PortVELT", port);
    }
    // Declared before parametres, so it is destroyed after it: the directory still exists while
    // the settings are being closed.
    QTemporaryDir profil;
    TParametres parametres;
};

// Follows one window through a whole session: start, first rows, a production cycle, the order
// window, then loss and return of the server. The steps build on each other, since presse and the
// quantity 1234 are used again further down.
TEST_F(Terminal, ShowsTheWorkshopFollowsProductionAndReconnectsOnItsOwn)
{
    terminal::TFormInterface fenetre(*parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    // Set before demarre() so that the whole session runs at the short interval.
    fenetre.client().IntervalleTimer = 100;
    fenetre.show();
    ASSERT_TRUE(fenetre.demarre());
    EXPECT_EQ(fenetre.statut(), "Connecté");
    // The presses' workshop chosen at once: its five machines.
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 5; })) << fenetre.lignes().size();
    EXPECT_EQ(fenetre.atelierChoisi(), 1);
    terminal::TCadreMachine* presse = fenetre.ligne(101);
    ASSERT_NE(presse, nullptr);
    EXPECT_EQ(presse->texte(terminal::TCadreMachine::Poste), "Presse 250 T n°1");
    // The order the line runs is shown before its controller has said anything.
    EXPECT_TRUE(presse->texte(terminal::TCadreMachine::OF).startsWith(fenetre.client().ligne(101)->NumeroOF));
    EXPECT_FALSE(fenetre.client().ligne(101)->NumeroOF.isEmpty());
    EXPECT_EQ(fenetre.client().LibelleEtat(4000), "Production");

    // A cycle from the controller reaches the row within two seconds.
    simulateur::Simulateur sim({});
    sim.ajouteAutomate(QHostAddress("127.0.0.2"), 5);
    simulateur::SimulateurReseau reseau(sim, HorlogeSysteme(), portAutomates);
    // The simulator is given the port the supervision really bound, not a constant.
    reseau.setServeur(QHostAddress("127.0.0.1"), serveur->supervision().portLie());
    ASSERT_EQ(reseau.ouvre(), QString());
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setMsg(0);
    cycle.setNumeroOF(1);
    // 1234 pieces for 617 cycles is two pieces a cycle. The quantity is also the mark the wait
    // below looks for, and the order window later shows it as "1 234".
    cycle.setTopCycle_Qte(1234);
    cycle.setTopCycle_NbCycle(617);
    sim.ajouteScenario(0, 1, cycle);
    QElapsedTimer chrono;
    chrono.start();
    // The predicate does the simulator's work as well: each check calls pas() before looking at
    // the client, so the exchange advances only while the test is polling. The line is looked up
    // afresh each time and tested for null.
    ASSERT_TRUE(attend([&] {
        reseau.pas();
        const auto* l = fenetre.client().ligne(101);
        return l != nullptr && l->QteProduite == 1234;
    }));
    // The wait above watched the client's data, not the labels, so the rows are refreshed before
    // their text is read. The two-second limit includes this refresh.
    fenetre.rafraichitLignes(true);
    EXPECT_LT(chrono.elapsed(), 2000);
    EXPECT_EQ(presse->texte(terminal::TCadreMachine::QteBonne),
              terminal::FormatQuantite(fenetre.client().ligne(101)->QteBonne));

    // A click opens the OF information; its extra figures come through a query.
    fenetre.infoOF()->montre(101);
    EXPECT_EQ(fenetre.infoOF()->valeur("EditPoste"), "Presse 250 T n°1");
    EXPECT_EQ(fenetre.infoOF()->valeur("EditQuantiteProduite"), "1 234");
    ASSERT_TRUE(attend([&] { return !fenetre.infoOF()->valeur("EditDateLimite").isEmpty(); }));
    EXPECT_EQ(fenetre.infoOF()->valeur("EditDateLimite"), "31/12/2026 00:00");
    fenetre.infoOF()->suivant();
    EXPECT_EQ(fenetre.infoOF()->poste(), 102);
    fenetre.infoOF()->close();

    // A picture of the window for a person to look at.
    fenetre.grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("terminal-capture.png"));

    // The server stops: the link is lost; it comes back: the terminal reconnects alone.
    serveur->arrete();
    serveur.reset();
    // The loss has to be seen before the server is started again; otherwise "Connecté" could still
    // be the old link's status and the next wait would prove nothing.
    ASSERT_TRUE(attend([&] { return fenetre.statut() == "Déconnecté"; }));
    demarreServeur();
    // Reconnection goes at the terminal's own pace, hence a limit of 15 seconds. The rows and the
    // chosen workshop must come back without a click.
    ASSERT_TRUE(attend([&] { return fenetre.statut() == "Connecté"; }, 15000));
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 5; }));
    EXPECT_EQ(fenetre.atelierChoisi(), 1);
}

TEST_F(Terminal, WorkshopChoiceAndTheServersGoodbye)
{
    // With -1 no workshop is remembered, so the window offers buttons instead of opening one
    // directly.
    parametres->EcritEntier({}, "Atelier", -1);
    terminal::TFormInterface fenetre(*parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    fenetre.show();
    ASSERT_TRUE(fenetre.demarre());
    // Three workshops: the operator chooses.
    ASSERT_TRUE(attend([&] { return fenetre.boutonsAteliers().size() == 3; }))
        << fenetre.client().ateliers().size() << " " << fenetre.journal().join('|').toStdString() << " "
        << fenetre.client().infos().NbAteliers;
    EXPECT_EQ(fenetre.atelierChoisi(), -1);
    // Index 1 is the second button, which stands for workshop 2. The choice is also written to the
    // settings; reading it back with a default of 0 shows that the 2 was really stored.
    fenetre.boutonsAteliers()[1]->click();
    EXPECT_EQ(fenetre.atelierChoisi(), 2);
    EXPECT_EQ(parametres->LitEntier({}, "Atelier", 0), 2);
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == 4; }));
    // The server's "DECONNEXION" ends the program.
    bool fin = false;
    // Connected before the server is stopped, or the signal could pass unheard.
    QObject::connect(&fenetre.client(), &terminal::TCustomSocketInterface::OnCommandeDeconnexion, [&] { fin = true; });
    serveur->arrete();
    EXPECT_TRUE(attend([&] { return fin; }));
}

TEST_F(Terminal, TheServerChosenLastTimeAmongSeveral)
{
    parametres->EcritChaine({}, "AdresseVELT", "127.0.0.9");
    parametres->EcritChaine({}, "AdresseVELT2", "127.0.0.1");
    parametres->EcritChaine({}, "AdresseVELT3", "127.0.0.8");
    parametres->EcritEntier({}, "AdresseVELTDefaut", 1);
    terminal::TFormInterface fenetre(*parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    ASSERT_TRUE(fenetre.demarre());
    EXPECT_EQ(fenetre.client().Adresse(), "127.0.0.1");
}

TEST(TerminalVeille, AStuckMessageCutsTheLinkWhichIsMadeAgain)
{
    // A server that announces 12,000 bytes and sends fewer.
    FauxServeur faux([](QTcpSocket* s) {
        // Messages begin with their length on two bytes, low byte first: 12000 is 0x2EE0, sent as
        // E0 then 2E. The 10 bytes of "LST_POSTE=" and 11000 of filler make 11010, so the message
        // stays incomplete.
        QByteArray debut(2, '\0');
        debut[0] = static_cast<char>(12000 & 0xFF);
        debut[1] = static_cast<char>(12000 >> 8);
        s->write(debut + "LST_POSTE=" + QByteArray(11000, 'x'));
    });
    ProfilTerminal profil(faux.port());
    TParametres& parametres = profil.parametres;
    QTemporaryDir traces;
    terminal::TFormInterface fenetre(parametres);
    fenetre.DossierTraces = traces.path();
    // The silence limit is compared with the manual clock set below, so the test decides when it
    // runs out and doesn't depend on the machine's speed.
    fenetre.SilenceMaxMs = 200;
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    HorlogeManuelle horloge;
    // Given to the client before demarre(), so that reception times are taken from this clock from
    // the first byte on.
    fenetre.client().setHorloge(&horloge);
    ASSERT_TRUE(fenetre.demarre());
    // Waits until the bulk of the unfinished message is in the buffer; calling secondePassee()
    // earlier would test an almost empty link.
    ASSERT_TRUE(attend([&] { return fenetre.client().LgRecuAttente() >= 10001; }));
    fenetre.secondePassee();
    EXPECT_EQ(fenetre.nbReconnexions(), 0);  // not silent long enough yet
    // 250 ms is past the 200 ms limit, and the clock stands still afterwards. The new link gets
    // the same stuck message, but no more silence builds up and the count stays at 1.
    horloge.avance(250);
    fenetre.secondePassee();
    // Two connections are expected for one reconnection: the first link and the one that replaces
    // it.
    ASSERT_TRUE(attend([&] { return fenetre.nbReconnexions() == 1 && faux.connexions.size() == 2; }));
    EXPECT_TRUE(QFile::exists(traces.filePath("debug-interface-1.zzz")));
    EXPECT_TRUE(fenetre.journal().last().contains("Nb reconnexion : 1"));
}

// A server of one workshop with that many presses, on a terminal at each
// screen size: names readable from a few metres, figures never cut.
void verifieLisibilite(int nombre)
{
    // INFO goes out on connection; the rest answers the terminal's requests. Commands are
    // recognised by searching the raw bytes, which works whatever length prefix surrounds them.
    FauxServeur faux([nombre](QTcpSocket* s) {
        liaison::InfoDemarrage info;
        info.NbAteliers = 1;
        info.NbLignes = nombre;
        s->write(liaison::MessageEnregistrement("INFO", info.encode()));
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, nombre] {
            const QByteArray recu = s->readAll();
            // Two separate tests rather than an else, because one read can bring both commands.
            // "INIT_ATELIER" does not contain "INIT=1", so neither sets off the other.
            if (recu.contains("INIT_ATELIER")) {
                liaison::AtelierLien a;
                a.Code = 1;
                a.Libelle = "Injection";
                a.NbPoste = nombre;
                s->write(liaison::MessageEnregistrement("LST_ATELIER", a.encode()));
                liaison::EtatPosteLien e;
                e.Code = 4000;
                e.Libelle = "Production";
                e.Couleur = 0x008000;
                s->write(liaison::MessageEnregistrement("LST_ETAT", e.encode()));
            }
            if (recu.contains("INIT=1")) {
                for (int i = 1; i <= nombre; ++i) {
                    scenarios::TInfoLigneKTR l;
                    l.Atelier = 1;
                    l.NPoste = 100 + i;
                    l.NomPoste = QStringLiteral("Presse 250 T n°%1").arg(i);
                    l.NumMachineEcran = i;
                    l.EtatPoste = 4000;
                    l.CodeOF = i;
                    // The number is padded to three digits: machine 7 runs "OF24007". Order texts
                    // thus have the same length on all rows.
                    l.NumeroOF = QStringLiteral("OF24%1").arg(i, 3, 10, QChar('0'));
                    l.NomArticle = "Flacon 50 ml blanc";
                    l.RefArticle = "0FL50";
                    // Five-digit quantities make the columns carry wide texts such as "50 000",
                    // which is what the width checks need.
                    l.QteLancee = 50000;
                    l.QteBonne = 12345;
                    l.QteProduite = 12400;
                    l.NbPieceCarton = 100;
                    l.CadenceTheo = 4800;
                    l.Rebut = 1234;
                    l.CartonReel = 124;
                    l.DebutOF = versDateTime(QDateTime(QDate(2026, 12, 1), QTime(6, 0)));
                    l.DernierEvtPoste = versDateTime(QDateTime(QDate(2026, 12, 3), QTime(20, 17, 15)));
                    s->write(liaison::MessageEnregistrement("LST_POSTE", l.serialise()));
                }
            }
        });
    });
    ProfilTerminal profil(faux.port());
    TParametres& parametres = profil.parametres;
    terminal::TFormInterface fenetre(parametres);
    fenetre.erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
    fenetre.show();
    ASSERT_TRUE(fenetre.demarre());
    // With a single workshop the rows come without a click on a workshop button.
    ASSERT_TRUE(attend([&] { return fenetre.lignes().size() == nombre; }));
    for (const QSize taille : {QSize(1920, 1080), QSize(1680, 1050), QSize(1600, 900), QSize(1366, 768),
                               QSize(1280, 800), QSize(1024, 768)}) {
        // The order matters: the size is imposed, the pending events carry the resize through the
        // layout, and the refresh then rewrites the rows. Measuring earlier would read the widths
        // of the previous size.
        fenetre.setFixedSize(taille);
        QApplication::processEvents();
        fenetre.rafraichitLignes(true);
        for (terminal::TCadreMachine* rangee : fenetre.lignes()) {
            // The same floor as PasLignes. Forty such rows need 1240 pixels, more than the tallest
            // size tried.
            EXPECT_GE(rangee->height(), 31);
            SCOPED_TRACE(QStringLiteral("%1 machines, %2 px").arg(nombre).arg(taille.width()).toStdString());
            QLabel* nom = rangee->label(terminal::TCadreMachine::Poste);
            // Big enough to read from a few metres, and the figures never cut.
            EXPECT_GE(nom->font().pixelSize(), taille.width() >= 1920 ? 14 : 12) << taille.width();
            // A name may be up to twice as wide as its label, which leaves room for two lines; a
            // figure has to fit on one.
            EXPECT_LE(QFontMetrics(nom->font()).horizontalAdvance(nom->text()), 2 * nom->width()) << taille.width();
            // Walks the enumeration as integers, so it relies on the figure columns following
            // CadenceTheorique without gaps and on NbColonnes closing the list. A column added in
            // between is checked automatically.
            for (int c = terminal::TCadreMachine::CadenceTheorique; c < terminal::TCadreMachine::NbColonnes; ++c) {
                QLabel* chiffre = rangee->label(static_cast<terminal::TCadreMachine::Colonne>(c));
                if (c == terminal::TCadreMachine::Etat) {
                    continue;
                }
                // contentsRect() leaves out frame and margins, so the text is compared with the
                // space it can really be drawn in.
                EXPECT_LE(QFontMetrics(chiffre->font()).horizontalAdvance(chiffre->text()),
                          chiffre->contentsRect().width())
                    << taille.width() << " column " << c << " \"" << qPrintable(chiffre->text()) << '"';
            }
        }
        // An empty list would make the loop above pass without checking anything, and first()
        // needs at least one element.
        ASSERT_FALSE(fenetre.lignes().isEmpty());

        EXPECT_FALSE(fenetre.lignes().first()->texte(terminal::TCadreMachine::DernierEvt).isEmpty());
        fenetre.grab().save(
            QDir(qEnvironmentVariable("VELT_BUILD_DIR"))
                .filePath(
                    QStringLiteral("terminal-%1-%2x%3.png").arg(nombre).arg(taille.width()).arg(taille.height())));
    }
}

TEST(TerminalEcran, FortyMachinesOrFiveStayLegibleOnLargeAndSmallScreens)
{
    // Each call builds its own server, settings and window. Forty machines push the rows towards
    // their minimum height, five give them plenty of room.
    verifieLisibilite(40);
    verifieLisibilite(5);
}

TEST_F(Terminal, ANoServerAtStartIsTold)
{
    // Port 1 stands for a port where nothing listens. The number must also appear in the message,
    // so that the operator can see which setting was used.
    parametres->EcritEntier({}, "PortVELT", 1);
    terminal::TFormInterface fenetre(*parametres);
    QString message;
    // Here the fatal error is the expected result, so the handler keeps the text instead of
    // failing the test. It is called before demarre() returns false, which lets the message be
    // read without waiting.
    fenetre.erreurFatale = [&](const QString& texte) { message = texte; };
    EXPECT_FALSE(fenetre.demarre());
    EXPECT_TRUE(message.startsWith("Impossible de ce connecté au serveur.")) << message.toStdString();
    EXPECT_TRUE(message.contains("port=1"));
}

}  // namespace
