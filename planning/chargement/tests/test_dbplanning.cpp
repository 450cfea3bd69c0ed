// The planning board on a real demo database: a workshop read into the engine,
// moves written back and read again, and every way a validation can fail
// leaving the database as it was.
#include "core/dates.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "dbplanning.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::planning;

namespace {

// One temporary database serves the whole suite, so what one test commits is what the next one
// finds. The loaders work on `connexion`, while `admin` plays the other station: it changes rows
// behind the board's back and reads the results.
class Chargement : public ::testing::Test {
protected:
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    // gtest builds a new fixture object for each test, so both connections are opened afresh. That
    // is what lets a test kill `connexion` without harming the tests that follow.
    void SetUp() override
    {
        connexion.ouvre(base->parametres());
        admin.ouvre(base->parametres());
    }
    // Builds a board, attaches a loader to it and reads the workshop. The caller owns the board;
    // the loader belongs to `chargeurs`, and `chargeur` merely lends a raw pointer to it, not to
    // be deleted by the test.
    std::unique_ptr<TPlanningKTR> planche(int atelier, TDBPlanningKTR** chargeur = nullptr)
    {
        auto p = std::make_unique<TPlanningKTR>();
        p->Maintenant = maintenant;
        auto* c = new TDBPlanningKTR(connexion, *p);
        chargeurs.emplace_back(c);
        // The workshop number and the message handler must be in place before setActive(true),
        // which does the reading and may already report an order through `message`.
        c->NumAtelier = atelier;
        c->message = [this](const QString& m) { messages.append(m); };
        c->setActive(true);
        if (chargeur != nullptr) {
            *chargeur = c;
        }
        return p;
    }
    // Reads through `admin`, not through the loader's connection, so an expected value is seen
    // here only once the save has been committed.
    QVariant lit(const QString& sql) { return test::litValeur(admin, sql); }

