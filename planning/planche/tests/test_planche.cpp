// The planning board without a database: a small known board, its geometry
// as tables, its drawing checked where the dates say, and the mouse driving
// the engine.
#include "planchewidget.h"
#include "planningktr.h"

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

using namespace velt::planning;

namespace {

constexpr Instant kLundi = 46370;  // Monday 14 December 2026, 00:00
constexpr double kHeure = 1.0 / 24;

// Two lines open Monday to Friday 6:00-22:00, three orders on line 1, one
// waiting; now is Monday 10:00.
struct Planche {
    TPlanningKTR p;
    TUnOfKTR* a = nullptr;
    TUnOfKTR* b = nullptr;
    TUnOfKTR* enCours = nullptr;
    TUnOfKTR* attente = nullptr;

    Planche()
    {
        p.Maintenant = kLundi + 10 * kHeure;
        for (int code : {1, 2}) {
            p.AjouteLigne({code, "Presse " + std::to_string(code)});
            p.AjoutePointHebdo(code, PointHebdo{1, 0, 0, 0, 6, 0});
            for (int jour = 2; jour <= 6; ++jour) {
                p.AjoutePointHebdo(code, PointHebdo{jour, 6 * kHeure, 100, 0x00FFFFFF, 1, 1});
                p.AjoutePointHebdo(code, PointHebdo{jour, 22 * kHeure, 0, 0x00808080, 6, 0});
            }
        }
        a = cree(1, "OF-A", 0x000000FF, 1, kLundi + 12 * kHeure);
        b = cree(2, "OF-B", 0x0000FF00, 1, kLundi + 15 * kHeure);
        enCours = cree(3, "OF-C", 0x00FF0000, 3, kLundi + 7 * kHeure);
        attente = cree(4, "OF-D", 0x0000FFFF, 0, 0);
        for (int code : {1, 2}) {
            p.Liste.liste(code)->trie();
            p.ResoutLigne(*p.Ligne(code), false);
        }
    }
    TUnOfKTR* cree(int cle, const char* numero, std::uint32_t couleur, int etat, Instant debut)
    {
        auto of = std::make_unique<TUnOfKTR>();
        of->CleOF = cle;
        of->NumeroOF = numero;
        of->RefProduit = "Article";
        of->m_quantite = 1200;
        of->CadenceOF = 600;
        of->TypeFrequenceOF = 2;
        of->EtatOF = EtatDepuisCode(etat);
        of->Couleur1 = couleur;
        of->Couleur2 = couleur;
        of->DatePointage = etat >= 2 ? p.Maintenant : 0;
        of->m_debutOF = of->m_debutProduction = debut;
        of->CodeLigne = etat == 0 ? -1 : 1;
        return static_cast<TUnOfKTR*>(p.AjouteOF(std::move(of)));
    }
};

// Monday and Tuesday of the small board on a 1064 x 400 view.
GeometriePlanche DeuxJours(Planche& pl)
{
    GeometriePlanche g;
    g.Taille = QSize(1064, 400);
    g.PlageDebut = kLundi;
    g.PlageFin = kLundi + 2;
    g.disposeLignes(pl.p);
    return g;
}

QImage Dessin(Planche& pl, const GeometriePlanche& g, const OptionsPlanche& options)
{
    QImage image(g.Taille, QImage::Format_RGB32);
    QPainter p(&image);
    RenduPlanche(pl.p, g, options).dessine(p, pl.p.Maintenant);
    return image;
}

TEST(GeometriePlanche, InstantsAndPixelsBothWays)
{
    GeometriePlanche g;
    g.Taille = QSize(1064, 600);  // chart: 1000 pixels
    g.LargeurNomMachine = 50;
    g.PlageDebut = kLundi;
    g.PlageFin = kLundi + 10;
    struct Cas {
        int zoom;
        int scroll;
        Instant t;
        int x;
    };
    const Cas cas[] = {
        {1, 0, kLundi, 50},        {1, 0, kLundi + 5, 550},    {1, 0, kLundi + 10, 1050},   {2, 0, kLundi + 2.5, 550},
        {2, 500, kLundi + 5, 550}, {4, 1500, kLundi + 5, 550}, {1, 0, kLundi + 0.0001, 50},  // rounding at the start
    };
    for (const Cas& c : cas) {
        g.Zoom = c.zoom;
        g.PosScrollBarHor = c.scroll;
        ASSERT_TRUE(g.x(c.t).has_value());
        EXPECT_EQ(*g.x(c.t), c.x) << c.zoom << " " << c.scroll;
        EXPECT_NEAR(g.instant(c.x), c.t, g.duree() / 1000) << c.zoom;
    }
    g.Zoom = 1;
    g.PosScrollBarHor = 0;
    EXPECT_FALSE(g.x(kLundi - 1).has_value());  // left of the chart
    EXPECT_FALSE(g.x(0).has_value());
    // Zoom keeps the middle of the view; the scroll is bounded.
    g.setZoom(4);
    EXPECT_EQ(g.Zoom, 4);
    EXPECT_NEAR(g.DebutAffiche() + g.duree() / 2, kLundi + 5, 0.01);
    g.setScroll(1000000);
    EXPECT_EQ(g.PosScrollBarHor, 3 * 1000);
    g.setZoom(5000);
    EXPECT_EQ(g.Zoom, GeometriePlanche::kZoomMax);
    // Graduations: the span over the 80-pixel cells, rounded to whole steps,
    // and placed on multiples of the interval from midnight.
    g.setZoom(1);
    for (const auto& [jours, largeur, minutes] :
         std::vector<std::tuple<double, int, double>>{{7, 800, 720},        // 1,008 min a cell: step 12 h, once
                                                      {10, 1000, 1440},     // 1,200 min: step 12 h, twice
                                                      {1, 800, 120},        // 144 min: step 2 h
                                                      {1.0 / 24, 800, 5}})  // 6 min: step 5 min
    {
        g.Taille = QSize(largeur + g.LargeurNomMachine + GeometriePlanche::kLargeurScrollV, 600);
        g.PlageFin = g.PlageDebut + jours;
        EXPECT_NEAR(g.intervalleGraduation() * 1440, minutes, 1e-6) << jours << " days on " << largeur;
        for (Instant t : g.graduations()) {
            const double depuisMinuit = (t - std::floor(t)) * 1440;
            EXPECT_NEAR(std::fmod(depuisMinuit + 1e-6, minutes), 0, 1e-5);
        }
    }
}

TEST(GeometriePlanche, LinesSubRowsAndHitTesting)
{
    Planche pl;
    GeometriePlanche g;
    g.Taille = QSize(1064, 600);
    g.PlageDebut = kLundi;
    g.PlageFin = kLundi + 2;
    g.disposeLignes(pl.p);
    ASSERT_EQ(g.lignes().size(), 2u);
    EXPECT_EQ(g.lignes()[0].code, 1);
    EXPECT_EQ(g.lignes()[0].y, GeometriePlanche::kHauteurEchelle);
    const QRect r = g.rectangle(*pl.a);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r.left(), *g.x(pl.a->DebutOF()));
    // The zones around the bar.
    const QPoint milieu = r.center();
    EXPECT_EQ(g.sous(milieu).zone, GeometriePlanche::Zone::Graphique);
    EXPECT_EQ(g.sous(milieu).ligne, 0);
    EXPECT_EQ(g.sous(QPoint(10, milieu.y())).zone, GeometriePlanche::Zone::Noms);
    EXPECT_EQ(g.sous(QPoint(500, 10)).zone, GeometriePlanche::Zone::Echelle);
    EXPECT_EQ(g.sous(QPoint(1060, 300)).zone, GeometriePlanche::Zone::Droite);
    EXPECT_EQ(g.sous(QPoint(500, 595)).zone, GeometriePlanche::Zone::Dessous);
    EXPECT_EQ(g.rectangle(*pl.attente), QRect());  // the waiting zone has no bar
    // The lines do not scroll when they fit, and never past the last one.
    g.DecalageVertical = 500;
    g.disposeLignes(pl.p);
    EXPECT_EQ(g.DecalageVertical, 0);
    EXPECT_EQ(g.lignes()[0].y, GeometriePlanche::kHauteurEchelle);
    g.HauteurMiniLigne = 400;
    g.DecalageVertical = 100000;
    g.disposeLignes(pl.p);
    const auto& derniere = g.lignes().back();
    EXPECT_EQ(derniere.y + derniere.hauteur, GeometriePlanche::kHauteurEchelle + g.hauteurGraphique());
}

