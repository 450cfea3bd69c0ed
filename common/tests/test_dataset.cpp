/*
 * Exercises the data set, its Qt item model and the opening helpers against a real temporary
 * Firebird database, plus one data set held purely in memory. The database is built once for the
 * suite, while the small table is emptied and refilled before each test that uses the fixture, so
 * record numbers and counts can be literal. Edits follow one path: a record enters insertion or
 * edition, values are set, and Post writes them or Cancel drops them. Tests then compare what the
 * data set shows with what a separate query finds in the table.
 */
#include "db/dataset.h"
#include "db/erreur.h"
#include "db/modeledataset.h"
#include "db/requetes.h"
#include "testing/basetest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::db;

namespace {

// Tests get a fresh connection and three known rows in T_ESSAI, with keys 1 to 3. T_GRANDE is
// filled once and not reset, so a test must leave it as it found it.
class Donnees : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        base = new test::BaseTemporaire(true);
        Connexion c;
        c.ouvre(base->parametres());
        c.executeImmediat(
            "CREATE TABLE T_ESSAI (ID INTEGER NOT NULL PRIMARY KEY, NOM VARCHAR(30) NOT NULL, "
            "E_MONTANT NUMERIC(15,2), JOUR DATE, CONSTRAINT UQ_ESSAI_NOM UNIQUE (NOM))");
        c.executeImmediat("CREATE TABLE T_GRANDE (ID INTEGER NOT NULL PRIMARY KEY, TEXTE VARCHAR(20))");
        // One block executed by the engine inserts the 10000 rows, which avoids as many statements
        // from the client. Row n carries the text "ligne n", which the paging test relies on.
        c.executeImmediat(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 10000) DO BEGIN "
            "INSERT INTO T_GRANDE VALUES (:I, 'ligne ' || :I); I = I + 1; END END");
    }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }
    void SetUp() override
    {
        connexion.ouvre(base->parametres());
        connexion.executeImmediat("DELETE FROM T_ESSAI");
        connexion.executeImmediat("INSERT INTO T_ESSAI VALUES (1, 'Alpha', 1234.5, '2026-01-02')");
        connexion.executeImmediat("INSERT INTO T_ESSAI VALUES (2, 'Bravo', NULL, NULL)");
        connexion.executeImmediat("INSERT INTO T_ESSAI VALUES (3, 'charlie', 7, NULL)");
        essai.setConnexion(&connexion);
        essai.setSelectSQL("SELECT ID, NOM, E_MONTANT, JOUR FROM T_ESSAI ORDER BY ID");
        // Names the table to write to and its key column. Without this call the data set is
        // read-only and Edit throws, as the large-table test shows.
        essai.setTableModifiable("T_ESSAI", {"ID"});
    }
    // Counts with a query of its own, so a check sees the table and not the data set's buffer. The
    // condition is pasted into the SQL as it stands.
    int compte(const char* condition = "1=1")
    {
        return test::litValeur(connexion, QStringLiteral("SELECT COUNT(*) FROM T_ESSAI WHERE %1").arg(condition))
            .toInt();
    }

    static test::BaseTemporaire* base;
    Connexion connexion;
    // Declared after the connection it points to: members are destroyed in reverse order, so the
    // data set goes first.
    DataSet essai;
};
test::BaseTemporaire* Donnees::base = nullptr;

TEST_F(Donnees, OpensNavigatesAndShowsValues)
{
    essai.Open();
    ASSERT_EQ(essai.FieldCount(), 4);
    // The flag follows the column's NOT NULL: ID is required, E_MONTANT is not.
    EXPECT_TRUE(essai.Field(0).requis);
    EXPECT_FALSE(essai.Field(2).requis);
    EXPECT_EQ(essai.Field(2).format, "#,##0.00");
    EXPECT_EQ(essai.RecordCount(), 3);
    EXPECT_TRUE(essai.Bof());
    EXPECT_EQ(essai.valeur("NOM").toString(), "Alpha");
    EXPECT_EQ(essai.texteAffiche(0, 2), QLocale().toString(1234.5, 'f', 2));
    EXPECT_EQ(essai.texteAffiche(0, 3), "02/01/2026");
    EXPECT_EQ(essai.texteAffiche(1, 2), "");
    essai.Next();
    essai.Next();
    EXPECT_EQ(essai.valeur(0).toInt(), 3);
    essai.Next();
    EXPECT_TRUE(essai.Eof());
    // Moving past the last record sets Eof but leaves the cursor on that record, so its values
    // stay readable and one Prior reaches the second.
    EXPECT_EQ(essai.valeur(0).toInt(), 3);
    essai.Prior();
    EXPECT_EQ(essai.valeur(0).toInt(), 2);
    essai.First();
    essai.Prior();
    EXPECT_TRUE(essai.Bof());
    essai.Last();
    // RecNo counts from zero: the last of three records is 2.
    EXPECT_EQ(essai.RecNo(), 2);
}

