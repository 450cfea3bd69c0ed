// The planning document on the demo database: the planner's moves are never
// lost by a close, a refused lock or a failed validation, the lock is given
// back when the board is put away, and the board follows what the machines do.
#include "core/dates.h"
#include "core/horloge.h"
#include "db/firebird.h"
#include "dm5.h"
#include "documentplanning.h"
#include "settings/parametres.h"
#include "testing/basetest.h"

#include <QDateTime>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::planning;

namespace {

class InterfaceMuette : public db::InterfaceSession {
public:
    void message(const QString& texte) override { messages.append(texte); }
    bool demandeIdentifiant(QString&, QString&) override { return false; }
    QStringList messages;
};

struct Poste {
    Poste(const QString& nom, Horloge& horloge) : dm(parametres, interface, horloge)
    {
        dm.setIdentite(nom, QStringLiteral("planif"));
    }
    TParametres parametres;
    InterfaceMuette interface;
    Tdm5 dm;
};

class Document : public ::testing::Test {
protected:
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        admin.ouvre(base->parametres());
        a = std::make_unique<Poste>(QStringLiteral("POSTE-A"), horloge);
        b = std::make_unique<Poste>(QStringLiteral("POSTE-B"), horloge);
        const db::ParametresConnexion p = base->parametres();
        ASSERT_TRUE(a->dm.cree(&p, {})) << a->interface.messages.join('|').toStdString();
        ASSERT_TRUE(b->dm.cree(&p, {}));
        doc = std::make_unique<DocumentPlanning>(a->dm);
        doc->message = [this](const QString& m) { messages.append(m); };
        doc->question = [](const QString&) { return true; };
        doc->questionPlanning = [this](const QString& q) {
            questions.append(q);
            return reponse;
        };
        doc->journal = [this](const QString& t) { journal.append(t); };
        ASSERT_TRUE(doc->ouvre(1));
    }
    void TearDown() override
    {
        if (doc) {
            doc->abandonne();
        }
        doc.reset();
        b->dm.ferme();
        a->dm.ferme();
    }
    QVariant lit(const QString& sql) { return test::litValeur(admin, sql); }
    void execute(const QString& sql)
    {
        db::Transaction t(admin);
        db::Requete r(t, sql);
        r.execute();
        while (r.suivant()) {
        }
        t.valide();
    }
    // A move as the board makes one: the engine's checks, the move, then the document told.
    bool deplace(int cle, int ligne, Instant debut)
    {
        auto* of = dynamic_cast<TUnOfKTR*>(doc->planning().Liste.ParCle(cle));
        if (of == nullptr || !doc->planning().PeutCommencerDeplacement(*of) ||
            doc->planning().Planifie(of, ligne, debut) != ResultatPlanif::Planifie) {
            return false;
        }
        doc->apresChangement();
        return true;
    }
    // A waiting order of workshop 1, by key.
    int enAttente(std::size_t rang = 0)
    {
        const auto& ofs = doc->planning().Liste.ListeAttente.ofs;
        return rang < ofs.size() ? ofs[rang]->OFReel()->CleOF : 0;
    }
    int ligne(const TUnOF* of) const { return of == nullptr ? -99 : of->CodeLigne; }

    static test::BaseTemporaire* base;
    QTemporaryDir profil;
    HorlogeManuelle horloge{60 * 60000, 46000.3};
    db::Connexion admin;
    std::unique_ptr<Poste> a;
    std::unique_ptr<Poste> b;
    std::unique_ptr<DocumentPlanning> doc;
    QStringList messages;
    QStringList questions;
    QStringList journal;
    ReponsePlanning reponse = ReponsePlanning::Oui;
};
test::BaseTemporaire* Document::base = nullptr;