TEST(RenduPlanche, TheHalvesTextsByCode)
{
    TUnOfKTR of;
    of.NumeroOF = "OF7";
    of.RefOutil = "M12";
    of.LibEtatOutil = "En réparation";
    of.LibelleOperation = "Injection";
    of.TypeOF = 4;
    for (const auto& [code, attendu] : std::vector<std::pair<int, QString>>{
             {6, "M12"}, {9, "En réparation"}, {10, "Retour client"}, {12, "Injection"}, {0, ""}, {14, ""}}) {
        EXPECT_EQ(RenduPlanche::texteOF(of, TexteBarreDepuisCode(code)), attendu) << code;
    }
    of.RefVraiOutil = "M12-B";
    EXPECT_EQ(RenduPlanche::texteOF(of, TexteBarre::RefOutil), "M12 (M12-B)");
    of.TypeOF = 0;
    EXPECT_EQ(RenduPlanche::texteOF(of, TexteBarre::TypeOF), "OF standard");
}

TEST(RenduPlanche, BarsWhereTheirDatesSayAndNowInRed)
{
    Planche pl;
    const GeometriePlanche g = DeuxJours(pl);
    OptionsPlanche options;
    options.AfficherCalendrier = true;
    const QImage image = Dessin(pl, g, options);
    // Inside A's production part, its upper colour (red), clear of its frame and text.
    const QRect r = g.rectangle(*pl.a);
    const int xProd = *g.x(pl.a->DebutProduction());
    const int xFin = *g.x(pl.a->FinProduction());
    ASSERT_GT(xFin - xProd, 10);
    EXPECT_EQ(image.pixelColor((xProd + xFin) / 2, r.top() + 3), QColor(255, 0, 0));
    // Now: the red line on the line band, at its x.
    const int xm = *g.x(pl.p.Maintenant);
    const int yLigne2 = g.lignes()[1].y + 3;
    EXPECT_EQ(image.pixelColor(xm, yLigne2).red(), 255);
    EXPECT_LT(image.pixelColor(xm, yLigne2).green(), 40);
    // The closed night (22:00 to 6:00) hatched, the open day not.
    const int xNuit = *g.x(kLundi + 23 * kHeure);
    const int xJour = *g.x(kLundi + 30 * kHeure);  // Tuesday 6:00 is open
    bool hachure = false;
    for (int dy = 0; dy < 8; ++dy) {
        hachure = hachure || image.pixelColor(xNuit, yLigne2 + dy) == QColor(128, 128, 128);
    }
    EXPECT_TRUE(hachure);
    EXPECT_EQ(image.pixelColor(xJour + 3, yLigne2 + 4), options.CouleurFutur);
}

