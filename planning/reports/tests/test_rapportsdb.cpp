/*
 * Checks the SQL text built for the reports, then runs the reports on a demo database from the
 * stored template to the printed PDF. The first two tests compare strings and need no connection.
 * The others use a fixture that reads a template, prepares it for a demand, opens its queries and
 * lays out the pages. Figures come from one recorded morning of production, so its durations and
 * quantities and the expected values must change together. Several tests also feed quotes into
 * names and prefixes to see that they stay plain values.
 */
#include "impressionrapport.h"
#include "magasin.h"
#include "requetesrapports.h"

#include "core/dates.h"
#include "db/firebird.h"
#include "testing/suitedemo.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <string_view>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::rapports;

namespace {

// Fixture for the tests that need the database. pages takes a demand along the whole path of a
// report short of the printer, texte flattens the outcome, and unMatinDeProduction writes the
// events whose results the tests work out by hand.
class Rapports : public test::SuiteDemo<Rapports> {
protected:
    void execute(const QString& sql, const QVariantList& valeurs = {}) { test::executeSql(connexion, sql, valeurs); }

    // Every page of a template read from the database, for a demand.
    std::vector<PageRapport> pages(const DemandeRapport& demande)
    {
        MagasinModeles magasin(connexion);
        // The order counts: the template is prepared for the demand, appliqueRecherches runs on it
        // and returns values, and only then does DonneesSql take both the model and those values.
        RapportPrepare prepare(magasin.lit(demande.nom), demande);
        const auto valeurs = prepare.appliqueRecherches();
        DonneesSql donnees(connexion, prepare.modele(), valeurs);
        MiseEnPage mise(prepare.modele(), donnees, Environnement{demande.titre, demande.parametres, {}});
        std::vector<PageRapport> resultat;
        PageRapport p;
        while (mise.pageSuivante(p)) {
            resultat.push_back(p);
        }
        return resultat;
    }

    // Joins the texts of all pages in layout order. The bar between them lets a test ask for
    // neighbouring cells, as in 600|12|588, and not just for their presence somewhere.
    static QString texte(const std::vector<PageRapport>& pages)
    {
        QStringList t;
        for (const PageRapport& p : pages) {
            for (const Trace& tr : p.traces) {
                if (tr.genre == GenreElement::Texte) {
                    t << tr.texte;
                }
            }
        }
        return t.join(u'|');
    }

    // A morning of line 101 on order 1 (0FL50-BLANC): 2 h of production,
    // a 30 min stop, 600 pieces of which 12 scrap, on 5 March 2024.
    void unMatinDeProduction()
    {
        // The suite shares its database: the morning is the only one of March.
        for (const char* table : {"SP_HISTO_ETAT", "SP_SUIVI_PRODUCTION", "SP_SUIVI_REBUT"}) {
            // More than one test inserts the morning; without this delete its 600 pieces would add
            // up to 1200. The state history is dated by DH_DEBUT, the two other tables by DH_EVT.
            // The string_view makes the comparison one of characters, where two char pointers
            // would compare addresses. Table and column names can't be bound as values, so they
            // are put into the text from these constants.
            execute(QStringLiteral("DELETE FROM %1 WHERE %2 < '2024-04-01'")
                        .arg(QLatin1String(table),
                             QLatin1String(table == std::string_view("SP_HISTO_ETAT") ? "DH_DEBUT" : "DH_EVT")));
        }
        const auto instant = [](int h, int m) { return versDateTime(QDateTime(QDate(2024, 3, 5), QTime(h, m))); };
        const QString etat = QStringLiteral(
            "INSERT INTO SP_HISTO_ETAT (C_HISTO, N_POSTE, C_OF, C_EQUIPE, C_ETAT_POSTE, DH_DEBUT, DH_FIN) "
            "VALUES (GEN_ID(GEN_SP_HISTO_ETAT, 1), 101, 1, 1, ?, ?, ?)");
        // State 4000 runs from 6:00 to 7:00 and from 7:30 to 8:30, 120 minutes, and 6001 fills the
        // 30 minutes between. The periods meet without overlapping, so the morning is 150 minutes
        // long.
        execute(etat, {4000, instant(6, 0), instant(7, 0)});
        execute(etat, {6001, instant(7, 0), instant(7, 30)});
        execute(etat, {4000, instant(7, 30), instant(8, 30)});
        const QString production = QStringLiteral(
            "INSERT INTO SP_SUIVI_PRODUCTION (C_SUIVI, N_POSTE, C_OF, C_EQUIPE, DH_EVT, QTE, NB_CYCLE, QTE_CUMUL, "
            "NB_CYCLE_CUMUL) VALUES (GEN_ID(GEN_SP_SUIVI_PRODUCTION, 1), 101, 1, 1, ?, ?, ?, ?, ?)");
        // The last two values are running totals: 300 pieces and 150 cycles, then 600 and 300. A
        // report must add the QTE column; adding the totals would give 900 pieces.
        execute(production, {instant(6, 30), 300, 150, 300, 150});
        execute(production, {instant(8, 0), 300, 150, 600, 300});
        // Scrap is recorded apart and production still includes it, so the good pieces are 600 -
        // 12 = 588.
        execute(QStringLiteral("INSERT INTO SP_SUIVI_REBUT (C_REBUT, N_POSTE, C_OF, C_EQUIPE, DH_EVT, QTE, ORIGINE) "
                               "VALUES (GEN_ID(GEN_SP_SUIVI_REBUT, 1), 101, 1, 1, ?, 12, 'AUTOMATE')"),
                {instant(8, 10)});
    }

