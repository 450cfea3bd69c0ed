/*
 * Tests the import of fixed-width text files of components, orders and formulas at three levels:
 * the importer class, the velt-import program and the import window. Lines are built column by
 * column and written to a temporary folder, then the outcome, the confirmation question and the
 * database rows are compared with what the file should give. The importer checks the file first,
 * asks for confirmation with a summary of what it found, and writes only after a yes. A malformed
 * line or a database error leaves nothing of the file behind.
 */
#include "formimportation.h"
#include "importateur.h"

#include "core/win1252.h"
#include "db/firebird.h"
#include "testing/suitedemo.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::rapports;

namespace {

// The questions and informations lists grow over the runs of one test, so a test that looks at a
// later run clears them or reads the last entry.
class Importations : public test::SuiteDemo<Importations> {
protected:
    // Writes the lines with CR LF endings in the test's temporary folder and returns the full
    // path. An empty list makes an empty file, and an empty element a blank line.
    QString fichier(const QString& nom, const QList<QByteArray>& lignes)
    {
        const QString chemin = dossier.filePath(nom);
        QFile f(chemin);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QByteArray& l : lignes) {
            f.write(l + "\r\n");
        }
        return chemin;
    }
    int compte(const QString& sql) { return test::litValeur(connexion, sql).toInt(); }
    // Runs one import with a new Importateur, so nothing carries over from one run to the next.
    // accepte is the answer given to the confirmation; questions and information texts are kept
    // for the test to compare.
    IssueImport importe(GenreImport genre, const QString& chemin, bool accepte = true)
    {
        Importateur i(connexion, genre);
        i.confirme = [&, accepte](const QString& q) {
            questions << q;
            return accepte;
        };
        i.informe = [&](const QString& t) { informations << t; };
        return i.importe(chemin);
    }
    // Builds a component line of 77 columns. The label is converted before it is padded: "é" takes
    // two bytes in UTF-8 but one in Windows-1252, so padding first would shift the fields after
    // it.
    static QByteArray composant(const QByteArray& ref, const QByteArray& libelle)
    {
        // The files are Windows-1252, as the production-management system writes them.
        return ref.leftJustified(16, ' ') + ' ' + versWin1252(QString::fromUtf8(libelle)).leftJustified(32, ' ') + ' ' +
               "KG" + ' ' + QByteArray().leftJustified(20, ' ') + ' ' + "   ";
    }
    // Builds an order line of exactly 173 columns by overwriting parts of a blank line. Positions
    // count from 1, hence the position - 1. The number is cut or padded to 6 characters, and the
    // quantity is aligned right over columns 101 to 106, so 10 becomes four spaces and "10".
    static QByteArray of(const QByteArray& numero, const QByteArray& article, int quantite)
    {
        QByteArray l(173, ' ');
        const auto place = [&](int position, const QByteArray& v) { l.replace(position - 1, v.size(), v); };
        place(1, "02/01/27");
        place(9, numero.leftJustified(6, ' ', true));
        place(15, "31/01/27");
        place(31, article);
        place(47, versWin1252(QStringLiteral("Importé de la GPAO")));
        place(101, QByteArray::number(quantite).rightJustified(6, ' '));
        return l;
    }
    QStringList questions;
    QStringList informations;
    QTemporaryDir dossier;
};

}  // namespace

