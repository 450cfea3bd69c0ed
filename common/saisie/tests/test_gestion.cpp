// The navigator over a real database: each action, its refusals and its
// error dialogs, as a data window meets them.
#include "db/dataset.h"
#include "db/erreur.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "saisie/grille.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"

#include <gtest/gtest.h>

#include <deque>

using namespace velt;
using namespace velt::saisie;

namespace {

using InterfaceTest = test::InterfaceGestionTest;

// The column order matters to the tests, since saisitTexte and valeurLigne take a position in this
// list: 0 is the key, 1 the label, 2 the GPAO code, 3 MACHINEFICTIVE. Moving a column here
// silently redirects the typing.
constexpr const char* kSelect =
    "SELECT C_ATELIER, LIB_ATELIER, CODE_GPAO, MACHINEFICTIVE, DEBUT_RESERVATION FROM SP_ATELIER ORDER BY C_ATELIER";

// The temporary database is shared by the whole suite, while the connection, the dataset, the
// interface and the navigator are new for each test. What one test writes is therefore still there
// for the next, and SetUp has to put the table back before opening the list.
class Gestion : public ::testing::Test {
protected:
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        connexion.ouvre(base->parametres());
        // The rows the tests add have keys above 3 (40, 51, 70, 512), so this removes what an
        // earlier test left and keeps the starting ones. A new test must pick its keys above 3
        // too.
        connexion.executeImmediat("DELETE FROM SP_ATELIER WHERE C_ATELIER > 3");
        // The rights test really writes "Injection plastique" to row 1. Without this reset, tests
        // that expect "Injection" would depend on the order they run in.
        connexion.executeImmediat("UPDATE SP_ATELIER SET LIB_ATELIER = 'Injection' WHERE C_ATELIER = 1");
        ouvre(kSelect);
    }
    // Also called inside tests to move to another statement, hence the Close before the dataset is
    // described again. The navigator is attached before Open, so it is already there when the list
    // opens, empty or not.
    void ouvre(const char* sql)
    {
        dataset.Close();
        dataset.setConnexion(&connexion);
        dataset.setSelectSQL(QString::fromLatin1(sql));
        dataset.setTableModifiable("SP_ATELIER", {"C_ATELIER"});
        // The bounds 1 to 9999 are the ones quoted when "70000" is refused. The titles given here
        // replace the column names in messages; MACHINEFICTIVE gets none and appears under its own
        // name.
        dataset.decritChamp("C_ATELIER", "Code", 1, 9999);
        dataset.decritChamp("LIB_ATELIER", QString::fromUtf8("Libellé"));
        dataset.decritChamp("CODE_GPAO", "Code GPAO");
        gestion.setDataSet(&dataset);
        dataset.Open();
    }
    // Reads the table by SQL rather than through the dataset, so that a check sees what was
    // written and not the values still being edited.
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    int nombre() { return lit("SELECT COUNT(*) FROM SP_ATELIER").toInt(); }

    static test::BaseTemporaire* base;
    db::Connexion connexion;
    db::DataSet dataset;
    InterfaceTest ui;
    // Declared after ui and dataset, which it works with, so it is destroyed before them.
    TDBGestion2 gestion{ui};
};
test::BaseTemporaire* Gestion::base = nullptr;