TEST_F(Donnees, InsertEditPostCancelDeleteRoundTrips)
{
    QStringList suite;
    QObject::connect(&essai, &DataSet::avantValidation, [&](bool&) { suite.append("avantValidation"); });
    QObject::connect(&essai, &DataSet::apresValidation, [&] { suite.append("apresValidation"); });
    QObject::connect(&essai, &DataSet::apresInsertion, [&] { suite.append("apresInsertion"); });
    essai.Open();

    essai.Append();
    EXPECT_EQ(essai.State(), DataSet::Etat::Insertion);
    essai.setValeur("ID", 10);
    essai.setValeur("NOM", "Delta");
    essai.Post();
    EXPECT_EQ(compte("ID = 10 AND NOM = 'Delta' AND E_MONTANT IS NULL"), 1);
    // Append has already announced the insertion before any value is set. Post then signals before
    // and after the write.
    EXPECT_EQ(suite, (QStringList{"apresInsertion", "avantValidation", "apresValidation"}));

    ASSERT_TRUE(essai.Locate("ID", 2));
    essai.Edit();
    essai.setValeur("E_MONTANT", 99.25);
    essai.Post();
    EXPECT_EQ(compte("ID = 2 AND E_MONTANT = 99.25"), 1);

    essai.Edit();
    essai.setValeur("NOM", "Changé");
    // The pending value is visible through the row access too, before any Post. Row and column
    // count from zero, so (1, 1) is the NOM of the record with ID 2.
    EXPECT_EQ(essai.valeurLigne(1, 1).toString(), "Changé");
    essai.Cancel();
    EXPECT_EQ(essai.valeur("NOM").toString(), "Bravo");
    EXPECT_EQ(compte("NOM = 'Bravo'"), 1);

    essai.Insert();
    // The three rows and Delta make four, and the unposted record counts as a fifth. Cancel
    // removes it and returns to the record that was current.
    EXPECT_EQ(essai.RecordCount(), 5);
    essai.Cancel();
    EXPECT_EQ(essai.RecordCount(), 4);
    EXPECT_EQ(essai.valeur("ID").toInt(), 2);

    essai.Delete();
    EXPECT_EQ(compte("ID = 2"), 0);
    EXPECT_EQ(essai.RecordCount(), 3);
    // After a deletion the cursor stands on the record that followed the deleted one.
    EXPECT_EQ(essai.valeur("ID").toInt(), 3);
}

TEST_F(Donnees, APostRefusedByTheDatabaseKeepsTheRecordInEdition)
{
    essai.Open();
    essai.Append();
    essai.setValeur("ID", 20);
    // Alpha is already taken by record 1, so the unique constraint on NOM refuses the insertion,
    // not the key.
    essai.setValeur("NOM", "Alpha");
    try {
        essai.Post();
        FAIL();
    } catch (const ErreurBase& e) {
        EXPECT_TRUE(e.code() == codes::kViolationCleUnique || e.code() == codes::kViolationIndexUnique) << e.code();
    }
    // The refusal loses nothing: the record is still being inserted with its values, so correcting
    // the name and posting again is enough.
    EXPECT_EQ(essai.State(), DataSet::Etat::Insertion);
    EXPECT_EQ(essai.valeur("NOM").toString(), "Alpha");
    essai.setValeur("NOM", "Echo");
    essai.Post();
    EXPECT_EQ(essai.State(), DataSet::Etat::Consultation);
    EXPECT_EQ(compte("ID = 20"), 1);

    // A required field left empty never reaches the database.
    essai.Append();
    essai.setValeur("ID", 21);
    EXPECT_THROW(essai.Post(), std::runtime_error);
    EXPECT_EQ(essai.State(), DataSet::Etat::Insertion);

    // A "before" handler may refuse the post.
    QObject::connect(&essai, &DataSet::avantValidation, [](bool& annuler) { annuler = true; });
    essai.setValeur("NOM", "Foxtrot");
    // A refusal by the handler is silent: Post returns without an exception, and only the state
    // tells the caller that nothing was written.
    essai.Post();
    EXPECT_EQ(essai.State(), DataSet::Etat::Insertion);
    EXPECT_EQ(compte("ID = 21"), 0);
}