TEST_F(Importations, ComponentsAreCheckedThenAppliedAndASecondRunHasNothingToDo)
{
    // The blank line is skipped. PP-BLANC is already in the demo data, so the three records count
    // as two new components and one modified.
    const QString chemin = fichier(QStringLiteral("composants.asc"),
                                   {composant("MP-IMP-1", "Granulé rouge"), "", composant("MP-IMP-2", "Granulé vert"),
                                    composant("PP-BLANC", "Polypropylène blanc")});
    // Declined: nothing written.
    EXPECT_EQ(importe(GenreImport::Composants, chemin, false).fin, IssueImport::Fin::Annulee);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_MATIERE WHERE REF_MATIERE STARTING WITH 'MP-IMP'")), 0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Appliquer les modifications :\r\n   . 2 nouveau composant\r\n"
                                           "   . 1 composant modifié"));
    const IssueImport faite = importe(GenreImport::Composants, chemin);
    EXPECT_EQ(faite.fin, IssueImport::Fin::Faite) << faite.message.toStdString();
    // The two new components and the modified one.
    EXPECT_EQ(faite.lignesAppliquees, 3);
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_MATIERE WHERE REF_MATIERE STARTING WITH 'MP-IMP'")), 2);
    // The accent must survive the trip from Windows-1252 to the database.
    EXPECT_EQ(test::litValeur(connexion, QStringLiteral("SELECT LIB_MATIERE FROM SP_MATIERE WHERE REF_MATIERE = "
                                                        "'MP-IMP-1'"))
                  .toString(),
              QStringLiteral("Granulé rouge"));
    // The database now matches the file, so the second run ends as done without asking: the user
    // is only told that there is nothing to modify.
    questions.clear();
    EXPECT_EQ(importe(GenreImport::Composants, chemin).fin, IssueImport::Fin::Faite);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(informations.last(), QStringLiteral("Aucune donnée à modifier"));
}

// Each refusal comes with its own message, and a file with one bad line is refused whole.
TEST_F(Importations, MissingEmptyAndShortFilesAreRefusedAndWriteNothing)
{
    EXPECT_EQ(importe(GenreImport::OFs, dossier.filePath(QStringLiteral("absent.asc"))).message,
              QStringLiteral("Fichier introuvable"));
    EXPECT_EQ(importe(GenreImport::OFs, fichier(QStringLiteral("vide.asc"), {})).message,
              QStringLiteral("Le fichier est vide"));
    const IssueImport court = importe(
        GenreImport::OFs, fichier(QStringLiteral("court.asc"), {of("IMP900", "GR-PP-BLANC", 10), "trop court"}));
    EXPECT_EQ(court.fin, IssueImport::Fin::Refusee);
    EXPECT_EQ(court.message, QStringLiteral("La ligne n°2 est incorrecte : longueur attendu=173, réelle=10\r\n\r\n"
                                            "Importation impossible"));
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE N_OF = 'IMP900'")), 0);
    QFile binaire(dossier.filePath(QStringLiteral("binaire.asc")));
    ASSERT_TRUE(binaire.open(QIODevice::WriteOnly));
    // The length of 16 is given because the data contains zero bytes, at which a plain C string
    // would end.
    binaire.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    binaire.close();
    const IssueImport b = importe(GenreImport::OFs, binaire.fileName());
    EXPECT_EQ(b.fin, IssueImport::Fin::Refusee);
    EXPECT_TRUE(b.message.contains(QStringLiteral("n'est pas un fichier texte"))) << b.message.toStdString();
}

TEST_F(Importations, OrdersAreSummarisedAndADatabaseFaultUndoesTheWholeFile)
{
    // Five orders for four outcomes: IMP002 names an unknown article, OF2400 has a quantity of 0,
    // the article of IMP003 has no "gamme" defined, and IMP001 and IMP004 can be created.
    const QString chemin =
        fichier(QStringLiteral("ofs.asc"),
                {of("IMP001", "GR-PP-BLANC", 1000), of("IMP002", "INCONNU", 1000), of("OF2400", "GR-PP-BLANC", 0),
                 of("IMP003", "0BC18-OR", 500), of("IMP004", "GR-PP-BLANC", 2000)});
    const IssueImport ok = importe(GenreImport::OFs, chemin);
    ASSERT_EQ(ok.fin, IssueImport::Fin::Faite) << ok.message.toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Appliquer les modifications :\r\n"
                                           "  . 1 OF avec une quantité nulle : OF2400\r\n"
                                           "  . 1 OF avec une gamme non définie : IMP003\r\n"
                                           "  . 1 OF sur un article inexistant : IMP002\r\n\r\n"
                                           "2 nouveaux OFs peuvent être créés. Les créer ?"));
    // Created orders start in state 0 with no machine, and the text from column 47 becomes their
    // observation.
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE N_OF IN ('IMP001', 'IMP004') AND C_ETAT_OF = 0 "
                                    "AND N_POSTE IS NULL AND OBSERVATION = 'Importé de la GPAO'")),
              2);

    // A fault raised by the database while the file is applied: nothing of it stays.
    connexion.executeImmediat(QStringLiteral("CREATE EXCEPTION E_TEST_IMPORT 'refus du test'"));
    // The trigger rejects the second of three orders, so IMP011 has already been accepted when the
    // error comes and has to be undone.
    connexion.executeImmediat(
        QStringLiteral("CREATE TRIGGER TR_TEST_IMPORT FOR SP_OF BEFORE INSERT AS BEGIN IF (NEW.N_OF = 'IMP012') THEN "
                       "EXCEPTION E_TEST_IMPORT; END"));
    const QString mauvais =
        fichier(QStringLiteral("ofs2.asc"),
                {of("IMP011", "GR-PP-BLANC", 10), of("IMP012", "GR-PP-BLANC", 10), of("IMP013", "GR-PP-BLANC", 10)});
    const IssueImport refus = importe(GenreImport::OFs, mauvais);
    // Dropped before the checks, so that it can't affect later inserts.
    connexion.executeImmediat(QStringLiteral("DROP TRIGGER TR_TEST_IMPORT"));
    EXPECT_EQ(refus.fin, IssueImport::Fin::Refusee);
    EXPECT_TRUE(refus.message.startsWith(QStringLiteral("Erreur pendant l'importation :\r\nLa ligne n°2 : ")))
        << refus.message.toStdString();
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE N_OF IN ('IMP011', 'IMP012', 'IMP013')")), 0);
}

