/*
 * Lays out small XML templates over rows held in memory and checks the pages that come out, then
 * draws one into an image and a PDF. LitModele turns the template into a model, MiseEnPage
 * combines it with the data and yields pages one at a time, and DessinePage paints a finished page
 * on any painter. Most checks read the texts of a page in layout order, so adding or moving an
 * element in a template shifts the expected positions. Totals follow from the formula behind the
 * generated rows.
 */
#include "miseenpage.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velt::rapports;

namespace {

// Production per line, grouped by workshop, with the group's and the report's totals.
const char* const kModele = R"(<rapport nom="Essai" page="A4">
  <donnees nom="principal">select ATELIER, POSTE, QTE from T</donnees>
  <donnees nom="SP_EVT">select POSTE, EVT from E</donnees>
  <bande genre="titre" hauteur="12">
    <texte x="0" y="0" largeur="190" hauteur="10" taille="16" gras="1" alignement="centre">{Titre()}</texte>
  </bande>
  <bande genre="entetepage" hauteur="6">
    <texte x="0" y="0" largeur="60" hauteur="6" gras="1">Poste</texte>
    <texte x="150" y="0" largeur="40" hauteur="6" gras="1" alignement="droite">Quantité</texte>
  </bande>
  <groupe cle="ATELIER">
    <bande genre="entete" hauteur="6"><texte x="0" y="0" largeur="190" hauteur="6" gras="1">Atelier {ATELIER}</texte></bande>
    <bande genre="pied" hauteur="6"><texte x="0" y="0" largeur="190" hauteur="6">Total atelier {ATELIER} : {Somme(QTE)} en {Compte()} ligne(s)</texte></bande>
  </groupe>
  <bande genre="detail" hauteur="5">
    <champ x="0" y="0" largeur="60" hauteur="5" champ="POSTE"/>
    <texte x="150" y="0" largeur="40" hauteur="5" alignement="droite">{FormatNombre(QTE, 0)}</texte>
    <sousrapport donnees="SP_EVT" maitre="POSTE" detail="POSTE">
      <bande genre="detail" hauteur="4"><texte x="10" y="0" largeur="100" hauteur="4">evt {EVT}</texte></bande>
      <bande genre="pied" hauteur="4"><texte x="10" y="0" largeur="100" hauteur="4">{Compte()} evt</texte></bande>
    </sousrapport>
  </bande>
  <bande genre="resume" hauteur="8"><texte x="0" y="0" largeur="190" hauteur="8" gras="1">Total général : {Somme(QTE)}</texte></bande>
  <bande genre="piedpage" hauteur="6"><texte x="0" y="0" largeur="190" hauteur="6" alignement="droite">Page {Page()}</texte></bande>
</rapport>)";

// Machine a*100+i belongs to workshop a and has quantity 10*i, so n rows sum to 5*n*(n+1) per
// workshop: 60 for 3 rows, 50500 for 100. The expected totals rest on this. Machine 101 has two
// events, 202 has one and the others none.
DonneesMemoire donnees(int lignesParAtelier, int ateliers = 2)
{
    DonneesMemoire d;
    d.principale.champs = {QStringLiteral("ATELIER"), QStringLiteral("POSTE"), QStringLiteral("QTE")};
    for (int a = 1; a <= ateliers; ++a) {
        for (int i = 1; i <= lignesParAtelier; ++i) {
            d.principale.lignes.append({a, a * 100 + i, i * 10});
        }
    }
    TableLignes evt;
    evt.champs = {QStringLiteral("POSTE"), QStringLiteral("EVT")};
    evt.lignes = {{101, QStringLiteral("Arrêt")}, {101, QStringLiteral("Réglage")}, {202, QStringLiteral("Panne")}};
    d.secondaires.insert(QStringLiteral("SP_EVT"), evt);
    return d;
}

// Runs a layout to its end. The same p is filled at each call, so a page is copied into the list
// before the next one is asked for.
std::vector<PageRapport> toutesLesPages(ModeleRapport& m, DonneesRapport& d, const QString& titre = {})
{
    MiseEnPage mise(m, d, Environnement{titre, {}, {}});
    std::vector<PageRapport> pages;
    PageRapport p;
    while (mise.pageSuivante(p)) {
        pages.push_back(p);
    }
    return pages;
}

// Keeps the order of the traces, which lets the tests use first, last and fixed positions. Traces
// of another kind are left out, so these indexes are not those of p.traces in general.
QStringList textes(const PageRapport& p)
{
    QStringList t;
    for (const Trace& tr : p.traces) {
        if (tr.genre == GenreElement::Texte) {
            t << tr.texte;
        }
    }
    return t;
}

}  // namespace