TEST_F(Donnees, LocateByExactAndPartialKeys)
{
    essai.Open();
    // The first flag allows a match on the beginning of the value, the second ignores case. "Ch"
    // finds "charlie" only when both are set.
    const OptionsRecherche partielle{true, false};
    const OptionsRecherche sansCasse{true, true};
    EXPECT_TRUE(essai.Locate("NOM", "Bravo"));
    EXPECT_EQ(essai.RecNo(), 1);
    EXPECT_FALSE(essai.Locate("NOM", "Brav"));
    // A search that fails leaves the current record where it was.
    EXPECT_EQ(essai.RecNo(), 1);
    EXPECT_TRUE(essai.Locate("NOM", "Ch", sansCasse));
    EXPECT_EQ(essai.valeur(0).toInt(), 3);
    EXPECT_FALSE(essai.Locate("NOM", "Ch", partielle));
    EXPECT_TRUE(essai.Locate(QStringList{"ID", "NOM"}, QVariantList{1, "Alpha"}, {}));
    EXPECT_TRUE(essai.Locate("E_MONTANT", 7));
    // An unknown field name is a plain "not found", not an exception.
    EXPECT_FALSE(essai.Locate("INCONNU", 7));
}

TEST_F(Donnees, RefreshKeepsTheCurrentRecord)
{
    essai.Open();
    ASSERT_TRUE(essai.Locate("ID", 2));
    connexion.executeImmediat("INSERT INTO T_ESSAI VALUES (0, 'Zero', NULL, NULL)");
    connexion.executeImmediat("UPDATE T_ESSAI SET NOM = 'Bravo 2' WHERE ID = 2");
    essai.Refresh();
    EXPECT_EQ(essai.RecordCount(), 4);
    EXPECT_EQ(essai.valeur("ID").toInt(), 2);
    EXPECT_EQ(essai.valeur("NOM").toString(), "Bravo 2");
    // The current record is found again by its key, not its position: the new row with ID 0 sorts
    // first and pushes ID 2 from position 1 to 2.
    EXPECT_EQ(essai.RecNo(), 2);

    // Pick lists: the same, by the first field.
    connexion.executeImmediat("DELETE FROM T_ESSAI WHERE ID = 0");
    RafraichitSiPerime(essai, false);
    EXPECT_EQ(essai.RecNo(), 1);
    EXPECT_EQ(essai.valeur("ID").toInt(), 2);
}

TEST_F(Donnees, TenThousandRowsOpenWithTheFirstBlockOnly)
{
    DataSet grande;
    grande.setConnexion(&connexion);
    grande.setSelectSQL("SELECT ID, TEXTE FROM T_GRANDE ORDER BY ID");
    ModeleDataset modele(&grande);
    grande.Open();
    EXPECT_EQ(grande.RecordCount(), DataSet::kBlocLecture);
    EXPECT_EQ(modele.rowCount(), DataSet::kBlocLecture);
    EXPECT_TRUE(modele.canFetchMore({}));
    modele.fetchMore({});
    EXPECT_EQ(modele.rowCount(), 2 * DataSet::kBlocLecture);
    // Row 399 is the 400th record, which is available only because the second block has been
    // fetched.
    EXPECT_EQ(modele.data(modele.index(399, 1)).toString(), "ligne 400");
    EXPECT_EQ(modele.headerData(1, Qt::Horizontal).toString(), "TEXTE");

    // The key lies beyond the rows read so far, so the search has to go on fetching until it meets
    // it. Last then reads all that remains.
    ASSERT_TRUE(grande.Locate("ID", 5000));
    EXPECT_EQ(grande.RecNo(), 4999);
    grande.Last();
    EXPECT_TRUE(grande.toutLu());
    EXPECT_EQ(modele.rowCount(), 10000);
    EXPECT_FALSE(modele.canFetchMore({}));
    EXPECT_THROW(grande.Edit(), std::logic_error) << "read-only: no statements";
}