TEST(RenduPlanche, TheLinksOfAnOrderJoinItsPredecessorAndSuccessor)
{
    Planche pl;
    pl.b->CleOFPere = pl.a->CleOF;  // B follows A
    GeometriePlanche g;
    g.Taille = QSize(1064, 400);
    g.PlageDebut = kLundi;
    g.PlageFin = kLundi + 2;
    g.disposeLignes(pl.p);
    OptionsPlanche options;
    options.DessinerLiaison = true;
    options.OFLie = pl.b;
    QImage image(g.Taille, QImage::Format_RGB32);
    QPainter p(&image);
    RenduPlanche(pl.p, g, options).dessine(p, pl.p.Maintenant);
    p.end();
    const QRect a = g.rectangle(*pl.a);
    const QRect b = g.rectangle(*pl.b);
    ASSERT_LT(a.right(), b.left());
    const int x = (a.right() + b.left()) / 2;
    const int y =
        a.center().y() + (b.center().y() - a.center().y()) * (x - a.right()) / std::max(1, b.left() - a.right());
    bool rouge = false;
    for (int dy = -3; dy <= 3; ++dy) {
        const QColor c = image.pixelColor(x, y + dy);
        rouge = rouge || (c.red() > 200 && c.green() < 110 && c.blue() < 110);
    }
    EXPECT_TRUE(rouge);
}

