// The calendar windows on the demo database, and the week view's drawing.
#include "fenetrescalendrier.h"
#include "visucalendrier.h"

#include "core/dates.h"
#include "dateheurewidgets.h"
#include "db/dataset.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"
#include "testing/suitedemo.h"
#include "ui/saisie/controles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace velt;
using namespace velt::calendriers;

namespace {

QString capture(const QString& nom)
{
    return QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(nom + QStringLiteral(".png"));
}

// Day 0 is Sunday 13 December 2026, the start of the week these tests use; 7 is the Sunday after.
TDateTime instant(int jour, int heure, int minute = 0)
{
    return versDateTime(QDateTime(QDate(2026, 12, 13).addDays(jour), QTime(heure, minute)));
}

// --- the week view's drawing -------------------------------------------------------

TEST(Semaine, PeriodsThatDoNotJoinAreMarkedWhereThePreviousEnded)
{
    const QDate dimanche(2026, 12, 13);
    struct Cas {
        const char* nom;
        std::vector<PlageEquipe> plages;
        std::vector<TDateTime> marqueurs;
    };
    // The marker stands at the end of the previous period for a gap and for an overlap alike: when
    // the second team starts at 13:00 it is at 14:00, not at that start.
    const Cas cas[] = {
        {"06:00-14:00 then 14:00-22:00", {{instant(1, 6), instant(1, 14), 1}, {instant(1, 14), instant(1, 22), 2}}, {}},
        {"06:00-14:00 then 14:30-22:00",
         {{instant(1, 6), instant(1, 14), 1}, {instant(1, 14, 30), instant(1, 22), 2}},
         {instant(1, 14)}},
        {"two teams at once",
         {{instant(1, 6), instant(1, 14), 1}, {instant(1, 13), instant(1, 22), 2}},
         {instant(1, 14)}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const DessinSemaine d = CalculeSemaine(dimanche, c.plages);
        ASSERT_EQ(d.marqueurs.size(), c.marqueurs.size());
        for (std::size_t i = 0; i < d.marqueurs.size(); ++i) {
            // Times are fractions of a day: 1e-6 is less than a tenth of a second.
            EXPECT_NEAR(d.marqueurs[i], c.marqueurs[i], 1e-6);
        }
    }
    // At most five markers are kept.
    std::vector<PlageEquipe> trous;
    // Hours 0-1, 2-3 and so on to 14-15 leave seven gaps, more than the limit.
    for (int i = 0; i < 8; ++i) {
        trous.push_back({instant(1, i * 2), instant(1, i * 2 + 1), 1});
    }
    EXPECT_EQ(CalculeSemaine(dimanche, trous).marqueurs.size(), 5u);
}

TEST(Semaine, ANightShiftIsDrawnToMidnightAndFromMidnightInItsTeamsLane)
{
    const QDate dimanche(2026, 12, 13);
    // Team 2 takes lane 2; team 5 also falls on 2 and moves to 0; team 3 falls on 0, now taken,
    // and moves to 1. The first period gives one piece, the second two, as it crosses midnight,
    // and the third one, since its second half lies on day 7.
    const DessinSemaine d = CalculeSemaine(
        dimanche,
        {{instant(1, 13), instant(1, 21), 2}, {instant(1, 21), instant(2, 5), 5}, {instant(6, 21), instant(7, 5), 3}});
    ASSERT_EQ(d.blocs.size(), 4u);  // the Saturday night's Sunday morning is the next week's
    EXPECT_EQ(d.blocs[0].jour, 1);
    EXPECT_EQ(d.blocs[0].voie, 2);
    // Team 5 is in lane 2 too: the previous period took it, it goes to the next.
    EXPECT_EQ(d.blocs[1].voie, 0);
    EXPECT_EQ(d.blocs[1].jour, 1);
    EXPECT_DOUBLE_EQ(d.blocs[1].heureDebut, 21);
    EXPECT_DOUBLE_EQ(d.blocs[1].heureFin, 24);
    EXPECT_EQ(d.blocs[2].jour, 2);
    EXPECT_DOUBLE_EQ(d.blocs[2].heureDebut, 0);
    EXPECT_NEAR(d.blocs[2].heureFin, 5, 1e-6);
    EXPECT_EQ(d.blocs[1].couleur, 5);
    // Colours are 0x00BBGGRR, so this one is red.
    EXPECT_EQ(CouleurEquipe(5), 0x0000FFu);
    EXPECT_EQ(d.blocs[3].jour, 6);
    // The week runs from its Sunday.
    EXPECT_EQ(DimancheDeLaSemaine(QDate(2026, 12, 16)), dimanche);
    EXPECT_EQ(DimancheDeLaSemaine(dimanche), dimanche);
}

// The number changes on a Monday, not on 1 January: Friday 1 and Sunday 3 January 2027 still count
// with the old year, Monday 4 January opens week 1, and Monday 31 December 2029 is already in week
// 1.
TEST(Semaine, WeekNumbersAtTheYearsEdges)
{
    EXPECT_EQ(QDate(2027, 1, 1).dayOfWeek(), 5);  // a Friday
    EXPECT_EQ(NumeroSemaine(QDate(2027, 1, 1)), 52);
    EXPECT_EQ(NumeroSemaine(QDate(2027, 1, 3)), 52);
    EXPECT_EQ(NumeroSemaine(QDate(2027, 1, 4)), 1);
    EXPECT_EQ(QDate(2029, 12, 31).dayOfWeek(), 1);  // a Monday
    EXPECT_EQ(NumeroSemaine(QDate(2029, 12, 31)), 1);
}

// The result is a fraction of a day, so 06:30 is 6.5 / 24. Text that is no time gives 0, which is
// also midnight: a caller cannot tell the two apart.
TEST(Semaine, TimesAreTypedHoursAndMinutes)
{
    EXPECT_DOUBLE_EQ(HeureSaisie("06:30"), 6.5 / 24);
    EXPECT_DOUBLE_EQ(HeureSaisie("7:15"), 7.25 / 24);
    EXPECT_DOUBLE_EQ(HeureSaisie("25:99"), 0);
    EXPECT_DOUBLE_EQ(HeureSaisie(":"), 0);
}

// --- the windows ----------------------------------------------------------------

class Calendriers : public test::SuiteDemo<Calendriers> {
protected:
    void SetUp() override
    {
        // The base class goes first: the connection used below comes from it.
        SuiteDemo::SetUp();
        droits.ChargeDroits({{"*", 31}}, [](const QString&) { return 31; });
        // The services keep the addresses of fixture members, so a window must not outlive its
        // test.
        services.connexion = &connexion;
        services.interface = &ui;
        services.nouvelleCle = [this](const QString& table) { return connexion.generateur("GEN_" + table); };
        services.peutOuvrir = [](const QString&) { return true; };
    }
    // Applies the rights before opening the data, then waits until the window is really on screen.
    // The checks are EXPECT because ASSERT needs a function that returns void.
    template <typename F>
    F* montre(F* f)
    {
        EXPECT_TRUE(f->appliqueDroits(droits));
        f->ouvre();
        f->resize(1024, 700);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        return f;
    }
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    void execute(const QString& sql) { connexion.executeImmediat(sql); }
    // A value chosen in a look-up, as a click does.
    static void choisit(saisie::TListeRecherche* l, const QVariant& valeur)
    {
        // The list is filled first, since findData only finds rows already loaded.
        l->charge();
        const int i = l->findData(valeur);
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_GE(i, 0);
        l->setCurrentIndex(i);
        // Qt emits activated for a user's choice, not for setCurrentIndex, so it is emitted by
        // hand for the window to react.
        Q_EMIT l->activated(i);
    }

    // Stands for the user: `reponses` gives the answers in advance, `questions` and `messages`
    // keep what was asked and said.
    test::InterfaceGestionTest ui;
    saisie::TDroitsFenetres droits;
    ServicesCalendrier services;
};

// The warning depends on the number of rows when the window closes. With one row it asks and the
// answer decides; with two it closes without asking.
TEST_F(Calendriers, AWeekOfOneRowWarnsOnCloseAndTwoRowsCloseSilently)
{
    // Machine 105 keeps one change point of its three.
    execute("DELETE FROM SP_CAL_POSTE WHERE N_POSTE = 105 AND C_JOUR <> 2");
    int recharges = 0;
    auto f = std::make_unique<TFormCalendrier>(parametres, services, 105, 1, QStringLiteral("Presse 5"));
    f->rechargePlanning = [&recharges] { ++recharges; };
    montre(f.get());
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Calendrier du poste \"Presse 5\""));
    EXPECT_EQ(f->dataset().RecordCount(), 1);
    EXPECT_EQ(f->heure()->text(), QStringLiteral("05:00"));
    ui.reponses = {false};
    f->close();
    EXPECT_EQ(ui.questions.value(0), QStringLiteral("Attention : il n'y a qu'un état défini pour cette machine. Celà "
                                                    "risque de poser des problèmes.\n\rFermer cette fenêtre ?"));
    EXPECT_TRUE(f->isVisible());  // "no" keeps it open