    static ParametresRapportDates mars()
    {
        ParametresRapportDates p;
        p.debut = QDate(2024, 3, 1);
        p.fin = QDate(2024, 3, 31);
        return p;
    }
};

// Lists the shipped templates by file name, sorted. A folder that can't be found gives an empty
// list, and a loop over it would pass without checking anything; the minimum of 24 in the first
// database test guards against that.
QStringList modelesLivres()
{
    return QDir(test::dossierScripts() + QStringLiteral("/rapports"))
        .entryList({QStringLiteral("*.rtm")}, QDir::Files, QDir::Name);
}

}  // namespace

TEST(RequetesRapports, DateReportsCallTheirProceduresWithTheirArgumentsInOrder)
{
    ParametresRapportDates p;
    p.debut = QDate(2024, 3, 1);
    p.fin = QDate(2024, 3, 31);
    p.poste = 4;
    p.choix = ChoixReference::Prefixe;
    p.prefixe = QStringLiteral("02");
    // Arguments run start, end, group, machine, reference, prefix, and what was not chosen is
    // written null. Here machine 4 and prefix 02 are set, so group and reference are null.
    const RequeteRapport prod = ConstruitRapportDates(GenreRapportDates::BilanProduction, p);
    EXPECT_EQ(prod.nom, QStringLiteral("Bilan production"));
    EXPECT_EQ(prod.sql,
              QStringLiteral("select * from SP_RAPPORT_BILAN_PROD('2024/03/01','2024/03/31',null,4,null,'02') "
                             "order by lib_poste, dhd_of"));
    EXPECT_EQ(prod.vue, QStringLiteral("SP_BILAN"));
    EXPECT_EQ(
        prod.secondaire,
        QStringLiteral("select * from SP_RAPPORT_BILAN_PROD_RECAP('2024/03/01','2024/03/31',null,4,null,'02', 1)"));

    // p keeps the prefix 02 while choix moves to Un. The material report must then carry 3 and
    // null: choix decides, and the leftover prefix is not used.
    p.poste.reset();
    p.groupe = 10;
    p.choix = ChoixReference::Un;
    p.reference = 3;
    // States, finished orders and events take only the group and the machine. The states report
    // alone has a second query here, the same recap as production with 0 in place of 1 as last
    // argument. An empty string stands for no second query.
    const struct {
        GenreRapportDates genre;
        const char* nom;
        const char* sql;
        const char* secondaire;
    } cas[] = {
        {GenreRapportDates::BilanEtats, "Bilan etats",
         "select * from SP_RAPPORT_ETAT_MACHINE('2024/03/01','2024/03/31',10,null) order by c_etat_poste",
         "select * from SP_RAPPORT_BILAN_PROD_RECAP('2024/03/01','2024/03/31',10,null, null, null, 0)"},
        {GenreRapportDates::OFsTermines, "OFs termines",
         "select * from SP_RAPPORT_OFS_TERMINES('2024/03/01','2024/03/31',10,null) order by lib_poste, dhd_of", ""},
        {GenreRapportDates::ListeEvenements, "Liste evenements",
         "select * from SP_RAPPORT_EVENEMENTS('2024/03/01','2024/03/31',10,null) order by lib_poste, dhd_evt_poste",
         ""},
        {GenreRapportDates::BilanMatiere, "Bilan matiere",
         "select * from SP_RAPPORT_BILAN_MATIERE('2024/03/01','2024/03/31',10,null,3,null) order by ref_matiere, "
         "dhd_of",
         ""},
    };
    for (const auto& c : cas) {
        const RequeteRapport r = ConstruitRapportDates(c.genre, p);
        EXPECT_EQ(r.nom, QString::fromUtf8(c.nom));
        EXPECT_EQ(r.sql, QString::fromUtf8(c.sql));
        EXPECT_EQ(r.secondaire, QString::fromUtf8(c.secondaire));
    }

    // A typed prefix stays a value.
    p.choix = ChoixReference::Prefixe;
    // Doubling the quotes keeps the whole text inside one SQL literal, so it is compared as a
    // prefix and can't add a condition. The reference still set to 3 gives way to null, as choix
    // is back to Prefixe.
    p.prefixe = QStringLiteral("02' OR '1'='1");
    EXPECT_TRUE(ConstruitRapportDates(GenreRapportDates::BilanMatiere, p)
                    .sql.contains(QStringLiteral(",null,'02'' OR ''1''=''1')")));
    const RequetesBilanOF of = ConstruitBilanOF(QStringLiteral("OF'1"), -1);
    EXPECT_EQ(of.sql, QStringLiteral("select * from SP_RAPPORT_BILAN_OF('OF''1', -1)"));
    EXPECT_EQ(of.evenements, QStringLiteral("select * from SP_RAPPORT_BILAN_OF_EVT_POSTE('OF''1', -1)"));
    EXPECT_EQ(of.composants, QStringLiteral("select * from SP_RAPPORT_BILAN_OF_COMP('OF''1', -1)"));
}

