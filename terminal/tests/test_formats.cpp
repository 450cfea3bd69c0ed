// The terminal's formats, row texts and layouts.
#include "enregistrements.h"
#include "formats.h"
#include "infoligne.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::terminal;

namespace {

TEST(Formats, NumbersAndDurations)
{
    EXPECT_EQ(FormatQuantite(-1), "?");
    EXPECT_EQ(FormatQuantite(12345), "12 345");
    EXPECT_EQ(FormatQuantite(0), "0");
    EXPECT_EQ(FormatQuantiteSignee(-1234), "-1 234");
    // Rates are pieces per hour, shown as they are or per minute.
    EXPECT_EQ(FormatCadenceHeure(-1), "?");
    EXPECT_EQ(FormatCadenceHeure(0), "0");
    EXPECT_EQ(FormatCadenceHeure(1440), "1 440");
    EXPECT_EQ(FormatCadenceMinute(1200), "20,0");
    EXPECT_EQ(FormatCadenceMinute(50), "0,8");
    EXPECT_EQ(FormatCadenceMinute(-1), "?");
    EXPECT_EQ(FormatPourcentage(0.0123, 1), "1,2%");
    EXPECT_EQ(FormatPourcentage(0.5, 0), "50%");
    struct Cas {
        double jours;
        const char* heures;
        const char* joursHeure;
    };
    for (const Cas& c :
         {Cas{2.5, "60 h", "2 jours 12:00:00"}, Cas{1.25, "30 h", "1 jour 06:00:00"}, Cas{0.5, "12 h", "12:00:00"},
          Cas{0, "", "fin"}, Cas{-1, "", "?"}, Cas{(26 * 60 + 5) / 1440.0, "26 h 05 mn", "1 jour 02:05:00"},
          Cas{7 / 1440.0, "7 mn", "00:07:00"}}) {
        EXPECT_EQ(FormatHeuresMinutes(c.jours), QString::fromUtf8(c.heures)) << c.jours;
        EXPECT_EQ(FormatJoursHeure(c.jours), QString::fromUtf8(c.joursHeure)) << c.jours;
    }
    EXPECT_EQ(FormatHeuresMinutes(1000000), "");
    EXPECT_EQ(FormatDate(0), "fin");
    EXPECT_EQ(FormatDate(-2), "?");
}

scenarios::TInfoLigne ligneEnProduction()
{
    scenarios::TInfoLigne l;
    l.NomPoste = "Presse 250 T n°1";
    l.CodeOF = 12;
    l.NumeroOF = "OF0012";
    l.NomArticle = "Bouchon 28 mm   ";
    l.RefArticle = "0BOU28";
    l.QteLancee = 1000;
    l.QteBonne = 990;
    l.QteProduite = 995;
    l.RebutManuel = 5;
    l.Rebut = 10;
    l.NbPieceCarton = 12;
    l.CartonReel = 80;
    l.CartonInterm = 2;
    // Pieces per hour: 60 expected (2 cavities, a 120 s cycle), 50 made (144 s).
    l.CadenceReel = 50;
    l.CadenceTheo = 60;
    l.NbEmprReel = 2;
    l.NbEmprTheo = 2;
    return l;
}

TEST(Formats, TheRowOfALine)
{
    scenarios::TInfoLigne l = ligneEnProduction();
    EXPECT_EQ(CartonsRestants(l), 2);  // ceil(15 / 12)
    TexteLigne t = TexteLigneMachine(l, "Production", 0x00FF00, 46000.5, 46000.25);
    EXPECT_EQ(t.of, "OF0012\r\nBouchon 28 mm");
    EXPECT_EQ(t.etat, "Production");
    EXPECT_EQ(t.qteRestante, "10");
    EXPECT_EQ(t.cartonProduit, "82");  // the database's 80 + 2, not 995 / 12
    EXPECT_EQ(t.cadenceTheo, "1,0");   // per minute, as its heading says
    EXPECT_EQ(t.tpsRestant, "15 mn");  // 15 pieces at 60 an hour
    EXPECT_EQ(t.cartonRestant, "2");
    EXPECT_EQ(t.tauxRebut, "1,0%");
    EXPECT_EQ(t.dernierEvt, "09/12 06:00:00");
    // Counted in kilograms: no cartons.
    l.RefArticle = "1BOU28";
    EXPECT_EQ(TexteLigneMachine(l, "Production", 0, 46000.5, 0).cartonProduit, "/");
    // A silent controller: red row, "TIME OUT" whatever the state.
    l.TimeOut = true;
    t = TexteLigneMachine(l, "Production", 0x00FF00, 46000.5, 0);
    EXPECT_TRUE(t.timeOut);
    EXPECT_EQ(t.etat, "TIME OUT");
    // Without an order the figures stay empty.
    l.CodeOF = 0;
    l.TimeOut = false;
    t = TexteLigneMachine(l, "Etat inconnu(2005)", 0, 46000.5, 0);
    EXPECT_TRUE(t.qteLancee.isEmpty());
    EXPECT_EQ(t.etat, "Etat inconnu(2005)");
}

TEST(Formats, RateColourAndProductionTimes)
{
    scenarios::TInfoLigne l = ligneEnProduction();
    liaison::Constantes c;
    c.CouleurCadenceInf = 1;
    c.CouleurCadenceEgale = 2;
    c.CouleurCadenceSup = 3;
    c.EgaleEnSecondes = 1;
    c.BandeSecondes = 0.2;
    // Cycle times: 144.0 s made against 120.0 s expected, below the rate.
    EXPECT_EQ(CouleurCadenceReelle(l, c), 1);
    c.BandeSecondes = 25;
    EXPECT_EQ(CouleurCadenceReelle(l, c), 2);
    c.BandeSecondes = 0.2;
    l.CadenceReel = 70;  // 102.9 s: faster
    EXPECT_EQ(CouleurCadenceReelle(l, c), 3);
    // One cavity blocked at the expected pace: half the pieces, the same cycle.
    l.CadenceReel = 30;
    l.NbEmprReel = 1;
    EXPECT_EQ(CouleurCadenceReelle(l, c), 2);
    l = ligneEnProduction();
    c.EgaleEnSecondes = 0;
    c.BandePourcent = 5;
    EXPECT_EQ(CouleurCadenceReelle(l, c), 1);  // 20 % slower
    c.BandePourcent = 25;
    EXPECT_EQ(CouleurCadenceReelle(l, c), 2);
    l.CadenceTheo = 0;
    EXPECT_EQ(CouleurCadenceReelle(l, c), 1);
    // Days: remaining pieces at the real rate, all pieces at the expected one.
    l = ligneEnProduction();
    EXPECT_DOUBLE_EQ(TempsProductionRestant(l), 15.0 / (50 * 24));
    EXPECT_DOUBLE_EQ(TempsProductionTotal(l), 1000.0 / (60 * 24));
    l.QteBonne = 1010;
    EXPECT_EQ(TempsProductionRestant(l), 0);
    l.QteBonne = 10;
    l.CadenceReel = -1;
    EXPECT_EQ(TempsProductionRestant(l), -1);
    l.CadenceTheo = 0;
    EXPECT_EQ(TempsProductionTotal(l), -1);
}

TEST(Formats, WorkshopChoiceAndRows)
{
    // Seven workshops on a 600-pixel panel: two columns of 4 and 3.
    const QVector<QRect> sept = DispositionChoixAtelier(7, 800, 600, 232);
    ASSERT_EQ(sept.size(), 7);
    // The width left by two 232-pixel columns, 336, is shared in three equal gaps: the first
    // column starts at 112, the second at 224 + 232 = 456.
    EXPECT_EQ(sept[0].left(), (800 - 464) / 3);
    EXPECT_EQ(sept[3].left(), sept[0].left());
    EXPECT_EQ(sept[4].left(), (800 - 464) * 2 / 3 + 232);
    EXPECT_EQ(sept[4].top(), sept[0].top());
    // Three fit in one centred column.
    const QVector<QRect> trois = DispositionChoixAtelier(3, 800, 600, 232);
    EXPECT_EQ(trois[0].left(), (800 - 232) / 2);
    // QRect::bottom() is the last pixel inside the rectangle, hence the extra -1. Three buttons
    // take 240 pixels in all, which leaves four gaps of 90.
    EXPECT_EQ(trois[1].top() - trois[0].bottom() - 1, (600 - 240) / 4);
    EXPECT_TRUE(DispositionChoixAtelier(0, 800, 600, 232).isEmpty());
    // Rows: at least 31 pixels, heading on top.
    EXPECT_EQ(PasLignes(40, 700), 31.0);
    EXPECT_NEAR(PasLignes(40, 980), 37.7, 0.1);
    EXPECT_DOUBLE_EQ(PasLignes(5, 521), 100.0);
    // Row 2 starts at 20 and row 3 one step lower at 120, so consecutive rows touch without
    // overlapping.
    EXPECT_EQ(GeometrieLigne(2, 100, 900), QRect(0, 20, 900, 100));
    EXPECT_EQ(GeometrieLigne(3, 100, 900), QRect(0, 120, 900, 100));
}

}  // namespace