    // A second change point: Saturday from a time that does not read as one.
    ASSERT_TRUE(f->gestion().Ajouter());
    choisit(f->liste("C_JOUR"), 7);
    choisit(f->liste("C_ETAT_CAL"), 2);
    // The record is still accepted: this text is stored as midnight, and the field must then show
    // 00:00 instead of what was typed.
    f->heure()->setText("25:99");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = 105").toInt(), 2);
    EXPECT_EQ(lit("SELECT CAST(H_DEBUT AS VARCHAR(13)) FROM SP_CAL_POSTE WHERE N_POSTE = 105 AND C_JOUR = 7")
                  .toString()
                  .left(5),
              QStringLiteral("00:00"));
    EXPECT_EQ(f->heure()->text(), QStringLiteral("00:00"));  // what was stored, shown
    EXPECT_EQ(recharges, 1);                                 // two rows: the board reads them
    f->grab().save(capture("calendrier-hebdomadaire"));
    // The first question is still recorded; it is cleared so that an empty list proves a silent
    // close.
    ui.questions.clear();
    f->close();
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_FALSE(f->isVisible());

    // Empty fields are refused with the one message.
    auto g = std::make_unique<TFormCalendrier>(parametres, services, 105, 1, QStringLiteral("Presse 5"));
    montre(g.get());
    ui.messages.clear();
    ASSERT_TRUE(g->gestion().Ajouter());
    // The colon can remain in an empty field, so it is removed before the check.
    EXPECT_TRUE(g->heure()->text().remove(u':').isEmpty());  // not the previous record's time
    EXPECT_FALSE(g->gestion().Valider());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Tous les champs sont obligatoire."));
    // The day and the state alone: the time is still missing.
    choisit(g->liste("C_JOUR"), 4);
    choisit(g->liste("C_ETAT_CAL"), 1);
    ui.messages.clear();
    EXPECT_FALSE(g->gestion().Valider());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Tous les champs sont obligatoire."));
    // Leaves the insertion before the window is destroyed.
    g->gestion().Annuler();
}

