/*
 * Drives report previews, direct printing to PDF, two report windows and the delimited-text export
 * against a demo database. The fixture ties one report module to the test connection and gathers
 * its messages; a test prints through the module, takes the latest preview, lets it finish its
 * pages and then reads its title, actions and page count. The report windows are worked through
 * their widgets and judged by the queries they offer for export and by the preview they open. The
 * export is tested twice: its writer alone on tables built in memory, then its wizard on an open
 * report window. Printed text is read back with pdftotext where that program is installed.
 */
#include "apercu.h"
#include "dmrapport.h"
#include "exportation.h"
#include "formexportation.h"
#include "formrapports.h"

#include "db/firebird.h"
#include "testing/suitedemo.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::rapports;

namespace {

// gtest builds a new fixture for each test, so each one starts with its own module and an empty
// message list. The connection and the settings (connexion, parametres) are inherited from
// SuiteDemo.
class FenetresRapports : public test::SuiteDemo<FenetresRapports> {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the module is then given the address of the inherited
        // connection.
        test::SuiteDemo<FenetresRapports>::SetUp();
        module.Initialise(&connexion);
        // Messages go to a list, so a test can check their exact wording and also that nothing was
        // said.
        module.surMessage = [this](const QString& m) { messages << m; };
    }
    void TearDown() override
    {
        // A test may end with its preview still open, or without having opened one, in which case
        // the pointer is null.
        if (TFormApercu* a = module.dernierApercu()) {
            a->close();
        }
        // Runs the events already queued while the module and the connection still exist; the
        // fixture's members are destroyed right after this.
        QApplication::processEvents();
    }
    // Returns the latest preview with its pages completed, so that the title and the page count
    // are final. It gives null when nothing was previewed, which is why callers assert the pointer
    // first. A test that wants to see the unfinished state asks module.dernierApercu() directly.
    TFormApercu* apercu()
    {
        TFormApercu* a = module.dernierApercu();
        if (a != nullptr) {
            a->termine();
        }
        return a;
    }
    // Saves a picture of the widget in VELT_BUILD_DIR, or in the temporary folder when that
    // variable is not set. QPixmap::save takes the image format from the extension, so nom must
    // carry one. No test here compares the pictures.
    static QString capture(QWidget& w, const QString& nom)
    {
        const QString chemin = qEnvironmentVariable("VELT_BUILD_DIR", QDir::tempPath()) + u'/' + nom;
        w.grab().save(chemin);
        return chemin;
    }
    // The "-layout" option keeps the text placed as on the page and the final "-" sends it to
    // standard output. If the program can't start, the result is an empty string, so callers look
    // for pdftotext beforehand.
    static QString pdfEnTexte(const QString& pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        p.waitForFinished(20000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The values are bound in order to the "?" marks of the statement.
    void execute(const QString& sql, const QVariantList& valeurs = {}) { test::executeSql(connexion, sql, valeurs); }

    TdmRapport module;
    // Messages received since the last clear, oldest first. Tests that provoke several failures
    // clear it between them, so that a size of 1 speaks of the latest attempt.
    QStringList messages;
};

}  // namespace

// The second argument of ImprimeNomSQL chooses the output: false opens a preview, true prints
// directly. The third replaces the template's own query, and must supply the fields the template
// uses.
TEST_F(FenetresRapports, AWindowsListPreviewsWithItsCaptionPagesAndNavigation)
{
    ASSERT_TRUE(module.ImprimeNomSQL(QStringLiteral("Machine"), false,
                                     QStringLiteral("SELECT N_POSTE, LIB_POSTE, ORDRE, LIB_ATELIER, LIB_POSTE_REDUIT, "
                                                    "C_ATELIER, MULTI_OF, MASQUE, SUR_CADENCE FROM SP_VUEPOSTE "
                                                    "ORDER BY N_POSTE")));
    TFormApercu* a = apercu();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Machine -=- 1 page (fini)"));
    EXPECT_EQ(a->libelleFormat(), QStringLiteral("297.0*210.0 (portrait, A4)"));
    // With a single page there is nowhere to go in either direction, while printing is allowed
    // because the pages are finished.
    EXPECT_FALSE(a->action(QStringLiteral("Suivante"))->isEnabled());
    EXPECT_FALSE(a->action(QStringLiteral("Precedente"))->isEnabled());
    EXPECT_TRUE(a->action(QStringLiteral("Imprimer"))->isEnabled());
    EXPECT_EQ(a->copies()->value(), 1);
    // The zoom: 10 by 10 within 10 and 500, fit and normal released.
    a->setZoom(495);
    // 495 + 10 would give 505 and is held at 500; further down, 15 - 10 would give 5 and is raised
    // to 10.
    a->action(QStringLiteral("ZoomPlus"))->trigger();
    EXPECT_EQ(a->zoom(), 500);
    a->setZoom(15);
    a->action(QStringLiteral("ZoomMoins"))->trigger();
    EXPECT_EQ(a->zoom(), 10);
    a->action(QStringLiteral("ZoomNormal"))->trigger();
    EXPECT_EQ(a->zoom(), 100);
    EXPECT_TRUE(a->action(QStringLiteral("ZoomNormal"))->isChecked());
    // A step away from 100 leaves the normal mode, so its action must no longer be checked.
    a->action(QStringLiteral("ZoomPlus"))->trigger();
    EXPECT_FALSE(a->action(QStringLiteral("ZoomNormal"))->isChecked());
    // Shown, it fits its page whatever its size.
    a->action(QStringLiteral("ZoomPage"))->trigger();
    a->resize(1100, 900);
    a->show();
    const double ajuste = a->zoom();
    EXPECT_GT(ajuste, 20);
    // The fit mode is still on, so going from 1100 by 900 to 800 by 700 recomputes a smaller zoom
    // without another trigger.
    a->resize(800, 700);
    EXPECT_LT(a->zoom(), ajuste);
    a->resize(1100, 900);
    capture(*a, QStringLiteral("rapport-apercu-machines.png"));
}

// Follows a preview from its first page to its completion, then through navigation and saving. The
// order of the steps matters: the unfinished state can be observed only before termine().
TEST_F(FenetresRapports, ALongReportIsNavigatedPageByPageAndSavedAsPdf)
{
    // Enough orders for several pages.
    for (int i = 0; i < 120; ++i) {
        // The numbers are padded to four digits, LONG0000 to LONG0119, so the first and the last
        // can be searched for in the PDF without matching another order.
        execute(
            QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ARTICLE, C_ETAT_OF, C_TYPE_OF, QTE_LANCEE, CADENCE_GPAO) "
                           "VALUES (GEN_ID(GEN_SP_OF, 1), ?, 1, 0, 0, 1000, 1200)"),
            {QStringLiteral("LONG%1").arg(i, 4, 10, QChar(u'0'))});
    }
    ASSERT_TRUE(module.ImprimeNomSQL(QStringLiteral("OFs"), false, {}));
    // Taken from the module and not through apercu(), which would complete the pages and hide the
    // state checked next.
    TFormApercu* a = module.dernierApercu();
    ASSERT_NE(a, nullptr);
    // The first page shows before the others are made.
    EXPECT_EQ(a->source().nbPages(), 1);
    EXPECT_TRUE(a->windowTitle().endsWith(QStringLiteral("(en cours)"))) << a->windowTitle().toStdString();
    // Printing stays disabled until the page count is final.
    EXPECT_FALSE(a->action(QStringLiteral("Imprimer"))->isEnabled());
    a->termine();
    const int n = a->source().nbPages();
    // The exact count depends on the layout and on the orders already in the demo data, so only a
    // minimum is required and the later checks use n itself.
    ASSERT_GE(n, 3);
    EXPECT_TRUE(a->windowTitle().endsWith(QStringLiteral(" pages (fini)"))) << a->windowTitle().toStdString();
    EXPECT_TRUE(a->action(QStringLiteral("Suivante"))->isEnabled());
    a->action(QStringLiteral("Derniere"))->trigger();
    // pageCourante() counts from 0, so the last of n pages is n - 1, whereas the text printed on
    // that page says n.
    EXPECT_EQ(a->pageCourante(), n - 1);
    EXPECT_FALSE(a->action(QStringLiteral("Suivante"))->isEnabled());
    EXPECT_TRUE(a->action(QStringLiteral("Premiere"))->isEnabled());
    // A page number past the end is brought back to the last page instead of being refused.
    a->montrePage(1000);
    EXPECT_EQ(a->pageCourante(), n - 1);
    a->action(QStringLiteral("Premiere"))->trigger();
    EXPECT_EQ(a->pageCourante(), 0);
    a->resize(1300, 900);
    a->zoomPage();
    capture(*a, QStringLiteral("rapport-apercu-ofs.png"));

    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        // GTEST_SKIP leaves the test here; the navigation checks above have already run.
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    }
    QTemporaryDir d;
    const QString pdf = d.filePath(QStringLiteral("ofs.pdf"));
    ASSERT_TRUE(a->enregistrePdf(pdf));
    const QString t = pdfEnTexte(pdf);
    // The first and last orders inserted, with the number of the last page, show that the PDF
    // holds the whole report and not just the page on screen.
    EXPECT_TRUE(t.contains(QStringLiteral("LONG0000"))) << t.left(2000).toStdString();
    EXPECT_TRUE(t.contains(QStringLiteral("LONG0119")));
    EXPECT_TRUE(t.contains(QStringLiteral("Page %1").arg(n)));
}