// Every state of the table reached through the real actions, and where each
// action then leads.
TEST_F(Gestion, ActionsMoveThroughTheStatesOfTheTable)
{
    // One case: prepare brings the table to the starting state, action is then executed, and its
    // return value and the state reached are compared with resultat and apres.
    struct Cas {
        const char* nom;
        std::function<void()> prepare;
        Bouton action;
        bool resultat;
        TTypeEtat apres;
    };
    // An ASSERT inside a lambda leaves the lambda, not the test: if it fails, the failure is
    // recorded and the case still goes on to its action.
    const auto modifie = [this] { ASSERT_TRUE(gestion.Modifier()); };
    // Fills in enough for the validation to succeed. Key 40 is above 3, so the clean-up at the end
    // of the loop removes the row.
    const auto ajoute = [this] {
        ASSERT_TRUE(gestion.Ajouter());
        dataset.setValeur("C_ATELIER", 40);
        dataset.setValeur("LIB_ATELIER", "Nouvel atelier");
        dataset.setValeur("MACHINEFICTIVE", 0);
    };
    const Cas cas[] = {
        {"browse, modify", [] {}, Bouton::Modifier, true, TTypeEtat::teModif},
        {"browse, add", [] {}, Bouton::Ajouter, true, TTypeEtat::teAjout},
        {"browse, duplicate", [] {}, Bouton::Dupliquer, true, TTypeEtat::teAjout},
        {"browse, next", [] {}, Bouton::Suivant, true, TTypeEtat::teDeplacement},
        {"browse, first at the first", [] {}, Bouton::Premier, false, TTypeEtat::teDeplacement},
        {"browse, validate", [] {}, Bouton::Valider, false, TTypeEtat::teDeplacement},
        {"modify, validate", modifie, Bouton::Valider, true, TTypeEtat::teDeplacement},
        {"modify, cancel", modifie, Bouton::Annuler, true, TTypeEtat::teDeplacement},
        {"modify, next refused", modifie, Bouton::Suivant, false, TTypeEtat::teModif},
        {"modify, add refused", modifie, Bouton::Ajouter, false, TTypeEtat::teModif},
        {"add, validate", ajoute, Bouton::Valider, true, TTypeEtat::teDeplacement},
        {"add, cancel", ajoute, Bouton::Annuler, true, TTypeEtat::teDeplacement},
        {"add, delete refused", ajoute, Bouton::Supprimer, false, TTypeEtat::teAjout},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Starting from the first row gives "next" somewhere to go and leaves "first" with nothing
        // to do, which is why that case expects false.
        dataset.First();
        c.prepare();
        EXPECT_EQ(gestion.execute(c.action), c.resultat);
        EXPECT_EQ(gestion.Etat(), c.apres) << NomEtat(gestion.Etat()).toStdString();
        // Brings the navigator back to browsing whatever the case left open. The result is ignored
        // because a case that already ended in browsing has nothing to cancel. The row is then
        // deleted behind the dataset's back, so the Refresh is needed to drop it from the list.
        gestion.Annuler();
        connexion.executeImmediat("DELETE FROM SP_ATELIER WHERE C_ATELIER > 3");
        dataset.Refresh();
    }
    // Refusals due to the state alone, such as moving during an edit, are silent: after all the
    // cases not one message has been shown.
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('|').toStdString();
}

TEST_F(Gestion, APostRefusedByAKeyKeepsTheTypingThenTheCorrectionIsWritten)
{
    const int avant = nombre();
    ASSERT_TRUE(gestion.Ajouter());
    // Key 1 already exists, but typing it is accepted: the duplicate is discovered by the database
    // when the record is posted.
    ASSERT_TRUE(gestion.saisitTexte(0, "1"));
    ASSERT_TRUE(gestion.saisitTexte(1, "Atelier en double"));
    dataset.setValeur("MACHINEFICTIVE", 0);
    // The same write cannot succeed again: the reason, and no retry offered.
    EXPECT_FALSE(gestion.Valider());
    // An error worth retrying is put as a question, as in the lost connection test below. Here the
    // error must arrive as a plain message instead.
    EXPECT_TRUE(ui.questions.isEmpty());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(ui.messages[0].startsWith("L'enregistrement à échoué.\r\n"));
    EXPECT_TRUE(ui.messages[0].contains("Tentative d'insertion d'un enregistrement en double (clé primaire)"));
    // The database names the column C_ATELIER; the title given to decritChamp takes its place in
    // what the user reads.
    EXPECT_TRUE(ui.messages[0].contains("Code = 1")) << ui.messages[0].toStdString();
    EXPECT_FALSE(ui.messages[0].contains("essayer"));
    EXPECT_EQ(gestion.DerniereErreur(), TErreur::tePost);
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QStringLiteral("Atelier en double"));
    EXPECT_EQ(nombre(), avant);

    // Just the key is typed again. The label read back below is the one entered before the failed
    // post, which proves that the typing survived it.
    ASSERT_TRUE(gestion.saisitTexte(0, "51"));
    EXPECT_TRUE(gestion.Valider());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 51").toString(), "Atelier en double");
    // The refresh after the post kept the new record current.
    EXPECT_EQ(dataset.valeur("C_ATELIER").toInt(), 51);
    EXPECT_EQ(gestion.CleAAfficher(), 51);
}