// The copies asked for are pairs of a machine and a number of days after the start. The test
// builds them from the ticked days, then from a ticked machine, and counts the rows stored by a
// single validation.
TEST_F(Calendriers, ASpecialPeriodIsCopiedToTheTickedMachinesAndDaysInOneGo)
{
    auto f = std::make_unique<TFormCalendrierSpecif>(parametres, services, 102, 1, true, QStringLiteral("Presse 2"));
    montre(f.get());
    const int avant = lit("SELECT COUNT(*) FROM SP_CAL_PART_POSTE").toInt();
    ASSERT_TRUE(f->gestion().Ajouter());
    EXPECT_FALSE(f->panneauCopie()->isHidden());
    EXPECT_GE(f->machines()->count(), 5);
    // No machine may start ticked, or a plain insertion would be copied without being asked.
    for (int i = 0; i < f->machines()->count(); ++i) {
        EXPECT_EQ(f->machines()->item(i)->checkState(), Qt::Unchecked);
    }
    // Monday 21/12/2026 08:00-12:00; the start fills an empty end.
    const TDateTime lundi8 = versDateTime(QDateTime(QDate(2026, 12, 21), QTime(8, 0)));
    f->choisitDebut(lundi8);
    EXPECT_DOUBLE_EQ(f->fin()->DateHeure(), lundi8);
    // An end equal to its start is refused.
    choisit(f->liste("C_ETAT_CAL"), 2);
    ui.messages.clear();
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Le début de la période doit être avant sa fin."));
    f->choisitFin(lundi8 + 4.0 / 24);
    // Days count from Sunday as 1, so 4 is Wednesday and 6 is Friday.
    f->jour(4)->setChecked(true);  // Wednesday
    f->jour(6)->setChecked(true);  // Friday
    // From Monday 21 December, Wednesday is 2 days later and Friday 4. Machine 102 at 0 is absent:
    // that is the period being entered.
    EXPECT_EQ(f->copiesDemandees(lundi8), (QList<QPair<int, int>>{{102, 2}, {102, 4}}));
    for (int i = 0; i < f->machines()->count(); ++i) {
        if (f->machines()->item(i)->data(Qt::UserRole).toInt() == 104) {
            f->machines()->item(i)->setCheckState(Qt::Checked);
        }
    }
    // Machine 104 also gets day 0, the Monday itself, as the original belongs to machine 102.
    EXPECT_EQ(f->copiesDemandees(lundi8), (QList<QPair<int, int>>{{102, 2}, {102, 4}, {104, 0}, {104, 2}, {104, 4}}));
    f->grab().save(capture("calendrier-specifique-copie"));
    ui.reponses = {true};
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(ui.questions.value(0),
              QStringLiteral("Duppliquer ce calendrier sur les machines et/ou jours sélectionnés ?"));
    // The original plus the five copies.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_PART_POSTE").toInt(), avant + 6);
    // Day 4 from 21 December is the 25th, with the same hours as the original.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_PART_POSTE WHERE N_POSTE = 104 AND DH_DEBUT = '2026-12-25 08:00' AND "
                  "DH_FIN = '2026-12-25 12:00'")
                  .toInt(),
              1);
    EXPECT_TRUE(f->panneauCopie()->isHidden());
}