TEST(MiseEnPage, GroupsGetTheirSubtotalsAndTheReportItsTotal)
{
    ModeleRapport m = LitModele(QString::fromUtf8(kModele));
    DonneesMemoire d = donnees(3);
    const auto pages = toutesLesPages(m, d, QStringLiteral("Production"));
    ASSERT_EQ(pages.size(), 1U);
    const QStringList t = textes(pages[0]);
    // Machine 102 has no events and prints nothing for its sub-report, not even a footer with 0.
    // Compte follows its own level: 2 then 1 in the sub-reports, 3 in each workshop. The report's
    // Somme adds both workshops, 60 + 60.
    const QStringList attendus = {
        QStringLiteral("Production"),
        QStringLiteral("Poste"),
        QStringLiteral("Quantité"),
        QStringLiteral("Atelier 1"),
        QStringLiteral("101"),
        QStringLiteral("10"),
        QStringLiteral("evt Arrêt"),
        QStringLiteral("evt Réglage"),
        QStringLiteral("2 evt"),
        QStringLiteral("102"),
        QStringLiteral("20"),
        QStringLiteral("103"),
        QStringLiteral("30"),
        QStringLiteral("Total atelier 1 : 60 en 3 ligne(s)"),
        QStringLiteral("Atelier 2"),
        QStringLiteral("201"),
        QStringLiteral("10"),
        QStringLiteral("202"),
        QStringLiteral("20"),
        QStringLiteral("evt Panne"),
        QStringLiteral("1 evt"),
        QStringLiteral("203"),
        QStringLiteral("30"),
        QStringLiteral("Total atelier 2 : 60 en 3 ligne(s)"),
        QStringLiteral("Total général : 120"),
        QStringLiteral("Page 1"),
    };
    EXPECT_EQ(t, attendus);
}

TEST(MiseEnPage, LongReportsBreakIntoPagesWithHeadersAndNumbers)
{
    ModeleRapport m = LitModele(QString::fromUtf8(kModele));
    DonneesMemoire d = donnees(100);
    const auto pages = toutesLesPages(m, d);
    // 200 rows 5 mm high need 1000 mm by themselves, more than three A4 heights of 297 mm.
    ASSERT_GE(pages.size(), 3U);
    // Frames are in page coordinates, margins included, so the lowest allowed edge is the page
    // height less the bottom margin. The 0.001 added below absorbs rounding.
    const double bas = m.taillePage().height() - m.marges.bottom();
    // No title is passed here, yet its element still leaves an empty text at index 0 of the first
    // page, which moves Poste to index 1 there.
    for (const PageRapport& p : pages) {
        const QStringList t = textes(p);
        // The title opens the first page, the columns' header every page.
        EXPECT_EQ(t.at(p.numero == 1 ? 1 : 0), QStringLiteral("Poste")) << "page " << p.numero;
        EXPECT_EQ(t.last(), QStringLiteral("Page %1").arg(p.numero));
        for (const Trace& tr : p.traces) {
            EXPECT_LE(tr.cadre.bottom(), bas + 0.001) << tr.texte.toStdString() << " page " << p.numero;
        }
    }
    EXPECT_TRUE(textes(pages.back()).contains(QStringLiteral("Total général : 101000")));
    // A group's header never stands alone at a page's foot.
    for (const PageRapport& p : pages) {
        const QStringList t = textes(p);
        // The last text is the page footer, so size - 2 is whatever was printed just above it. A
        // workshop's footer starts with Total and does not match.
        EXPECT_FALSE(t.value(t.size() - 2).startsWith(QStringLiteral("Atelier "))) << "page " << p.numero;
    }
    // Every row is printed once.
    int lignes = 0;
    // In kModele only the detail's two texts are 5 high, and the quantity starts 150 further
    // right, so left margin plus height 5 picks one text per row. Another element of that height
    // at x 0 would upset the count.
    for (const PageRapport& p : pages) {
        for (const Trace& tr : p.traces) {
            // The line's number is the detail's only text at the left margin.
            lignes += (tr.cadre.left() == m.marges.left() && tr.cadre.height() == 5) ? 1 : 0;
        }
    }
    // 2 workshops of 100 rows: a row lost or repeated at a page break changes this number.
    EXPECT_EQ(lignes, 200);
}

// With no row, no group opens and so no workshop footer appears. The title and summary bands do
// not depend on rows, and Somme over nothing prints 0.
TEST(MiseEnPage, AnEmptyReportStillPrintsItsTitleAndTotal)
{
    ModeleRapport m = LitModele(QString::fromUtf8(kModele));
    DonneesMemoire d = donnees(0);
    const auto pages = toutesLesPages(m, d, QStringLiteral("Rien"));
    ASSERT_EQ(pages.size(), 1U);
    const QStringList t = textes(pages[0]);
    EXPECT_TRUE(t.contains(QStringLiteral("Rien")));
    EXPECT_TRUE(t.contains(QStringLiteral("Total général : 0")));
    EXPECT_FALSE(t.join(u'|').contains(QStringLiteral("Total atelier")));
}