    static test::BaseTemporaire* base;
    db::Connexion connexion;
    db::Connexion admin;
    // An instant counts in days: maintenant + 3 is three days later and 1.0 / 24 is an hour. Taken
    // once per test, it gives the boards of a same test the same present.
    Instant maintenant = versDateTime(QDateTime::currentDateTime());
    QStringList messages;
    // Declared after the connections and so destroyed before them, since members go in reverse
    // order: a loader does not outlive the connection it was built on.
    std::vector<std::unique_ptr<TDBPlanningKTR>> chargeurs;
};
test::BaseTemporaire* Chargement::base = nullptr;

// Compares the board with the rows of the procedure it should mirror, then checks a few known demo
// orders field by field.
TEST_F(Chargement, AWorkshopIsReadOnItsLinesWithItsCalendars)
{
    auto p = planche(1);
    EXPECT_EQ(p->NbLignes(), lit("SELECT COUNT(*) FROM SP_POSTE WHERE C_ATELIER = 1").toInt());
    // Every order of the workshop on the line the database says, the waiting ones in the zone.
    db::Transaction t(admin, db::Transaction::Acces::Lecture);
    db::Requete r(t, "SELECT C_OF, N_POSTE FROM SP_LISTE_OF_PLANNING_3(1, 1)");
    r.execute();
    int nb = 0;
    while (r.suivant()) {
        ++nb;
        TUnOF* of = p->Liste.ParCle(r.valeur(0).toInt());
        ASSERT_NE(of, nullptr) << r.valeur(0).toInt();
        // A NULL station in the database is line -1 on the board, the code of the waiting zone.
        const int ligne = r.estNul(1) ? -1 : r.valeur(1).toInt();
        EXPECT_EQ(of->CodeLigne, ligne) << of->NumeroOF;
    }
    t.valide();
    // The loop showed that each row has its order; the equal count shows the converse, that the
    // board holds no order the procedure does not return.
    EXPECT_EQ(static_cast<int>(p->Liste.NbTotal()), nb);
    // Keeps the comparison from passing on an almost empty result, where the loop would have
    // checked next to nothing.
    EXPECT_GE(nb, 20);
    EXPECT_EQ(p->Liste.ListeAttente.ofs.size(), 5u);  // the workshop's four and one of no workshop
    // The week and the holidays came with the lines.
    TUneLigne* presse = p->Ligne(101);
    ASSERT_NE(presse, nullptr);
    EXPECT_EQ(p->NbPointsHebdo(101), 4);  // the wrap point and the three of the week
    EXPECT_EQ(presse->Calendrier.PeriodesSpeciales().size(), 2u);
    // Planned orders follow each other in working time: none starts on a Sunday.
    for (TBaseOF* of : p->Liste.liste(101)->ofs) {
        if (of->OFReel()->etat() == 1) {
            EXPECT_NE(JourSemaine(of->DebutProduction()), 1) << of->OFReel()->NumeroOF;
            EXPECT_GT(of->FinOF(), of->DebutOF());
        }
    }
    // ParCle() returns the base type and the article, client and tool fields are in the derived
    // one. A null result covers both a missing key and an order of another type.
    auto* ktr = dynamic_cast<TUnOfKTR*>(p->Liste.ParCle(1));
    ASSERT_NE(ktr, nullptr);
    EXPECT_EQ(ktr->IDProduit, "0FL50-BLANC");
    EXPECT_EQ(ktr->RefProduit, "Flacon 50 ml blanc");
    EXPECT_EQ(ktr->LibClient, "Parfums de Grasse");
    EXPECT_EQ(ktr->RefOutil, "M-FL50");
    EXPECT_EQ(ktr->etat(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    // Nothing moved yet: nothing to write.
    TDBPlanningKTR autre(connexion, *p);
    EXPECT_TRUE(chargeurs.back()->ofsModifies().isEmpty());
}

// Round trip of a move: plan a waiting order, save, read a second board from the database and
// compare the two. The order is then sent back and saved again, this time with a listener on the
// events.
TEST_F(Chargement, AMoveValidatedThenReadAgainIsExactlyTheSame)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(1, &chargeur);
    TUnOF* attente = nullptr;
    // Takes the first waiting order in state 0, because the end of the test expects the database
    // to show state 0 and no station once more.
    for (TBaseOF* of : p->Liste.ListeAttente.ofs) {
        if (of->OFReel()->etat() == 0 && attente == nullptr) {
            attente = of->OFReel();
        }
    }
    ASSERT_NE(attente, nullptr);
    const int cle = attente->CleOF;
    ASSERT_EQ(p->Planifie(attente, 102, maintenant + 3), ResultatPlanif::Planifie);
    // Copied before the save: afterwards the loader reports nothing modified, and this size is
    // what nbEcrits is compared with.
    const auto modifies = chargeur->ofsModifies();
    ASSERT_FALSE(modifies.isEmpty());
    int apresServeur = 0;
    // sauve() calls this hook to confirm the lock before it counts as validated. The counter
    // proves that it is asked once per save, not once per order.
    chargeur->verrou = [&] {
        ++apresServeur;
        return true;
    };
    const RapportValidation rapport = chargeur->sauve();
    ASSERT_EQ(rapport.resultat, ResultatValidation::Validee) << rapport.message.toStdString();
    EXPECT_EQ(apresServeur, 1);
    EXPECT_EQ(rapport.nbEcrits, modifies.size());
    EXPECT_TRUE(chargeur->ofsModifies().isEmpty());
    EXPECT_EQ(lit(QStringLiteral("SELECT N_POSTE FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 102);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 1);

    // This board knows nothing of the first one, so equal values can only have come through the
    // database.
    auto relu = planche(1);
    for (std::size_t i = 0; i < p->Liste.NbTotal(); ++i) {
        const TBaseOF* of = p->Liste.Total(i);
        // The total list also holds entries that are not real orders. They have no CleOF to look
        // up, and the cast below would be wrong for them.
        if (!of->IsOFReel()) {
            continue;
        }
        const TUnOF* r = relu->Liste.ParCle(static_cast<const TUnOF*>(of)->CleOF);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->CodeLigne, of->CodeLigne) << r->NumeroOF;
        // 1e-6 day is 0.0864 second: enough to absorb the rounding of a timestamp, too little to
        // hide a shifted order.
        EXPECT_NEAR(r->DebutOF(), of->DebutOF(), 1e-6) << r->NumeroOF;
        EXPECT_NEAR(r->DebutProduction(), of->DebutProduction(), 1e-6) << r->NumeroOF;
        EXPECT_NEAR(r->FinOF(), of->FinOF(), 1e-6) << r->NumeroOF;
    }
    // Other stations hear of it: the workshop's event and the general one.
    db::EcouteurEvenements ecouteur;
    QStringList entendus;
    QObject::connect(&ecouteur, &db::EcouteurEvenements::alerte,
                     [&](const QString& nom, int) { entendus.append(nom); });
    ecouteur.enregistre(admin, {"SP_PLANNIFICATION", "SP_PLANNIFICATION_1"});
    ASSERT_TRUE(test::attend([&] { return ecouteur.pret(); }, 10000));
    // Back to the waiting zone, so the other tests find the demo as it was.
    ASSERT_EQ(p->Planifie(const_cast<TUnOF*>(p->Liste.ParCle(cle)), -1, 0), ResultatPlanif::Planifie);
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_TRUE(lit(QStringLiteral("SELECT N_POSTE FROM SP_OF WHERE C_OF = %1").arg(cle)).isNull());
    // Events arrive asynchronously after the commit, so the test waits for them up to a limit
    // instead of looking at once.
    EXPECT_TRUE(test::attend([&] { return entendus.size() >= 2; }, 10000));
    EXPECT_TRUE(entendus.contains("SP_PLANNIFICATION_1")) << entendus.join(',').toStdString();
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 0);
}

// Three failures in a row on the same board: an order deleted elsewhere, a refused lock, a dead
// connection. The text taken just after the deletion is the reference that the database must still
// match at the end.
TEST_F(Chargement, AFailedValidationLeavesNothingHalfWritten)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(2, &chargeur);
    // Two moves; then another station deletes the second order.
    std::vector<TUnOF*> attente;
    for (TBaseOF* of : p->Liste.ListeAttente.ofs) {
        attente.push_back(of->OFReel());
    }
    ASSERT_GE(attente.size(), 2u);
    // Sorting by key makes the choice of the two orders independent of the order of the waiting
    // list.
    std::sort(attente.begin(), attente.end(), [](TUnOF* a, TUnOF* b) { return a->CleOF < b->CleOF; });
    // The first move is valid and the second will fail. A save that committed order by order would
    // leave the first one written, which the comparison below would reveal.
    ASSERT_EQ(p->Planifie(attente[0], 201, maintenant + 2), ResultatPlanif::Planifie);
    ASSERT_EQ(p->Planifie(attente[1], 202, maintenant + 2), ResultatPlanif::Planifie);
    const int supprime = attente[1]->CleOF;
    // LIST folds the orders into one text of key, line and start, so a single comparison covers
    // them. COALESCE is needed because concatenating a NULL gives NULL and LIST skips it: order 12
    // without line or start must still appear, as "12:0:".
    const QString avant = lit("SELECT LIST(C_OF || ':' || COALESCE(N_POSTE, 0) || ':' || COALESCE(DHD_OF, '')) "
                              "FROM SP_OF WHERE C_ETAT_OF < 5")
                              .toString();
    admin.executeImmediat(QStringLiteral("DELETE FROM SP_OF WHERE C_OF = %1").arg(supprime));
    // Read again after the deletion, which itself changes the text; the failed saves are compared
    // with this one.
    const QString apresSuppression = lit("SELECT LIST(C_OF || ':' || COALESCE(N_POSTE, 0) || ':' || "
                                         "COALESCE(DHD_OF, '')) FROM SP_OF WHERE C_ETAT_OF < 5")
                                         .toString();
    const RapportValidation rapport = chargeur->sauve();
    EXPECT_EQ(rapport.resultat, ResultatValidation::OFSupprime);
    EXPECT_EQ(rapport.cleOF, supprime);
    EXPECT_TRUE(rapport.message.contains(QString::number(supprime))) << rapport.message.toStdString();
    // Zero although the first order could be written: the count tells what stayed in the database,
    // not what was attempted.
    EXPECT_EQ(rapport.nbEcrits, 0);
    EXPECT_EQ(lit("SELECT LIST(C_OF || ':' || COALESCE(N_POSTE, 0) || ':' || COALESCE(DHD_OF, '')) FROM SP_OF "
                  "WHERE C_ETAT_OF < 5")
                  .toString(),
              apresSuppression);
    EXPECT_FALSE(chargeur->ofsModifies().isEmpty());  // the board keeps the planner's moves
    (void)avant;

    // The lock refused: nothing written either.
    chargeur->verrou = [] { return false; };
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::VerrouRefuse);

    // The connection killed during the validation.
    const qint64 id = test::litValeur(connexion, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
    // The hook runs inside sauve(), which makes it the place to cut the connection in the middle
    // of a save. Deleting its row from MON$ATTACHMENTS closes that connection; returning true lets
    // the save go on and run into it.
    chargeur->verrou = [&] {
        admin.executeImmediat(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
        return true;
    };
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::Erreur);
    EXPECT_EQ(lit("SELECT LIST(C_OF || ':' || COALESCE(N_POSTE, 0) || ':' || COALESCE(DHD_OF, '')) FROM SP_OF "
                  "WHERE C_ETAT_OF < 5")
                  .toString(),
              apresSuppression);
}

// Two orders share one machine over the same hours and differ by INDICE_LIGNE, 1 and 2. The board
// must give the second one a line of its own, yet write it back to the machine.
TEST_F(Chargement, SubcontractorsRunOrdersSideBySideOnExtraLines)
{
    admin.executeImmediat(
        "UPDATE OR INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (9, 'Sous-traitants') "
        "MATCHING (C_ATELIER)");
    admin.executeImmediat(
        "UPDATE OR INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, C_ATELIER) VALUES (901, 'Tampo "
        "Martin', 9) MATCHING (N_POSTE)");
    // Clears what an interrupted run may have left, so that the two inserts cannot collide on
    // their keys.
    admin.executeImmediat("DELETE FROM SP_OF WHERE C_OF IN (901, 902)");
    // The figures agree with each other: 2000 pieces at a rate of 500 make 4, the four hours
    // between start and end.
    admin.executeImmediat(
        "INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, N_POSTE, CADENCE_GPAO, QTE_LANCEE, VALIDE, DHD_OF, "
        "DHD_PROD, DHF_PROD, DHF_OF, INDICE_LIGNE) VALUES (901, 'ST901', 1, 3, 901, 500, 2000, 1, CURRENT_TIMESTAMP, "
        "CURRENT_TIMESTAMP, DATEADD(4 HOUR TO CURRENT_TIMESTAMP), DATEADD(4 HOUR TO CURRENT_TIMESTAMP), 1)");
    admin.executeImmediat(
        "INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, N_POSTE, CADENCE_GPAO, QTE_LANCEE, VALIDE, DHD_OF, "
        "DHD_PROD, DHF_PROD, DHF_OF, INDICE_LIGNE) VALUES (902, 'ST902', 1, 3, 901, 500, 2000, 1, CURRENT_TIMESTAMP, "
        "CURRENT_TIMESTAMP, DATEADD(4 HOUR TO CURRENT_TIMESTAMP), DATEADD(4 HOUR TO CURRENT_TIMESTAMP), 2)");
    // Built by hand rather than by planche(), because TypeAtelier has to be set before the loader
    // is activated.
    TPlanningKTR p;
    p.Maintenant = maintenant;
    p.TypeAtelier = TTypeAtelier::taSsT;
    TDBPlanningKTR chargeur(connexion, p);
    chargeur.setActive(true);
    ASSERT_EQ(p.NbLignes(), 2);  // the machine and its second row
    TUnOF* premier = p.Liste.ParCle(901);
    TUnOF* second = p.Liste.ParCle(902);
    ASSERT_NE(premier, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(premier->CodeLigne, 901);
    // The extra line has a code of its own on the board. No machine has that code, hence the two
    // checks on station and row after the save.
    EXPECT_NE(second->CodeLigne, 901);
    // The tolerance is one hour. Had the orders been queued on one line, the second would start
    // about four hours after the first.
    EXPECT_NEAR(second->DebutProduction(), premier->DebutProduction(), 1.0 / 24);  // side by side
    // Written back on its machine, in its row.
    ASSERT_EQ(p.Planifie(second, second->CodeLigne, maintenant + 1), ResultatPlanif::Planifie);
    EXPECT_EQ(chargeur.sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(lit("SELECT N_POSTE FROM SP_OF WHERE C_OF = 902").toInt(), 901);
    EXPECT_EQ(lit("SELECT INDICE_LIGNE FROM SP_OF WHERE C_OF = 902").toInt(), 2);
    admin.executeImmediat("DELETE FROM SP_OF WHERE C_OF IN (901, 902)");
}

// A manual lock changes neither line nor dates, yet it must count as a modification and reach the
// database. Toggling twice, with a save after each, also leaves the row as it was found.
TEST_F(Chargement, WhatThePlannerChangesWithoutMovingIsWrittenToo)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(1, &chargeur);
    auto* of = dynamic_cast<TUnOfKTR*>(p->Liste.ParCle(101));
    ASSERT_NE(of, nullptr);
    p->BasculeVerrouillage(*of);
    ASSERT_TRUE(of->VerrouillageManuel);
    ASSERT_EQ(chargeur->ofsModifies().size(), 1);
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(lit("SELECT VERROUILLE FROM SP_OF WHERE C_OF = 101").toInt(), 1);
    p->BasculeVerrouillage(*of);
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(lit("SELECT VERROUILLE FROM SP_OF WHERE C_OF = 101").toInt(), 0);
}

// An order without a line has no station to tell which workshop it belongs to. C_ATELIER_FORCE
// keeps that, and the two boards read afterwards show its effect: absent from workshop 1, waiting
// in workshop 2.
TEST_F(Chargement, AnOrderTakenOffALineWaitsInItsWorkshop)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(2, &chargeur);
    // Chosen from the database so that its station is known to be 201, the line it is sent back to
    // at the end.
    const int cle = lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 201 AND C_ETAT_OF = 1 ORDER BY C_OF").toInt();
    TUnOF* of = p->Liste.ParCle(cle);  // planned on a decoration line
    ASSERT_NE(of, nullptr);
    ASSERT_GT(of->CodeLigne, 200);
    // Kept before the move, since the order loses its place and this start is needed to put it
    // back.
    const Instant debut = of->DebutOF();
    ASSERT_EQ(p->Planifie(of, -1, 0), ResultatPlanif::Planifie);
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ATELIER_FORCE FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 2);
    auto autre = planche(1);
    EXPECT_EQ(autre->Liste.ParCle(cle), nullptr);  // not in another workshop's waiting zone
    auto meme = planche(2);
    ASSERT_NE(meme->Liste.ParCle(cle), nullptr);
    EXPECT_EQ(meme->Liste.ParCle(cle)->CodeLigne, -1);
    // Back where it was.
    ASSERT_EQ(p->Planifie(of, 201, debut), ResultatPlanif::Planifie);
    EXPECT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
}

// Here the load itself moves the order, on the board alone: nothing is saved, so the row keeps its
// station and needs just its dates repaired at the end.
TEST_F(Chargement, AStartTooFarInThePastSendsTheOrderToTheWaitingZone)
{
    const int cle = lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 301 AND C_ETAT_OF = 1 ORDER BY C_OF").toInt();
    admin.executeImmediat(
        QStringLiteral("UPDATE SP_OF SET DHD_OF = '1999-06-01', DHD_PROD = '1999-06-01' WHERE C_OF = %1").arg(cle));
    auto p = planche(3);
    TUnOF* of = p->Liste.ParCle(cle);
    ASSERT_NE(of, nullptr);
    EXPECT_EQ(of->CodeLigne, -1);
    ASSERT_FALSE(messages.isEmpty());
    // The last message is tested, as the handler gathers what the loads report. The date is shown
    // day first: 1999-06-01 becomes 01/06/1999.
    EXPECT_TRUE(messages.last().contains("a une date de début trop loin dans le passé (01/06/1999)"))
        << messages.last().toStdString();
    admin.executeImmediat(
        QStringLiteral("UPDATE SP_OF SET DHD_OF = CURRENT_TIMESTAMP, DHD_PROD = CURRENT_TIMESTAMP WHERE C_OF = %1")
            .arg(cle));
}

// Covers the two light rereads: rafraichit() for the progress of orders under way, rechargeOF()
// for a single order changed elsewhere.
TEST_F(Chargement, ARefreshReadsWhatTheTrackingRecorded)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(1, &chargeur);
    TUnOF* enCours = p->Liste.ParCle(1);
    ASSERT_NE(enCours, nullptr);
    // The refresh updates the order in place, so the same pointer is read again afterwards and
    // just the earlier end has to be kept.
    const Instant finAvant = enCours->FinOF();
    admin.executeImmediat("UPDATE SP_OF SET QTE_BONNE = 40000, DH_POINTAGE = CURRENT_TIMESTAMP WHERE C_OF = 1");
    chargeur->rafraichit();
    EXPECT_EQ(enCours->QtRealise, 40000);
    EXPECT_LT(enCours->FinOF(), finAvant);  // less left to make
    // An order changed by another station is read again, one that went away leaves the board.
    const QVariant quantite = lit("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = 101");
    admin.executeImmediat("UPDATE SP_OF SET QTE_LANCEE = 99000 WHERE C_OF = 101");
    EXPECT_TRUE(chargeur->rechargeOF(101));
    EXPECT_EQ(p->Liste.ParCle(101)->Quantite(), 99000);
    admin.executeImmediat(QStringLiteral("UPDATE SP_OF SET QTE_LANCEE = %1 WHERE C_OF = 101").arg(quantite.toInt()));
    // Ended and removed by the tracking: it leaves the board.
    admin.executeImmediat("UPDATE SP_OF SET C_ETAT_OF = 6 WHERE C_OF = 1");
    chargeur->rafraichit();
    // Asked again by key: the refresh has removed the order, so `enCours` must not be used from
    // here on.
    EXPECT_EQ(p->Liste.ParCle(1), nullptr);
    // Puts back state 3 and no output for order 1, the state in which the first test expects to
    // find it.
    admin.executeImmediat("UPDATE SP_OF SET QTE_BONNE = 0, DH_POINTAGE = NULL, C_ETAT_OF = 3 WHERE C_OF = 1");
}

}  // namespace