TEST_F(Calendriers, TheCopyDialogReplacesACalendarByAnotherMachinesButNeverItsOwn)
{
    // Machine 103 gets one more change point, so after the copy machine 101 must hold a row for
    // day 4 and a count of 4: the proof that its calendar was replaced.
    execute(
        "INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) VALUES (9001, 103, 4, "
        "'12:00', 2)");
    auto f = std::make_unique<TFormCalendrier>(parametres, services, 101, 1, QStringLiteral("Presse 1"));
    montre(f.get());
    int recharges = 0;
    f->rechargePlanning = [&recharges] { ++recharges; };
    // The callback drives the dialog and returns its result, which duplique hands back; no user is
    // needed.
    const int resultat = f->duplique([](QDialog& d) {
        auto& dialogue = static_cast<TFormDupliqueCalendrier&>(d);
        for (int i = 0; i < dialogue.machines()->count(); ++i) {
            // The machine being replaced is not offered as a source.
            EXPECT_NE(dialogue.machines()->item(i)->data(Qt::UserRole).toInt(), 101);
            if (dialogue.machines()->item(i)->data(Qt::UserRole).toInt() == 103) {
                dialogue.machines()->setCurrentRow(i);
            }
        }
        d.grab().save(capture("calendrier-duplication"));
        return dialogue.valide() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    });
    EXPECT_EQ(resultat, QDialog::Accepted);
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = 101").toInt(), 4);
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = 101 AND C_JOUR = 4").toInt(), 1);
    // The open window must show the copied rows without being reopened.
    EXPECT_EQ(f->dataset().RecordCount(), 4);
    EXPECT_EQ(recharges, 1);
    // Shown, nothing chosen: nothing copied, even with the keyboard's cursor on a machine.
    EXPECT_EQ(f->duplique([](QDialog& d) {
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        auto& dialogue = static_cast<TFormDupliqueCalendrier&>(d);
        dialogue.machines()->setFocus();
        // NoUpdate moves the current row without selecting it, so valide has to go by the
        // selection, not by the cursor.
        dialogue.machines()->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        return dialogue.valide() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    }),
              QDialog::Rejected);
    // The procedure itself refuses a copy onto the same machine.
    EXPECT_EQ(lit("SELECT BRESULT FROM SP_DUPLIQUE_CALENDRIER(101, 101)").toInt(), 0);
    // The refused copy has deleted nothing: the four rows are still there.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_CAL_POSTE WHERE N_POSTE = 101").toInt(), 4);
}