TEST_F(Gestion, FieldChecksNameTheFieldAndWriteNothing)
{
    ASSERT_TRUE(gestion.Ajouter());
    // Three refusals at typing time, each by a different check: 8 characters where 5 fit, 70000
    // outside 1 to 9999, and "12a" in a numeric column. The record stays in teAjout throughout, so
    // a correct key can follow.
    EXPECT_FALSE(gestion.saisitTexte(2, "TROPLONG"));
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le champ « Code GPAO » accepte au plus 5 caractères (8 saisis)."));
    EXPECT_FALSE(gestion.saisitTexte(0, "70000"));
    EXPECT_EQ(ui.messages.last().toStdString(), "La valeur du champ « Code » doit être comprise entre 1 et 9999.");
    EXPECT_FALSE(gestion.saisitTexte(3, "12a"));
    EXPECT_TRUE(ui.messages.last().contains("n'est pas une valeur correcte pour le champ « MACHINEFICTIVE »"));
    ASSERT_TRUE(gestion.saisitTexte(0, "60"));
    // The required label was left empty.
    const int avant = nombre();
    EXPECT_FALSE(gestion.Valider());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le champ « Libellé » doit avoir une valeur."));
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(nombre(), avant);
    // Four inputs were refused, three typed and one validation, and the count allows for one beep
    // each or more.
    EXPECT_GE(ui.bips, 4);
}

TEST_F(Gestion, CancelRestoresTheRecord)
{
    ASSERT_TRUE(gestion.saisitTexte(1, "Autre nom"));  // typing starts the modification
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teModif);
    // daAuto tells a modification begun by typing from one begun by the Modifier button.
    EXPECT_EQ(gestion.DerniereAction(), TDerniereAction::daAuto);
    EXPECT_TRUE(gestion.Annuler());
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QStringLiteral("Injection"));
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 1").toString(), "Injection");
}

TEST_F(Gestion, DeleteAsksAndARowStillReferencedStays)
{
    const int avant = nombre();
    // reponses holds the answers the test interface gives to the coming questions; false declines
    // the confirmation, so nothing is sent to the database.
    ui.reponses = {false};
    EXPECT_FALSE(gestion.Supprimer());
    EXPECT_EQ(ui.questions.last(), MessageConfirmationSuppression());
    EXPECT_EQ(nombre(), avant);

    // Workshop 1 holds machines: told why, and no retry offered, since the same
    // delete cannot succeed.
    ui.reponses = {true};
    EXPECT_FALSE(gestion.Supprimer());
    // One confirmation for each of the two attempts. A retry offer after the failed delete would
    // have made a third question.
    ASSERT_EQ(ui.questions.size(), 2);
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().startsWith("La suppression a échoué."));
    EXPECT_TRUE(ui.messages.last().contains("encore utilisé")) << ui.messages.last().toStdString();
    EXPECT_TRUE(ui.messages.last().contains("Code = 1"));
    EXPECT_FALSE(ui.messages.last().contains("essayer"));
    EXPECT_EQ(nombre(), avant);
    EXPECT_EQ(dataset.RecordCount(), avant);
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teDeplacement);

    // This row is new and no machine refers to it, so its deletion can succeed. It is inserted by
    // SQL, so the dataset must be refreshed before Locate can find it.
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (70, 'Libre')");
    dataset.Refresh();
    ASSERT_TRUE(dataset.Locate("C_ATELIER", 70));
    ui.reponses = {true};
    EXPECT_TRUE(gestion.Supprimer());
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER WHERE C_ATELIER = 70").toInt(), 0);
}

