// Operator declarations made through the dialogs, as on the shop floor: the
// terminal against the tracking server on loopback, on the demo database, with
// the controller simulator.
#include "cadremachine.h"
#include "dateheurewidgets.h"
#include "db/firebird.h"
#include "fenetreinfoof.h"
#include "fenetreinterface.h"
#include "formmodifmanuel.h"
#include "infoligne.h"
#include "liaisoninterface.h"
#include "reseau.h"
#include "serveurterminal.h"
#include "simulateur.h"
#include "testing/attente.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace velt;
using terminal::TFormModifManuel;

namespace {

using test::attend;

// Puts a real terminal window and a simulated controller around the server of the base fixture.
// Tests act on the widgets, then compare three places: the answer shown in the window, the
// database, and the line record sent back to the terminal. Messages and questions go to lists
// instead of waiting for a person, so a test can read them after each click.
struct Declarations : test::Terminal {
    std::unique_ptr<terminal::TFormInterface> fenetre;
    QStringList erreurs;
    QStringList questions;
    // The answer given to the next question. It is read when the question is asked, so a test can
    // change it between two clicks.
    bool reponse = true;
    // Counted where the server's link reports the command, which lets a test prove that a refused
    // declaration never left the terminal.
    int declarationsRecues = 0;
    // Declared before the network object built on it: members are destroyed in reverse order, so
    // the network goes first.
    std::unique_ptr<simulateur::Simulateur> sim;
    std::unique_ptr<simulateur::SimulateurReseau> reseau;

    void SetUp() override
    {
        {
            // The lines' last events two hours back, so a declaration may be dated in between.
            db::Connexion connexion;
            // The data is altered before the server exists, through a connection whose scope ends
            // before the server starts. The server thus opens on the shifted dates.
            connexion.ouvre(base.parametres());
            connexion.executeImmediat("UPDATE SP_POSTE_SUIVI SET DH_ETAT = DATEADD(-2 HOUR TO CURRENT_TIMESTAMP)");
            // The history is shifted by two hours from its own dates, whereas the line's current
            // state above is set to two hours before now.
            connexion.executeImmediat("UPDATE SP_HISTO_ETAT SET DH_DEBUT = DATEADD(-2 HOUR TO DH_DEBUT)");
            // Lines at work whatever the day; the server opens them two hours back.
            connexion.executeImmediat("DELETE FROM SP_CAL_POSTE");
            connexion.executeImmediat("DELETE FROM SP_CAL_PART_POSTE");
        }
        // Replaces the fixture's fixed Wednesday, because the dialogs date their declarations
        // around the real present. It must come before the base SetUp, which hands this clock to
        // the server and starts it.
        horloge.regle(versDateTime(QDateTime::currentDateTime().addSecs(-7200)));
        test::Terminal::SetUp();
        fenetre = std::make_unique<terminal::TFormInterface>(*parametres);
        // A fatal error fails the running test; ordinary ones are collected, as some tests provoke
        // them on purpose.
        fenetre->erreurFatale = [](const QString& texte) { ADD_FAILURE() << texte.toStdString(); };
        fenetre->afficheErreur = [this](const QString& texte) { erreurs << texte; };
        fenetre->resize(1280, 800);
        fenetre->show();
        ASSERT_TRUE(fenetre->demarre());
        ASSERT_TRUE(attend([&] { return fenetre->lignes().size() == 5; }));
        // The presses' controller is on the network and answers.
        sim = std::make_unique<simulateur::Simulateur>(simulateur::Configuration{});
        // The address is the one on which the base fixture looked for a free UDP port, the same
        // port given to the network object below.
        sim->ajouteAutomate(QHostAddress("127.0.0.2"), 5);
        reseau = std::make_unique<simulateur::SimulateurReseau>(*sim, HorlogeSysteme(), portAutomates);
        // The port is asked of the running server, so this can only be done once the base SetUp
        // has started it.
        reseau->setServeur(QHostAddress("127.0.0.1"), serveur->supervision().portLie());
        ASSERT_EQ(reseau->ouvre(), QString());
        // Other commands pass on the same signal, hence the test on the name: requests such as the
        // one for the start list must not be counted as declarations.
        QObject::connect(&serveur->liaison(), &liaison::TCustomLiaisonInterface::OnProcessCommande,
                         [this](liaison::TUneInterface*, const QByteArray& commande, const QByteArray&) {
                             if (commande == "MODIF_SCENARIO_MANUEL") {
                                 ++declarationsRecues;
                             }
                         });
        TFormModifManuel* m = modif();
        // Keeps the text for the test and answers at once with the value of reponse.
        m->question = [this](const QString& texte) {
            questions << texte;
            return reponse;
        };
    }
    TFormModifManuel* modif() { return fenetre->modifManuel(); }
    const scenarios::TInfoLigneKTR* ligne(int poste) { return fenetre->client().ligne(poste); }
    // Reads through the server's own connection rather than the terminal's records, which gives
    // the tests a second source to compare the screens with.
    QVariant lit(const QString& sql) { return test::litValeur(serveur->connexion(), sql); }
    // Opens the window on the line (a double click on its row) and one declaration.
    template <class D>
    D* ouvre(int poste, TFormModifManuel::Action action)
    {
        // The window is reused when it already shows this line, as an operator would make several
        // declarations in a row. Otherwise the double click opens it or moves it to the other
        // line.
        if (!modif()->isVisible() || modif()->poste() != poste) {
            QTest::mouseDClick(fenetre->ligne(poste)->label(terminal::TCadreMachine::Poste), Qt::LeftButton);
        }
        EXPECT_TRUE(modif()->isVisible());
        EXPECT_EQ(modif()->poste(), poste);
        // A button may still be disabled while an earlier answer is awaited or until the line's
        // new state has come in, so it is polled before the click. On failure the result is null,
        // which callers must check before using the dialog.
        if (!attend([&] { return modif()->bouton(action)->isEnabled(); })) {
            ADD_FAILURE() << "button " << action << " stays disabled";
            return nullptr;
        }
        modif()->bouton(action)->click();
        // The dialog is fetched right after the click, so opening it must not block. The cast
        // gives null when the type asked for does not match the action.
        auto* d = qobject_cast<D*>(modif()->dialogue());
        EXPECT_NE(d, nullptr);
        return d;
    }
    // Valider, then the server's answer shown in the window.
    bool valideEtAttend(terminal::TDialogueDeclaration* d, const QString& reponseServeur)
    {
        // The dialog may be deleted once it is accepted. The guarded pointer then turns null,
        // where the plain one would dangle in the test below.
        QPointer<terminal::TDialogueDeclaration> garde(d);
        d->boutonValider()->click();
        // A dialog still open after Valider means the terminal refused the entry itself. Waiting
        // for the server would then be pointless, so the collected errors are printed and the
        // helper gives up.
        if (garde != nullptr && garde->isVisible()) {
            ADD_FAILURE() << "dialog stayed open: " << erreurs.join(" | ").toStdString();
            return false;
        }
        return attend([&] {
            // The simulated controller has no life of its own here: each poll advances it one
            // step, so its exchanges with the server go on during the wait.
            reseau->pas();
            return modif()->dernierResultat() == reponseServeur;
        });
    }
    void capture(QWidget* w, const QString& nom)
    {
        // The pictures are for people to look at; no check depends on them or on whether they
        // could be saved. With the variable unset they go to the current directory.
        w->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(nom + QStringLiteral(".png")));
    }
};