// Four lines, of which one is usable: the others have a blank component, an unknown article and an
// unknown component. The blank one appears in none of the counts of the question.
TEST_F(Importations, FormulasTellTheirUnknownReferences)
{
    // Lays out 46 columns: the article over 16, a space, the component over 16, two spaces, and
    // the quantity aligned right over 11.
    const auto ligne = [](const QByteArray& article, const QByteArray& composant, const QByteArray& qte) {
        return article.leftJustified(16, ' ') + ' ' + composant.leftJustified(16, ' ') + "  " +
               qte.rightJustified(11, ' ');
    };
    const QString chemin = fichier(QStringLiteral("formules.asc"),
                                   {ligne("0FL50-BLANC", "PP-BLANC", "12,5"), ligne("0FL50-BLANC", "", "1"),
                                    ligne("NUL", "PP-BLANC", "1"), ligne("0FL50-BLANC", "RIEN", "1.5")});
    const IssueImport i = importe(GenreImport::FormulePF, chemin);
    ASSERT_EQ(i.fin, IssueImport::Fin::Faite) << i.message.toStdString();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Appliquer les modifications :\r\n"
                                           "  . 1 ligne avec un article inconnu : NUL\r\n"
                                           "  . 1 ligne avec un composant inconnu : RIEN\r\n"
                                           "  . 1 nouvelle ligne de formule"));
    // The file says "12,5": the comma must be read as the decimal mark.
    EXPECT_DOUBLE_EQ(
        test::litValeur(connexion, QStringLiteral("SELECT F.QUANTITE FROM SP_FORMULE F JOIN SP_MATIERE M ON "
                                                  "M.C_MATIERE = F.C_MATIERE WHERE M.REF_MATIERE = "
                                                  "'PP-BLANC'"))
            .toDouble(),
        12.5);
}