class PlancheSouris : public ::testing::Test {
protected:
    void SetUp() override
    {
        planche = std::make_unique<TPlancheWidget>(pl.p);
        attente = std::make_unique<TAttente>(pl.p, *planche);
        planche->geometrie().PlageDebut = kLundi;
        planche->geometrie().PlageFin = kLundi + 2;
        planche->resize(1064, 400);
        attente->resize(1064, 60);
        pl.p.message = [this](const std::string& m) { messages.push_back(m); };
        pl.p.question = [](const std::string&) { return false; };
        planche->show();
        planche->actualise();
    }
    QPoint sur(Instant t, int ligne) const
    {
        const auto& l = planche->geometrie().lignes()[static_cast<std::size_t>(ligne)];
        return QPoint(*planche->geometrie().x(t), l.y + 3);
    }
    void glisse(QPoint de, QPoint vers)
    {
        QTest::mousePress(planche.get(), Qt::LeftButton, {}, de);
        QMouseEvent mouvement(QEvent::MouseMove, QPointF(vers), planche->mapToGlobal(QPointF(vers)), Qt::NoButton,
                              Qt::LeftButton, {});
        QMouseEvent premier(QEvent::MouseMove, QPointF(de + QPoint(10, 0)), planche->mapToGlobal(QPointF(de)),
                            Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(planche.get(), &premier);
        QCoreApplication::sendEvent(planche.get(), &mouvement);
        QTest::mouseRelease(planche.get(), Qt::LeftButton, {}, vers);
    }

    // From a tile of the waiting zone to a point given in the zone's own coordinates.
    void glisseDepuisAttente(QPoint tuile, QPoint cible)
    {
        QTest::mousePress(attente.get(), Qt::LeftButton, {}, tuile);
        QMouseEvent mouvement(QEvent::MouseMove, QPointF(cible), attente->mapToGlobal(QPointF(cible)), Qt::NoButton,
                              Qt::LeftButton, {});
        QCoreApplication::sendEvent(attente.get(), &mouvement);
        QCoreApplication::sendEvent(attente.get(), &mouvement);
        QTest::mouseRelease(attente.get(), Qt::LeftButton, {}, cible);
    }

    Planche pl;
    std::unique_ptr<TPlancheWidget> planche;
    std::unique_ptr<TAttente> attente;
    std::vector<std::string> messages;
};

TEST_F(PlancheSouris, ADragMovesAnOrderAndItsDatesFollowThenUndo)
{
    const Instant debutB = pl.b->DebutOF();
    const QPoint surB = planche->geometrie().rectangle(*pl.b).center();
    ASSERT_EQ(planche->ofSous(surB), pl.b);
    glisse(surB, sur(kLundi + 14 * kHeure, 1));
    EXPECT_EQ(pl.b->CodeLigne, 2);
    EXPECT_NEAR(pl.b->DebutOF(), kLundi + 14 * kHeure, 1.0 / 1440 * 5);
    EXPECT_GT(pl.b->FinOF(), pl.b->DebutOF());
    EXPECT_TRUE(pl.p.ModifPlanning);
    ASSERT_TRUE(planche->annuleDernier());
    EXPECT_EQ(pl.b->CodeLigne, 1);
    EXPECT_NEAR(pl.b->DebutOF(), debutB, 1e-9);
}

TEST_F(PlancheSouris, ADropBeforeAnOrderInProductionIsRefusedAndChangesNothing)
{
    // The order in production sits on line 1 from 7:00; dropping B before it is refused.
    const Instant debutB = pl.b->DebutOF();
    const QPoint surB = planche->geometrie().rectangle(*pl.b).center();
    glisse(surB, sur(kLundi + 6.5 * kHeure, 0));
    EXPECT_EQ(pl.b->CodeLigne, 1);
    EXPECT_NEAR(pl.b->DebutOF(), debutB, 1e-9);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("Impossible de plannifier un OF avant un OF vérrouillé"), std::string::npos);
}

TEST_F(PlancheSouris, AWaitingOrderDraggedOntoALine)
{
    const QPoint tuile = attente->tuile(0).center();
    ASSERT_EQ(attente->ofSous(tuile), pl.attente);
    const QPoint cible = attente->mapFromGlobal(planche->mapToGlobal(sur(kLundi + 30 * kHeure, 1)));
    glisseDepuisAttente(tuile, cible);
    EXPECT_EQ(pl.attente->CodeLigne, 2);
    EXPECT_EQ(pl.attente->etat(), 1);
    // The drag is over: nothing floats, and a plain click then a move elsewhere moves nothing.
    EXPECT_FALSE(planche->flottant().visible);
    const Instant debut = pl.attente->DebutOF();
    QMouseEvent survol(QEvent::MouseMove, QPointF(sur(kLundi + 20 * kHeure, 0)),
                       planche->mapToGlobal(QPointF(sur(kLundi + 20 * kHeure, 0))), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(planche.get(), &survol);
    QTest::mouseClick(planche.get(), Qt::LeftButton, {}, sur(kLundi + 20 * kHeure, 0));
    EXPECT_EQ(pl.attente->CodeLigne, 2);
    EXPECT_NEAR(pl.attente->DebutOF(), debut, 1e-9);
}

TEST_F(PlancheSouris, AWaitingOrderDroppedInsideTheFrozenDaysIsRefused)
{
    pl.p.VerrouillerOFs15jours = true;
    pl.p.Aujourdhui = kLundi + 1 - pl.p.VerrouillerNbJour;  // frozen until Tuesday 0:00
    const QPoint tuile = attente->tuile(0).center();
    const QPoint cible = attente->mapFromGlobal(planche->mapToGlobal(sur(kLundi + 10 * kHeure, 1)));
    glisseDepuisAttente(tuile, cible);
    EXPECT_EQ(pl.attente->etat(), 0);
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("moins de"), std::string::npos);
}