// The condition goes before ORDER BY and joins an existing WHERE with both sides in parentheses.
// Without them AND would bind to B = 3 alone, and rows with A = 2 would pass whatever X is.
TEST(RequetesRapports, AConditionJoinsTheQuerysOwn)
{
    // A grouped query is wrapped as a table Q, because a WHERE inside it would filter rows before
    // grouping. Outside, T is no longer known, so order by T.G becomes order by G. Blanks before
    // ORDER BY become one space, while those inside it stay.
    const struct {
        const char* sql;
        const char* attendu;
    } cas[] = {
        {"select * from T", "select * from T WHERE X = 1"},
        {"select * from T order by A", "select * from T WHERE X = 1 order by A"},
        {"select * from T where A = 2 or B = 3 ORDER BY A",
         "select * from T WHERE (A = 2 or B = 3) AND (X = 1) ORDER BY A"},
        {"select * from SP_P(1, 2)\norder  by lib", "select * from SP_P(1, 2) WHERE X = 1 order  by lib"},
        // A sub-query's clauses and a quoted text are not the statement's.
        {"SELECT A, (SELECT COUNT(*) FROM T2 WHERE T2.K = T.K) AS N FROM T ORDER BY A",
         "SELECT A, (SELECT COUNT(*) FROM T2 WHERE T2.K = T.K) AS N FROM T WHERE X = 1 ORDER BY A"},
        {"select * from T where L = 'order by where' order by A",
         "select * from T WHERE (L = 'order by where') AND (X = 1) order by A"},
        {"select G, count(*) from T group by G order by T.G",
         "SELECT * FROM (select G, count(*) from T group by G) Q WHERE X = 1 order by G"},
    };
    for (const auto& c : cas) {
        EXPECT_EQ(AjouteCondition(QString::fromUtf8(c.sql), QStringLiteral("X = 1")), QString::fromUtf8(c.attendu));
    }
}

TEST_F(Rapports, EveryTemplateShippedIsInstalledAndReads)
{
    MagasinModeles magasin(connexion);
    const QStringList fichiers = modelesLivres();
    ASSERT_GE(fichiers.size(), 24);
    for (const QString& f : fichiers) {
        // completeBaseName removes only the last extension, so a template name that contains a dot
        // stays whole.
        const QString nom = QFileInfo(f).completeBaseName();
        const QByteArray modele = magasin.lit(nom);
        // lit answers an unknown name with an empty text, so this separates a template that is not
        // installed from one that can't be read.
        ASSERT_FALSE(modele.isEmpty()) << nom.toStdString();
        EXPECT_NO_THROW(LitModele(QString::fromUtf8(modele))) << nom.toStdString();
    }
}