// Follows one order through a shift: breakdown, pieces, scrap, people, end, then the start of the
// next one. The steps build on each other and cannot be reordered: the end needs the running OF,
// and the start needs the line the end has freed. After a declaration the answer is awaited first,
// then the database is read, and then the terminal's own record is awaited, because it comes back
// separately.
TEST_F(Declarations, EachDeclarationReachesTheDatabaseAndComesBackOnTheRow)
{
    const auto* l = ligne(101);
    ASSERT_NE(l, nullptr);
    const int of = l->CodeOF;
    ASSERT_GT(of, 0);
    // The line must be in production or beyond, otherwise state 3000 could be offered and the
    // check on its absence below would fail.
    ASSERT_GE(l->EtatPoste, 4000);
    // Taken before any declaration, as the later totals are expressed as this figure plus what was
    // typed.
    const int qteAvant = lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt();

    // A breakdown half an hour ago, the date picked in the dialog.
    auto* etat = ouvre<terminal::TFormEtatMachine>(101, TFormModifManuel::Etat);
    ASSERT_NE(etat, nullptr);
    ASSERT_NE(etat->boutonEtat(6000), nullptr);
    // The dialog opens with the line's present state already selected.
    EXPECT_TRUE(etat->boutonEtat(ligne(101)->EtatPoste)->isChecked());
    EXPECT_EQ(etat->boutonEtat(3000), nullptr);  // not from production
    etat->boutonEtat(6000)->click();
    // Half an hour ago lies between the last event, set two hours back, and now, so both date
    // checks let it through.
    const QDateTime panne = QDateTime::currentDateTime().addSecs(-1800);
    etat->choixDate()->boutonSpecifique()->click();
    EXPECT_TRUE(etat->choixDate()->champ()->isVisible());
    etat->choixDate()->champ()->setDateHeureQt(panne);
    // The picture is taken while the date field is visible.
    capture(etat, "terminal-declaration-etat");
    // The picker, opened from the dialog, sized for fingers; Escape leaves the date alone.
    etat->choixDate()->champ()->boutonDeroulant()->click();
    calendriers::TPopupDateHeure* popup = etat->choixDate()->champ()->popup();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_GE(popup->panneau()->boutonValider()->height(), 40);
    capture(popup, "terminal-selecteur-date-heure");
    // The key goes to the calendar inside the popup, and the pending events are then processed so
    // that the closing has taken effect before it is checked.
    QTest::keyClick(popup->panneau()->calendrier(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(popup->isVisible());
    // The field works in whole minutes: a breakdown picked at 10:12:47 is kept as 10:12:00.
    EXPECT_EQ(etat->choixDate()->dateChoisie(),
              QDateTime(panne.date(), QTime(panne.time().hour(), panne.time().minute())));
    ASSERT_TRUE(valideEtAttend(etat, "Scénario 4 OK"));
    // The highest history key is the latest row written for the line.
    EXPECT_EQ(lit("SELECT FIRST 1 C_ETAT_POSTE FROM SP_HISTO_ETAT WHERE N_POSTE = 101 ORDER BY C_HISTO DESC").toInt(),
              6000);
    const QDateTime enregistree =
        DateHeureDe(lit("SELECT FIRST 1 DH_DEBUT FROM SP_HISTO_ETAT WHERE N_POSTE = 101 ORDER BY C_HISTO DESC"));
    // The stored date may be up to a minute off the picked one, since its seconds were dropped.
    EXPECT_LE(std::abs(enregistree.secsTo(panne)), 60) << enregistree.toString().toStdString();
    ASSERT_TRUE(attend([&] { return ligne(101)->EtatPoste == 6000; }));

    // Pieces: 500 more, typed on the keypad.
    auto* qte = ouvre<terminal::TFormModifQteProd>(101, TFormModifManuel::Production);
    ASSERT_NE(qte, nullptr);
    EXPECT_EQ(qte->windowTitle(), "Déclaration quantité");
    // The digits are pressed key by key, so the text also proves that the keypad appends them in
    // order.
    for (const char* t : {"5", "0", "0"}) {
        qte->pave()->touche(QString::fromLatin1(t))->click();
    }
    EXPECT_EQ(qte->ajout()->text(), "500");
    // A negative count on the line record means there is no figure yet and is taken as zero, here
    // and for the scrap below.
    EXPECT_EQ(qte->total()->text(), QString::number(std::max(0, l->QteProduite) + 500));
    capture(modif(), "terminal-modification-of");
    capture(qte, "terminal-declaration-quantite");
    // 800 is the height of the terminal's screen in the settings: a taller dialog would put its
    // buttons out of reach.
    EXPECT_LE(qte->height(), 800);
    EXPECT_GE(qte->boutonValider()->height(), 40);
    EXPECT_GE(qte->pave()->touche("5")->height(), 40);
    // The total in the answer comes from the server, so it is compared with the database figure
    // read at the start, not with the terminal's sum. The number is trimmed because the record may
    // carry padding blanks.
    ASSERT_TRUE(valideEtAttend(
        qte,
        QStringLiteral("Pièces : +500 enregistrées sur %1 (total %2)").arg(l->NumeroOF.trimmed()).arg(qteAvant + 500)));
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt(), qteAvant + 500);
    ASSERT_TRUE(attend([&] { return ligne(101)->QteProduite == qteAvant + 500; }));
    // Redraws the rows on request, so the text compared next is that of the record just received.
    fenetre->rafraichitLignes(true);
    EXPECT_EQ(fenetre->ligne(101)->texte(terminal::TCadreMachine::QteBonne),
              terminal::FormatQuantite(ligne(101)->QteBonne));

    // Scrap: 25 more.
    const int rebutAvant = std::max(0, ligne(101)->Rebut);
    auto* rebut = ouvre<terminal::TFormModifRebut>(101, TFormModifManuel::Rebut);
    ASSERT_NE(rebut, nullptr);
    rebut->ajout()->setFocus();
    for (const char* t : {"2", "5"}) {
        rebut->pave()->touche(QString::fromLatin1(t))->click();
    }
    capture(rebut, "terminal-declaration-rebuts");
    ASSERT_TRUE(valideEtAttend(
        rebut,
        QStringLiteral("Rebuts : +25 enregistrés sur %1 (total %2)").arg(l->NumeroOF.trimmed()).arg(rebutAvant + 25)));
    EXPECT_EQ(lit(QStringLiteral("SELECT REBUT_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt(), rebutAvant + 25);
    ASSERT_TRUE(attend([&] { return ligne(101)->Rebut == rebutAvant + 25; }));

    // People: 2.5, sent as tenths.
    auto* personnes = ouvre<terminal::TFormModifPersonnel>(101, TFormModifManuel::Personnes);
    ASSERT_NE(personnes, nullptr);
    // Typed with a decimal comma, as on the shop floor. It travels as 25 over 10 and must come
    // back from the database as exactly 2.5.
    personnes->nombre()->setText("2,5");
    capture(personnes, "terminal-declaration-personnes");
    ASSERT_TRUE(valideEtAttend(personnes, "Scénario 13 OK"));
    EXPECT_DOUBLE_EQ(lit(QStringLiteral("SELECT NB_PERSONNE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toDouble(), 2.5);

    // End of the OF.
    auto* fin = ouvre<terminal::TFormFinOF>(101, TFormModifManuel::FinOF);
    ASSERT_NE(fin, nullptr);
    capture(fin, "terminal-declaration-fin-of");
    ASSERT_TRUE(valideEtAttend(fin, "Scénario 29 OK"));
    // State 5 is what an ended OF carries in the database.
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(of)).toInt(), 5);
    // Ending the OF adds nothing to what was declared.
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt(), qteAvant + 500);
    // A code of zero or below means that the line has no OF any more.
    ASSERT_TRUE(attend([&] { return ligne(101)->CodeOF <= 0; }));
    // Both conditions are needed before the next step: the previous answer has been dealt with,
    // and the buttons have followed the freed line.
    ASSERT_TRUE(
        attend([&] { return !modif()->attendResultat() && modif()->bouton(TFormModifManuel::DebutOF)->isEnabled(); }));
    EXPECT_FALSE(modif()->bouton(TFormModifManuel::FinOF)->isEnabled());

    // Start of the next OF, chosen in the list the server sends.
    auto* debut = ouvre<terminal::TFormDebutOF>(101, TFormModifManuel::DebutOF);
    ASSERT_NE(debut, nullptr);
    // The dialog opens before its list has arrived. Until an entry is there, currentItem would be
    // null and the lines below would crash.
    ASSERT_TRUE(attend([&] { return debut->liste()->count() > 0 && debut->boutonValider()->isEnabled(); }));
    // An entry carries the key of its OF, not its number, so the number is looked up in the
    // database to check the text shown.
    const QString choisi = lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1")
                                   .arg(debut->liste()->currentItem()->data(Qt::UserRole).toInt()))
                               .toString();
    EXPECT_TRUE(debut->liste()->currentItem()->text().startsWith(choisi + "  / "))
        << debut->liste()->currentItem()->text().toStdString();
    capture(debut, "terminal-declaration-debut-of");
    ASSERT_TRUE(valideEtAttend(debut, "Scénario 28 OK"));
    // The start is confirmed by a question naming the OF and the line; reponse is true here, so
    // the declaration went out.
    EXPECT_EQ(questions.last(), QStringLiteral("Démarrer l'OF %1 sur le poste Presse 250 T n°1 ?").arg(choisi));
    EXPECT_EQ(
        lit("SELECT O.N_OF FROM SP_POSTE_SUIVI S JOIN SP_OF O ON O.C_OF = S.C_OF WHERE S.N_POSTE = 101").toString(),
        choisi);
    ASSERT_TRUE(attend([&] { return ligne(101)->NumeroOF == choisi; }));
    fenetre->rafraichitLignes(true);
    EXPECT_TRUE(fenetre->ligne(101)->texte(terminal::TCadreMachine::OF).startsWith(choisi));
    EXPECT_TRUE(erreurs.isEmpty()) << erreurs.join(" | ").toStdString();
}

// One truth on every screen: the presses' first line produces, its controller
// restarts, the operator declares scrap and pieces, a carton frame comes in;
// the row, "Information OF", the dialogs' summary and the line record show what
// the database holds, which is what the controller made plus what was declared.
TEST_F(Declarations, EveryScreenShowsTheDatabasesCountsThroughARestartAndDeclarations)
{
    // The controller's line 1 alone, running OF24001 (4 cavities): 60 ms
    // cycles, no cartons of its own.
    reseau.reset();
    // The old pair is released from the network down to the simulator, the reverse of its
    // creation, which also frees the UDP port that the new network opens again below.
    sim.reset();
    simulateur::Configuration config;
    config.production.active = true;
    config.production.cycleMs = 60;
    // The key joins the address of the controller and its line, and must match the controller
    // added just after, or the line would have no order to run.
    config.production.ofsParLigne.insert("127.0.0.2/1", {*simulateur::LitOfSimule("+1:OF24001:4:0")});
    sim = std::make_unique<simulateur::Simulateur>(config);
    sim->ajouteAutomate(QHostAddress("127.0.0.2"), 1);
    reseau = std::make_unique<simulateur::SimulateurReseau>(*sim, HorlogeSysteme(), portAutomates);
    reseau->setServeur(QHostAddress("127.0.0.1"), serveur->supervision().portLie());
    ASSERT_EQ(reseau->ouvre(), QString());
    // What the simulator itself knows it has made for the order with key 1, independent of the
    // counters it sends. Before the first cycle there is no entry, and zero counts are returned.
    const auto verite = [this] {
        const auto& v = sim->automates()[0].lignes[0].verite;
        const auto i = v.find(1);
        return i == v.end() ? simulateur::VeriteOF{} : i->second;
    };
    // Runs the simulator until it has made at least this many cycles in all. The count goes on
    // across the restart, so 30 and then 45 means some fifteen more cycles, not 45.
    const auto produit = [&](quint64 cycles) {
        return attend(
            [&] {
                reseau->pas();
                return verite().cycles >= cycles;
            },
            30000);
    };
    const int qteAvant = lit("SELECT COALESCE(QTE_REEL, 0) FROM SP_OF WHERE C_OF = 1").toInt();
    const int rebutAvant = lit("SELECT COALESCE(REBUT_REEL, 0) FROM SP_OF WHERE C_OF = 1").toInt();
    // Marks the end of the existing production history, so that the later sums cover nothing but
    // the rows added by this test.
    const int suiviAvant = lit("SELECT COALESCE(MAX(C_SUIVI), 0) FROM SP_SUIVI_PRODUCTION").toInt();

    ASSERT_TRUE(produit(30));
    sim->remetCompteurs(0, 1);  // the controller restarts: its counters from 0
    ASSERT_TRUE(produit(45));
    // Production stops before anything is compared, then the loop runs until the simulator has
    // nothing left to deliver. Otherwise the pieces would keep moving under the checks.
    sim->setProductionActive(false);
    ASSERT_TRUE(attend([&] {
        reseau->pas();
        return sim->termine();
    }));
    const quint64 faites = verite().quantite;
    // Four cavities give four pieces a cycle: 45 cycles make 180 pieces.
    ASSERT_EQ(faites, 4 * verite().cycles);

    // Scrap +3 and pieces +10, through the dialogs.
    const int rebutLigne = std::max(0, ligne(101)->Rebut);
    auto* rebut = ouvre<terminal::TFormModifRebut>(101, TFormModifManuel::Rebut);
    ASSERT_NE(rebut, nullptr);
    rebut->ajout()->setFocus();
    rebut->pave()->touche("3")->click();
    ASSERT_TRUE(
        valideEtAttend(rebut, QStringLiteral("Rebuts : +3 enregistrés sur OF24001 (total %1)").arg(rebutLigne + 3)));
    auto* qte = ouvre<terminal::TFormModifQteProd>(101, TFormModifManuel::Production);
    ASSERT_NE(qte, nullptr);
    qte->ajout()->setFocus();
    qte->pave()->touche("1")->click();
    qte->pave()->touche("0")->click();
    // Starting from 0 with 45 cycles this would be 0 + 180 + 10 = 190. Pieces lost or counted
    // twice at the restart would change the total in the server's answer.
    const int total = qteAvant + static_cast<int>(faites) + 10;
    ASSERT_TRUE(valideEtAttend(qte, QStringLiteral("Pièces : +10 enregistrées sur OF24001 (total %1)").arg(total)))
        << modif()->dernierResultat().toStdString() << " qteAvant=" << qteAvant << " faites=" << faites;

    // A carton frame: 3 cartons of 240.
    plc::TUnScenario carton;
    // The same scenario number as a declared quantity, but coming from the controller, with the
    // order's key and the carton counts filled in.
    carton.setScenario(12);
    carton.setLigne(1);
    carton.setNumeroOF(1);
    carton.setCarton_NbCartonTotal(3);
    carton.setCarton_NbPieceTotal(720);
    sim->ajouteScenario(0, 1, carton);
    // Two conditions, because the simulator may be done with the frame before the terminal's
    // record shows its cartons.
    ASSERT_TRUE(attend([&] {
        reseau->pas();
        return sim->termine() && ligne(101)->CartonReel == 3;
    }));

    // The database: what the controller made across its restart, plus the declarations.
    const int qteReel = lit("SELECT QTE_REEL FROM SP_OF WHERE C_OF = 1").toInt();
    const int rebutReel = lit("SELECT REBUT_REEL FROM SP_OF WHERE C_OF = 1").toInt();
    const int qteBonne = lit("SELECT QTE_BONNE FROM SP_OF WHERE C_OF = 1").toInt();
    const int cartons = lit("SELECT COALESCE(NB_CARTON_REEL, 0) + COALESCE(NB_CARTON_INTERM, 0) FROM SP_OF "
                            "WHERE C_OF = 1")
                            .toInt();
    // Also proves that the 720 pieces of the carton frame were not added to the production:
    // cartons pack pieces that are already counted.
    EXPECT_EQ(qteReel, total);
    EXPECT_EQ(rebutReel, rebutAvant + 3);
    // The scrap is taken off the good quantity and leaves the produced one untouched.
    EXPECT_EQ(qteBonne, qteReel - rebutReel);
    EXPECT_EQ(cartons, 3);
    // Production only ever added: each row of the order's history is a gain.
    const QString depuis = QStringLiteral(" FROM SP_SUIVI_PRODUCTION WHERE C_OF = 1 AND C_SUIVI > %1").arg(suiviAvant);
    // After 30 cycles the counter stood at 120 or more and fell back to 0. Recorded as it came,
    // that fall would be a negative row here.
    EXPECT_GE(lit("SELECT MIN(QTE)" + depuis).toInt(), 0);
    // The ten declared pieces are in the history with those of the controller; the scrap is not.
    EXPECT_EQ(lit("SELECT SUM(QTE)" + depuis).toInt(), static_cast<int>(faites) + 10);

    ASSERT_TRUE(attend([&] { return ligne(101)->QteBonne == qteBonne; }));
    fenetre->rafraichitLignes(true);
    terminal::TFormInfoOF* info = fenetre->infoOF();
    info->montre(101);
    // Opened just for the summary it displays, and cancelled at the end so that nothing more is
    // declared.
    auto* resume = ouvre<terminal::TFormModifQteProd>(101, TFormModifManuel::Production);
    ASSERT_NE(resume, nullptr);
    const terminal::TCadreMachine* rang = fenetre->ligne(101);
    const terminal::TCadreInfoMachine* cadre = resume->infoMachine();
    // Cycles of 60 ms: 60,000 cycles an hour of 4 pieces.
    struct Attendu {
        // Names the place in the failure message, as the comparisons share one loop.
        const char* ou;
        QString montre;
        QString base;
    };
    // The two theoretical rates are the same speed in different units: 20 on the row, times 60, is
    // 1 200 in the window. From the carton summary just the first word is kept, because a remark
    // on loose pieces may follow the number.
    const Attendu attendus[] = {
        {"ligne QteProduite", QString::number(ligne(101)->QteProduite), QString::number(qteReel)},
        {"ligne QteBonne", QString::number(ligne(101)->QteBonne), QString::number(qteBonne)},
        {"ligne cartons", QString::number(ligne(101)->CartonReel + ligne(101)->CartonInterm), QString::number(cartons)},
        {"rangée Qté bonne", rang->texte(terminal::TCadreMachine::QteBonne), terminal::FormatQuantite(qteBonne)},
        {"rangée Carton", rang->texte(terminal::TCadreMachine::CartonProduit), terminal::FormatQuantite(cartons)},
        {"rangée Cad théo", rang->texte(terminal::TCadreMachine::CadenceTheorique), "20,0"},
        {"info Quantité produite", info->valeur("EditQuantiteProduite"), terminal::FormatQuantite(qteReel)},
        {"info Quantité bonne", info->valeur("EditQteBonne"), terminal::FormatQuantite(qteBonne)},
        {"info Cartons produits", info->valeur("EditCartonProduit"), terminal::FormatQuantite(cartons)},
        {"info Rebuts", info->valeur("EditRebut"), terminal::FormatQuantite(rebutReel)},
        {"info Cadence réelle", info->valeur("EditCadenceReel"), "240 000"},
        {"info Cadence théorique", info->valeur("EditCadenceTheorique"), "1 200"},
        {"résumé Quantité bonne", cadre->valeur("quantite"), terminal::FormatQuantite(qteBonne) + " / 50 000"},
        {"résumé cartons", cadre->valeur("cartonsFaits").section(' ', 0, 0), QString::number(cartons)},
        {"résumé rebut", cadre->valeur("rebut"), QString::number(ligne(101)->Rebut)},
    };
    // The loop goes on after a mismatch, so one run lists all the places that disagree.
    for (const Attendu& a : attendus) {
        EXPECT_EQ(a.montre.toStdString(), a.base.toStdString()) << a.ou;
    }
    resume->boutonAnnuler()->click();
    EXPECT_TRUE(erreurs.isEmpty()) << erreurs.join(" | ").toStdString();
}

// Both gestures begin with the same first click, so a row has to hold a single click back until a
// second one can no longer come.
TEST_F(Declarations, ASingleClickShowsTheOrderADoubleClickOnlyItsDeclarations)
{
    terminal::TCadreMachine* rangee = fenetre->ligne(101);
    ASSERT_NE(rangee, nullptr);
    EXPECT_TRUE(fenetre->windowTitle().endsWith("KTR - Injection")) << fenetre->windowTitle().toStdString();
    // A double click: "Modification OF" alone, nothing left to open under it.
    QTest::mouseDClick(rangee->label(terminal::TCadreMachine::Poste), Qt::LeftButton);
    EXPECT_TRUE(modif()->isVisible());
    // The first half of the double click must not remain pending, or "Information OF" would open
    // later over the declarations.
    EXPECT_FALSE(rangee->clicEnAttente());
    EXPECT_FALSE(fenetre->infoOF()->isVisible());
    modif()->close();
    // A single click (on another row): "Information OF" once no second click can follow.
    terminal::TCadreMachine* autre = fenetre->ligne(102);
    ASSERT_NE(autre, nullptr);
    QTest::mouseClick(autre->label(terminal::TCadreMachine::Poste), Qt::LeftButton);
    EXPECT_TRUE(autre->clicEnAttente());
    EXPECT_FALSE(fenetre->infoOF()->isVisible());
    // Called directly in place of the delay running out, which keeps the test independent of the
    // system's double-click time.
    autre->clicEchu();
    EXPECT_TRUE(fenetre->infoOF()->isVisible());
    fenetre->infoOF()->close();
}

// Goes through the refusals in the order a declaration meets them: the entry, the question, the
// date, the server, then the link. The local ones must leave the dialog open and the received
// count unchanged, while the server's refusal comes after the dialog has closed.
TEST_F(Declarations, RefusalsAtTheTerminalSendNothingAndTheServersRefusalIsShown)
{
    const auto* l = ligne(101);
    ASSERT_NE(l, nullptr);
    const int of = l->CodeOF;
    // The press has made pieces: its controller reports a cycle.
    plc::TUnScenario cycle;
    cycle.setScenario(3);
    cycle.setLigne(1);
    cycle.setNumeroOF(1);
    cycle.setTopCycle_Qte(1234);
    cycle.setTopCycle_NbCycle(617);
    sim->ajouteScenario(0, 1, cycle);
    // The checks on the total need a known starting point: with 1234 pieces made, removing 10
    // leaves 1224, which is allowed and leads to the question instead of an error.
    ASSERT_TRUE(attend([&] {
        reseau->pas();
        return ligne(101)->QteProduite == 1234;
    }));
    const int qteAvant = lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt();
    // The declaration window has an error callback of its own; it feeds the same list as the main
    // window's.
    modif()->erreur = [this](const QString& texte) { erreurs << texte; };
    const int recuesAvant = declarationsRecues;

    auto* qte = ouvre<terminal::TFormModifQteProd>(101, TFormModifManuel::Production);
    ASSERT_NE(qte, nullptr);
    struct Cas {
        QString saisie;
        QString message;
    };
    // The last entry is a readable number and is refused for its size: 2 147 483 647 is the
    // largest signed 32-bit value. The negative one exceeds the 1234 pieces made, so the total
    // would fall below zero.
    const Cas cas[] = {
        {"", "Vous devez indiquer un nombre de pièce"},
        {"0", "Vous devez indiquer un nombre de pièce"},
        {"douze", "« douze » n'est pas un nombre entier"},
        {"-99999999", "Le nombre total de pièces doit être positif"},
        {"99999999999", "Le nombre total de pièces ne peut pas dépasser 2 147 483 647"},
    };
    // The same dialog stays in use throughout. The list is emptied first, so a size of one proves
    // that an entry raises a single message.
    for (const Cas& c : cas) {
        erreurs.clear();
        qte->ajout()->setText(c.saisie);
        qte->boutonValider()->click();
        EXPECT_TRUE(qte->isVisible()) << c.saisie.toStdString();
        ASSERT_EQ(erreurs.size(), 1) << c.saisie.toStdString();
        EXPECT_EQ(erreurs.first(), c.message);
    }
    // A removal is asked first; No keeps the dialog open.
    reponse = false;
    qte->ajout()->setText("-10");
    qte->boutonValider()->click();
    EXPECT_TRUE(qte->isVisible());
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.last(), "ATTENTION : Supprimer une partie de la déclaration ?");
    // Dates: in the future, more than a week ago.
    qte->ajout()->setText("10");
    // Not emptied between the two clicks: one message is expected from each, in this order.
    erreurs.clear();
    qte->choixDate()->choisitSpecifique(QDateTime::currentDateTime().addSecs(3600));
    qte->boutonValider()->click();
    qte->choixDate()->choisitSpecifique(QDateTime::currentDateTime().addDays(-8));
    qte->boutonValider()->click();
    ASSERT_EQ(erreurs.size(), 2);
    EXPECT_EQ(erreurs[0], "La date/heure sélectionnée doit être dans le passé");
    // Which text appears depends on the line: the check against its last event comes before the
    // one-week limit, so the week is named only when no such event is known.
    EXPECT_TRUE(erreurs[1] == "La date/heure sélectionnée ne peut pas être plus de 7 jours dans le passé" ||
                erreurs[1].contains("date du dernier évenement"))
        << erreurs[1].toStdString();
    EXPECT_TRUE(qte->isVisible());
    qte->boutonAnnuler()->click();
    // Lets the cancelled dialog finish closing before another one is opened.
    QApplication::processEvents();

    // The line's OF ends; another terminal starts, meanwhile, the OF this one was
    // about to start: the server refuses, the terminal shows its text.
    reponse = true;
    auto* fin = ouvre<terminal::TFormFinOF>(101, TFormModifManuel::FinOF);
    ASSERT_NE(fin, nullptr);
    ASSERT_TRUE(valideEtAttend(fin, "Scénario 29 OK"));
    // The end of the OF is the only declaration the server received: the refused
    // ones were never sent (the link keeps the order of what is sent).
    EXPECT_EQ(declarationsRecues, recuesAvant + 1);
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(of)).toInt(), qteAvant);
    // The window accepts a new declaration once the previous answer has been dealt with.
    ASSERT_TRUE(attend([&] { return !modif()->attendResultat(); }));
    auto* debut = ouvre<terminal::TFormDebutOF>(101, TFormModifManuel::DebutOF);
    ASSERT_NE(debut, nullptr);
    ASSERT_TRUE(attend([&] { return debut->liste()->count() > 0 && debut->boutonValider()->isEnabled(); }));
    const int iof = debut->liste()->currentItem()->data(Qt::UserRole).toInt();
    EXPECT_TRUE(debut->liste()->currentItem()->text().startsWith(
        lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(iof)).toString() + "  / "));
    serveur->connexion().executeImmediat(
        QStringLiteral("UPDATE SP_OF SET C_ETAT_OF = 3, N_POSTE = 102 WHERE C_OF = %1").arg(iof));
    erreurs.clear();
    // The entry passes the terminal's own checks, so the dialog closes as usual and the refusal
    // arrives as the server's answer.
    ASSERT_TRUE(valideEtAttend(debut, "Erreur : pas le premier OF à produire"));
    ASSERT_TRUE(attend([&] { return !erreurs.isEmpty(); }));
    EXPECT_EQ(erreurs.last(), "Erreur dans le traitement du scénario :\r\nErreur : pas le premier OF à produire");
    // The refused start has left the line without an OF.
    EXPECT_TRUE(lit("SELECT C_OF FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").isNull());

    // The link is down: the operator is told the declaration was not sent.
    ASSERT_TRUE(attend([&] { return !modif()->attendResultat(); }));
    auto* etat = ouvre<terminal::TFormEtatMachine>(101, TFormModifManuel::Etat);
    ASSERT_NE(etat, nullptr);
    ASSERT_NE(etat->boutonEtat(6000), nullptr);
    etat->boutonEtat(6000)->click();
    // Cut after the dialog is open and filled in, so that the failure happens at the moment of
    // sending.
    fenetre->client().Deconnecte();
    erreurs.clear();
    etat->boutonValider()->click();
    // The dialog stays open with the operator's choice still in it. This is why valideEtAttend is
    // not used here: it would report the open dialog as a failure.
    EXPECT_TRUE(etat->isVisible());
    ASSERT_EQ(erreurs.size(), 1);
    EXPECT_EQ(erreurs.first(), "La déclaration n'a pas été envoyée : le terminal n'est pas connecté au serveur.");
}

