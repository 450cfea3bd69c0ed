/*
 * Checks working-time arithmetic on line calendars, production durations and the debug trace. A
 * calendar is built from weekly points, and sometimes special periods laid over them, then
 * CalculDate walks a signed duration through its open time and TempsTravail measures the open time
 * between two instants. The expected dates are worked out by hand, and a last calendar test feeds
 * random calendars to the same calls to check that they end with finite results. Instants and
 * durations are both in days, so hours are written as multiples of kHeure.
 */
#include "calendrier.h"
#include "modele.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

using namespace velt::planning;

namespace {

// Instants count days from 30/12/1899 with the time as the fraction, so kLundi + 4 + 20 * kHeure
// is Friday 20:00.
constexpr Instant kLundi = 46370;  // Monday 14 December 2026
constexpr double kHeure = 1.0 / 24;

// Open Monday to Friday from 06:00 to 22:00.
TCalendrier semaineDeJour()
{
    // A point gives a weekday (1 is Sunday), a time of day and an opening, 0 for closed, and holds
    // until the next point. Friday's 22:00 closing therefore covers Saturday too, and the Sunday
    // 00:00 point keeps the start of the week closed.
    TCalendrier c;
    c.NomLigne = "Presse";
    c.ajoutePointHebdo({1, 0, 0});
    for (int jour = 2; jour <= 6; ++jour) {
        c.ajoutePointHebdo({jour, 6 * kHeure, 100});
        c.ajoutePointHebdo({jour, 22 * kHeure, 0});
    }
    return c;
}

// The tolerance of 1e-7 day is about 9 ms, enough to absorb the rounding of sums of
// twenty-fourths.
void egal(Instant obtenu, Instant attendu, const char* cas) { EXPECT_NEAR(obtenu, attendu, 1e-7) << cas; }

TEST(Calendrier, DaysOfTheWeek)
{
    EXPECT_EQ(JourSemaine(0), 7);  // 30/12/1899, a Saturday
    EXPECT_EQ(JourSemaine(kLundi), 2);
    EXPECT_EQ(JourSemaine(kLundi + 6.5), 1);  // Sunday noon
    // Before day 0 the C++ remainder is negative: -18260 % 7 is -4, which has to be brought back
    // to four days before Saturday, a Tuesday.
    EXPECT_EQ(JourSemaine(-18260), 3);        // 1 January 1850, a Tuesday
}

TEST(Calendrier, WalksThroughAWeekOfDayShifts)
{
    TCalendrier c = semaineDeJour();
    struct Cas {
        const char* nom;
        Duree duree;
        Instant debut;
        Instant attendu;
    };
    // A forward walk never rests on a closing: 80 h from Monday 06:00 use up the week at Friday
    // 22:00, and the result is the next Monday 06:00. A backward walk does rest on an opening, so
    // 2 h back from 08:00 gives 06:00 and not the evening before.
    const Cas cas[] = {
        {"4 h from Friday 20:00 end Monday 08:00", 4 * kHeure, kLundi + 4 + 20 * kHeure, kLundi + 7 + 8 * kHeure},
        {"a start on Saturday moves to Monday 06:00", 0, kLundi + 5 + 10 * kHeure, kLundi + 7 + 6 * kHeure},
        {"a start at a closing moves to the next opening", 0, kLundi + 22 * kHeure, kLundi + 1 + 6 * kHeure},
        {"work ending at 22:00 ends at 06:00 the next day", 2 * kHeure, kLundi + 20 * kHeure, kLundi + 1 + 6 * kHeure},
        {"inside one day", 3 * kHeure, kLundi + 7 * kHeure, kLundi + 10 * kHeure},
        {"a whole week's work", 5 * 16 * kHeure, kLundi + 6 * kHeure, kLundi + 7 + 6 * kHeure},
        {"1 h back from Monday 06:00 is Friday 21:00", -kHeure, kLundi + 7 + 6 * kHeure, kLundi + 4 + 21 * kHeure},
        {"back to an opening stays there", -2 * kHeure, kLundi + 8 * kHeure, kLundi + 6 * kHeure},
    };
    for (const Cas& k : cas) {
        egal(c.CalculDate(k.duree, k.debut), k.attendu, k.nom);
    }
    EXPECT_NEAR(c.TempsTravail(kLundi + 4 + 20 * kHeure, kLundi + 7 + 8 * kHeure), 4 * kHeure, 1e-9);
    // An interval given end first counts as no work, not as negative time.
    EXPECT_EQ(c.TempsTravail(kLundi + 1, kLundi), 0);
    EXPECT_EQ(c.NbErreurs, 0);
}

TEST(Calendrier, SpecialDaysOverrideTheWeek)
{
    TCalendrier c = semaineDeJour();
    // Wednesday closed, the next Sunday open from 08:00 to 12:00.
    c.ajoutePeriodeSpeciale({kLundi + 2, kLundi + 3, 0});
    c.ajoutePeriodeSpeciale({kLundi + 6 + 8 * kHeure, kLundi + 6 + 12 * kHeure, 100});
    // One hour fits before Tuesday's 22:00 closing; the second is worked on Thursday from 06:00 to
    // 07:00.
    egal(c.CalculDate(2 * kHeure, kLundi + 1 + 21 * kHeure), kLundi + 3 + 7 * kHeure,
         "Tuesday 21:00 + 2 h skips Wednesday");
    egal(c.CalculDate(0, kLundi + 2 + 10 * kHeure), kLundi + 3 + 6 * kHeure, "a start on the closed Wednesday");
    egal(c.CalculDate(3 * kHeure, kLundi + 4 + 20 * kHeure), kLundi + 6 + 9 * kHeure, "Friday 20:00 + 3 h uses Sunday");
    // Two hours on Friday and the four of Sunday make exactly six, so the walk ends on Sunday's
    // closing and moves on to Monday 06:00.
    egal(c.CalculDate(6 * kHeure, kLundi + 4 + 20 * kHeure), kLundi + 7 + 6 * kHeure, "and goes on on Monday");
}

// Special periods that overlap: the one that started last holds while it lasts,
// then the one it interrupted holds again until its own end.
TEST(Calendrier, OverlappingSpecialPeriodsTheLatestStartedHoldsThenTheLongerOneAgain)
{
    TCalendrier c = semaineDeJour();
    // Closed Monday to Friday for maintenance, except Tuesday 08:00-12:00 for a rush.
    c.ajoutePeriodeSpeciale({kLundi, kLundi + 5, 0});
    c.ajoutePeriodeSpeciale({kLundi + 1 + 8 * kHeure, kLundi + 1 + 12 * kHeure, 100});
    egal(c.CalculDate(0, kLundi + 7 * kHeure), kLundi + 1 + 8 * kHeure, "the first open time is the rush");
    egal(c.CalculDate(3 * kHeure, kLundi + 1 + 8 * kHeure), kLundi + 1 + 11 * kHeure, "inside the rush");
    egal(c.CalculDate(5 * kHeure, kLundi + 1 + 8 * kHeure), kLundi + 7 + 7 * kHeure,
         "the fifth hour waits for the next Monday: the maintenance holds again after the rush");
    // Only the rush is open in those seven days: the maintenance covers the rest of the weekdays
    // and the weekend is closed anyway.
    EXPECT_NEAR(c.TempsTravail(kLundi, kLundi + 7), 4 * kHeure, 1e-9);
    // Two periods in one order or the other give the same calendar.
    TCalendrier d = semaineDeJour();
    d.ajoutePeriodeSpeciale({kLundi + 1 + 8 * kHeure, kLundi + 1 + 12 * kHeure, 100});
    d.ajoutePeriodeSpeciale({kLundi, kLundi + 5, 0});
    EXPECT_NEAR(d.TempsTravail(kLundi, kLundi + 7), c.TempsTravail(kLundi, kLundi + 7), 1e-9);
}

TEST(Calendrier, LinesWithoutCalendarAddPlainly)
{
    // With no point at all the line counts as open day and night, unlike a calendar whose points
    // are all closed.
    TCalendrier c;
    egal(c.CalculDate(0.75, kLundi + 0.5), kLundi + 1.25, "forward");
    egal(c.CalculDate(-0.75, kLundi + 0.5), kLundi - 0.25, "backward");
    egal(c.CalculDate(0.5, -18260.5), -18260, "before 1900");
    EXPECT_NEAR(c.TempsTravail(kLundi, kLundi + 2), 2, 1e-9);
}

TEST(Calendrier, ACalendarThatNeverOpensIsIgnoredAfterThreeFailures)
{
    TCalendrier c;
    c.NomLigne = "Fermée";
    std::vector<std::string> messages;
    c.message = [&](const std::string& m) { messages.push_back(m); };
    // Both points are closed, so neither direction can find open time and each walk has to give up
    // by itself.
    c.ajoutePointHebdo({1, 0, 0});
    c.ajoutePointHebdo({4, 0.5, 0});
    egal(c.CalculDate(1, kLundi), kLundi + 1, "first failure adds plainly");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0], "Erreur : boucle 1 sans fin dans CalculDate (ligne=\"Fermée\")");
    // The backward walk fails in its own loop, hence the other loop number in the message, but it
    // adds to the same count of failures.
    c.CalculDate(-1, kLundi);
    EXPECT_EQ(messages[1], "Erreur : boucle 2 sans fin dans CalculDate (ligne=\"Fermée\")");
    c.CalculDate(1, kLundi);
    // The third failure sends two messages, its own error and the notice that the calendar is now
    // ignored, which makes four.
    ASSERT_EQ(messages.size(), 4U);
    EXPECT_EQ(messages[3], "Le calendrier de la ligne \"Fermée\" est ignoré.");
    egal(c.CalculDate(2, kLundi), kLundi + 2, "ignored afterwards");
    EXPECT_EQ(messages.size(), 4U);
}