TEST_F(Document, UnsavedMovesKeepTheWindowOpenAndTheLockIsGivenBackWhenItCloses)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    const int cle = enAttente();
    ASSERT_GT(cle, 0);
    ASSERT_TRUE(deplace(cle, 101, demain));
    EXPECT_TRUE(doc->modifie());
    EXPECT_TRUE(a->dm.etatVerrou().tenu);

    // Nothing closes or hides the board over unsaved moves.
    EXPECT_FALSE(doc->peutFermer());
    EXPECT_EQ(messages.last(), "Cliquez sur un des boutons \"Valider\" ou \"Annuler\" du haut de l'écran");
    EXPECT_FALSE(doc->desactive());
    EXPECT_EQ(doc->atelier(), 1);
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), 101);

    // "Annuler" at the question keeps everything; "Oui+fermer" writes and closes.
    reponse = ReponsePlanning::Annuler;
    EXPECT_EQ(doc->valider(), SuiteAction::Rester);
    EXPECT_TRUE(doc->modifie());
    reponse = ReponsePlanning::OuiFermer;
    EXPECT_EQ(doc->valider(), SuiteAction::Fermer);
    EXPECT_EQ(questions.last(), "Enregistrer les modifications du planning ?");
    EXPECT_EQ(doc->atelier(), -1);
    EXPECT_EQ(a->dm.atelierCourant(), -1);
    EXPECT_EQ(lit(QStringLiteral("SELECT N_POSTE FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 101);
    // Another station gets the lock at once.
    b->dm.setAtelierCourant(1);
    EXPECT_TRUE(b->dm.VerrouPlanning(ModeVerrou::Demande, false, 1));
    b->dm.VerrouPlanning(ModeVerrou::Liberation, false, 1);

    // Cancelled with "Oui": read again, clean, lock given back, the window stays.
    ASSERT_TRUE(doc->ouvre(1));
    ASSERT_TRUE(deplace(cle, -1, 0));
    reponse = ReponsePlanning::Oui;
    EXPECT_EQ(doc->annuler(), SuiteAction::Rester);
    EXPECT_EQ(questions.last(), "Annuler les modifications du planning ?");
    EXPECT_FALSE(doc->modifie());
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), 101);
    EXPECT_FALSE(a->dm.etatVerrou().tenu);
    EXPECT_TRUE(doc->peutFermer());

    // With nothing modified either button closes, without a question.
    const qsizetype posees = questions.size();
    EXPECT_EQ(doc->annuler(), SuiteAction::Fermer);
    ASSERT_TRUE(doc->ouvre(1));
    EXPECT_EQ(doc->valider(), SuiteAction::Fermer);
    EXPECT_EQ(questions.size(), posees);

    // Put back for the other tests.
    ASSERT_TRUE(doc->ouvre(1));
    ASSERT_TRUE(deplace(cle, -1, 0));
    ASSERT_TRUE(doc->enregistre());
}

TEST_F(Document, ALockRefusedAfterTwoMovesTakesBackOnlyTheThird)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    const int premier = enAttente(0);
    const int second = enAttente(1);
    const int troisieme = enAttente(2);
    ASSERT_GT(troisieme, 0);
    ASSERT_TRUE(deplace(premier, 101, demain));
    ASSERT_TRUE(deplace(second, 102, demain));
    // This station stopped confirming its lock and another took it meanwhile.
    execute(
        "UPDATE SP_VERROU_PLANNING SET NOM_POSTE = 'POSTE-B', LIB_POSTE = 'POSTE-B (b)', "
        "DATE_VERROU = CURRENT_TIMESTAMP, ATTACHEMENT = -1, IDENTITE = 'B' WHERE ID = 1");
    EXPECT_FALSE(deplace(troisieme, 103, demain) && doc->planning().Liste.ParCle(troisieme)->CodeLigne == 103);
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(troisieme)), -1);
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(premier)), 101);
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(second)), 102);
    EXPECT_TRUE(doc->modifie());
    ASSERT_FALSE(a->interface.messages.isEmpty());
    EXPECT_EQ(a->interface.messages.last(), "Impossible de planifier : un autre poste planifi déja (POSTE-B (b))");
    EXPECT_FALSE(doc->peutFermer());
    execute(
        "UPDATE SP_VERROU_PLANNING SET NOM_POSTE = NULL, LIB_POSTE = NULL, DATE_VERROU = NULL, ATTACHEMENT = NULL, "
        "IDENTITE = NULL WHERE ID = 1");
}

TEST_F(Document, AFailedValidationSaysWhichOrderOnceAndKeepsEveryMove)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    const int cle = enAttente(0);
    const int autre = enAttente(1);
    ASSERT_TRUE(deplace(cle, 101, demain));
    ASSERT_TRUE(deplace(autre, 102, demain));
    const QString numero = QString::fromStdString(doc->planning().Liste.ParCle(cle)->NumeroOF);
    // Another station deleted the order meanwhile.
    const QVariant sauvegarde = lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(cle));
    execute(QStringLiteral("DELETE FROM SP_OF WHERE C_OF = %1").arg(cle));
    QSignalSpy recharges(&a->dm, &Tdm5::rechargePlanning);
    horloge.avance(6000);  // past the session's own start
    messages.clear();
    EXPECT_FALSE(doc->enregistre());
    ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith("Erreur ")) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains("sur l'OF " + numero)) << messages[0].toStdString();
    EXPECT_EQ(journal.size(), 1);
    EXPECT_TRUE(doc->modifie());
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), 101);
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(autre)), 102);
    EXPECT_EQ(lit(QStringLiteral("SELECT COALESCE(N_POSTE, -1) FROM SP_OF WHERE C_OF = %1").arg(autre)).toInt(), -1);
    // The failed validation did not mark an echo: another station's event is heard.
    a->dm.alerte(QStringLiteral("SP_PLANNIFICATION_1"));
    EXPECT_EQ(recharges.size(), 1);
    (void)sauvegarde;
}