// Runs the real program as a separate process, first on a file with one bad line, then twice on a
// good one. VELT_BUILD_DIR must point to the build that holds it.
TEST_F(Importations, VeltImportMakesFiftyOrdersForTheBoardOrNoneWhenALineIsBad)
{
    const QString programme = qEnvironmentVariable("VELT_BUILD_DIR") + QStringLiteral("/bin/velt-import");
    ASSERT_TRUE(QFile::exists(programme)) << programme.toStdString();
    QList<QByteArray> lignes;
    for (int i = 0; i < 50; ++i) {
        // Numbers run from N00000 to N00049, exactly the 6 columns of the field, with quantities
        // from 1000 to 1049.
        lignes << of("N" + QByteArray::number(i).rightJustified(5, '0'), "GR-PP-BLANC", 1000 + i);
    }
    QList<QByteArray> avecFaute = lignes;
    for (QByteArray& l : avecFaute) {
        // Index 8 is column 9, the first letter of the order number. The orders of the bad file
        // would thus begin with M and can't be confused with those of the good one.
        l[8] = 'M';
    }
    // Index 24 is the 25th line, cut from 173 characters to 100; the program must name both
    // lengths and the line.
    avecFaute[24] = avecFaute[24].left(100);
    connexion.ferme();  // the program opens the database itself
    // Runs the program to its end, waiting 60 seconds at most, fills in the two output texts and
    // returns the exit code: 1 for the refused file, 0 for the others.
    const auto lance = [&](const QString& chemin, QString& sortie, QString& erreurs) {
        QProcess p;
        p.start(programme, {QStringLiteral("--type"), QStringLiteral("of"), QStringLiteral("--base"),
                            base().emplacement(), chemin});
        EXPECT_TRUE(p.waitForFinished(60000));
        sortie = QString::fromUtf8(p.readAllStandardOutput());
        erreurs = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    };
    QString sortie;
    QString erreurs;
    EXPECT_EQ(lance(fichier(QStringLiteral("faute.asc"), avecFaute), sortie, erreurs), 1);
    EXPECT_TRUE(erreurs.contains(QStringLiteral("La ligne n°25 est incorrecte : longueur attendu=173, réelle=100")))
        << erreurs.toStdString();
    EXPECT_EQ(lance(fichier(QStringLiteral("cinquante.asc"), lignes), sortie, erreurs), 0) << erreurs.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Créer les 50 nouveaux OFs"))) << sortie.toStdString();
    connexion.ouvre(base().parametres());
    // The 24 good lines before the bad one must not have been written either.
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE N_OF STARTING WITH 'M'")), 0);
    // Where the board reads its waiting zone: every workshop's, no line.
    EXPECT_EQ(compte(QStringLiteral("SELECT COUNT(*) FROM SP_LISTE_OF_PLANNING_3(0, 1) WHERE N_POSTE IS NULL AND N_OF "
                                    "STARTING WITH 'N0'")),
              50);
    // The same file again: every order exists, nothing to do.
    EXPECT_EQ(lance(fichier(QStringLiteral("encore.asc"), lignes), sortie, erreurs), 0);
    EXPECT_TRUE(sortie.contains(QStringLiteral("Impossible d'importer les OFs :\r\n  . 50 OFs existants")))
        << sortie.toStdString();
}

// The callbacks stand in for the dialog boxes: the question is always answered yes, and errors get
// a prefix that sets them apart in the shared list.
TEST_F(Importations, TheWindowSaysItsKindKeepsItsLastFileAndStaysOpenOnARefusal)
{
    TFormImportation f(parametres, connexion);
    QStringList dits;
    f.question = [&](const QString& q) {
        dits << q;
        return true;
    };
    f.information = [&](const QString& t) { dits << t; };
    f.erreur = [&](const QString& t) { dits << QStringLiteral("erreur: ") + t; };
    f.setGenre(7);
    EXPECT_EQ(f.libelle()->text(), QStringLiteral("Choix du fichier pour l'importation des ???"));
    EXPECT_FALSE(f.valide());
    f.setGenre(0);
    EXPECT_EQ(f.libelle()->text(), QStringLiteral("Choix du fichier pour l'importation des COMPOSANTS"));
    f.fichier()->setText(dossier.filePath(QStringLiteral("absent.asc")));
    EXPECT_FALSE(f.valide());
    EXPECT_EQ(dits.last(), QStringLiteral("erreur: Fichier introuvable"));
    const QString chemin = fichier(QStringLiteral("mp.asc"), {composant("MP-FEN-1", "Colorant bleu")});
    f.fichier()->setText(chemin);
    EXPECT_TRUE(f.valide());
    // The last file is remembered per kind. Kind 1 has none yet, so the field is emptied, and
    // returning to kind 0 brings back the file imported just before.
    f.setGenre(1);
    EXPECT_TRUE(f.fichier()->text().isEmpty());
    f.setGenre(0);
    EXPECT_EQ(f.fichier()->text(), chemin);
    f.show();
    f.grab().save(qEnvironmentVariable("VELT_BUILD_DIR", QDir::tempPath()) +
                  QStringLiteral("/tremolan-importation.png"));
}