TEST(Durees, QuantityRateAndUnit)
{
    struct Cas {
        double q;
        double c;
        int u;
        Duree attendu;
    };
    // The unit sets what the rate is per: 0 second, 1 minute, 2 hour, 3 day, and the unknown 9
    // counts as day. For example 600 at 60 per minute is 10 minutes. A negative quantity or a zero
    // rate gives the degenerate duration, while a zero quantity is a plain 0.
    const Cas cas[] = {
        {600, 60, 1, 10.0 / 1440},    {3600, 1, 0, 1.0 / 24},       {240, 10, 2, 1.0}, {5, 5, 3, 1.0}, {5, 5, 9, 1.0},
        {-1, 60, 1, kDureeDegeneree}, {100, 0, 1, kDureeDegeneree}, {0, 60, 1, 0}};
    for (const Cas& k : cas) {
        EXPECT_NEAR(DureeQuantite(k.q, k.c, k.u), k.attendu, 1e-12) << k.q << " " << k.c << " " << k.u;
    }
}

TEST(Durees, PlantRulesOfProductionTime)
{
    TUneLigneKTR ligne;
    TUnOfKTR of;
    of.CadenceOF = 60;
    of.TypeFrequenceOF = 1;
    of.m_quantite = 600;
    EXPECT_NEAR(ligne.DureeProduction(of, 600), 10.0 / 1440, 1e-12);
    // DureeProduction also writes into the order: it leaves there the rate it planned with.
    EXPECT_EQ(of.CadencePlanif, 60);
    of.EtatOF = TEtatOF::eoEnCours;
    of.NbEmpreintesReel = 2;
    of.NbEmpreintesTheo = 4;
    // With 2 of 4 cavities in use a started order runs at half its rate, so 10 minutes become 20.
    EXPECT_NEAR(ligne.DureeProduction(of, 600), 20.0 / 1440, 1e-12);
    // Not started: never 5 minutes or less.
    of.EtatOF = TEtatOF::eoPlannifie;
    EXPECT_NEAR(ligne.DureeProduction(of, 10), 5.0 / 1440, 1e-12);
    of.CoeffCadence = 0.5;
    // 10 minutes over 0.5 give 20. The cavities are still 2 of 4, and would make it 40 if they
    // counted for an order not yet started.
    EXPECT_NEAR(ligne.DureeProduction(of, 600), 20.0 / 1440, 1e-12);
    // Trials: their minutes, at least 5, over the coefficient.
    of.Essai = true;
    of.DureeEssai = 30;
    EXPECT_NEAR(ligne.DureeProduction(of, 0), 60.0 / 1440, 1e-12);
    of.DureeEssai = 3;
    // The 5 minute floor comes before the division: 3 minutes are raised to 5, then 5 / 0.5 gives
    // 10.
    EXPECT_NEAR(ligne.DureeProduction(of, 0), 10.0 / 1440, 1e-12);
}

}  // namespace