TEST_F(Gestion, ModifyRightAloneOfFlags33)
{
    TDroitsFenetres droits;
    // 33 is 32 + 1, and bit 5 also brings bit 2, giving 37. On this window that leaves
    // modification open and closes adding, duplicating and deleting.
    droits.ChargeDroits({{"FormAtelier", 33}}, {});
    EXPECT_TRUE(droits.AppliqueDroits("FormAtelier", &gestion, {}));
    EXPECT_FALSE(gestion.actif(Bouton::Ajouter));
    EXPECT_FALSE(gestion.actif(Bouton::Dupliquer));
    EXPECT_FALSE(gestion.actif(Bouton::Supprimer));
    EXPECT_TRUE(gestion.actif(Bouton::Modifier));
    // Every path is closed, not only the buttons.
    EXPECT_FALSE(gestion.Ajouter());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Vous n'avez pas la permission de créer des enregistrements."));
    EXPECT_FALSE(gestion.Dupliquer());
    // Deleting without the right gives one beep and stops before the confirmation is asked,
    // whereas adding explains itself with a message.
    const int bips = ui.bips;
    EXPECT_FALSE(gestion.Supprimer());
    EXPECT_EQ(ui.bips, bips + 1);
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_TRUE(gestion.saisitTexte(1, "Injection plastique"));
    EXPECT_TRUE(gestion.Valider());

    // With bit 5 gone the modification is closed too, and typing, which would have started one by
    // itself, is refused before the state changes.
    droits.ChargeDroits({{"FormAtelier", 1}}, {});
    droits.AppliqueDroits("FormAtelier", &gestion, {});
    EXPECT_FALSE(gestion.saisitTexte(1, "Autre"));
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Vous n'avez pas la permission de modifier des enregistrements."));
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teDeplacement);
    // Rights are not changed under an edit in progress.
    droits.ChargeDroits({{"FormAtelier", 0}}, {});
    EXPECT_FALSE(droits.AppliqueDroits("FormAtelier", &gestion, {}));
}

TEST_F(Gestion, TypingWithoutModifAutoIsRefusedWithTheMessage)
{
    gestion.setModifAuto(false);
    EXPECT_FALSE(gestion.saisitTexte(1, "Autre nom"));
    EXPECT_EQ(ui.messages.last(), MessageModifParBouton());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QStringLiteral("Injection"));
    // With the automatic start switched off, the explicit action is what opens the record; the
    // same typing is then accepted.
    EXPECT_TRUE(gestion.Modifier(true));
    EXPECT_TRUE(gestion.saisitTexte(1, "Autre nom"));
}

TEST_F(Gestion, DuplicateCopiesAllButTheKey)
{
    ASSERT_TRUE(dataset.Locate("C_ATELIER", 2));
    ASSERT_TRUE(gestion.Dupliquer());
    // The key comes out null rather than copied, so the user has to give a new one before the copy
    // can be written.
    EXPECT_TRUE(dataset.valeur("C_ATELIER").isNull());
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QString::fromUtf8("Décoration"));
    EXPECT_EQ(dataset.valeur("CODE_GPAO").toString(), QStringLiteral("DEC"));
}

TEST_F(Gestion, ALocatedKeyOutsideTheFilterIsBroughtIntoView)
{
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (512, 'Hors filtre')");
    ouvre("SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER < 100 ORDER BY C_ATELIER");
    // Without a key name to display, the navigator stays within the window's filter, and 512 is
    // not below 100. Once the name is set, the same call widens the statement.
    EXPECT_FALSE(gestion.LocateCle("C_ATELIER", 512));
    gestion.setNomCleAAfficher("C_ATELIER");
    ASSERT_TRUE(gestion.LocateCle("C_ATELIER", 512));
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QStringLiteral("Hors filtre"));
    // The window's own condition is wrapped in parentheses before the OR, so a condition made of
    // several terms keeps its meaning.
    EXPECT_TRUE(dataset.selectSQL().contains("WHERE (((C_ATELIER=512))) OR (C_ATELIER < 100)"))
        << dataset.selectSQL().toStdString();
    EXPECT_EQ(gestion.CleAAfficher(), 512);
    // A sort chosen meanwhile stays when the window's filter comes back.
    dataset.setSelectSQL(dataset.selectSQL().replace("ORDER BY C_ATELIER", "ORDER BY LIB_ATELIER DESC"));
    // The refresh takes the added key condition out again but leaves the ORDER BY as it now
    // stands, so 512 drops out of the list.
    ASSERT_TRUE(gestion.Rafraichir());
    EXPECT_EQ(dataset.selectSQL(),
              QStringLiteral(
                  "SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER < 100 ORDER BY LIB_ATELIER DESC"));
    EXPECT_FALSE(dataset.Locate("C_ATELIER", 512));
    EXPECT_EQ(dataset.valeurLigne(0, 1).toString(), QStringLiteral("Injection"));

    // Looking for a key while editing validates the edit first, through the checks.
    ASSERT_TRUE(gestion.saisitTexte(1, ""));
    EXPECT_FALSE(gestion.LocateCle("C_ATELIER", 2));
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teModif);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le champ « Libellé » doit avoir une valeur."));
}