// A part of a split order has its order's number: the start list shows its tag
// and the start names it by its key, so the part starts, not its order.
TEST_F(Declarations, APartOfASplitOrderIsStartedFromTheListByItsKey)
{
    // The running OF has to end first, as the start button is disabled while the line has one.
    auto* fin = ouvre<terminal::TFormFinOF>(101, TFormModifManuel::FinOF);
    ASSERT_NE(fin, nullptr);
    ASSERT_TRUE(valideEtAttend(fin, "Scénario 29 OK"));
    ASSERT_TRUE(
        attend([&] { return !modif()->attendResultat() && modif()->bouton(TFormModifManuel::DebutOF)->isEnabled(); }));
    // The earliest planned order of the line that is still in state 1. Its state is read again at
    // the end to show that it has not been started.
    const int parent =
        lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 101 AND C_ETAT_OF = 1 ORDER BY DHD_OF").toInt();
    ASSERT_GT(parent, 0);
    const int total = lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(parent)).toInt();
    // A template for two calls: the first value is the key of the row to plan, the later ones
    // describe the split and the quantity. The numbers are filled in from the lowest marker up, so
    // the order of the arg calls matters.
    const QString planifie = QStringLiteral(
        "EXECUTE PROCEDURE SP_PLANIFIER(%1, 101, '2026-12-21 06:00', '2026-12-21 06:00', '2026-12-21 10:00', "
        "'2026-12-21 10:00', 0, 0, 0, 0, 0, NULL, NULL, 100, 0, 0, %2, %3, %4, %5, %6, 0)");
    serveur->connexion().executeImmediat(planifie.arg(parent).arg(parent).arg(1).arg(0).arg(0).arg(total / 2));
    // The key -1 makes the second call add a row for the part. Subtracting the first half, rather
    // than halving again, loses no piece on an odd quantity: 5001 splits into 2500 and 2501.
    serveur->connexion().executeImmediat(planifie.arg(-1).arg(parent).arg(0).arg(1).arg(-1).arg(total - total / 2));
    // The part points to its order through C_OF_REEL, which is how its new key is found.
    const int partie = lit(QStringLiteral("SELECT C_OF FROM SP_OF WHERE C_OF_REEL = %1").arg(parent)).toInt();
    const QString numero = lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(parent)).toString();

    auto* debut = ouvre<terminal::TFormDebutOF>(101, TFormModifManuel::DebutOF);
    ASSERT_NE(debut, nullptr);
    // At least two entries are awaited, since the order and its part must both be offered.
    ASSERT_TRUE(attend([&] { return debut->liste()->count() > 1 && debut->boutonValider()->isEnabled(); }));
    QListWidgetItem* item = nullptr;
    // Searched by key, because the number alone would match the order as well as its part.
    for (int i = 0; i < debut->liste()->count(); ++i) {
        if (debut->liste()->item(i)->data(Qt::UserRole).toInt() == partie) {
            item = debut->liste()->item(i);
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().startsWith(numero + " A1  / ")) << item->text().toStdString();
    debut->liste()->setCurrentItem(item);
    ASSERT_TRUE(valideEtAttend(debut, "Scénario 28 OK"))
        << modif()->dernierResultat().toStdString() << " | " << questions.join(" | ").toStdString() << " | "
        << erreurs.join(" | ").toStdString();
    EXPECT_EQ(questions.last(), QStringLiteral("Démarrer l'OF %1 A1 sur le poste Presse 250 T n°1 ?").arg(numero));
    // The line follows the key of the part, and the check below finds its order still in state 1.
    EXPECT_EQ(lit("SELECT C_OF FROM SP_POSTE_SUIVI WHERE N_POSTE = 101").toInt(), partie);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(parent)).toInt(), 1);
    EXPECT_TRUE(erreurs.isEmpty()) << erreurs.join(" | ").toStdString();
}

}  // namespace
