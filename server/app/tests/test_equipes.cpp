// Team changes and the other passes on the server's clock: a simulated day of
// the demo plant's three shifts, a server stopped across a change, a clock
// moved back.
#include "serveurdemo.h"

#include "core/dates.h"
#include "db/firebird.h"
#include "infoligne.h"
#include "passesperiodiques.h"
#include "registres.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <map>

using namespace velt;

namespace {

using test::attend;
using test::ServeurDemo;

QDateTime Le(int jour, int heure, int minute = 0) { return {QDate(2026, 12, jour), QTime(heure, minute)}; }

// The demo server on a manual wall clock; the passes are driven by the test.
struct Journee {
    ServeurDemo demo;
    HorlogeManuelle horloge;
    quint32 cumul = 0;

    explicit Journee(const QDateTime& depart) : horloge(1000, versDateTime(depart))
    {
        // The demo's orders are dated from the real clock, this day from its own:
        // the orders it finished "in the last days" are put before the simulated
        // day, or a team change would see them end after its start.
        db::Connexion c;
        c.ouvre(demo.base.parametres());
        c.executeImmediat(QStringLiteral("UPDATE SP_OF SET DHD_OF = DATEADD(-6 DAY TO TIMESTAMP '%1'), DHD_PROD = "
                                         "DATEADD(-6 DAY TO TIMESTAMP '%1'), DHF_PROD = DATEADD(-4 DAY TO TIMESTAMP "
                                         "'%1'), DHF_OF = DATEADD(-4 DAY TO TIMESTAMP '%1') WHERE C_ETAT_OF >= 5")
                              .arg(depart.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
        c.ferme();
        demo.serveur->setHorloge(&horloge);
        // The nightly maintenance run would hold the simulated day back at 05:01.
        demo.parametres.EcritBooleen({}, "SauveRestaure", false);
    }
    serveur::PassesPeriodiques& passes() { return demo.serveur->passes(); }
    QDateTime maintenant() const { return depuisDateTime(horloge.maintenant()); }
    bool demarre()
    {
        if (!demo.demarreAvecAutomate()) {
            return false;
        }
        passes().arrete();  // the test says when a second has passed
        return true;
    }
    // One minute of the server's life: its second tick, then its minute pass.
    void minute()
    {
        horloge.avance(60000);
        passes().passeSeconde();
        passes().passeMinute();
    }
    void jusqua(const QDateTime& fin, const std::function<void()>& chaqueMinute = {})
    {
        while (maintenant() < fin) {
            minute();
            if (chaqueMinute) {
                chaqueMinute();
            }
        }
    }
    // The press of station 101 makes pieces; the server has counted them on return.
    bool produit(int pieces)
    {
        cumul += static_cast<quint32>(pieces);
        demo.sim.ajouteScenario(0, 1, test::cycleLigne1(cumul, cumul / 2));
        return attend([&] {
            demo.reseau->pas();
            const scenarios::TInfoLigne* l = demo.serveur->supervision().lignePoste(101);
            return l != nullptr && l->QteProduite == static_cast<int>(cumul);
        });
    }
    QVariant lit(const QString& sql) { return test::litValeur(demo.serveur->connexion(), sql); }
    struct Changement {
        QDateTime debut, fin;
        int equipe = 0;
    };
    std::vector<Changement> changements(int atelier)
    {
        std::vector<Changement> r;
        db::Transaction t(demo.serveur->connexion(), db::Transaction::Acces::Lecture);
        db::Requete q(t, QStringLiteral("SELECT DH_DEBUT, DH_FIN, C_EQUIPE FROM SP_CHANGEMENT_EQUIPE WHERE C_ATELIER = "
                                        "%1 ORDER BY DH_FIN")
                             .arg(atelier));
        q.execute();
        while (q.suivant()) {
            r.push_back({DateHeureDe(q.valeur(0)), DateHeureDe(q.valeur(1)), q.valeur(2).toInt()});
        }
        return r;
    }
    int piecesEquipe(const QDateTime& fin)
    {
        return lit(QStringLiteral("SELECT COALESCE(SUM(T.PIECES), 0) FROM SP_TOTAUX_CHANGEMENT T JOIN "
                                  "SP_CHANGEMENT_EQUIPE C ON C.C_CHANGEMENT = T.C_CHANGEMENT WHERE C.C_ATELIER = 1 AND "
                                  "T.N_POSTE = 101 AND C.DH_FIN = '%1'")
                       .arg(fin.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))))
            .toInt();
    }
};

TEST(Equipes, ADayOfThreeShiftsRecordsEachChangeOnceWithWhatTheTeamMade)
{
    // Monday 04:30: no team yet, the lines closed until 05:00; line 101 stops
    // for maintenance from 10:00 to 12:00.
    Journee j(Le(14, 4, 30));
    {
        db::Connexion c;
        c.ouvre(j.demo.base.parametres());
        c.executeImmediat(
            "INSERT INTO SP_CAL_PART_POSTE (C_CAL_PART_POSTE, N_POSTE, DH_DEBUT, DH_FIN, C_ETAT_CAL) "
            "VALUES (900, 101, '2026-12-14 10:00', '2026-12-14 12:00', 2)");
    }
    ASSERT_TRUE(j.demarre());
    const auto* l101 = static_cast<const scenarios::TInfoLigneKTR*>(j.demo.serveur->supervision().lignePoste(101));
    ASSERT_NE(l101, nullptr);
    EXPECT_FALSE(l101->Ouvert);
    EXPECT_FALSE(j.passes().creneau(1).actif);

    // The truth: what the press made in each team's window, by the team's end.
    std::map<QDateTime, int> verite;
    std::vector<std::pair<QDateTime, bool>> ouvertures{{j.maintenant(), l101->Ouvert}};
    int n = 0;
    j.jusqua(Le(15, 5, 30), [&] {
        if (l101->Ouvert != ouvertures.back().second) {
            ouvertures.emplace_back(j.maintenant(), l101->Ouvert);
        }
        // Every 20 minutes while the line works, a few cycles.
        const QDateTime m = j.maintenant();
        if (l101->Ouvert && m.time().minute() % 20 == 7) {
            const int pieces = 5 + (++n * 7) % 20;
            ASSERT_TRUE(j.produit(pieces)) << m.toString().toStdString();
            verite[j.passes().creneau(1).fin] += pieces;
        }
    });

    // Each workshop: 13:00, 21:00 and Tuesday 05:00, once each, in order.
    for (int atelier = 1; atelier <= 3; ++atelier) {
        SCOPED_TRACE(atelier);
        const auto c = j.changements(atelier);
        ASSERT_EQ(c.size(), 3U);
        EXPECT_EQ(c[0].fin, Le(14, 13));
        EXPECT_EQ(c[0].debut, Le(14, 5));
        EXPECT_EQ(c[0].equipe, 1);
        EXPECT_EQ(c[1].fin, Le(14, 21));
        EXPECT_EQ(c[1].equipe, 2);
        EXPECT_EQ(c[2].fin, Le(15, 5));
        EXPECT_EQ(c[2].debut, Le(14, 21));
        EXPECT_EQ(c[2].equipe, 3);
    }
    // What each team made on the press is what the press made in its window.
    ASSERT_EQ(verite.size(), 4U);  // the last window is still running
    for (const QDateTime& fin : {Le(14, 13), Le(14, 21), Le(15, 5)}) {
        EXPECT_GT(verite[fin], 0);
        EXPECT_EQ(j.piecesEquipe(fin), verite[fin]) << fin.toString().toStdString();
    }
    // The line opened at 05:00, stopped at 10:00 for its maintenance, worked again from 12:00.
    const std::vector<std::pair<QDateTime, bool>> attendues{
        {Le(14, 4, 30), false}, {Le(14, 5), true}, {Le(14, 10), false}, {Le(14, 12), true}};
    EXPECT_EQ(ouvertures, attendues);
    EXPECT_EQ(
        j.lit("SELECT C_ETAT_POSTE FROM SP_HISTO_ETAT WHERE N_POSTE = 101 AND DH_DEBUT = '2026-12-14 10:00'").toInt(),
        1002);
    EXPECT_EQ(
        j.lit("SELECT C_ETAT_POSTE FROM SP_HISTO_ETAT WHERE N_POSTE = 101 AND DH_DEBUT = '2026-12-14 12:00'").toInt(),
        4000);
    const QString journal = j.demo.jour();
    // Yields every hour (the start's hour included), one daily line per controller.
    EXPECT_EQ(journal.count("Gestion calcul taux rendement : changement="), 26);
    const int automates = j.demo.serveur->supervision().NbAutomate();
    EXPECT_EQ(journal.count("Nouvelle journée : le 15/12/2026 (rappel : Term = "), automates);
    EXPECT_EQ(journal.count("GENERATION CHANGEMENT D'EQUIPE (Atelier="), 9);
    EXPECT_TRUE(
        journal.contains("Initialisation de l'équipe (Atelier=Injection,équipe actuelle=3 (du 14/12/2026 "
                         "21:00:00 au 15/12/2026 05:00:00), suivante=1)"))
        << qPrintable(journal.right(3000));
}

TEST(Equipes, AStopAcrossAChangeAndAClockMovedBackRecordNothingTwiceAndNothingMissing)
{
    Journee j(Le(14, 12, 50));
    ASSERT_TRUE(j.demarre());
    j.jusqua(Le(14, 13, 5));
    ASSERT_EQ(j.changements(1).size(), 1U);
    ASSERT_TRUE(j.produit(12));
    j.jusqua(Le(14, 20, 30));

    // Stopped at 20:30, started again at 22:30: the change of 21:00 is recorded
    // at the start, once, with the afternoon team's pieces.
    j.demo.serveur->arrete();
    j.demo.reseau.reset();
    j.demo.recreeServeur();
    j.horloge.regle(versDateTime(Le(14, 22, 30)));
    j.demo.serveur->setHorloge(&j.horloge);
    ASSERT_TRUE(j.demo.serveur->demarre());
    j.passes().arrete();
    auto c = j.changements(1);
    ASSERT_EQ(c.size(), 2U);
    EXPECT_EQ(c[1].fin, Le(14, 21));
    EXPECT_EQ(c[1].debut, Le(14, 13));
    EXPECT_EQ(c[1].equipe, 2);
    EXPECT_EQ(j.piecesEquipe(Le(14, 21)), 12);
    EXPECT_TRUE(
        j.demo.jour().contains("Atelier=Injection : changement d'équipe du 14/12/2026 21:00:00 enregistré après "
                               "coup"));
    EXPECT_EQ(j.passes().creneau(1).fin, Le(15, 5));

    // The night: the change of 05:00, then the clock goes back an hour (the
    // autumn change) and passes 05:00 again.
    j.horloge.regle(versDateTime(Le(15, 4, 50)));
    j.jusqua(Le(15, 5, 10));
    ASSERT_EQ(j.changements(1).size(), 3U);
    j.horloge.regle(versDateTime(Le(15, 4, 10)));
    j.jusqua(Le(15, 5, 30));
    c = j.changements(1);
    ASSERT_EQ(c.size(), 3U);
    for (const auto& ch : c) {
        EXPECT_LE(ch.debut, ch.fin);
    }
    EXPECT_EQ(c[2].fin, Le(15, 5));
    EXPECT_TRUE(j.demo.jour().contains("Changement d'équipe déjà enregistré (Atelier=Injection"));
    EXPECT_EQ(j.lit("SELECT COUNT(*) FROM SP_TOTAUX_CHANGEMENT WHERE PIECES < 0 OR CYCLES < 0").toInt(), 0);
}

TEST(Equipes, AServerStoppedOnFridayEveningRecordsTheNightsChangesOnSaturdayWithNoTeamOnDuty)
{
    Journee j(Le(18, 12, 50));
    ASSERT_TRUE(j.demarre());
    j.jusqua(Le(18, 13, 5));
    ASSERT_EQ(j.changements(1).size(), 1U);
    j.demo.serveur->arrete();
    j.demo.reseau.reset();
    j.demo.recreeServeur();
    // Saturday 10:00: no team works, nothing new is detected; the changes of
    // Friday 21:00 and Saturday 05:00 are recorded all the same, in order.
    j.horloge.regle(versDateTime(Le(19, 10)));
    j.demo.serveur->setHorloge(&j.horloge);
    ASSERT_TRUE(j.demo.serveur->demarre());
    j.passes().arrete();
    EXPECT_FALSE(j.passes().creneau(1).actif);
    const auto c = j.changements(1);
    ASSERT_EQ(c.size(), 3U);
    EXPECT_EQ(c[1].fin, Le(18, 21));
    EXPECT_EQ(c[1].equipe, 2);
    EXPECT_EQ(c[2].fin, Le(19, 5));
    EXPECT_EQ(c[2].debut, Le(18, 21));
    EXPECT_EQ(c[2].equipe, 3);
    j.jusqua(Le(19, 10, 30));
    EXPECT_EQ(j.changements(1).size(), 3U);
}

TEST(Equipes, OperatorsAreAskedForTheirCartonsBeforeAChangeAndTheRequestIsWithdrawnAfter)
{
    Journee j(Le(14, 12, 50));
    ASSERT_TRUE(j.demarre());
    // Team counters kept in the controllers.
    j.demo.serveur->supervision().CodeSociete = 0;
    auto* l101 = j.demo.serveur->supervision().lignePoste(101);
    ASSERT_NE(l101, nullptr);
    const int base = l101->base();
    const auto mot = [&](int n) { return j.demo.sim.automates()[0].image.mot(base + n); };
    const auto recu = [&](int n, int valeur) {
        return attend([&] {
            j.demo.reseau->pas();
            return mot(n) == valeur;
        });
    };
    j.jusqua(Le(14, 12, 54));
    EXPECT_FALSE(j.demo.jour().contains("va avoir lieu dans moins de 5 minutes"));
    j.jusqua(Le(14, 12, 56));
    EXPECT_TRUE(recu(scenarios::registre::StatutCartonEquipe, 1));
    EXPECT_TRUE(j.demo.jour().contains(
        "Atelier=Injection : Un changement d'équipe va avoir lieu dans moins de 5 minutes (nb envoi="));
    // The request of the team on duty at the start was withdrawn at once, without
    // validation (the first time after a start); the new team's ten minutes after 13:00.
    const auto retraits = [&] {
        return j.demo.jour().count("Suppression du message de demande de carton + validation automatique");
    };
    EXPECT_EQ(j.demo.jour().count("Suppression du message de demande de carton (sans validation)"), 1);
    const int avant = retraits();
    j.jusqua(Le(14, 13, 10));
    EXPECT_EQ(retraits(), avant);
    j.jusqua(Le(14, 13, 11));
    EXPECT_EQ(retraits(), avant + 3);  // one per workshop
    EXPECT_EQ(j.demo.jour().count("Suppression du message de demande de carton (sans validation)"), 1);
    // At the next change, a line whose cartons were confirmed gets its team, the others 99.
    j.jusqua(Le(14, 20, 57));
    l101->CartonEquipeValide = true;
    j.jusqua(Le(14, 21, 11));
    EXPECT_EQ(l101->EquipeEnCours, 3);
    EXPECT_TRUE(recu(scenarios::registre::EquipeEnCours, 3));
    auto* l102 = j.demo.serveur->supervision().lignePoste(102);
    ASSERT_NE(l102, nullptr);
    EXPECT_TRUE(attend([&] {
        j.demo.reseau->pas();
        return j.demo.sim.automates()[0].image.mot(l102->base() + scenarios::registre::StatutCartonEquipe) == 99;
    }));
}

TEST(Equipes, WithoutTeamCountersInTheControllersNoCartonRequestIsWritten)
{
    Journee j(Le(14, 12, 50));
    ASSERT_TRUE(j.demarre());
    ASSERT_EQ(j.demo.serveur->supervision().CodeSociete, 3);
    j.jusqua(Le(14, 13, 20));
    const QString journal = j.demo.jour();
    EXPECT_FALSE(journal.contains("va avoir lieu dans moins de 5 minutes"));
    EXPECT_FALSE(journal.contains("Suppression du message de demande de carton"));
    EXPECT_EQ(j.changements(1).size(), 1U) << qPrintable(journal.right(5000));
}

}  // namespace

namespace {

TEST(Equipes, TheLinkStartRefreshesTheConsoleAndRunsTheOneSecondTimerAgain)
{
    Journee j(Le(14, 10, 0));
    ASSERT_TRUE(j.demarre());
    serveur::PassesPeriodiques& passes = j.passes();
    int rafraichis = 0;
    passes.rafraichitConsole = [&rafraichis] { ++rafraichis; };
    passes.passeSeconde();
    passes.passeSeconde();
    ASSERT_GT(passes.compteConsole(), 0);
    rafraichis = 0;
    passes.timerSeconde().stop();
    // The console's connection button: the link again, the timer back.
    j.demo.serveur->demarreLiaison();
    EXPECT_TRUE(passes.timerSeconde().isActive());
    EXPECT_EQ(passes.compteConsole(), 0);
    passes.passeSeconde();
    EXPECT_EQ(rafraichis, 1);
}

}  // namespace