TEST_F(Gestion, CancellingAnInsertIntoAnEmptyListGoesBackToEmpty)
{
    // No key is negative, so the list opens empty. Both ways into an insertion, Modifier and
    // Ajouter, must return to teVide and not to teDeplacement when cancelled.
    ouvre("SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER < 0");
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teVide);
    EXPECT_TRUE(gestion.Modifier());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teAjout);  // modifying an empty list adds
    EXPECT_TRUE(gestion.Annuler());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teVide);
    EXPECT_TRUE(gestion.Ajouter());
    EXPECT_TRUE(gestion.Annuler());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teVide);
}

TEST_F(Gestion, AnErrorInAWindowsCheckIsReportedNotThrown)
{
    // A lambda connected without a context object is called directly, so the exception comes out
    // of the signal in the middle of Valider, which has to catch it, report it and keep the edit.
    QObject::connect(&gestion, &TDBGestion2::AvantValidation, [](bool&) {
        throw db::ErreurBase(335544726, -902, "Error writing data to the connection.", {335544726});
    });
    ASSERT_TRUE(gestion.saisitTexte(1, "Autre nom"));
    EXPECT_FALSE(gestion.Valider());
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teModif);
    EXPECT_EQ(ui.messages.last(),
              QStringLiteral("L'enregistrement à échoué.\r\nError writing data to the connection."));
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QStringLiteral("Autre nom"));
}

TEST_F(Gestion, AConnectionLostDuringAPostReportsAndKeepsTheEdit)
{
    // The attachment number must be read while the connection still works. Deleting its row from
    // MON$ATTACHMENTS through a second connection makes Firebird close it, after the typing and
    // before the post.
    const qint64 id = lit("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
    ASSERT_TRUE(gestion.saisitTexte(1, "Jamais écrit"));
    {
        db::Connexion autre;
        autre.ouvre(base->parametres());
        autre.executeImmediat(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
    }
    // Declines the retry. A lost connection may come back, so this error is put as a question, and
    // a single one shows that the refusal ended the attempt.
    ui.reponses = {false};
    EXPECT_FALSE(gestion.Valider());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith("L'enregistrement à échoué."));
    EXPECT_EQ(gestion.Etat(), TTypeEtat::teModif);
    EXPECT_EQ(dataset.valeur("LIB_ATELIER").toString(), QString::fromUtf8("Jamais écrit"));
    // The fixture's own connection is dead, so lit cannot be used and the row is read through a
    // new one.
    db::Connexion autre;
    autre.ouvre(base->parametres());
    EXPECT_EQ(test::litValeur(autre, "SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 1").toString(), "Injection");
}

}  // namespace

namespace {

TEST_F(Gestion, ASortReopensOnTheSameRecordAndAFailedOneLeavesTheListAsItWas)
{
    // Starts away from the first row, so that finding key 2 again after the reopening shows that
    // the position was restored.
    ASSERT_TRUE(dataset.Locate("C_ATELIER", 2));
    EXPECT_EQ(TrieDataset(dataset, "LIB_ATELIER DESC"), ResultatTriDataset::Trie);
    EXPECT_TRUE(dataset.selectSQL().endsWith("ORDER BY LIB_ATELIER DESC")) << dataset.selectSQL().toStdString();
    EXPECT_TRUE(dataset.Active());
    EXPECT_EQ(dataset.valeur("C_ATELIER").toInt(), 2);
    EXPECT_EQ(dataset.valeurLigne(0, 1).toString(), QStringLiteral("Injection"));

    // A sort the database refuses: the statement as it was, the list open.
    const QString trie = dataset.selectSQL();
    EXPECT_EQ(TrieDataset(dataset, "COLONNE_INCONNUE"), ResultatTriDataset::Echec);
    EXPECT_EQ(dataset.selectSQL(), trie);
    EXPECT_TRUE(dataset.Active());
    EXPECT_GT(dataset.RecordCount(), 0);

    // Closed, the statement changes and nothing is read.
    dataset.Close();
    // On a closed dataset Trie says only that the text was changed; the database has not yet
    // judged the column.
    EXPECT_EQ(TrieDataset(dataset, "C_ATELIER"), ResultatTriDataset::Trie);
    EXPECT_FALSE(dataset.Active());
    EXPECT_TRUE(dataset.selectSQL().endsWith("ORDER BY C_ATELIER"));
}

}  // namespace