TEST_F(Rapports, EveryTemplatePrintsOnItsOwnQueries)
{
    for (const QString& f : modelesLivres()) {
        // The demand carries no SQL, so the queries written in the template run as they are, and a
        // column or procedure that the database lacks shows here.
        DemandeRapport d;
        d.nom = QFileInfo(f).completeBaseName();
        d.titre = d.nom;
        // Errors are caught inside the loop, so one failing template is reported by name and the
        // ones after it are still tried.
        try {
            EXPECT_GE(pages(d).size(), 1U) << d.nom.toStdString();
        } catch (const ErreurExpression& e) {
            ADD_FAILURE() << d.nom.toStdString() << ": " << e.message().toStdString();
        } catch (const ErreurRapport& e) {
            ADD_FAILURE() << d.nom.toStdString() << ": " << e.message().toStdString();
        } catch (const db::ErreurBase& e) {
            ADD_FAILURE() << d.nom.toStdString() << ": " << e.message().toStdString();
        }
    }
}

TEST_F(Rapports, TheLastNonEmptyRowOfANameIsTheTemplate)
{
    // Four rows get the same name: premier, second, two spaces, and no template at all. The last
    // two hold no text, so reading must go back to second and not take the newest row.
    const QString ajout = QStringLiteral("INSERT INTO RB_ITEM (NAME, TEMPLATE) VALUES ('Double', ?)");
    execute(ajout, {QByteArray("premier")});
    execute(ajout, {QByteArray("second")});
    execute(ajout, {QByteArray("  ")});
    execute(QStringLiteral("INSERT INTO RB_ITEM (NAME) VALUES ('Double')"));
    MagasinModeles magasin(connexion);
    EXPECT_EQ(magasin.lit(QStringLiteral("Double")), QByteArray("second"));
    EXPECT_TRUE(magasin.lit(QStringLiteral("Absent")).isEmpty());
}

TEST_F(Rapports, ImportUpdatesAKnownNameAndInsertsANewOneByItsNameAsAValue)
{
    QTemporaryDir dossier;
    // ASSERT_TRUE leaves the lambda and not the test. The file closes when the lambda returns, so
    // its content is on disk before the import reads the folder.
    const auto ecrit = [&](const QString& nom, const QByteArray& contenu) {
        QFile f(dossier.filePath(nom));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenu);
    };
    ecrit(QStringLiteral("OFs.rtm"), "<rapport nom=\"OFs\"/>");
    ecrit(QStringLiteral("O'Brien.rtm"), "<rapport/>");
    ecrit(QStringLiteral("ignore.txt"), "x");
    MagasinModeles magasin(connexion);
    QStringList lus;
    const auto bilan = magasin.importe(dossier.path(), [&](const QString& f) { lus << f; });
    // Two files are written: ignore.txt lacks the .rtm extension and is neither imported nor
    // reported as a failure.
    EXPECT_EQ(bilan.ecrits, 2);
    EXPECT_TRUE(bilan.echecs.isEmpty());
    // The callback gets the file names in sorted order; the apostrophe comes before F.
    EXPECT_EQ(lus, (QStringList{QStringLiteral("O'Brien.rtm"), QStringLiteral("OFs.rtm")}));
    EXPECT_EQ(magasin.lit(QStringLiteral("OFs")), QByteArray("<rapport nom=\"OFs\"/>"));
    // OFs was already installed, so its row is updated and stays the only one. The stored size
    // follows the new text, 20 bytes.
    EXPECT_EQ(test::litValeur(connexion, QStringLiteral("SELECT COUNT(*) FROM RB_ITEM WHERE NAME = 'OFs'")).toInt(), 1);
    EXPECT_EQ(test::litValeur(connexion, QStringLiteral("SELECT ITEM_SIZE FROM RB_ITEM WHERE NAME = 'OFs'")).toInt(),
              20);
    // A new name gets folder 0, type 1 and the size of its text, 10 bytes. The quote is doubled
    // here because this query writes the name as a literal.
    EXPECT_EQ(test::litValeur(connexion, QStringLiteral("SELECT FOLDER_ID || '/' || ITEM_TYPE || '/' || ITEM_SIZE "
                                                        "FROM RB_ITEM WHERE NAME = 'O''Brien'"))
                  .toString(),
              QStringLiteral("0/1/10"));

    QTemporaryDir sortie;
    // The temporary folder is new and has no such subfolder, so exporte has to create it.
    const QString sous = sortie.filePath(QStringLiteral("Rapports"));
    const auto export_ = magasin.exporte(sous);
    EXPECT_TRUE(export_.echecs.isEmpty());
    for (const QString& f : modelesLivres()) {
        EXPECT_TRUE(QFile::exists(sous + u'/' + f)) << f.toStdString();
    }
    // The name with a quote must come back as a file name with the same content, so import and
    // export are each other's inverse for it.
    QFile brien(sous + QStringLiteral("/O'Brien.rtm"));
    ASSERT_TRUE(brien.open(QIODevice::ReadOnly));
    EXPECT_EQ(brien.readAll(), QByteArray("<rapport/>"));
}