TEST_F(Calendriers, AStateStartsClosedAndATransparentOneHasNoColour)
{
    auto f = std::make_unique<TFormEtatCalendrier>(parametres, services);
    int recharges = 0;
    f->rechargePlanning = [&recharges] { ++recharges; };
    montre(f.get());
    f->grab().save(capture("etats-calendrier"));
    ASSERT_TRUE(f->gestion().Ajouter());
    // The test never enters an efficiency, so the 0 read back from the table below is this
    // starting value.
    EXPECT_EQ(f->dataset().valeur("EFFICACITE").toInt(), 0);
    f->champ("LIB_ETAT_CAL")->setText(QString());
    QTest::keyClicks(f->champ("LIB_ETAT_CAL"), "Maintenance");
    choisit(f->liste("MOTIF"), kMotifTransparent);
    // isHidden tells that this parent was itself hidden; isVisible would also be false because of
    // a hidden window around it.
    EXPECT_TRUE(f->controle("COULEUR")->parentWidget()->isHidden());
    f->grab().save(capture("etat-calendrier-transparent"));
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT EFFICACITE FROM SP_ETAT_CAL WHERE LIB_ETAT_CAL = 'Maintenance'").toInt(), 0);
    EXPECT_EQ(lit("SELECT LIB_MOTIF FROM SP_VUEETAT_CAL WHERE LIB_ETAT_CAL = 'Maintenance'").toString(),
              QStringLiteral("Transparent"));
    EXPECT_EQ(recharges, 1);
    // A state a calendar uses is not deleted.
    ASSERT_TRUE(f->gestion().LocateCle("C_ETAT_CAL", 2));
    ui.messages.clear();
    EXPECT_FALSE(f->gestion().Supprimer());
    EXPECT_TRUE(ui.messages.value(0).startsWith("Suppression impossible : ")) << ui.messages.value(0).toStdString();
}