TEST_F(Donnees, TheModelFollowsTheEdits)
{
    ModeleDataset modele(&essai);
    essai.Open();
    // The spies are created after Open, so the signals of the opening itself are not counted.
    QSignalSpy insertions(&modele, &QAbstractItemModel::rowsInserted);
    QSignalSpy retraits(&modele, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changements(&modele, &QAbstractItemModel::dataChanged);
    essai.Insert();
    EXPECT_EQ(insertions.count(), 1);
    EXPECT_EQ(modele.rowCount(), 4);
    essai.setValeur("NOM", "Nouveau");
    // Insert places the new record before the current one, here the first, so the model shows it
    // at row 0.
    EXPECT_EQ(modele.data(modele.index(0, 1)).toString(), "Nouveau");
    essai.Cancel();
    EXPECT_EQ(retraits.count(), 1);
    EXPECT_EQ(modele.rowCount(), 3);
    EXPECT_GE(changements.count(), 1);
    essai.Close();
    EXPECT_EQ(modele.rowCount(), 0);
}

TEST_F(Donnees, ParameterisedQueriesAndOpenIfNeeded)
{
    DataSet parametree;
    parametree.setObjectName("QOF");
    parametree.setConnexion(&connexion);
    parametree.setSelectSQL("SELECT ID, NOM FROM T_ESSAI WHERE ID >= :MINI ORDER BY ID");
    QStringList erreurs;
    // The helper does not throw: a parameter without a value is reported through the callback, and
    // the data set stays closed.
    OuvreSiBesoin(parametree, true, [&](const QString& e) { erreurs.append(e); });
    EXPECT_EQ(erreurs,
              QStringList{"Erreur dans OuvreSiBesoin(QOF) : appel de la fonction avec une requête paramètrée."});
    EXPECT_FALSE(parametree.Active());
    parametree.setParametre("MINI", 2);
    parametree.Open();
    EXPECT_EQ(parametree.RecordCount(), 2);

    // A detail follows its master's current record.
    DataSet maitre;
    maitre.setConnexion(&connexion);
    // The alias matters: the detail's :MINI parameter is fed from the master's field of the same
    // name.
    maitre.setSelectSQL("SELECT ID AS MINI FROM T_ESSAI ORDER BY ID");
    parametree.Close();
    parametree.setSourceMaitre(&maitre);
    maitre.Open();
    parametree.Open();
    // The master stands on ID 1, so all three rows qualify, and the value 2 set earlier no longer
    // applies. On its last record MINI is 3 and the open detail follows without being reopened.
    EXPECT_EQ(parametree.RecordCount(), 3);
    maitre.Last();
    EXPECT_EQ(parametree.RecordCount(), 1);

    erreurs.clear();
    essai.setSelectSQL("SELECT NOPE FROM T_ESSAI");
    OuvreSiBesoin(essai, false, [&](const QString& e) { erreurs.append(e); });
    ASSERT_EQ(erreurs.size(), 1);
    // The parentheses are empty because this data set has no object name. Only the beginning is
    // compared, since the rest is the error's own text.
    EXPECT_TRUE(erreurs[0].startsWith("Erreur dans OuvreSiBesoin() : ")) << erreurs[0].toStdString();
    EXPECT_FALSE(essai.Active());
}

TEST(DonneesMemoire, RowsHeldInMemory)
{
    DataSet memoire;
    // The fields must be known before rows are added, as the values of a row are given in field
    // order. No connection is involved, yet editing and searching work as on a table.
    memoire.definitChamps({{"CODE", TypeSql::Long}, {"LIBELLE", TypeSql::Variable}});
    memoire.ajouteLigne({1, "un"});
    memoire.ajouteLigne({2, "deux"});
    memoire.Open();
    EXPECT_EQ(memoire.RecordCount(), 2);
    memoire.Append();
    memoire.setValeur("CODE", 3);
    memoire.setValeur("LIBELLE", "trois");
    memoire.Post();
    EXPECT_TRUE(memoire.Locate("LIBELLE", "DEU", {true, true}));
    EXPECT_EQ(memoire.valeur("CODE").toInt(), 2);
    memoire.Delete();
    EXPECT_EQ(memoire.RecordCount(), 2);
    EXPECT_EQ(memoire.valeur("CODE").toInt(), 3);
}

}  // namespace