TEST_F(PlancheSouris, AResizeKeepsTheViewInsideThePeriod)
{
    GeometriePlanche& g = planche->geometrie();
    g.setZoom(4);
    g.setScroll(1000000);
    EXPECT_NEAR(g.FinAffiche(), g.PlageFin, 1e-6);
    for (int largeur : {700, 1400}) {
        planche->resize(largeur, 400);
        planche->actualise();
        EXPECT_LE(g.FinAffiche(), g.PlageFin + 1e-6) << largeur;
        EXPECT_NEAR(g.FinAffiche(), g.PlageFin, 1.0 / 1440) << largeur;  // still at the end
    }
}

TEST(RenduPlanche, TimesAreTheWallClockWhateverTheZone)
{
    // The plant's zone: a date built by adding milliseconds to 1899 would show
    // its offset of that year (+0:09) and the summer time.
    const QByteArray ancien = qgetenv("TZ");
    qputenv("TZ", "Europe/Paris");
    tzset();
    Planche pl;
    // Written by hand from the day count and the minutes of the day.
    const Instant debut = pl.a->DebutOF();
    const auto minutes = static_cast<int>(std::lround((debut - std::floor(debut)) * 1440));
    const QString attendu = QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(debut))).toString("dd/MM/yyyy") +
                            QString::asprintf(" %02d:%02d", minutes / 60, minutes % 60);
    EXPECT_TRUE(TInfoBulle().html(pl.p, *pl.a).contains(attendu))
        << TInfoBulle().html(pl.p, *pl.a).toStdString() << " / " << attendu.toStdString();
    if (ancien.isEmpty()) {
        qunsetenv("TZ");
    } else {
        qputenv("TZ", ancien);
    }
    tzset();
}

}  // namespace