// The question comes with a change of hours, not of a label. Answering no makes Valider return
// false, and Annuler then drops the edit so that the next Modifier starts afresh.
TEST_F(Calendriers, TeamsWarnWhenTheirHoursChangeAndANightShiftRunsOverMidnight)
{
    auto f = std::make_unique<TFormEquipe>(parametres, services);
    montre(f.get());
    f->grab().save(capture("equipes"));
    ASSERT_TRUE(f->gestion().Modifier());
    f->champ("HF_EQUIPE")->setText(QString());
    QTest::keyClicks(f->champ("HF_EQUIPE"), "13:30");
    ui.reponses = {false};
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_TRUE(ui.questions.value(0).startsWith("Attention : si vous modifiez les heures des équipes déja existante"));
    f->gestion().Annuler();
    // A label alone changes without the question.
    ui.questions.clear();
    ASSERT_TRUE(f->gestion().Modifier());
    QTest::keyClicks(f->champ("LIB_EQUIPE"), " bis");
    EXPECT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_TRUE(ui.questions.isEmpty());

    // The demo's night team: Monday 21:00 to Tuesday 05:00.
    const QVariant fin =
        lit("SELECT FIRST 1 DTFIN FROM SP_LISTE_EQUIPES_PERIODE(1, '2026-12-14 00:00', "
            "'2026-12-15 00:00') WHERE ICODEEQUIPE = 3 ORDER BY DTDEBUT DESC");
    // The period asked for stops at midnight, yet the night shift comes back whole, ending at
    // 05:00 on the 15th.
    EXPECT_EQ(DateHeureDe(fin), QDateTime(QDate(2026, 12, 15), QTime(5, 0)));
    // A special day works with its day code's teams: a Monday made a holiday has none.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_LISTE_EQUIPES_PERIODE(1, '2026-12-21 06:00', '2026-12-21 20:00')").toInt(),
              2);
    // The same Monday and the same hours gave two teams just before; this row alone makes the
    // difference.
    execute("INSERT INTO SP_JOUR_PARTICULIER (DATE_JOUR, C_JOUR) VALUES ('2026-12-21', 8)");
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_LISTE_EQUIPES_PERIODE(1, '2026-12-21 06:00', '2026-12-21 20:00')").toInt(),
              0);

    auto jours = std::make_unique<TFormJourParticulier>(parametres, services);
    montre(jours.get());
    EXPECT_EQ(jours->dataset().RecordCount(), 3);
    ui.messages.clear();
    ASSERT_TRUE(jours->gestion().Ajouter());
    EXPECT_FALSE(jours->gestion().Valider());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Tous les champs sont obligatoire."));
    jours->gestion().Annuler();
    jours->grab().save(capture("jours-particuliers"));
}

// Follows the data from the database to the pixels: the week's number, the blocks, then the colour
// found in the picture.
TEST_F(Calendriers, TheWeekViewDrawsTheWorkshopsTeams)
{
    TFormVisuCalendrier f(parametres, connexion, ui);
    f.setDate(QDate(2026, 12, 16));
    ASSERT_TRUE(f.choisitAtelier(1));
    EXPECT_EQ(f.libelleSemaine()->text(), QStringLiteral("Semaine 51"));
    // Monday to Friday, three teams a day; the night runs into the next morning.
    EXPECT_EQ(f.dessin().blocs.size(), 15u + 5u);
    for (const BlocSemaine& b : f.dessin().blocs) {
        EXPECT_TRUE(b.jour >= 1 && b.jour <= 6) << b.jour;
        EXPECT_TRUE(b.jour <= 5 || (b.equipe == 3 && b.heureDebut == 0)) << b.jour;  // Saturday: Friday's night
    }
    // No marker: each period starts where the one before it ended, through the nights too.
    EXPECT_TRUE(f.dessin().marqueurs.empty());
    f.resize(1100, 420);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    f.grab().save(capture("semaine-equipes"));
    const QImage image = f.image(QSize(900, 400));
    // The geometry is built for the size of the same picture, or its coordinates would point
    // elsewhere.
    const GeometrieSemaine g(image.size());
    // Monday's night team, drawn after 21:00 in its colour.
    ASSERT_TRUE(std::any_of(f.dessin().blocs.begin(), f.dessin().blocs.end(),
                            [](const BlocSemaine& b) { return b.jour == 1 && b.equipe == 3 && b.voie == 0; }));
    // Day 1, 21 to 24 h, in lane 3 % 3 = 0, with colour and team 3. The pixel at 21.4 h is read
    // just after the block's start, halfway up.
    const QRect r = g.bloc({1, 21, 24, 0, 3, 3});
    // Colour 3 is 0xFFC000 in 0x00BBGGRR, hence red 0, green 0xC0 and blue 0xFF.
    EXPECT_EQ(image.pixelColor(g.x(21.4), r.center().y()), QColor(0x00, 0xC0, 0xFF));
}

}  // namespace