// A split validated: the database holds the parts as orders of their own, with
// the order's number, their tag and their quantities, the order's reduced;
// read again they are the board's parts. Split back, the parts leave the
// database and the order has its whole quantity again. A link is kept.
TEST_F(Chargement, ASplitAndALinkAreWrittenAndReadBack)
{
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(1, &chargeur);
    TUnOfKTR* cible = nullptr;
    TUnOfKTR* autre = nullptr;
    for (TBaseOF* of : p->Liste.liste(102)->ofs) {
        // Picks the first two orders in state 1 on the line. The first match finds `cible` null
        // and fills it, the second fills `autre`, and later ones assign `autre` to itself.
        auto* k = dynamic_cast<TUnOfKTR*>(of);
        if (k != nullptr && k->etat() == 1) {
            (cible == nullptr ? cible : autre) = autre == nullptr ? k : autre;
        }
    }
    ASSERT_NE(cible, nullptr);
    ASSERT_NE(autre, nullptr);
    const int cle = cible->CleOF;
    const double total = cible->m_quantite;
    // Describes the order and its parts in one text, the parts being the rows whose C_OF_REEL is
    // the order's key. Taken before the split and after the merge, it shows that no trace remains.
    const auto enBase = [&] {
        return lit(QStringLiteral("SELECT LIST(COALESCE(N_OPERATION_GPAO, '') || '=' || QTE_LANCEE || '@' || "
                                  "COALESCE(N_POSTE, 0), ' ') FROM (SELECT * FROM SP_OF WHERE C_OF = %1 OR "
                                  "C_OF_REEL = %1 ORDER BY OF_FICTIF DESC, N_OPERATION_GPAO)")
                       .arg(cle))
            .toString();
    };
    const QString avant = enBase();
    // Rounded down so that the parts are whole, the last one taking the remainder: a total of 1000
    // gives 333, 333 and 334, and the sum does not change.
    const double tiers = std::floor(total / 3);
    p->Scinde(*cible, tiers, tiers, total - 2 * tiers);
    ASSERT_EQ(p->Lie(*autre, cible->NumeroOF), "");
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(
        lit(QStringLiteral("SELECT SUM(QTE_LANCEE) FROM SP_OF WHERE C_OF = %1 OR C_OF_REEL = %1").arg(cle)).toDouble(),
        total);
    EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE C_OF_REEL = %1 AND N_OF = '%2' AND N_POSTE = 102 "
                                 "AND C_ETAT_OF = 1")
                      .arg(cle)
                      .arg(QString::fromStdString(cible->NumeroOF)))
                  .toInt(),
              2);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_OF_PERE FROM SP_OF WHERE C_OF = %1").arg(autre->CleOF)).toInt(), cle);
    // The board took the parts' keys from the database: nothing left to write.
    const auto parties = p->PartiesDe(*cible);
    ASSERT_NE(parties.a2, nullptr);
    // On the board a part carries the negated key of its record: part -57 is row 57. Hence the
    // minus sign wherever a part is looked up in SP_OF.
    EXPECT_EQ(
        lit(QStringLiteral("SELECT N_OPERATION_GPAO FROM SP_OF WHERE C_OF = %1").arg(-parties.a2->CleOF)).toString(),
        "A2");
    EXPECT_TRUE(chargeur->ofsModifies().isEmpty());

    auto relu = planche(1);
    auto* r = dynamic_cast<TUnOfKTR*>(relu->Liste.ParCle(cle));
    ASSERT_NE(r, nullptr);
    const auto reparties = relu->PartiesDe(*r);
    ASSERT_NE(reparties.a1, nullptr);
    ASSERT_NE(reparties.a2, nullptr);
    EXPECT_EQ(reparties.a1->m_quantite, tiers);
    EXPECT_EQ(reparties.a2->m_quantite, total - 2 * tiers);
    // On the order's line, after it (the orders the board pushed when it read
    // the line, and did not write, may come between).
    EXPECT_EQ(reparties.a2->CodeLigne, 102);
    EXPECT_GE(reparties.a1->DebutOF(), r->FinOF() - 1e-6);
    EXPECT_GE(reparties.a2->DebutOF(), reparties.a1->FinOF() - 1e-6);
    EXPECT_EQ(dynamic_cast<TUnOfKTR*>(relu->Liste.ParCle(autre->CleOF))->CleOFPere, cle);

    // Taken off and split again before the next validation: the same records,
    // never deleted; a part's control scrap is not added again at each save.
    const int cleA1 = -parties.a1->CleOF;
    admin.executeImmediat(QStringLiteral("UPDATE SP_OF SET REBUT_CONTROLE = 10 WHERE C_OF = %1").arg(cleA1));
    // Set on the board as well as in the database, so that both agree and a later change of
    // quantity could only come from the save.
    parties.a1->RebutControle = 10;
    // Zero for both parts puts the order back in one piece. The split that follows, before any
    // save, must find the same two records again.
    p->Scinde(*cible, total, 0, 0);
    p->Scinde(*cible, tiers, tiers, total - 2 * tiers);
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    // The two parts hold tiers and total - 2 * tiers, which add up to total - tiers.
    EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) || ':' || SUM(QTE_LANCEE) FROM SP_OF WHERE C_OF_REEL = %1").arg(cle))
                  .toString(),
              QStringLiteral("2:%1").arg(total - tiers));
    EXPECT_EQ(-p->PartiesDe(*cible).a1->CleOF, cleA1);
    p->PartiesDe(*cible).a1->CoeffCadence = 0.5;  // written again, its quantity the same
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    // With a control scrap of 10 on the part, a save that added it again would give tiers + 10
    // here.
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(cleA1)).toInt(),
              static_cast<int>(tiers));
    admin.executeImmediat(QStringLiteral("UPDATE SP_OF SET REBUT_CONTROLE = 0 WHERE C_OF = %1").arg(cleA1));
    p->PartiesDe(*cible).a1->RebutControle = 0;

    // An ended part the board does not show is never made a part again.
    admin.executeImmediat(QStringLiteral("UPDATE SP_OF SET C_ETAT_OF = 5, DHF_OF = NULL WHERE C_OF = %1").arg(cleA1));
    {
        // A second planner, who opens the board while the first part is ended and so does not see
        // it. Splitting the order anew would need that same record, and the save must refuse
        // rather than overwrite it.
        TDBPlanningKTR* autreChargeur = nullptr;
        auto autre = planche(1, &autreChargeur);
        auto* o = dynamic_cast<TUnOfKTR*>(autre->Liste.ParCle(cle));
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(autre->PartiesDe(*o).a1, nullptr);
        autre->Scinde(*o, o->m_quantite - 1, 1, 0);
        const RapportValidation refus = autreChargeur->sauve();
        EXPECT_EQ(refus.resultat, ResultatValidation::OFSupprime);
        EXPECT_TRUE(refus.message.contains(QStringLiteral("est terminée"))) << refus.message.toStdString();
        EXPECT_EQ(lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(cleA1)).toInt(),
                  static_cast<int>(tiers));
    }
    // The first board still holds this part as a live one, so its state is restored before the
    // merge is saved.
    admin.executeImmediat(QStringLiteral("UPDATE SP_OF SET C_ETAT_OF = 1 WHERE C_OF = %1").arg(cleA1));

    // Split back into one, and the link taken away.
    p->Scinde(*cible, total, 0, 0);
    ASSERT_EQ(p->Lie(*autre, ""), "");
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(enBase(), avant);
    EXPECT_TRUE(lit(QStringLiteral("SELECT C_OF_PERE FROM SP_OF WHERE C_OF = %1").arg(autre->CleOF)).isNull());
    EXPECT_TRUE(chargeur->ofsModifies().isEmpty());
}