namespace {

QImage Peint(TPlancheWidget& planche, const std::function<void(QPainter&)>& dessin)
{
    QImage image(planche.geometrie().Taille, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    dessin(p);
    return image;
}

}  // namespace

TEST_F(PlancheSouris, ADragStepShowsExactlyWhatAFullPaintWould)
{
    // The board under the bar is drawn once per drag: every step must still
    // show what a full paint of the same moment shows, the view changed or not.
    const QPoint depart = sur(kLundi + 30 * kHeure, 1);
    planche->deplaceDepuisAttente(pl.attente, depart);
    const auto compare = [this](const char* quand) {
        const QImage ecran = Peint(*planche, [this](QPainter& p) { planche->peins(p); });
        const QImage complet = Peint(*planche, [this](QPainter& p) {
            RenduPlanche(pl.p, planche->geometrie(), planche->options())
                .dessine(p, pl.p.Maintenant, planche->flottant());
        });
        EXPECT_EQ(ecran, complet) << quand;
    };
    compare("first step");
    planche->survole(sur(kLundi + 33 * kHeure, 0));
    compare("moved to the other line");
    planche->geometrie().setZoom(2);
    planche->survole(sur(kLundi + 31 * kHeure, 1));
    compare("zoomed during the drag");
    planche->options().Recherche = QStringLiteral("OF-A");
    compare("searched during the drag");
    planche->finDeplacement();
    compare("after the drag");
}

TEST(RenduPlanche, FramesOnePixelOrTwoWhenLateAndNoneWhenGrey)
{
    Planche pl;
    const GeometriePlanche g = DeuxJours(pl);
    OptionsPlanche options;
    options.AfficherCalendrier = false;
    options.AffichageSurOFSup = options.AffichageSurOFInf = TexteBarre::Rien;
    pl.b->DateAuPlusTard = pl.b->FinOF() - kHeure;  // B ends an hour late
    QImage image = Dessin(pl, g, options);
    // Rows of a bar: its production part from one pixel below the bar's top.
    const auto pixel = [&](const TUnOF* of, int dx, int dy) {
        const QRect r = g.rectangle(*of);
        const int xProd = *g.x(of->DebutProduction());
        return image.pixelColor(xProd + dx, r.top() + 1 + dy);
    };
    const QColor cadre = options.CouleurCadreOFs;
    EXPECT_EQ(pixel(pl.a, 0, 0), cadre);                    // A: the board's frame, one pixel
    EXPECT_EQ(pixel(pl.a, 1, 1), QColor(255, 0, 0));        // then its colour
    EXPECT_EQ(pixel(pl.b, 0, 0), options.CouleurOFRetard);  // B late: two pixels of red
    EXPECT_EQ(pixel(pl.b, 1, 1), options.CouleurOFRetard);
    EXPECT_EQ(pixel(pl.b, 2, 2), QColor(0, 255, 0));
    // Searched for something else: B is grey, with no frame at all.
    options.Recherche = QStringLiteral("OF-A");
    image = Dessin(pl, g, options);
    EXPECT_EQ(pixel(pl.b, 0, 0), options.CouleurGrise);
    EXPECT_EQ(pixel(pl.a, 0, 0), cadre);
}

TEST_F(PlancheSouris, TheScrollBarsFollowTheViewAndMoveIt)
{
    GeometriePlanche& g = planche->geometrie();
    g.setZoom(4);
    planche->actualise();
    QScrollBar& h = planche->barreHorizontale();
    EXPECT_EQ(h.maximum(), g.maxScroll());
    EXPECT_GT(h.maximum(), 0);
    h.setValue(h.maximum() / 2);
    EXPECT_EQ(g.PosScrollBarHor, h.maximum() / 2);
    // Keys and wheel move the view; the bar follows at the next paint.
    QTest::keyClick(planche.get(), Qt::Key_Left);
    EXPECT_EQ(h.value(), g.PosScrollBarHor);
    QWheelEvent roue(QPointF(sur(g.DebutAffiche(), 0)), planche->mapToGlobal(QPointF(sur(g.DebutAffiche(), 0))),
                     QPoint(), QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(planche.get(), &roue);
    EXPECT_EQ(h.value(), g.PosScrollBarHor);
    // Ctrl + press pans: the board follows the mouse.
    const int avant = g.PosScrollBarHor;
    const QPoint depart = sur(g.DebutAffiche() + g.duree() / 2, 0);
    QTest::mousePress(planche.get(), Qt::LeftButton, Qt::ControlModifier, depart);
    QMouseEvent mouvement(QEvent::MouseMove, QPointF(depart - QPoint(60, 0)),
                          planche->mapToGlobal(QPointF(depart - QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                          Qt::ControlModifier);
    QCoreApplication::sendEvent(planche.get(), &mouvement);
    QTest::mouseRelease(planche.get(), Qt::LeftButton, Qt::ControlModifier, depart - QPoint(60, 0));
    EXPECT_EQ(g.PosScrollBarHor, avant + 60);
    EXPECT_EQ(h.value(), avant + 60);
    EXPECT_FALSE(pl.p.ModifPlanning);  // a pan moves no order
    // A drag held at the right edge scrolls the board on.
    const int bord = g.LargeurNomMachine + g.largeurGraphique() - 5;
    planche->deplaceDepuisAttente(pl.attente, QPoint(bord, sur(g.DebutAffiche(), 1).y()));
    const int pendant = g.PosScrollBarHor;
    EXPECT_TRUE(planche->defileAuBord(QPoint(bord, sur(g.DebutAffiche(), 1).y())));
    EXPECT_GT(g.PosScrollBarHor, pendant);
    planche->finDeplacement();
}

TEST(AttenteDefilante, TheLastOfSixtyWaitingOrdersCanBeReachedAndPlanned)
{
    Planche pl;
    for (int i = 0; i < 59; ++i) {
        pl.cree(100 + i, "OF-W", 0x00C0C0C0, 0, 0);
    }
    QWidget fenetre;
    fenetre.resize(1064, 520);
    auto* disposition = new QVBoxLayout(&fenetre);
    auto* zone = new QScrollArea;
    zone->setWidgetResizable(true);
    zone->setFixedHeight(60);
    auto* planche = new TPlancheWidget(pl.p);
    auto* attente = new TAttente(pl.p, *planche);
    zone->setWidget(attente);
    disposition->addWidget(zone);
    disposition->addWidget(planche);
    planche->geometrie().PlageDebut = kLundi;
    planche->geometrie().PlageFin = kLundi + 2;
    fenetre.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fenetre));
    planche->actualise();
    QCoreApplication::processEvents();
    ASSERT_EQ(pl.p.Liste.ListeAttente.ofs.size(), 60u);
    const QRect derniere = attente->tuile(59);
    EXPECT_GT(attente->height(), zone->viewport()->height());  // more tiles than the zone shows
    EXPECT_FALSE(attente->visibleRegion().contains(derniere.center()));
    zone->ensureVisible(derniere.center().x(), derniere.center().y());
    QCoreApplication::processEvents();
    ASSERT_TRUE(attente->visibleRegion().contains(derniere.center()));
    TUnOF* of = attente->ofSous(derniere.center());
    ASSERT_NE(of, nullptr);
    // Dragged onto line 2, Tuesday 8:00.
    const auto& ligne = planche->geometrie().lignes()[1];
    const QPoint cible = attente->mapFromGlobal(
        planche->mapToGlobal(QPoint(*planche->geometrie().x(kLundi + 32 * kHeure), ligne.y + 3)));
    QTest::mousePress(attente, Qt::LeftButton, {}, derniere.center());
    QMouseEvent mouvement(QEvent::MouseMove, QPointF(cible), attente->mapToGlobal(QPointF(cible)), Qt::NoButton,
                          Qt::LeftButton, {});
    QCoreApplication::sendEvent(attente, &mouvement);
    QCoreApplication::sendEvent(attente, &mouvement);
    QTest::mouseRelease(attente, Qt::LeftButton, {}, cible);
    EXPECT_EQ(of->CodeLigne, 2);
    EXPECT_EQ(pl.p.Liste.ListeAttente.ofs.size(), 59u);
}

TEST(RenduPlanche, FramesOfTheKindsOfOrderAndOfAnOrderNotYetPlanned)
{
    Planche pl;
    const GeometriePlanche g = DeuxJours(pl);
    OptionsPlanche options;
    options.AfficherCalendrier = false;
    options.CouleurCadreOFs = QColor();  // no frame of the board's own: what shows is the order's
    options.AffichageSurOFSup = options.AffichageSurOFInf = TexteBarre::Rien;
    pl.p.CouleurCadreType[1] = 0x0000FF00;  // tests framed green
    pl.a->TypeOF = 1;
    pl.b->TypeOF = 1;
    pl.b->DateAuPlusTard = pl.b->FinOF() - kHeure;  // a test past its due date
    const auto pixel = [&](const QImage& image, const TUnOF* of, int d) {
        const QRect r = g.rectangle(*of);
        return image.pixelColor(*g.x(of->DebutProduction()) + d, r.top() + 1 + d);
    };
    QImage image = Dessin(pl, g, options);
    EXPECT_EQ(pixel(image, pl.a, 0), QColor(0, 255, 0));
    EXPECT_EQ(pixel(image, pl.b, 0), options.CouleurOFRetard);  // late says more than its kind
    EXPECT_EQ(pixel(image, pl.b, 1), options.CouleurOFRetard);
    // A standard order dropped on a line and not yet written: grey until it is;
    // a forced colour wins over everything.
    pl.a->TypeOF = 0;
    pl.a->EtatOF = TEtatOF::eoPasPlannifie;
    image = Dessin(pl, g, options);
    EXPECT_EQ(pixel(image, pl.a, 0), QColor(128, 128, 128));
    EXPECT_EQ(pixel(image, pl.a, 1), QColor(255, 0, 0));
    pl.a->CouleurCadreForcee = 0x00FF0000;
    image = Dessin(pl, g, options);
    EXPECT_EQ(pixel(image, pl.a, 0), QColor(0, 0, 255));
    // Planned and standard: no frame of its own.
    pl.a->CouleurCadreForcee = kCouleurAucune;
    pl.a->EtatOF = TEtatOF::eoPlannifie;
    image = Dessin(pl, g, options);
    EXPECT_EQ(pixel(image, pl.a, 0), QColor(255, 0, 0));
}

TEST(InfoBulle, DurationsDatesAndTheOrdersLines)
{
    struct Cas {
        double minutes;
        const char* attendu;
    };
    for (const Cas& c :
         {Cas{45, "45 mn"}, Cas{125, "2 h 05 mn"}, Cas{120, "2 h"}, Cas{41 * 60 + 33, "41 h 33 mn"}, Cas{0, "0 mn"}}) {
        EXPECT_EQ(TInfoBulle::TexteDuree(c.minutes / 1440), c.attendu) << c.minutes;
    }
    EXPECT_EQ(TInfoBulle::TexteDate(0), "");
    EXPECT_EQ(TInfoBulle::TexteDate(kPasDeLimite), "");
    EXPECT_EQ(TInfoBulle::TexteDate(kLundi + 10 * kHeure), "14/12/2026 10:00:00");
    EXPECT_EQ(TInfoBulle::Coupe(QString(70, u'x')), QString(60, u'x') + "...");

    Planche pl;
    pl.enCours->Observation = "Moule à vérifier";
    pl.enCours->QtRealise = 600;
    TInfoBulle bulle;
    const QStringList lignes = bulle.lignes(pl.p, *pl.enCours);
    EXPECT_EQ(bulle.titre(*pl.enCours), "Code OF : 3");
    EXPECT_TRUE(lignes.contains("Numéro OF : OF-C"));
    EXPECT_TRUE(lignes.contains("Ligne : Presse 1"));
    EXPECT_TRUE(lignes.contains("Etat : " + QString::fromUtf8(TexteEtat(pl.enCours->EtatOF))));
    EXPECT_TRUE(lignes.contains("Qté produite : 600"));
    // In production: its start and its production's start are real, its ends planned.
    EXPECT_TRUE(
        std::any_of(lignes.begin(), lignes.end(), [](const QString& l) { return l.startsWith("Début réel OF : "); }));
    EXPECT_TRUE(std::any_of(lignes.begin(), lignes.end(),
                            [](const QString& l) { return l.startsWith("Fin théorique OF : "); }));
    // Half made at 600 an hour: an hour left.
    EXPECT_TRUE(lignes.contains("Tps prod restant : 1 h"));
    EXPECT_TRUE(lignes.contains("Coefficient cadence : 100.00 %"));
    EXPECT_EQ(lignes.last(), "Observation : Moule à vérifier");
    EXPECT_TRUE(bulle.lignes(pl.p, *pl.attente).contains("Ligne : non planifié"));
    bulle.InfoBulleQte = false;
    EXPECT_FALSE(bulle.lignes(pl.p, *pl.enCours).contains("Qté produite : 600"));
}

TEST(RenduPlanche, TheCalendarOverTheOrdersLetsThemShowThrough)
{
    Planche pl;
    // B held across Monday 22:00, when line 1 closes (hatched grey).
    pl.p.PlanningFige = true;
    pl.b->setDebutOF(kLundi + 21 * kHeure);
    pl.b->setDebutProduction(kLundi + 21 * kHeure);
    pl.b->setFinProduction(kLundi + 23.5 * kHeure);
    pl.b->setFinOF(kLundi + 23.5 * kHeure);
    const GeometriePlanche g = DeuxJours(pl);
    OptionsPlanche options;
    options.AffichageSurOFSup = options.AffichageSurOFInf = TexteBarre::Rien;
    const QRect r = g.rectangle(*pl.b);
    const int x0 = *g.x(kLundi + 22.5 * kHeure);
    // In the closed half hour, over a band of B's upper colour (green): count the pixels of each kind.
    const auto compte = [&](const QImage& image) {
        int vert = 0;
        int hachure = 0;
        for (int dx = 0; dx < 8; ++dx) {
            for (int dy = 2; dy < 10; ++dy) {
                const QColor c = image.pixelColor(x0 + dx, r.top() + dy);
                vert += c == QColor(0, 255, 0) ? 1 : 0;
                hachure += c == QColor(128, 128, 128) ? 1 : 0;
            }
        }
        return std::make_pair(vert, hachure);
    };
    const auto [vertDessus, hachureDessus] = compte(Dessin(pl, g, options));
    EXPECT_EQ(hachureDessus, 0);  // the order over the calendar: its colour only
    EXPECT_GT(vertDessus, 40);
    options.OFSurCalendrier = false;
    const auto [vertDessous, hachureDessous] = compte(Dessin(pl, g, options));
    EXPECT_GT(hachureDessous, 0);  // the calendar's strokes over it...
    EXPECT_GT(vertDessous, 0);     // ...and the order between them
}

namespace {

// Whether the upper half of an order's bar ends with a white tag box.
bool MarqueOperation(const QImage& image, const GeometriePlanche& g, const TBaseOF& of)
{
    const QRect r = g.rectangle(of);
    const int xFin = *g.x(of.FinProduction());
    return image.pixelColor(xFin - 4, r.top() + r.height() / 4) == QColor(Qt::white);
}

}  // namespace

// An order whose number another order has (a split order and its parts, the
// operations of one number) ends its upper half with its operation tag; an
// order alone with its number does not.
TEST(RenduPlanche, OrdersSharingANumberShowTheirOperationTag)
{
    Planche pl;
    pl.a->OperationGPAO = "10";
    pl.b->OperationGPAO = "10";
    const GeometriePlanche g = DeuxJours(pl);
    OptionsPlanche options;
    EXPECT_FALSE(MarqueOperation(Dessin(pl, g, options), g, *pl.a));
    pl.p.Scinde(*pl.a, 3000, 3000, 0);  // five hours each: room for the tag
    const QImage image = Dessin(pl, g, options);
    EXPECT_TRUE(MarqueOperation(image, g, *pl.a));
    EXPECT_TRUE(MarqueOperation(image, g, *pl.p.PartiesDe(*pl.a).a1));
    EXPECT_FALSE(MarqueOperation(image, g, *pl.b));
}