TEST_F(Document, TheBoardFollowsAnOrderStartedAndAnotherEndedFromATerminal)
{
    doc->setSuiviAuto(true);
    EXPECT_TRUE(doc->planning().LectureSeule);
    // A planned, not started order of line 103 and the one producing on line 101.
    const int aDemarrer =
        lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 103 AND C_ETAT_OF = 1 ORDER BY DHD_OF").toInt();
    const int enCours = lit("SELECT FIRST 1 C_OF FROM SP_OF WHERE N_POSTE = 101 AND C_ETAT_OF BETWEEN 2 AND 4").toInt();
    ASSERT_GT(aDemarrer, 0);
    ASSERT_GT(enCours, 0);
    ASSERT_NE(doc->planning().Liste.ParCle(enCours), nullptr);
    const QString numero = lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(aDemarrer)).toString();
    const Instant planifie = doc->planning().Liste.ParCle(aDemarrer)->DebutOF();
    // What the terminals' declarations run: a start on line 103 a minute ago, an end on 101.
    const QDateTime ilYaUneMinute = QDateTime::currentDateTime().addSecs(-60);
    execute(QStringLiteral("SELECT IRESULT FROM SP_SCENARIO_DEBUT_OF(103, '%1', '', 0, '%2', 0)")
                .arg(numero, ilYaUneMinute.toString("yyyy-MM-dd HH:mm:ss")));
    execute(QStringLiteral("SELECT IRESULT FROM SP_SCENARIO_FIN_OF(101, %1, 0, 0, 0, 0, 0, 0, NULL)").arg(enCours));
    ASSERT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(aDemarrer)).toInt(), 3);
    // The real start is the declared instant, not the planned one.
    const Instant debutBase = lit(QStringLiteral("SELECT DHD_OF FROM SP_OF WHERE C_OF = %1").arg(aDemarrer)).toDouble();
    EXPECT_NEAR(debutBase, versDateTime(ilYaUneMinute), 2.0 / 86400);
    EXPECT_GT(planifie, debutBase + 1.0 / 1440);

    // One tick. The views are told before the ended order is freed: none may
    // keep pointing at it (the bar under the mouse, the linked one).
    QSignalSpy avant(doc.get(), &DocumentPlanning::avantRechargement);
    doc->rafraichit();
    EXPECT_GE(avant.size(), 1);
    const TUnOF* demarre = doc->planning().Liste.ParCle(aDemarrer);
    ASSERT_NE(demarre, nullptr);
    EXPECT_EQ(demarre->CodeLigne, 103);
    EXPECT_EQ(demarre->etat(), 3);
    EXPECT_NEAR(demarre->DebutOF(), debutBase, 1.0 / 86400);
    // What is left runs from now at its rate.
    EXPECT_GT(demarre->FinProduction(), doc->planning().Maintenant);
    EXPECT_EQ(doc->planning().Liste.ParCle(enCours), nullptr);  // ended: off the board
    EXPECT_FALSE(doc->modifie());
    doc->setSuiviAuto(false);
    EXPECT_FALSE(doc->planning().LectureSeule);
}

}  // namespace