TEST(MiseEnPage, GroupOnANewPageAndWrappedTextsGrowTheirBand)
{
    const QString modele = QStringLiteral(R"(<rapport>
      <donnees nom="p">x</donnees>
      <groupe cle="ATELIER" nouvellepage="1"><bande genre="entete" hauteur="5"><texte largeur="50" hauteur="5">A{ATELIER}</texte></bande></groupe>
      <bande genre="detail" hauteur="5" extensible="1"><texte largeur="20" hauteur="5" retour="1">{Si(POSTE = 101, 'un texte bien trop long pour une seule ligne de vingt millimètres', POSTE)}</texte></bande>
    </rapport>)");
    ModeleRapport m = LitModele(modele);
    DonneesMemoire d = donnees(2);
    const auto pages = toutesLesPages(m, d);
    // Two pages, not three: the break comes between the workshops and leaves no blank page ahead
    // of the first.
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(textes(pages[1]).first(), QStringLiteral("A2"));
    // The traces of the first page are the header A1, row 101 with its long text, then row 102.
    // The long text was declared 5 high and must more than double.
    const Trace& long_ = pages[0].traces.at(1);
    EXPECT_GT(long_.cadre.height(), 10.0);
    // The next row starts below the wrapped text, not over it.
    EXPECT_GE(pages[0].traces.at(2).cadre.top(), long_.cadre.bottom() - 0.001);
}

TEST(MiseEnPage, TemplateFaultsNameTheirLine)
{
    // Each fault is reported with the line it stands on. A search field that is more than a name
    // is refused at reading, before any query is built. The sentence on the premature end is the
    // one of Qt's XML reader, passed on as it is.
    const struct {
        const char* texte;
        const char* message;
    } cas[] = {
        {"<rapport>\n<bande genre=\"nulle\"/></rapport>", "Ligne 2 : genre de bande inconnu ici : « nulle »"},
        {"<rapport>\n\n<bande><texte>{1 +}</texte></bande></rapport>",
         "Ligne 3 : Expression incomplète dans « {1 +} »"},
        {"<rapport><recherche champ=\"N_OF; drop table X\"/></rapport>",
         "Ligne 1 : champ de recherche invalide : « N_OF; drop table X »"},
        {"<rapport><bande>", "Ligne 1 : Premature end of document."},
        {"<autre/>", "Ligne 1 : <rapport> attendu"},
    };
    for (const auto& c : cas) {
        try {
            LitModele(QString::fromUtf8(c.texte));
            // Reached only when the template was accepted. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << c.texte;
        } catch (const ErreurModele& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
    }
}

// The element measures texts by its own name, Lib. Fonts differ between machines, so the widths
// and heights are compared or bounded, and the empty text's 0 is the one exact figure. The bars
// separate the four results, so none of them may print one.
TEST(MiseEnPage, TextMeasuresForTemplates)
{
    const QString modele = QStringLiteral(R"(<rapport><donnees nom="p">x</donnees>
      <bande genre="detail"><texte nom="Lib" largeur="50" taille="10">{TextWidth(Lib, '')}|{TextWidth(Lib, 'WWW') > TextWidth(Lib, 'i')}|{TextHeight(Lib, 'a' )}|{TextHeight2(Lib, 'mot mot mot mot mot mot mot mot', 40) > TextHeight(Lib, 'a')}</texte></bande>
    </rapport>)");
    ModeleRapport m = LitModele(modele);
    DonneesMemoire d = donnees(1, 1);
    const auto pages = toutesLesPages(m, d);
    const QStringList parts = textes(pages[0]).first().split(u'|');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("0"));
    EXPECT_EQ(parts[1], QStringLiteral("Vrai"));
    EXPECT_GT(parts[2].toInt(), 8);
    EXPECT_EQ(parts[3], QStringLiteral("Vrai"));
}