// Three ways to fail: no such template, a query the database rejects, and a query that lacks a
// field of the template. In each case the call returns false and gives exactly one message.
TEST_F(FenetresRapports, MissingTemplatesAndFaultsAreSaidAndPrintNothing)
{
    EXPECT_FALSE(module.ImprimeNomSQL(QStringLiteral("Inexistant"), false, {}));
    EXPECT_EQ(messages, QStringList{QStringLiteral("Rapport non disponible")});
    EXPECT_EQ(module.dernierApercu(), nullptr);

    messages.clear();
    EXPECT_FALSE(
        module.ImprimeNomSQL(QStringLiteral("Machine"), false, QStringLiteral("SELECT NIMPORTE FROM NULLEPART")));
    ASSERT_EQ(messages.size(), 1);
    // Only the fixed beginning is compared, since the text after it depends on the error met.
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Erreur dans la création du rapport : \r\n")))
        << messages[0].toStdString();

    // A query without the template's fields: the preview's first page says which.
    messages.clear();
    EXPECT_FALSE(
        module.ImprimeNomSQL(QStringLiteral("Machine"), false, QStringLiteral("SELECT 1 AS X FROM RDB$DATABASE")));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral("Champ inconnu : N_POSTE"))) << messages[0].toStdString();
    // The replacement SQL is forgotten after the print: the template's own runs next.
    messages.clear();
    // If the SELECT 1 query were still in force, N_POSTE would be unknown again and this print
    // would fail.
    EXPECT_TRUE(module.ImprimeNomSQL(QStringLiteral("Machine"), false, {}));
    EXPECT_TRUE(messages.isEmpty());
}