namespace {

TEST_F(Document, MovesDroppedByAForcedCloseAreJournaledAndTheLockGoesBack)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    const int cle = enAttente();
    ASSERT_TRUE(deplace(cle, 101, demain));
    const QString numero = QString::fromStdString(doc->planning().Liste.ParCle(cle)->NumeroOF);
    doc->abandonne();
    ASSERT_EQ(journal.size(), 1);
    EXPECT_TRUE(journal[0].contains("OF " + numero + " : ligne 101")) << journal[0].toStdString();
    EXPECT_FALSE(doc->modifie());
    EXPECT_EQ(doc->atelier(), -1);
    EXPECT_FALSE(a->dm.etatVerrou().tenu);
    EXPECT_EQ(lit(QStringLiteral("SELECT COALESCE(N_POSTE, -1) FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), -1);
}

}  // namespace

namespace {

TEST_F(Document, SimulatedMovesAreNeverWrittenNorAskTheLock)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    const int cle = enAttente();
    // Even while following the plant (read-only), a simulation may move orders.
    doc->setSuiviAuto(true);
    ASSERT_TRUE(doc->entreSimulation());
    QSignalSpy etats(doc.get(), &DocumentPlanning::modifieChange);
    ASSERT_TRUE(deplace(cle, 101, demain));
    EXPECT_TRUE(doc->simulation());
    EXPECT_FALSE(doc->modifie());  // nothing unsaved: a simulation is never saved
    EXPECT_FALSE(a->dm.etatVerrou().tenu);
    ASSERT_FALSE(etats.isEmpty());
    EXPECT_EQ(etats.last(), (QList<QVariant>{false, true}));
    EXPECT_TRUE(doc->peutFermer());
    // Nor do the refresh and other stations' validations reload over it.
    doc->rafraichit();
    horloge.avance(6000);
    a->dm.alerte(QStringLiteral("SP_PLANNIFICATION_1"));
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), 101);
    EXPECT_TRUE(doc->enregistre());
    EXPECT_EQ(lit(QStringLiteral("SELECT COALESCE(N_POSTE, -1) FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), -1);
    // Leaving it reads the database's planning again.
    EXPECT_EQ(doc->valider(), SuiteAction::Rester);
    EXPECT_FALSE(doc->simulation());
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), -1);
    EXPECT_EQ(lit(QStringLiteral("SELECT COALESCE(N_POSTE, -1) FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), -1);
    doc->setSuiviAuto(false);
}

TEST_F(Document, NoSimulationOverUnsavedMovesNorOverEveryWorkshop)
{
    ASSERT_TRUE(deplace(enAttente(), 101, std::floor(doc->planning().Maintenant) + 1.3));
    EXPECT_FALSE(doc->entreSimulation());
    ASSERT_TRUE(doc->annuler() == SuiteAction::Rester);
    EXPECT_TRUE(doc->entreSimulation());
    doc->quitteSimulation();
    ASSERT_TRUE(doc->ouvre(0));
    EXPECT_FALSE(doc->entreSimulation());
}

}  // namespace

namespace {

TEST_F(Document, TheKindsFramesAreReadAtEachOpening)
{
    EXPECT_EQ(doc->planning().CouleurCadreType[1], 33023u);
    EXPECT_EQ(doc->planning().CouleurCadreType[5], 32768u);
    execute("UPDATE SP_TYPE_OF SET COULEUR_ETAT = NULL WHERE C_TYPE_OF = 5");
    ASSERT_TRUE(doc->ouvre(1));
    EXPECT_EQ(doc->planning().CouleurCadreType[5], kCouleurAucune);
    execute("UPDATE SP_TYPE_OF SET COULEUR_ETAT = 32768 WHERE C_TYPE_OF = 5");
}

}  // namespace

namespace {

TEST_F(Document, TheLockGoesBackEvenAfterTheEchoOfItsOwnEvent)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    ASSERT_TRUE(deplace(enAttente(), 101, demain));
    ASSERT_TRUE(a->dm.tenuIci());
    // The database's event about the lock comes back to this station too: a
    // query of the lock, which notes "nobody else holds it".
    a->dm.alerte(QStringLiteral("SP_POSTE_PLANIFICATION"));
    EXPECT_EQ(doc->annuler(), SuiteAction::Rester);
    EXPECT_FALSE(a->dm.tenuIci());
    b->dm.setAtelierCourant(1);
    EXPECT_TRUE(b->dm.VerrouPlanning(ModeVerrou::Demande, false, 1));  // given back: another gets it
    b->dm.VerrouPlanning(ModeVerrou::Liberation, false, 1);
}

TEST_F(Document, AfterAReloadARefusedLockStillTakesBackTheChange)
{
    const Instant demain = std::floor(doc->planning().Maintenant) + 1.3;
    ASSERT_TRUE(deplace(enAttente(0), 101, demain));
    ASSERT_TRUE(deplace(enAttente(0), 102, demain));
    ASSERT_TRUE(deplace(enAttente(0), 103, demain));
    EXPECT_EQ(doc->annuler(), SuiteAction::Rester);  // read again: the undo groups start over
    execute(
        "UPDATE SP_VERROU_PLANNING SET NOM_POSTE = 'POSTE-B', LIB_POSTE = 'POSTE-B (b)', "
        "DATE_VERROU = CURRENT_TIMESTAMP, ATTACHEMENT = -1, IDENTITE = 'B' WHERE ID = 1");
    const int cle = enAttente(0);
    auto* of = dynamic_cast<TUnOfKTR*>(doc->planning().Liste.ParCle(cle));
    ASSERT_NE(of, nullptr);
    // The lock is refused after the move is made (a lock lost during a drag).
    doc->planning().ModifPlanning = true;  // as the engine has it after an earlier move
    ASSERT_EQ(doc->planning().Planifie(of, 101, demain), ResultatPlanif::Planifie);
    doc->apresChangement();
    EXPECT_EQ(ligne(doc->planning().Liste.ParCle(cle)), -1);
    EXPECT_FALSE(doc->modifie());
    execute(
        "UPDATE SP_VERROU_PLANNING SET NOM_POSTE = NULL, LIB_POSTE = NULL, DATE_VERROU = NULL, ATTACHEMENT = NULL, "
        "IDENTITE = NULL WHERE ID = 1");
}

}  // namespace