// A reservation is on the board like an order, by the key the orders'
// generator gave it; moved and validated, its own record takes the place.
TEST_F(Chargement, AReservationIsPlacedAndWrittenToItsOwnRecord)
{
    admin.executeImmediat(
        "INSERT INTO SP_OF_ESSAI (N_OF_ESSAI, C_ATELIER, LIB_ARTICLE, LIB_OUTIL, DUREE_MN, QUANTITE) "
        "VALUES ('{auto}', 1, 'Essai matière', 'Moule d''essai', 1590, 12)");
    // The insert gives no key, so the highest one is taken as that of the row just added.
    const int cle = lit("SELECT MAX(C_OF_ESSAI) FROM SP_OF_ESSAI").toInt();
    // Orders and reservations are found on the board through the same ParCle(), so a key present
    // in both tables would designate two things.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF WHERE C_OF = " + QString::number(cle)).toInt(), 0);
    TDBPlanningKTR* chargeur = nullptr;
    auto p = planche(1, &chargeur);
    auto* essai = dynamic_cast<TUnOfKTR*>(p->Liste.ParCle(cle));
    ASSERT_NE(essai, nullptr);
    EXPECT_TRUE(essai->Essai);
    EXPECT_EQ(essai->DureeEssai, 1590);
    // rfind() with position 0 tries the start of the text alone: a prefix test.
    EXPECT_EQ(essai->NumeroOF.rfind("ESS", 0), 0u);
    EXPECT_EQ(essai->RefOutil, "Moule d'essai");
    EXPECT_EQ(essai->CodeLigne, -1);
    ASSERT_EQ(p->Planifie(essai, 103, maintenant + 4), ResultatPlanif::Planifie);
    // The duration is given in minutes and the board counts in days: 1590 / 1440 is about 1.104
    // day, or 26.5 hours.
    EXPECT_NEAR(essai->DureeProduction(), 1590.0 / 1440, 1e-6);
    ASSERT_EQ(chargeur->sauve().resultat, ResultatValidation::Validee);
    EXPECT_EQ(lit("SELECT N_POSTE || ':' || C_ETAT_OF FROM SP_OF_ESSAI WHERE C_OF_ESSAI = " + QString::number(cle))
                  .toString(),
              "103:1");
    auto relu = planche(1);
    const TUnOF* r = relu->Liste.ParCle(cle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->CodeLigne, 103);
    EXPECT_NEAR(r->DebutOF(), essai->DebutOF(), 1e-6);
    admin.executeImmediat("DELETE FROM SP_OF_ESSAI WHERE C_OF_ESSAI = " + QString::number(cle));
}