TEST_F(Rapports, ProductionReportsCountWhatTheTrackingRecorded)
{
    unMatinDeProduction();
    const auto lignes = [&](const QString& sql) { return db::LitLignes(connexion, sql); };
    ParametresRapportDates p = mars();

    // The procedure is read with select * and checked by column index, so a column added anywhere
    // but at the end of its output shifts the numbers below.
    const auto prod = lignes(ConstruitRapportDates(GenreRapportDates::BilanProduction, p).sql);
    ASSERT_EQ(prod.size(), 1);
    // N_POSTE, ..., QTE_PRODUITE (9), QTE_REBUT, QTE_BONNE, NB_CYCLE, CADENCE_GPAO, TEMPS_PROD_MIN, TEMPS_ARRET_MIN,
    // CADENCE_REELLE
    EXPECT_EQ(prod[0].at(0).toInt(), 101);
    EXPECT_EQ(prod[0].at(9).toInt(), 600);
    EXPECT_EQ(prod[0].at(10).toInt(), 12);
    EXPECT_EQ(prod[0].at(11).toInt(), 588);
    EXPECT_EQ(prod[0].at(12).toInt(), 300);
    EXPECT_DOUBLE_EQ(prod[0].at(14).toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(prod[0].at(15).toDouble(), 30.0);
    EXPECT_DOUBLE_EQ(prod[0].at(16).toDouble(), 300.0);  // 600 pieces in 2 h

    const auto recap = lignes(ConstruitRapportDates(GenreRapportDates::BilanEtats, p).secondaire);
    ASSERT_EQ(recap.size(), 1);
    EXPECT_EQ(recap[0].at(3).toInt(), 600);

    const auto etats = lignes(ConstruitRapportDates(GenreRapportDates::BilanEtats, p).sql);
    // The two periods of 4000 merge into one row of 120 minutes, and its share is 120 / 150 = 80
    // percent. The query sorts by state code, so 4000 comes before 6001.
    ASSERT_EQ(etats.size(), 2);
    EXPECT_EQ(etats[0].at(0).toInt(), 4000);
    EXPECT_DOUBLE_EQ(etats[0].at(7).toDouble(), 120.0);
    EXPECT_NEAR(etats[0].at(8).toDouble(), 80.0, 1e-9);
    EXPECT_EQ(etats[1].at(0).toInt(), 6001);
    EXPECT_EQ(etats[1].at(6).toInt(), 1);

    // The selection narrows it: another machine, another group, another article prefix.
    const struct {
        std::optional<int> poste;
        std::optional<int> groupe;
        ChoixReference choix;
        const char* prefixe;
        int lignes;
    } cas[] = {
        {4, {}, ChoixReference::Tous, "", 0},
        {101, {}, ChoixReference::Tous, "", 1},
        {{}, 10, ChoixReference::Tous, "", 1},
        {{}, 12, ChoixReference::Tous, "", 0},
        {{}, {}, ChoixReference::Prefixe, "0FL", 1},
        {{}, {}, ChoixReference::Prefixe, "02", 0},
        {{}, {}, ChoixReference::Prefixe, "02' OR '1'='1", 0},
        {{}, {}, ChoixReference::Prefixe, "' OR ''='", 0},
    };
    // Each case sets all four fields, so nothing carries over from the one before. The prefixes
    // with quotes must find nothing: if a quote closed the literal, the OR would let the morning's
    // row through.
    for (const auto& c : cas) {
        p.poste = c.poste;
        p.groupe = c.groupe;
        p.choix = c.choix;
        p.prefixe = QString::fromUtf8(c.prefixe);
        EXPECT_EQ(lignes(ConstruitRapportDates(GenreRapportDates::BilanProduction, p).sql).size(), c.lignes)
            << c.prefixe;
    }
    // Starting again from mars() drops the last prefix. The period then ends on the 4th, the day
    // before the morning, so the empty result comes from the dates alone.
    p = mars();
    p.fin = QDate(2024, 3, 4);
    EXPECT_TRUE(lignes(ConstruitRapportDates(GenreRapportDates::BilanProduction, p).sql).isEmpty());
    // Three events for three recorded periods: here the two of state 4000 are listed separately,
    // unlike in the states report.
    EXPECT_EQ(lignes(ConstruitRapportDates(GenreRapportDates::ListeEvenements, mars()).sql).size(), 3);
}

TEST_F(Rapports, TheOrderReportFindsTheNumbersOperations)
{
    unMatinDeProduction();
    // The number is given in lower case with a trailing space and must still find OF24001. Sorting
    // by iordre first puts the row with code -1 ahead of the named operation.
    const auto ops = db::LitLignes(
        connexion, QStringLiteral("select C_OPERATION, LIB_OPERATION from SP_RAPPORT_TROUVE_OF_LIE_OP('of24001 ') "
                                  "order by iordre, LIB_OPERATION"));
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[0].at(0).toInt(), -1);
    EXPECT_EQ(ops[1].at(1).toString(), QStringLiteral("Injection"));
    // -1 is the code of the first row found above, passed on to the three queries of the order
    // report.
    const RequetesBilanOF q = ConstruitBilanOF(QStringLiteral("OF24001"), -1);
    const auto of = db::LitLignes(connexion, q.sql);
    ASSERT_EQ(of.size(), 1);
    EXPECT_EQ(db::LitLignes(connexion, q.evenements).size(), 2);  // 4000 and 6001
    EXPECT_FALSE(db::LitLignes(connexion, q.composants).isEmpty());
    // With its quotes doubled the text is just an order number that does not exist, so no row
    // comes back.
    EXPECT_TRUE(db::LitLignes(connexion, ConstruitBilanOF(QStringLiteral("OF24001' OR '1'='1"), -1).sql).isEmpty());
}

