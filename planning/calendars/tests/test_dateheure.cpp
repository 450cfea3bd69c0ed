// The date and time picker: its arithmetic as tables, then the controls driven
// by keys and the mouse as a user would.
#include "dateheure.h"
#include "dateheurewidgets.h"

#include "core/dates.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace velt;
using namespace velt::calendriers;

namespace {

// Each row is checked both ways: the cell gives the date, and the date gives the cell back. The
// days of the neighbouring months are included, so the two functions must stay exact inverses over
// the whole grid.
TEST(GrilleMois, DaysStandInTheirWeekDaysColumnsWithTheNeighbouringMonthsAround)
{
    struct Cas {
        // `debut` is the first day of the week, 1 for Monday and 0 for Sunday. `rangee` counts
        // from 1, since row 0 is the heading, and `colonne` from 0.
        int annee, mois, debut, rangee, colonne;
        QDate attendue;
    };
    // With Monday first, 1 February 2026 falls in column 6 of row 1. Columns 0 to 5 before it hold
    // the last six days of January, so column 0 is 26 January.
    const Cas cas[] = {
        // February 2026 starts on a Sunday: with Monday first it is the last column.
        {2026, 2, 1, 1, 6, {2026, 2, 1}},
        {2026, 2, 1, 1, 0, {2026, 1, 26}},
        {2026, 2, 0, 1, 0, {2026, 2, 1}},  // Sunday first: the first cell
        // February of a leap year: 29 days, then March.
        {2024, 2, 1, 5, 3, {2024, 2, 29}},
        {2024, 2, 1, 5, 4, {2024, 3, 1}},
        {2024, 2, 1, 1, 0, {2024, 1, 29}},
        // A month on six rows: August 2026 starts on Saturday, 31 days.
        {2026, 8, 1, 6, 0, {2026, 8, 31}},
        {2026, 8, 1, 6, 6, {2026, 9, 6}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(DateCellule(c.annee, c.mois, c.debut, c.rangee, c.colonne), c.attendue)
            << c.annee << "-" << c.mois << " r" << c.rangee << " c" << c.colonne;
        // The point holds the column as x and the row as y, the reverse of the argument order of
        // `DateCellule`.
        EXPECT_EQ(CelluleDate(c.annee, c.mois, c.debut, c.attendue), QPoint(c.colonne, c.rangee));
    }
    // With Monday in column 0, column 6 is six days later: (6 + 1) modulo 7 = 0.
    EXPECT_EQ(JourColonne(6, 1), 0);  // Sunday
    // The 42 cells of February 2026 run from 26 January to 8 March, so 1 April has no cell and
    // gives (-1, -1).
    EXPECT_EQ(CelluleDate(2026, 2, 1, QDate(2026, 4, 1)), QPoint(-1, -1));
}

// A day the target month lacks is cut to that month's last day and does not spill into the next
// one: 31 January plus one month is 28 February 2026, or 29 February in 2028.
TEST(GrilleMois, MonthAndYearStepsKeepTheDayWhereTheMonthHasIt)
{
    struct Cas {
        QDate depuis;
        int mois, annees;
        QDate attendue;
    };
    // The step of -4 years from 29 February 2028 expects 28 February 2024, although 2024 has a
    // 29th. A single `QDate::addYears(-4)` would give the 29th and fail this row.
    const Cas cas[] = {
        {{2026, 1, 31}, 1, 0, {2026, 2, 28}},   {{2028, 1, 31}, 1, 0, {2028, 2, 29}},
        {{2026, 3, 31}, -1, 0, {2026, 2, 28}},  {{2026, 12, 15}, 1, 0, {2027, 1, 15}},
        {{2026, 1, 15}, -1, 0, {2025, 12, 15}}, {{2028, 2, 29}, 0, 1, {2029, 2, 28}},
        {{2028, 2, 29}, 0, -4, {2024, 2, 28}},  {{2026, 5, 31}, 0, 1, {2027, 5, 31}},
    };
    for (const Cas& c : cas) {
        // A row tests one kind of step: a non-zero `annees` selects the year step and `mois` is
        // then ignored.
        const QDate r = c.annees != 0 ? PasAnnee(c.depuis, c.annees) : PasMois(c.depuis, c.mois);
        EXPECT_EQ(r, c.attendue) << c.depuis.toString(Qt::ISODate).toStdString();
    }
}

// The third number of a `HeureJour` is the day shift, -1, 0 or 1, which the caller must add to its
// date. 23:59 plus a minute is 0:00 with a shift of 1. Hour steps leave the minutes alone.
TEST(Horloge, StepsAcrossMidnightMoveTheDay)
{
    struct Cas {
        int heure, minute, sens;
        bool enHeures;
        HeureJour attendu;
    };
    const Cas cas[] = {
        {23, 59, 1, false, {0, 0, 1}},  {0, 0, -1, false, {23, 59, -1}}, {12, 59, 1, false, {13, 0, 0}},
        {23, 10, 1, true, {0, 10, 1}},  {0, 10, -1, true, {23, 10, -1}}, {11, 10, 1, true, {12, 10, 0}},
        {10, 0, -1, false, {9, 59, 0}},
    };
    for (const Cas& c : cas) {
        const HeureJour r = c.enHeures ? PasHeure(c.heure, c.minute, c.sens) : PasMinute(c.heure, c.minute, c.sens);
        EXPECT_EQ(r, c.attendu) << c.heure << ":" << c.minute << " " << c.sens << (c.enHeures ? " h" : " mn");
    }
}

// The new minute is (angle - 3) / 6, rounded with halves to even. The old minute then tells
// whether 12 was passed: from 10:46 to 84 degrees, 13.5 rounds to 14, and since 46 is above 45 the
// hour moves on to 11:14.
TEST(Horloge, TheMinuteUnderTheDraggedHand)
{
    // Angles clockwise from 12 o'clock; the hour moves when the hand passes 12.
    struct Cas {
        int heure, minute, angle;
        HeureJour attendu;
    };
    const Cas cas[] = {
        {10, 20, 90, {10, 14, 0}},                              // (90-3)/6 = 14.5 -> 14 (halves to even)
        {10, 20, 96, {10, 16, 0}},                              // 15.5 -> 16
        {10, 20, 33, {10, 5, 0}},   {10, 20, 360, {10, 0, 0}},  // 59.5 -> 60: outside, 0
        {10, 20, 357, {10, 59, 0}},                             // from 20 to 59: not a pass over 12
        {10, 55, 33, {11, 5, 0}},                               // forward over 12
        {23, 55, 33, {0, 5, 1}},                                // ... into the next day
        {10, 5, 333, {9, 55, 0}},                               // backward over 12
        {0, 5, 333, {23, 55, -1}},                              // ... into the previous day
        {10, 46, 84, {11, 14, 0}},  {10, 45, 84, {10, 14, 0}},  // 45 is not above 45
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(GlisseMinute(c.heure, c.minute, c.angle), c.attendu)
            << c.heure << ":" << c.minute << " to " << c.angle << " deg";
    }
}

// The angle gives one of twelve hours, and the previous hour decides which half of the day it
// belongs to. From 10 to 27 degrees the hand reaches 1 by passing 12, so the result is 13; from 22
// the same move gives 1 on the next day.
TEST(Horloge, TheHourHandKeepsItsHalfOfTheDayUnlessItPassesTwelve)
{
    struct Cas {
        int heure, angle;
        HeureJour attendu;
    };
    const Cas cas[] = {
        {4, 150, {5, 30, 0}},   {16, 150, {17, 30, 0}}, {10, 27, {13, 30, 0}},  {22, 27, {1, 30, 1}},
        {1, 300, {22, 30, -1}}, {13, 300, {10, 30, 0}}, {11, 357, {12, 30, 0}}, {23, 357, {0, 30, 1}},
        {5, 357, {0, 30, 0}},  // 12 o'clock reached from 5: stays in the morning
    };
    for (const Cas& c : cas) {
        // The minute is held at 30 throughout, to show that dragging the hour hand leaves it
        // unchanged.
        EXPECT_EQ(GlisseHeure(c.heure, 30, c.angle), c.attendu) << c.heure << "h to " << c.angle << " deg";
    }
}

TEST(Horloge, PointerAnglesAndTheHandUnderAPress)
{
    const QPointF c(50.5, 50.5);
    // Widget y grows downwards, so a negative y offset is 12 o'clock and angles grow clockwise
    // from there.
    EXPECT_EQ(AnglePointeur(c, c + QPointF(0, -30)), 0);
    EXPECT_EQ(AnglePointeur(c, c + QPointF(30, 0)), 90);
    EXPECT_EQ(AnglePointeur(c, c + QPointF(0, 30)), 180);
    EXPECT_EQ(AnglePointeur(c, c + QPointF(-30, 0)), 270);
    // Halves go to the even neighbour, unlike `qRound` or `std::round`, which would turn 2.5 into
    // 3. The minute drag depends on this, as 90 degrees falls exactly on 14.5.
    EXPECT_EQ(ArrondiPair(2.5), 2);
    EXPECT_EQ(ArrondiPair(3.5), 4);
    EXPECT_EQ(ArrondiPair(-0.5), 0);
    // 3:00 on the standard clock: the hour hand points right, the minute hand up.
    EXPECT_EQ(AiguilleSous(c + QPointF(30, 0), 101, 3, 0), Aiguille::Heure);
    EXPECT_EQ(AiguilleSous(c + QPointF(1, -40), 101, 3, 0), Aiguille::Minute);
    EXPECT_EQ(AiguilleSous(c + QPointF(1, 1), 101, 3, 0), Aiguille::Aucune);  // the centre grabs nothing
    // A press away from both hands grabs neither, so clicking the empty face starts no drag.
    EXPECT_EQ(AiguilleSous(c + QPointF(-30, 20), 101, 3, 0), Aiguille::Aucune);
    // Twice the size: twice the reach.
    EXPECT_EQ(AiguilleSous(QPointF(101, 101) + QPointF(70, 6), 202, 3, 0), Aiguille::Heure);
}

TEST(Popup, PlacedAboveTheFieldAndKeptOnTheScreen)
{
    const QRect ecran(0, 0, 1280, 800);
    const QSize t(298, 140);
    // The preferred corner is 10 pixels left of the point and 100 above it. The next two cases are
    // then held inside the screen: (1190, 690) becomes (1280 - 298, 800 - 140) = (982, 660).
    EXPECT_EQ(PositionPopup({400, 300}, t, ecran), QPoint(390, 200));
    EXPECT_EQ(PositionPopup({5, 50}, t, ecran), QPoint(0, 0));
    EXPECT_EQ(PositionPopup({1200, 790}, t, ecran), QPoint(982, 660));
    EXPECT_EQ(TexteDateHeure(0), "(non défini)");
    // A negative value reads as undefined too, not as a date before 30/12/1899.
    EXPECT_EQ(TexteDateHeure(-3), "(non défini)");
    EXPECT_EQ(TexteDateHeure(versDateTime(QDateTime(QDate(2026, 3, 7), QTime(8, 5)))), "07/03/2026 08:05");
}

// A field with its pop-up, on a fixed "now".
struct Champ : ::testing::Test {
    // Owns the field as its Qt parent, so the tests never delete `champ`.
    QWidget fenetre;
    TComboDateHeure* champ = nullptr;
    int modifs = 0;
    int annules = 0;
    // The 17 seconds are there on purpose: "Maintenant" must drop them and give 10:42.
    const QDateTime maintenant{QDate(2026, 12, 14), QTime(10, 42, 17)};

    void SetUp() override
    {
        fenetre.resize(400, 300);
        champ = new TComboDateHeure(&fenetre);
        champ->setGeometry(20, 200, 180, 24);
        // The panel and its grid each have their own source of the present. Both are replaced,
        // otherwise the results would depend on the day of the run.
        champ->popup()->panneau()->horlogeMurale = [this] { return maintenant; };
        champ->popup()->panneau()->calendrier()->aujourdhui = [this] { return maintenant.date(); };
        QObject::connect(champ, &TComboDateHeure::OnModif, [this] { ++modifs; });
        QObject::connect(champ, &TComboDateHeure::OnAnnuleModif, [this] { ++annules; });
        fenetre.show();
    }
    TCustomDateHeure* panneau() const { return champ->popup()->panneau(); }
    // Opens the pop-up the way a user does. Opening raises `OnModif` once, so `modifs` is already
    // 1 when this returns. A failed `ASSERT_TRUE` leaves this helper but not the calling test.
    void ouvre(double dateHeure)
    {
        champ->setDateHeure(dateHeure);
        QTest::mouseClick(champ->boutonDeroulant(), Qt::LeftButton);
        ASSERT_TRUE(champ->popup()->isVisible());
    }
    static double dh(int a, int m, int j, int h, int mn)
    {
        return versDateTime(QDateTime(QDate(a, m, j), QTime(h, mn)));
    }
};

TEST_F(Champ, ANewFieldHoldsNowAndTheMonthGridFollowsTodayUntilADateIsSet)
{
    // The field drops the seconds, so it can read up to 59 seconds before the real time; the lower
    // bound leaves a minute for that.
    const QDateTime avant = QDateTime::currentDateTime().addSecs(-60);
    TComboDateHeure nouveau;
    const QDateTime apres = QDateTime::currentDateTime();
    EXPECT_GE(nouveau.dateHeureQt(), avant);
    EXPECT_LE(nouveau.dateHeureQt(), apres);
    EXPECT_EQ(nouveau.dateHeureQt().time().second(), 0);
    EXPECT_NE(nouveau.text(), "(non défini)");

    // A grid left on today is on the new day after midnight.
    TMonCalendrier grille;
    QDate jour(2026, 12, 31);
    // Captured by reference, so changing `jour` below plays the passing of midnight.
    grille.aujourdhui = [&jour] { return jour; };
    EXPECT_EQ(grille.CalendarDate(), QDate(2026, 12, 31));
    jour = QDate(2027, 1, 1);
    EXPECT_EQ(grille.CalendarDate(), QDate(2027, 1, 1));
    EXPECT_EQ(grille.Year(), 2027);
    // A date set stays, whatever the day; so does every date without UseCurrentDate.
    grille.setCalendarDate(QDate(2027, 3, 2));
    jour = QDate(2027, 1, 2);
    EXPECT_EQ(grille.CalendarDate(), QDate(2027, 3, 2));
    TMonCalendrier fixe;
    fixe.UseCurrentDate = false;
    // This "today" is tomorrow, so reading the real date back proves that the grid used the date
    // stored at its construction and did not ask for today.
    fixe.aujourdhui = [] { return QDate::currentDate().addDays(1); };
    EXPECT_EQ(fixe.CalendarDate(), QDate::currentDate());
}

TEST_F(Champ, AnEmptyFieldOpensOnTodayAtMidnightAndEscapeChangesNothing)
{
    champ->setDateHeure(0);
    EXPECT_EQ(champ->text(), "(non défini)");
    ouvre(0);
    EXPECT_EQ(modifs, 1);  // raised on opening, as the form expects
    EXPECT_DOUBLE_EQ(panneau()->Date(), dh(2026, 12, 14, 0, 0));
    EXPECT_EQ(panneau()->labelHeure()->text(), "00:00");
    EXPECT_EQ(panneau()->labelDate()->text(), "14 déc. 2026");
    QTest::keyClick(panneau()->calendrier(), Qt::Key_Escape);
    EXPECT_TRUE(champ->popup()->affiche());  // the answer crosses through the event loop
    QApplication::processEvents();
    EXPECT_FALSE(champ->popup()->isVisible());
    // The 0 delivered for a cancel is a signal, not a date to store; the panel's today at midnight
    // must not reach the field either.
    EXPECT_EQ(champ->DateHeure(), 0.0);
    EXPECT_EQ(annules, 1);
    EXPECT_EQ(modifs, 1);
}

TEST_F(Champ, AClickOutsideThePopupIsACancel)
{
    ouvre(dh(2026, 3, 2, 8, 0));
    // Moves the panel to 2 April without touching the field, so the checks below can tell a cancel
    // from a validation.
    panneau()->bouton("Mois suivant")->click();
    // What Qt does to a pop-up when the user clicks elsewhere.
    champ->popup()->hide();
    QApplication::processEvents();
    EXPECT_EQ(annules, 1);
    EXPECT_EQ(champ->text(), "02/03/2026 08:00");
    // The drop-down button opens it again.
    QTest::mouseClick(champ->boutonDeroulant(), Qt::LeftButton);
    EXPECT_TRUE(champ->popup()->isVisible());
    // Reopening starts from the field's date, not from the April date left in the panel.
    EXPECT_EQ(panneau()->calendrier()->CalendarDate(), QDate(2026, 3, 2));
}

TEST_F(Champ, KeysMoveTheDayAndEnterValidates)
{
    ouvre(dh(2026, 1, 31, 14, 30));
    TMonCalendrier* grille = panneau()->calendrier();
    QTest::keyClick(grille, Qt::Key_Right);
    EXPECT_EQ(grille->CalendarDate(), QDate(2026, 2, 1));
    QTest::keyClick(grille, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(grille->CalendarDate(), QDate(2026, 1, 31));
    // Sent to the pop-up, not the grid: the keys must work whichever of them has the focus. 31
    // January is cut to 28 February.
    QTest::keyClick(champ->popup(), Qt::Key_PageDown);
    EXPECT_EQ(grille->CalendarDate(), QDate(2026, 2, 28));
    QTest::keyClick(champ->popup(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(grille->CalendarDate(), QDate(2027, 2, 28));
    QTest::keyClick(grille, Qt::Key_T);
    EXPECT_EQ(grille->CalendarDate(), QDate(2026, 12, 14));
    QTest::keyClick(grille, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(champ->popup()->isVisible());
    // The keys moved the day alone; the time is still the 14:30 it was opened with.
    EXPECT_EQ(champ->text(), "14/12/2026 14:30");
    // One from opening and one from validating.
    EXPECT_EQ(modifs, 2);
}

TEST_F(Champ, StepButtonsAndAClickOnTheNextMonthsDay)
{
    ouvre(dh(2026, 12, 31, 23, 59));
    panneau()->bouton("Minute suivante")->click();
    // The minute step wraps the clock to 0:00 and its day shift moves the grid into the next year.
    // The hour step below brings both back.
    EXPECT_DOUBLE_EQ(panneau()->Date(), dh(2027, 1, 1, 0, 0));
    panneau()->bouton("Heure précédante")->click();
    EXPECT_DOUBLE_EQ(panneau()->Date(), dh(2026, 12, 31, 23, 0));
    panneau()->bouton("Mois précédant")->click();
    EXPECT_EQ(panneau()->calendrier()->CalendarDate(), QDate(2026, 11, 30));
    panneau()->bouton("Année suivante")->click();
    EXPECT_EQ(panneau()->calendrier()->CalendarDate(), QDate(2027, 11, 30));
    // November 2027: Monday 1st; the last row ends in December.
    TMonCalendrier* grille = panneau()->calendrier();
    // Row 6 begins 35 days after Monday 1 November, on 6 December, so its last column is Sunday
    // the 12th.
    EXPECT_EQ(grille->texteCellule(6, 6), "12");
    // The weekend colour wins over the grey of the other month. Saturday the 11th stays grey,
    // because `Weekends` holds only 0, Sunday, by default.
    EXPECT_EQ(grille->couleurTexte(6, 6), grille->WeekendColor);
    EXPECT_EQ(grille->couleurTexte(5, 6), grille->AutreMoisColor);
    // Clicking a grey day selects it, which also turns the grid to its month.
    QTest::mouseClick(grille, Qt::LeftButton, {}, grille->rectCellule(5, 6).center());
    EXPECT_EQ(grille->CalendarDate(), QDate(2027, 12, 11));
    EXPECT_EQ(grille->texteCellule(0, 0), "lun.");
    panneau()->boutonMaintenant()->click();
    EXPECT_DOUBLE_EQ(panneau()->Date(), dh(2026, 12, 14, 10, 42));
    // With Monday first, December 2026 starts its grid on 30 November, which puts Monday the 14th
    // in column 0 of row 3.
    EXPECT_EQ(grille->couleurTexte(0, 3), QColor(Qt::blue));  // today
    panneau()->boutonAnnuler()->click();
    QApplication::processEvents();
    EXPECT_EQ(annules, 1);
}

TEST_F(Champ, DraggingTheMinuteHandPastTwelveMovesToTheNextDay)
{
    ouvre(dh(2026, 12, 31, 23, 55));
    TMonHorloge* horloge = panneau()->horloge();
    const double d = horloge->width();
    const QPointF c(d / 2, d / 2);
    // At 80% of its length the point lies well along the minute hand, away from the centre, where
    // a press grabs nothing.
    const double l = LongueurAiguilleMinute(d) * 0.8;
    const auto point = [&](double degres) {
        // Sine and cosine measure from 3 o'clock, hence the 90 degrees taken off to count from 12.
        const double r = (degres - 90) * M_PI / 180;
        return (c + QPointF(std::cos(r) * l, std::sin(r) * l)).toPoint();
    };
    // 55 minutes times 6 degrees is 330, where the minute hand stands on opening.
    QTest::mousePress(horloge, Qt::LeftButton, {}, point(330));
    EXPECT_EQ(horloge->saisie(), Aiguille::Minute);
    QTest::mouseMove(horloge, point(350));
    // The release point counts as a last move. From about minute 58 the hand lands on 5, which
    // passes 12 at 23 hours and so changes the day.
    QTest::mouseRelease(horloge, Qt::LeftButton, {}, point(33));
    EXPECT_DOUBLE_EQ(panneau()->Date(), dh(2027, 1, 1, 0, 5));
    panneau()->boutonValider()->click();
    QApplication::processEvents();
    EXPECT_EQ(champ->text(), "01/01/2027 00:05");
}

TEST_F(Champ, ABigPickerForFingersAndPicturesForReview)
{
    ouvre(dh(2026, 12, 14, 9, 20));
    const QString dossier = qEnvironmentVariable("VELT_BUILD_DIR");
    // The result of `save` is not checked, so a picture that cannot be written does not fail the
    // test.
    champ->popup()->grab().save(QDir(dossier).filePath("selecteur-date-heure.png"));
    TComboDateHeure grand(nullptr, 2.0);
    grand.resize(360, 44);
    grand.setDateHeure(dh(2026, 12, 14, 9, 20));
    TCustomDateHeure* p = grand.popup()->panneau();
    // Twice `tailleStandard()`, 298 by 140.
    EXPECT_EQ(p->size(), QSize(596, 280));
    EXPECT_GE(p->boutonValider()->height(), 40);
    EXPECT_GE(p->bouton("Minute suivante")->height(), 32);
    // This pop-up is never opened, so the panel has to be given the field's date by hand before
    // its picture is taken.
    p->setDate(grand.DateHeure());
    p->grab().save(QDir(dossier).filePath("selecteur-date-heure-x2.png"));
}

}  // namespace