// A search field gets its value either from the window being printed or from the surRecherche
// callback, which fills in the list it receives and returns whether to go on.
TEST_F(FenetresRapports, SearchFieldsAreGivenOrAskedAndTheirValuesStayValues)
{
    // A window that answers the search field itself: the calendar of one machine.
    QWidget fenetre;
    fenetre.setObjectName(QStringLiteral("FormCalendrier"));
    fenetre.setWindowTitle(QStringLiteral("Calendrier de Presse 250 T n°1"));
    // Counts the calls to the callback, to prove that it isn't consulted when the window supplies
    // the value.
    int demandes = 0;
    module.surRecherche = [&](std::vector<Recherche>&) {
        ++demandes;
        return true;
    };
    // N_POSTE = 101 answers the template's search field, so nothing is asked, and the preview
    // takes the window's title as its caption.
    ASSERT_TRUE(module.ImprimeFenetre(&fenetre, QStringLiteral("N_POSTE"), 101));
    TFormApercu* a = apercu();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(demandes, 0);
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Calendrier de Presse 250 T n°1 -=- 1 page (fini)"));
    a->close();

    // A template with a search field the window leaves: asked, typed, bound.
    execute(QStringLiteral("INSERT INTO RB_ITEM (NAME, TEMPLATE) VALUES ('Recherche', ?)"),
            {QByteArray(R"(<rapport><donnees nom="p">SELECT N_POSTE, LIB_POSTE FROM SP_POSTE ORDER BY N_POSTE</donnees>
                 <recherche champ="LIB_POSTE" libelle="Libellé" operateur="like"/>
                 <bande genre="resume"><texte largeur="100">{Compte()} poste(s)</texte></bande>
                 <bande><texte largeur="100">{LIB_POSTE}</texte></bande></rapport>)")});
    // An empty answer sets no condition and keeps the 12 machines; "presse" keeps 5. The third
    // answer is compared as plain text, quotes included, and no label contains it, so the count is
    // 0.
    const struct {
        const char* tape;
        int postes;
    } cas[] = {{"", 12}, {"presse", 5}, {"x' OR '1'='1", 0}};
    for (const auto& c : cas) {
        // Reassigned on each turn because it captures the current case. The same callback answers
        // both the preview and the direct print below. Its list has one entry since the template
        // declares one search field.
        module.surRecherche = [&](std::vector<Recherche>& r) {
            EXPECT_EQ(r.size(), 1U);
            r[0].valeur = QString::fromUtf8(c.tape);
            return true;
        };
        // The replacement query has no condition of its own: the search is applied to it just as
        // it would be to the template's query.
        ASSERT_TRUE(module.ImprimeNomSQL(QStringLiteral("Recherche"), false,
                                         QStringLiteral("SELECT N_POSTE, LIB_POSTE FROM SP_POSTE ORDER BY LIB_POSTE")));
        TFormApercu* b = apercu();
        ASSERT_NE(b, nullptr);
        b->close();
        QApplication::processEvents();
        // The count is read back from a direct print to a PDF.
        if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
            QTemporaryDir d;
            // The target is named again on each turn, as the temporary folder is deleted at the
            // end of this block.
            module.ImprimanteUneFois(d.filePath(QStringLiteral("r.pdf")));
            ASSERT_TRUE(module.ImprimeNomSQL(QStringLiteral("Recherche"), true,
                                             QStringLiteral("SELECT N_POSTE, LIB_POSTE FROM SP_POSTE")));
            // The number comes from {Compte()} in the template's summary band, so it counts the
            // rows that passed the search.
            EXPECT_TRUE(
                pdfEnTexte(d.filePath(QStringLiteral("r.pdf"))).contains(QStringLiteral("%1 poste(s)").arg(c.postes)))
                << c.tape;
        }
    }
    // Cancelled: nothing printed.
    module.surRecherche = [](std::vector<Recherche>&) { return false; };
    // A false answer from the callback gives up the print, and the call reports it by returning
    // false.
    EXPECT_FALSE(module.ImprimeNomSQL(QStringLiteral("Recherche"), false,
                                      QStringLiteral("SELECT N_POSTE, LIB_POSTE FROM SP_POSTE")));
}

// Two windows are opened one after the other on the same settings: the first makes choices, the
// second must find them again.
TEST_F(FenetresRapports, TheDateReportRefusesAStartAfterItsEndAndKeepsItsChoices)
{
    {
        // The inner block destroys this window before the next is built, so the choices can pass
        // between them only through parametres.
        TFormRapportMachineDate f(
            parametres, connexion, module, QStringLiteral("RapportBilanProd"), GenreRapportDates::BilanProduction,
            QStringLiteral("Bilan production"),
            QStringLiteral("Choisissez les dates entre lesquels vous voulez le bilan de production"),
            PanneauReference::Articles);
        f.show();
        EXPECT_EQ(f.groupe()->itemText(0), QStringLiteral("Tous les groupes"));
        EXPECT_EQ(f.poste()->itemText(0), QStringLiteral("Tous les postes"));
        // The 12 machines plus the "Tous les postes" entry.
        EXPECT_EQ(f.poste()->count(), 13);
        // A group: its machines only, the machine kept when it belongs to it.
        f.poste()->setCurrentIndex(f.poste()->findData(103));
        // findData looks for the number stored with an entry, not for its position. Group 11 holds
        // two machines, 103 among them: the list shrinks to 3 entries and 103 stays selected.
        f.groupe()->setCurrentIndex(f.groupe()->findData(11));
        EXPECT_EQ(f.poste()->itemText(0), QStringLiteral("Tous les postes du groupe"));
        EXPECT_EQ(f.poste()->count(), 3);
        EXPECT_EQ(f.poste()->currentData().toInt(), 103);
        // Machine 103 isn't in group 12, so the selection falls back to entry 0, the whole group.
        f.groupe()->setCurrentIndex(f.groupe()->findData(12));
        EXPECT_EQ(f.poste()->currentIndex(), 0);
        f.groupe()->setCurrentIndex(0);
        f.choix()->button(2)->setChecked(true);
        f.prefixe()->setText(QStringLiteral("02"));
        // The start, 31 March, is later than the end, 1 March: the window must neither print nor
        // offer a query for export.
        f.debut()->setDate(QDate(2024, 3, 31));
        f.fin()->setDate(QDate(2024, 3, 1));
        EXPECT_FALSE(f.imprime(false));
        EXPECT_EQ(module.dernierApercu(), nullptr);
        QStringList requetes;
        EXPECT_EQ(f.DataSetsAExporter(requetes), 0);
        f.debut()->setDate(QDate(2024, 3, 1));
        f.fin()->setDate(QDate(2024, 3, 31));
        EXPECT_EQ(f.DataSetsAExporter(requetes), 2);
        // Dates are written as yyyy/MM/dd, and the typed prefix is the last argument. startsWith
        // leaves whatever follows the call unchecked.
        EXPECT_TRUE(requetes[0].startsWith(
            QStringLiteral("select * from SP_RAPPORT_BILAN_PROD('2024/03/01','2024/03/31',null,null,null,'02')")))
            << requetes[0].toStdString();
        ASSERT_TRUE(f.imprime(false));
        TFormApercu* a = apercu();
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        a->close();
        f.resize(480, f.height());
        capture(f, QStringLiteral("rapport-bilan-production-fenetre.png"));
        f.close();
    }
    // Nothing is typed in this window, so the dates, the button and the prefix read below come
    // from what the first one stored.
    TFormRapportMachineDate g(parametres, connexion, module, QStringLiteral("RapportBilanProd"),
                              GenreRapportDates::BilanProduction, QStringLiteral("Bilan production"), {},
                              PanneauReference::Articles);
    g.show();
    EXPECT_EQ(g.debut()->date(), QDate(2024, 3, 1));
    EXPECT_EQ(g.fin()->date(), QDate(2024, 3, 31));
    EXPECT_EQ(g.choix()->checkedId(), 2);
    EXPECT_EQ(g.prefixe()->text(), QStringLiteral("02"));
    EXPECT_EQ(g.groupe()->currentIndex(), 0);
    g.close();
}

// With no order number the window refuses to print and offers no query. Once a number is typed and
// its operations are loaded, it offers three queries.
TEST_F(FenetresRapports, TheOrderReportListsTheOperationsOfTheNumberTyped)
{
    TFormRapportBilanOF f(parametres, connexion, module);
    f.show();
    EXPECT_FALSE(f.imprime(false));
    EXPECT_EQ(module.dernierApercu(), nullptr);
    QStringList requetes;
    EXPECT_EQ(f.DataSetsAExporter(requetes), 0);
    f.numero()->setText(QStringLiteral("OF24001"));
    // Typing starts a timer of one second; the test calls rechargeOperations() itself instead of
    // waiting for it.
    EXPECT_TRUE(f.minuterie().isActive());
    EXPECT_EQ(f.minuterie().interval(), 1000);
    f.rechargeOperations();
    // One operation plus the entry that stands for them all.
    ASSERT_EQ(f.operation()->count(), 2);
    EXPECT_EQ(f.operation()->itemText(0), QStringLiteral("Toutes les opérations"));
    EXPECT_EQ(f.operation()->currentIndex(), 0);
    EXPECT_EQ(f.DataSetsAExporter(requetes), 3);
    // -1 is the argument sent for "Toutes les opérations"; choosing entry 1 below sends 1 instead.
    EXPECT_EQ(requetes[0], QStringLiteral("select * from SP_RAPPORT_BILAN_OF('OF24001', -1)"));
    EXPECT_EQ(requetes[1], QStringLiteral("select * from SP_RAPPORT_BILAN_OF_COMP('OF24001', -1)"));
    f.operation()->setCurrentIndex(1);
    EXPECT_EQ(f.DataSetsAExporter(requetes), 3);
    // Finding the new operation at index 2 shows that the list is refilled by each call, not
    // extended.
    EXPECT_EQ(requetes[2], QStringLiteral("select * from SP_RAPPORT_BILAN_OF_EVT_POSTE('OF24001', 1)"));
    ASSERT_TRUE(f.imprime(false));
    TFormApercu* a = apercu();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    a->resize(1000, 900);
    a->zoomPage();
    capture(*a, QStringLiteral("rapport-bilan-of.png"));
    f.close();
    TFormRapportBilanOF g(parametres, connexion, module);
    g.show();
    EXPECT_EQ(g.numero()->text(), QStringLiteral("OF24001"));
    // The new window loaded the operations of the remembered number by itself: here the test
    // doesn't call rechargeOperations().
    EXPECT_EQ(g.operation()->count(), 2);
}

// Needs no database: tables are filled by hand and written to memory buffers. In a TableExport the
// field names, the text flags and the cells of each row correspond by position.
TEST(Exportation, TextsBetweenDelimitersWhatIsInThemBecomesSpaces)
{
    TableExport t;
    t.champs = {QStringLiteral("N_OF"), QStringLiteral("QTE"), QStringLiteral("Remarque")};
    t.texte = {true, false, true};
    t.lignes = {{QStringLiteral("OF\"1"), 12, QStringLiteral("deux\r\nlignes")}, {QVariant(), QVariant(), QVariant()}};
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    OptionsExport o;
    o.entete = true;
    // Each pair is a table's index followed by a field's index in that table; the order of the
    // pairs is the order of the columns.
    ASSERT_TRUE(EcritExport(b, {t}, {{0, 0}, {0, 1}, {0, 2}}, o));
    // The quote inside OF"1 becomes one space, while CR and LF become one each, hence the two
    // spaces in "deux  lignes". The header isn't delimited. In this export of a single table, a
    // null text still gets its delimiters and a null number is left empty.
    EXPECT_EQ(b.data(), QByteArray("N_OF;QTE;Remarque\r\n\"OF 1\";12;\"deux  lignes\"\r\n\"\";;\"\"\r\n"));

    // Several data sets: every combination, the first outermost; a null is nothing at all.
    TableExport a;
    a.champs = {QStringLiteral("A")};
    a.texte = {true};
    a.lignes = {{QStringLiteral("a1")}, {QStringLiteral("a2")}};
    TableExport c;
    c.champs = {QStringLiteral("C")};
    c.texte = {true};
    c.lignes = {{QStringLiteral("c1")}, {QVariant()}, {QStringLiteral("c3")}};
    TableExport sansChamp;
    sansChamp.champs = {QStringLiteral("X")};
    // None of this table's fields is chosen below, so its two rows must not multiply the result: 2
    // rows of a by 3 of c give 6 lines, not 12.
    sansChamp.lignes = {{1}, {2}};
    QBuffer m;
    m.open(QIODevice::WriteOnly);
    o.entete = false;
    o.separateur = QStringLiteral("||");
    o.encadrement = QStringLiteral("'");
    ASSERT_TRUE(EcritExport(m, {a, sansChamp, c}, {{0, 0}, {2, 0}}, o));
    // Numbers without a thousands' separator, times with their seconds.
    TableExport n;
    n.champs = {QStringLiteral("Q"), QStringLiteral("H"), QStringLiteral("T")};
    n.texte = {false, false, false};
    // Thousands may be grouped with an ordinary space or with the narrow no-break space U+202F,
    // depending on the locale data, so both are ruled out.
    EXPECT_FALSE(ValeurExport(n, 0, 12345.5, o, false).contains(u' '));
    EXPECT_FALSE(ValeurExport(n, 0, 12345.5, o, false).contains(QChar(0x202F)));
    // A value dated 30 December 1899 is written as a time alone. The 2027 value below keeps its
    // date, of which the form is left unchecked.
    EXPECT_EQ(ValeurExport(n, 1, QDateTime(QDate(1899, 12, 30), QTime(10, 30, 15)), o, false),
              QStringLiteral("10:30:15"));
    EXPECT_TRUE(ValeurExport(n, 2, QDateTime(QDate(2027, 1, 3), QTime(6, 5, 9)), o, false)
                    .endsWith(QStringLiteral("06:05:09")));
    EXPECT_EQ(m.data(), QByteArray("'a1'||'c1'\r\n'a1'||\r\n'a1'||'c3'\r\n'a2'||'c1'\r\n'a2'||\r\n'a2'||'c3'\r\n"));
}

// Takes the wizard from an open report window to the finished file, choosing one field from each
// of the three queries.
TEST_F(FenetresRapports, TheExportWizardOnTheOrderReportWritesEveryCombinationOfItsThreeQueries)
{
    // Two states of the order: its events give two rows.
    for (int etat : {4000, 6001}) {
        execute(QStringLiteral(
                    "INSERT INTO SP_HISTO_ETAT (C_HISTO, N_POSTE, C_OF, C_EQUIPE, C_ETAT_POSTE, DH_DEBUT, DH_FIN) "
                    "VALUES (GEN_ID(GEN_SP_HISTO_ETAT, 1), 101, 1, 1, ?, '2026-12-01 06:00', '2026-12-01 07:00')"),
                {etat});
    }
    TFormRapportBilanOF rapport(parametres, connexion, module);
    // The wizard isn't handed this window, it finds it open; the window must therefore be shown
    // and filled in before the wizard is created.
    rapport.show();
    rapport.numero()->setText(QStringLiteral("OF24001"));
    rapport.rechargeOperations();
    QTemporaryDir d;
    // The path is stored before the wizard is built, so its file field is already filled when the
    // last page is reached.
    parametres.EcritChaine(QStringLiteral("FormExportation"), QStringLiteral("Fichier"),
                           d.filePath(QStringLiteral("of.txt")));
    TFormExportation e(parametres, connexion);
    QStringList dits;
    e.message = [&](const QString& t) { dits << t; };
    // Errors share the list with ordinary messages, and the prefix tells them apart.
    e.erreur = [&](const QString& t) { dits << QStringLiteral("erreur: ") + t; };
    // One window only: straight to its fields, with no way back.
    EXPECT_EQ(e.page(), 2);
    EXPECT_FALSE(e.boutonPrecedent()->isEnabled());
    ASSERT_GT(e.champs()->count(), 3);
    // One field of each query checked.
    const QStringList gardes = {QStringLiteral("N_OF"), QStringLiteral("REFERENCE"), QStringLiteral("LIB_ETAT_POSTE")};
    // Counts the fields kept per query. A renamed or repeated field then fails on this count,
    // before the contents of the file are compared.
    QList<int> parRequete(3, 0);
    for (int i = 0; i < e.champs()->count(); ++i) {
        QListWidgetItem* item = e.champs()->item(i);
        const int n = item->data(Qt::UserRole).toInt();
        const bool garde = item->text() == gardes.value(n);
        parRequete[n] += garde ? 1 : 0;
        item->setCheckState(garde ? Qt::Checked : Qt::Unchecked);
    }
    EXPECT_EQ(parRequete, (QList<int>{1, 1, 1}));
    // The moves: the selected field and its neighbour change places with their checks.
    e.champs()->setCurrentRow(1);
    const QString deuxieme = e.champs()->item(1)->text();
    // The selection follows the moved field to row 0, so descend() acts on the same field and
    // restores the order that the columns of the file depend on.
    e.monte();
    EXPECT_EQ(e.champs()->item(0)->text(), deuxieme);
    EXPECT_EQ(e.champs()->currentRow(), 0);
    e.descend();
    EXPECT_EQ(e.champs()->item(1)->text(), deuxieme);
    e.suivant();
    EXPECT_EQ(e.page(), 3);
    EXPECT_TRUE(e.boutonTerminer()->isEnabled());
    ASSERT_TRUE(e.termine()) << dits.join(u'|').toStdString();
    EXPECT_EQ(dits.last(), QStringLiteral("Exportation terminée."));
    QFile f(d.filePath(QStringLiteral("of.txt")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lignes = f.readAll().split('\n');
    // One order, one component, two states: two lines (and the empty rest after the last CR LF).
    ASSERT_EQ(lignes.size(), 3);
    // Splitting on LF leaves the CR at the end of each line, hence the \r expected here.
    EXPECT_EQ(lignes[0], QByteArray("\"OF24001\";\"PP-BLANC\";\"Production\"\r"));
    EXPECT_TRUE(lignes[1].startsWith("\"OF24001\";\"PP-BLANC\";\"")) << lignes[1].toStdString();
    // With no file name, finishing is refused with an error.
    e.fichier()->clear();
    EXPECT_FALSE(e.termine());
    EXPECT_EQ(dits.last(),
              QStringLiteral("erreur: Vous devez indiquer un fichier d'exportation.\n\rExportation annulée"));
    e.grab().save(qEnvironmentVariable("VELT_BUILD_DIR", QDir::tempPath()) +
                  QStringLiteral("/tremolan-exportation.png"));
}