TEST_F(Rapports, AProductionReportPdfHoldsItsFiguresAndTotals)
{
    unMatinDeProduction();
    const RequeteRapport r = ConstruitRapportDates(GenreRapportDates::BilanProduction, mars());
    DemandeRapport d;
    d.nom = r.nom;
    d.titre = QStringLiteral("Bilan production");
    d.sql = r.sql;
    // vue is the name under which the template finds its second query, so it has to travel with
    // the SQL.
    d.secondaires = {{r.vue, r.secondaire}};
    d.parametres = {{QStringLiteral("DEBUT"), QDate(2024, 3, 1)}, {QStringLiteral("FIN"), QDate(2024, 3, 31)}};
    const QString t = texte(pages(d));
    // The dates are passed as dates, and the template writes them out with the French names of day
    // and month.
    EXPECT_TRUE(t.contains(QStringLiteral("Du vendredi 1 mars 2024 au dimanche 31 mars 2024"))) << t.toStdString();
    // The 120 minutes of production print as 2 h 00. The bars require the total's figures side by
    // side in this order.
    EXPECT_TRUE(t.contains(QStringLiteral("Total général|600|12|588|300|2 h 00"))) << t.toStdString();

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    }
    MagasinModeles magasin(connexion);
    RapportPrepare prepare(magasin.lit(d.nom), d);
    DonneesSql donnees(connexion, prepare.modele(), prepare.appliqueRecherches());
    // The layout made inside pages has been read to its end, so printing takes a new one with its
    // own data.
    MiseEnPage mise(prepare.modele(), donnees, Environnement{d.titre, d.parametres, {}});
    const QString pdf =
        qEnvironmentVariable("VELT_BUILD_DIR", QDir::tempPath()) + QStringLiteral("/rapport-bilan-production.pdf");
    {
        QPdfWriter w(pdf);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        // ImprimePages asks the layout for its pages itself and returns how many it printed. The
        // writer is destroyed at the end of the block, which completes the file before pdftotext
        // reads it.
        EXPECT_EQ(ImprimePages(mise, w), 1);
    }
    QProcess texte;
    texte.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(texte.waitForFinished(20000));
    const QString sortie = QString::fromUtf8(texte.readAllStandardOutput());
    EXPECT_TRUE(sortie.contains(QStringLiteral("0FL50-BLANC"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Total général"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("588"))) << sortie.toStdString();
}