namespace {

// Whatever a planner types into a calendar or an order, a walk ends with a finite date.
TEST(Calendrier, AnyCalendarAndAnyDurationEndAWalk)
{
    // The fixed seed makes a failing case come back on the next run with the same standard
    // library.
    std::mt19937 hasard(7);
    std::uniform_int_distribution<int> jour(1, 7);
    std::uniform_real_distribution<double> fraction(0, 1);
    for (int essai = 0; essai < 300; ++essai) {
        TCalendrier c;
        c.message = [](const std::string&) {};
        const int points = static_cast<int>(hasard() % 6);
        for (int i = 0; i < points; ++i) {
            c.ajoutePointHebdo({jour(hasard), fraction(hasard), hasard() % 3 == 0 ? 0 : 100});
        }
        // The bound is drawn again at each pass, so there are at most three periods, and fewer
        // more often than not.
        for (int i = 0; i < static_cast<int>(hasard() % 4); ++i) {
            const double debut = kLundi - 30 + fraction(hasard) * 60;
            c.ajoutePeriodeSpeciale({debut, debut + fraction(hasard) * 10, hasard() % 2 == 0 ? 0 : 100});
        }
        // Up to 100000 days either side of day 0, while the special periods stay within some weeks
        // of kLundi.
        const Instant depart = (fraction(hasard) - 0.5) * 200000;  // before 1900 too
        const Duree duree = (fraction(hasard) - 0.5) * 40;
        const Instant fin = c.CalculDate(duree, depart);
        EXPECT_TRUE(std::isfinite(fin));
        EXPECT_GE(c.TempsTravail(depart, depart + 30), 0);
        EXPECT_TRUE(std::isfinite(DureeQuantite(duree * 100, duree, static_cast<int>(hasard() % 5))));
    }
}

TEST(Trace, WrittenOnlyWhileOn)
{
    const std::string chemin = ::testing::TempDir() + "debug_planning.txt";
    // A file left by an earlier run must not supply the lines read below.
    std::remove(chemin.c_str());
    velt::planning::TraceDebug trace;
    trace.ecrit("avant");
    trace.demarre(chemin);
    trace.ecrit("-Début mémorisation plannif");
    trace.arrete();
    trace.ecrit("après");
    std::ifstream fichier(chemin);
    std::string premiere;
    std::string seconde;
    std::getline(fichier, premiere);
    std::getline(fichier, seconde);
    // Only the start of the header is compared, as more may follow it on the line.
    EXPECT_EQ(premiere.rfind("Début débuggage : ", 0), 0U);
    EXPECT_EQ(seconde, "-Début mémorisation plannif");
    std::string reste;
    // A third line would mean that the text written before demarre or after arrete had reached the
    // file.
    EXPECT_FALSE(std::getline(fichier, reste));
}

}  // namespace