TEST(MiseEnPage, RendersIntoAnImageAndAPdfWhoseTextHoldsTheTotals)
{
    ModeleRapport m = LitModele(QString::fromUtf8(kModele));
    DonneesMemoire d = donnees(3);
    const auto pages = toutesLesPages(m, d, QStringLiteral("Production"));
    ASSERT_EQ(pages.size(), 1U);

    // 595 by 842 is A4 in points. The gray fill makes the white corner below a proof that
    // DessinePage paints the paper itself.
    QImage image(595, 842, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        // The block ends the painter before the pixels are read and the image is saved.
        QPainter p(&image);
        DessinePage(p, pages[0], m.taillePage(), QRectF(0, 0, 595, 842));
    }
    // White paper, and ink where the title is.
    EXPECT_EQ(image.pixelColor(590, 830), QColor(Qt::white));
    // Counts dark pixels in a window around the centred title. 100 is a low bar that leaves room
    // for different fonts.
    int encre = 0;
    for (int x = 150; x < 450; ++x) {
        for (int y = 25; y < 60; ++y) {
            encre += image.pixelColor(x, y).lightness() < 128 ? 1 : 0;
        }
    }
    EXPECT_GT(encre, 100);
    const QString dossierCaptures = qEnvironmentVariable("VELT_BUILD_DIR", QDir::tempPath());
    // The picture is for the eye: the result of save is not checked, so a folder that can't be
    // written fails nothing.
    image.save(dossierCaptures + QStringLiteral("/rapport-essai.png"));

    // The skip comes after the image checks, which count even where the tool is not installed.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) missing";
    }
    QTemporaryDir dossier;
    const QString pdf = dossier.filePath(QStringLiteral("essai.pdf"));
    {
        // The painter, declared last, is destroyed before its writer, and the file is complete
        // when the block closes, before pdftotext opens it.
        QPdfWriter w(pdf);
        w.setPageSize(QPageSize(QPageSize::A4));
        w.setResolution(300);
        QPainter p(&w);
        DessinePage(p, pages[0], m.taillePage(), QRectF(QPointF(0, 0), QSizeF(w.width(), w.height())));
    }
    QProcess texte;
    // The final dash sends the text to standard output, and -layout keeps texts of the same
    // printed line together.
    texte.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(texte.waitForFinished(20000));
    const QString sortie = QString::fromUtf8(texte.readAllStandardOutput());
    EXPECT_TRUE(sortie.contains(QStringLiteral("Total atelier 1 : 60 en 3 ligne(s)"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("Total général : 120"))) << sortie.toStdString();
    EXPECT_TRUE(sortie.contains(QStringLiteral("evt Réglage"))) << sortie.toStdString();
}

TEST(MiseEnPage, PageFootersCountTheirPagesRowsAndATemplateLaidOutTwiceStartsAgain)
{
    const QString modele = QStringLiteral(R"(<rapport>
      <donnees nom="p">x</donnees>
      <bande genre="detail" hauteur="10"><texte largeur="50">{POSTE}</texte></bande>
      <bande genre="resume" hauteur="5"><texte largeur="50">total {Somme(QTE)}</texte></bande>
      <bande genre="piedpage" hauteur="5"><texte largeur="50">{Compte()} lignes</texte></bande>
    </rapport>)");
    ModeleRapport m = LitModele(modele);
    // The same model serves twice. Sums carried over from the first layout would print 9300 in
    // place of 4650, which is 5 * 30 * 31.
    for (int fois = 0; fois < 2; ++fois) {
        DonneesMemoire d = donnees(30, 1);
        const auto pages = toutesLesPages(m, d);
        ASSERT_GE(pages.size(), 2U);
        // Declared outside the page loop because Compte in the page footer runs over the whole
        // report. A row pushed to the next page must not be in the count of the page it left.
        int lignes = 0;
        for (const PageRapport& p : pages) {
            const QStringList t = textes(p);
            for (const QString& x : t) {
                // Machines 101 to 130 are the only texts of three characters starting with 1;
                // totals and footers are longer.
                lignes += x.size() == 3 && x.startsWith(u'1') ? 1 : 0;
            }
            // Each page's footer counts the rows printed so far, not one more.
            EXPECT_EQ(t.last(), QStringLiteral("%1 lignes").arg(lignes)) << "page " << p.numero << " run " << fois;
        }
        EXPECT_TRUE(textes(pages.back()).contains(QStringLiteral("total 4650"))) << "run " << fois;
    }
}

// The page break belongs to the group and not to its header band. With the header hidden, workshop
// 2 must still open the second page, with its first row on top.
TEST(MiseEnPage, AGroupOnANewPageKeepsItsPageWhenItsHeaderIsHidden)
{
    const QString modele = QStringLiteral(R"(<rapport><donnees nom="p">x</donnees>
      <groupe cle="ATELIER" nouvellepage="1"><bande genre="entete" hauteur="5" visible="faux"><texte largeur="50">A</texte></bande></groupe>
      <bande genre="detail" hauteur="5"><texte largeur="50">{POSTE}</texte></bande>
    </rapport>)");
    ModeleRapport m = LitModele(modele);
    DonneesMemoire d = donnees(2);
    const auto pages = toutesLesPages(m, d);
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(textes(pages[1]).first(), QStringLiteral("201"));
}
