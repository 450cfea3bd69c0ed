// The planning client's main window and options, offscreen on a real demo
// database: menus as the rights allow, the idle watch and the closing hour on
// the injected clock, the forced close, the options written and applied.
#include "core/horloge.h"
#include "core/terminaison.h"
#include "db/dataset.h"
#include "dbplanning.h"
#include "dm5.h"
#include "dmrapport.h"
#include "fenetreplanning.h"
#include "fenetrescalendrier.h"
#include "fermeture.h"
#include "formchargeplanning.h"
#include "formoption.h"
#include "formplanning.h"
#include "impression.h"
#include "impressionrapport.h"
#include "magasin.h"
#include "masterdata/formarticle.h"
#include "masterdata/referentiel.h"
#include "orders/creationof.h"
#include "orders/lier.h"
#include "orders/modifof.h"
#include "orders/ofessai.h"
#include "orders/ofs.h"
#include "orders/scinder.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "ui/couleurs.h"
#include "ui/demarrage.h"
#include "ui/saisie/controles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <optional>

#include <csignal>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::planning;

namespace {

// Builds the path of a test artefact, such as a screenshot or a PDF, under the directory named by
// VELT_BUILD_DIR. With the variable unset the directory part is empty, so the name resolves
// against the current directory. The result of saving the images is not checked: they are for a
// person to look at and do not decide a test.
QString capture(const char* nom) { return QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(QLatin1String(nom)); }

// Stands in for the user while a session opens: every message is kept instead of shown, so that
// demarre() can print them all when the connection fails.
class InterfaceSessionTest : public db::InterfaceSession {
public:
    void message(const QString& texte) override { messages.append(texte); }
    // Refuses to supply a login and leaves both strings untouched, so a session has to open with
    // the parameters it was given or fail. A real prompt would wait for an answer nobody gives.
    bool demandeIdentifiant(QString&, QString&) override { return false; }
    QStringList messages;
};

// Stands in for the user of the data windows. Warnings are collected, and creation failures are
// printed from this list by the end-to-end order test.
class InterfaceGestionTest : public saisie::InterfaceGestion {
public:
    void avertissement(const QString& texte) override { messages.append(texte); }
    // Answers no to every question, so a data window that asks for a confirmation takes the
    // refusal path in these tests.
    bool question(const QString&) override { return false; }
    QStringList messages;
};

// Table test of a pure function: start moment and closing hour in, next closing moment out. No
// window or database is involved, so a failure here points at the rule itself and not at the main
// window's timer.
TEST(Fermeture, ClosingMomentFollowsTheHour)
{
    // Dates are counted in days, with the time of day as the fraction: 07:00 on this Monday is
    // lundi + 7.0 / 24. Midnight is used as the base so that the cases can be written as plain
    // offsets.
    const TDateTime lundi = versDateTime(QDateTime(QDate(2026, 12, 14), QTime(0, 0)));
    struct Cas {
        double heureDepart;
        QTime fermeture;
        // A negative value marks the case where closing is disabled, and the loop then expects the
        // result to be exactly 0 and not an offset from Monday. The cases with an hour hold 5.0 /
        // 24 for today at 05:00 and 1 + 5.0 / 24 for tomorrow.
        double attendu;  // days after Monday 00:00, 0 for none
    };
    const Cas cas[] = {
        {7.0, QTime(5, 0), 1 + 5.0 / 24},  // 07:00 → tomorrow 05:00
        {4.0, QTime(5, 0), 5.0 / 24},      // 04:00 → today 05:00
        {5.0, QTime(5, 0), 1 + 5.0 / 24},  // exactly then: tomorrow
        {7.0, QTime(0, 0), -1},            // 0 disables
    };
    for (const Cas& c : cas) {
        const TDateTime m = MomentFermeture(lundi + c.heureDepart / 24, c.fermeture);
        if (c.attendu < 0) {
            EXPECT_EQ(m, 0);
        } else {
            // The tolerance of 1e-9 day is under a tenth of a millisecond. It absorbs the rounding
            // of the divisions by 24 while still telling today's closing from tomorrow's.
            EXPECT_NEAR(m, lundi + c.attendu, 1e-9) << c.heureDepart;
        }
    }
}

// Each case gives the watched windows, the current tick and the indexes expected back. The limit
// is 10 minutes for a window without the focus and 20 for the focused one. With t at 30 minutes, a
// window last touched 12 minutes ago is closed if unfocused and kept if focused; at 21 minutes
// both go.
TEST(Fermeture, IdleWindowsCloseLastFirst)
{
    const quint32 minute = 60000;
    const quint32 t = 30 * minute;
    struct Cas {
        // Each entry is the tick of the last activity, whether the window has the focus, and
        // whether it is exempt from closing. A tick of 0 means that the window has not been
        // counted yet, so it is left alone however large the difference to the current tick is.
        QVector<FenetreSurveillee> fenetres;
        quint32 tick;
        // Compared as an ordered list: {1, 0} is not the same as {0, 1}. Working from the highest
        // index down keeps the lower indexes valid if entries are removed on the way.
        QVector<int> attendu;
    };
    const Cas cas[] = {
        // untouched 12 minutes, not focused: closed; focused: kept until 20
        {{{t - 12 * minute, false, false}, {t - 12 * minute, true, false}}, t, {0}},
        {{{t - 21 * minute, false, false}, {t - 21 * minute, true, false}}, t, {1, 0}},
        {{{t - 9 * minute, false, false}}, t, {}},
        // never counted, or a window that never closes
        {{{0, false, false}, {t - 25 * minute, false, true}}, t, {}},
        // nothing before the machine ran ten minutes
        {{{1, false, false}}, 9 * minute, {}},
        // between 10 and 20 minutes of uptime the long limit is the short one
        {{{100, true, false}}, 15 * minute, {0}},
    };
    for (const Cas& c : cas) {
        // The last argument is the short limit in minutes. In the last case the focused window has
        // been idle for 15 minutes less 100 ms: that is below 20, but with only 15 minutes of
        // uptime the 10 minute limit applies to it as well, so index 0 is expected.
        EXPECT_EQ(FenetresAFermer(c.fenetres, c.tick, 10), c.attendu);
    }
}

// TickProlonge moves a window's activity tick forward just enough to leave it one minute before
// the idle limit, and leaves it alone if it has more. With a limit of 10 minutes the earliest tick
// it may return is t - 9 minutes, so a window idle for 9 minutes and 1 ms gains that one
// millisecond.
TEST(Fermeture, AWindowThatPrintsKeepsAMinuteBeforeIdleClosing)
{
    const quint32 minute = 60000;
    const quint32 t = 30 * minute;
    const struct {
        quint32 ouverture;
        quint32 attendu;
    } cas[] = {
        {t - 5 * minute, t - 5 * minute},  // five minutes left: untouched
        {t - 9 * minute, t - 9 * minute},  // exactly one minute left
        {t - 9 * minute - 1, t - 9 * minute},
        {t - 12 * minute, t - 9 * minute},  // past its limit already: one minute again
        {0, 0},                             // never counted
    };
    for (const auto& c : cas) {
        // The 0 case matters as much as the others: a window not counted yet must stay at 0, since
        // any other tick would start its idle time.
        EXPECT_EQ(TickProlonge(c.ouverture, t, 10), c.attendu) << c.ouverture;
    }
    // Never later than now, even when the limit is shorter than the minute.
    EXPECT_EQ(TickProlonge(t - 1000, t, 0), t);
}

// Common ground of the window tests. The temporary database is made once per suite and shared by
// its tests, whereas the settings profile, the clock, the session and the windows are new for each
// test. A test that writes to the database therefore has to put its changes back, while one that
// only changes settings does not.
class Coquille : public ::testing::Test {
protected:
    // Run once before the first test of a suite. PlanningOuvert inherits it, so that suite gets a
    // database of its own through the same static pointer; this works because the suites run one
    // after the other.
    static void SetUpTestSuite() { base = new test::BaseTemporaire(true); }
    static void TearDownTestSuite()
    {
        delete base;
        // Cleared so that the pointer does not keep the address of a deleted database between two
        // suites.
        base = nullptr;
    }
    void SetUp() override
    {
        // Has to come before the settings are opened: QSettings::setPath does not affect objects
        // that already exist. It sends the user settings to this test's temporary directory, so
        // tests start from defaults and leave the real profile of the account alone.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), true);
        dm = std::make_unique<Tdm5>(parametres, interfaceSession, horloge);
        // The identity is set before cree() opens the session in demarre(), as the lock helper
        // program does too.
        dm->setIdentite(QStringLiteral("POSTE-TEST"), QStringLiteral("planif"));
    }
    void TearDown() override
    {
        // The window is absent when demarre() failed before making it. Otherwise the forced close
        // comes first, since it asks nothing: an ordinary close may be refused or wait for an
        // answer.
        if (fenetre) {
            fenetre->fermetureForcee();
        }
        // The main window holds a reference to the data module, so it is destroyed before the
        // session is closed.
        fenetre.reset();
        dm->ferme();
    }
    // Opens the session for the given user, then builds and shows the main window with one data
    // window declared. The ASSERT macros return from this function only, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; without that a test would go on with a null window after a failed
    // connection.
    void demarre(const QString& utilisateur = QStringLiteral("SYSDBA"))
    {
        db::ParametresConnexion p = base->parametres();
        p.utilisateur = utilisateur;
        ASSERT_TRUE(dm->cree(&p, {})) << interfaceSession.messages.join('|').toStdString();
        // The last argument is the idle limit in minutes. The idle test depends on it: a window is
        // still open after 9 minutes and closed at 13.
        fenetre = std::make_unique<planning::TFormPrincipale>(parametres, *dm, interfaceGestion, horloge, 10);
        // Registers the window under its menu path without creating it. The factory runs when the
        // window is first asked for, and later requests get the same object back, as the first
        // test of this fixture checks.
        fenetre->declareFenetre("ActConfAteliers", "FormAtelier", {"&Configuration", "Machines"}, "&Ateliers",
                                [this]() -> saisie::TFormBase* {
                                    planning::ServicesFenetre services;
                                    services.connexion = &dm->connexion();
                                    services.interface = &interfaceGestion;
                                    auto* f = new TFormAtelier(parametres, services);
                                    // Rights are applied before the list is read. When they forbid
                                    // the window, nobody else owns it yet, so the factory deletes
                                    // it and returns null to say that there is nothing to show.
                                    if (!f->appliqueDroits(dm->droits())) {
                                        delete f;
                                        return nullptr;
                                    }
                                    f->ouvre();
                                    return f;
                                });
        fenetre->show();
        // Waits until the window system has really shown the window. Checks of size, focus or
        // visibility made before that could depend on timing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    }
    // The planning window on workshop 1, shown, its messages kept, every question answered yes.
    static void ouvrePlanning(TFormPlanning& planning, QStringList& messages, QSize taille)
    {
        // The three callbacks are replaced before the workshop is opened, because opening can
        // already report something and a real message box would block an offscreen test. The list
        // is held by reference, so it has to stay alive for as long as the window can still send a
        // message.
        planning.message = [&messages](const QString& m) { messages.append(m); };
        planning.question = [](const QString&) { return true; };
        planning.questionPlanning = [](const QString&) { return ReponsePlanning::Oui; };
        // The workshop is opened before the window is shown, so the first display already has a
        // board behind it and a failure to read it stops the helper here.
        ASSERT_TRUE(planning.ouvreAtelier(1));
        planning.resize(taille);
        planning.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&planning));
    }
    // Returns the titles of the top-level menus in display order, with the ampersand of their
    // keyboard shortcut still in them; the expected lists are written the same way.
    QStringList menus() const
    {
        QStringList noms;
        for (QAction* a : fenetre->menuBar()->actions()) {
            noms.append(a->text());
        }
        return noms;
    }

    static test::BaseTemporaire* base;
    QTemporaryDir profil;
    TParametres parametres;
    // The first value is the tick counter, 60 minutes in milliseconds, well past the ten minutes
    // of uptime before which no window is closed for idleness. The second is the date in days: its
    // fraction 0.3 is 07:12, so a closing hour of 05:00 falls on the next day, 21 h 48 min later.
    // Time moves only when a test calls avance().
    HorlogeManuelle horloge{60 * 60000, 46000.3};
    InterfaceSessionTest interfaceSession;
    InterfaceGestionTest interfaceGestion;
    std::unique_ptr<Tdm5> dm;
    // Declared after the data module, the settings and the clock it refers to. Members are
    // destroyed in reverse order, so the window goes first even if TearDown did not run to its
    // end.
    std::unique_ptr<planning::TFormPrincipale> fenetre;
};
test::BaseTemporaire* Coquille::base = nullptr;

// The session started and the planning window open on workshop 1 at 1280x800,
// its messages kept and every question answered yes.
class PlanningOuvert : public Coquille {
protected:
    void SetUp() override
    {
        // The base version is called explicitly, as this override replaces it: it prepares the
        // profile, the settings and the data module that demarre() needs.
        Coquille::SetUp();
        // Stops here if the session did not open, before a planning window is built on it.
        ASSERT_NO_FATAL_FAILURE(demarre());
        fenetrePlanning = std::make_unique<TFormPlanning>(parametres, *dm);
        ASSERT_NO_FATAL_FAILURE(ouvrePlanning(*fenetrePlanning, messagesPlanning, QSize(1280, 800)));
    }
    void TearDown() override
    {
        // The planning window goes first: it refers to the data module that the base version
        // closes, and its message callback writes into messagesPlanning.
        fenetrePlanning.reset();
        Coquille::TearDown();
    }
    std::unique_ptr<TFormPlanning> fenetrePlanning;
    QStringList messagesPlanning;
};

// Checks the main window as a full-rights user finds it: menus, size, closing moment, event
// registration and the single creation of a data window.
TEST_F(Coquille, MenusOfferOnlyWhatExistsAndTheRightsAllow)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    // Only menus that have something declared under them are shown. The configuration menu is here
    // because demarre() declared the workshop window in it.
    EXPECT_EQ(menus(), QStringList({"&Fichier", "&Configuration", "&Outils", "&Aide"}));
    ASSERT_NE(fenetre->action("ActConfAteliers"), nullptr);
    EXPECT_TRUE(fenetre->action("ActConfAteliers")->isEnabled());
    // The window spans the available width of the screen but is never narrower than 900: a screen
    // 800 wide gives 900, one 1920 wide gives 1920. It is a low strip, 125 high, under which the
    // other windows have room.
    EXPECT_EQ(fenetre->width(), std::max(900, fenetre->screen()->availableGeometry().width()));
    EXPECT_EQ(fenetre->height(), 125);
    // A fresh profile has no closing hour of its own, so the default of 05:00 is expected,
    // computed from the injected clock and not from the system's.
    EXPECT_EQ(fenetre->momentFermeture(), MomentFermeture(horloge.maintenant(), QTime(5, 0)));
    EXPECT_TRUE(dm->evenementsEnregistres());
    fenetre->grab().save(capture("tremolan-principale.png"));
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    saisie::TFormBase* ateliers = fenetre->fenetre("FormAtelier");
    ASSERT_NE(ateliers, nullptr);
    EXPECT_TRUE(fenetre->ouvre("FormAtelier"));
    EXPECT_EQ(fenetre->fenetre("FormAtelier"), ateliers);  // created once
}

// Starts with a user who may look but not change, then raises and removes the right from another
// connection while the window is open. The window and the menus have to follow without a restart.
TEST_F(Coquille, AReadOnlyUserSeesTheWindowButCannotChangeIt)
{
    ASSERT_NO_FATAL_FAILURE(demarre(QStringLiteral("LECTURE")));
    EXPECT_EQ(dm->utilisateur(), QStringLiteral("LECTURE"));
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    auto* ateliers = static_cast<TFormAtelier*>(fenetre->fenetre("FormAtelier"));
    EXPECT_FALSE(ateliers->gestion().actif(saisie::Bouton::Ajouter));
    // The call is tried as well as the button state: a shortcut or another caller could reach
    // Modifier() without the button, and it has to refuse by itself.
    EXPECT_FALSE(ateliers->gestion().Modifier());
    // A rights change in the database reaches the open window and the menus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dm->evenementsPrets(); }, 10000));
    // A connection of its own, so that the change arrives at the session under test through the
    // database event and not through shared state. The wait above comes first because a change
    // made before the listener is ready would go unnoticed.
    db::Connexion admin;
    admin.ouvre(base->parametres());
    // UPDATE OR INSERT with MATCHING works whether or not the user already has a row for this
    // window. The value 5 allows modifying but not adding, which the next two checks tell apart.
    admin.executeImmediat(
        "UPDATE OR INSERT INTO SP_DROITS (UTILISATEUR, FENETRE, DROITS) VALUES ('LECTURE', "
        "'FormAtelier', 5) MATCHING (UTILISATEUR, FENETRE)");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ateliers->gestion().actif(saisie::Bouton::Modifier); }, 10000));
    EXPECT_FALSE(ateliers->gestion().actif(saisie::Bouton::Ajouter));
    admin.executeImmediat("UPDATE SP_DROITS SET DROITS = 0 WHERE UTILISATEUR = 'LECTURE' AND FENETRE = 'FormAtelier'");
    // Without any right left, the menu entry is disabled and the window already open is hidden
    // too; disabling the entry alone would leave the list on screen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fenetre->action("ActConfAteliers")->isEnabled(); }, 10000));
    EXPECT_FALSE(ateliers->isVisible());
    // The database is shared by the whole suite, so the row is removed for the tests that follow.
    admin.executeImmediat("DELETE FROM SP_DROITS WHERE UTILISATEUR = 'LECTURE' AND FENETRE = 'FormAtelier'");
}

// Types into a data window, lets the idle limit pass on the manual clock, and checks that the
// window closes and the typing is dropped.
TEST_F(Coquille, IdleWindowsCloseOnTheClockAndTheirEditsAreDropped)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    auto* ateliers = static_cast<TFormAtelier*>(fenetre->fenetre("FormAtelier"));
    ASSERT_TRUE(ateliers->gestion().saisitTexte(1, "Jamais écrit"));
    // Moves the focus away so that the short limit of 10 minutes applies. With the focus the
    // window would have 20 minutes and would survive the 13 reached below.
    fenetre->activateWindow();  // another window has the focus
    horloge.avance(9 * 60000);
    // The tick is called by hand because advancing the manual clock does not make Qt's timers
    // fire. After 9 minutes the window stays; 4 more make 13, past the limit of 10.
    fenetre->tickFermeture();
    EXPECT_TRUE(ateliers->isVisible());
    horloge.avance(4 * 60000);
    fenetre->tickFermeture();
    EXPECT_FALSE(ateliers->isVisible());
    EXPECT_FALSE(ateliers->enEdition());
    // Opened again, it reads the list again: the typing was dropped, not written.
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    // Back to plain browsing on the stored name: reopening neither resumes the edit nor shows the
    // typed text, and the database still holds the old value.
    EXPECT_EQ(ateliers->gestion().Etat(), saisie::TTypeEtat::teDeplacement);
    EXPECT_EQ(ateliers->dataset().valeur("LIB_ATELIER").toString(), QStringLiteral("Injection"));
}

// Two ways to end without an answer from the user: the closing hour reached on the clock, then the
// close order sent to this station by name.
TEST_F(Coquille, TheClosingHourAndTheForcedCloseEndWithoutAsking)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    // Turns the remaining days into milliseconds and adds a second, so that the truncation by the
    // cast cannot stop just short of the hour. From 07:12 to 05:00 this is 21.8 hours: 78,480,000
    // + 1,000 ms, which fits easily in 32 bits.
    horloge.avance(static_cast<quint32>((fenetre->momentFermeture() - horloge.maintenant()) * 86400000.0) + 1000);
    fenetre->tickFermeture();
    EXPECT_TRUE(fenetre->fermetureForceeDemandee());
    EXPECT_FALSE(fenetre->isVisible());
    // Closed but not destroyed: the data window can still be looked up by its name after the main
    // window has been hidden.
    EXPECT_FALSE(fenetre->fenetre("FormAtelier")->isVisible());

    // The window is released before the session it refers to, and a new data module replaces the
    // closed one. The clock now stands just after 05:00, so the second window gets a closing
    // moment almost a day away and cannot close for that reason during the rest of the test.
    fenetre.reset();
    dm->ferme();
    dm = std::make_unique<Tdm5>(parametres, interfaceSession, horloge);
    ASSERT_NO_FATAL_FAILURE(demarre());
    // The alert is handed straight to the data module, without a database round trip. Its name
    // carries the station number, which is read after the new session has started, so the order
    // concerns this station.
    dm->alerte(QStringLiteral("SP_FERMER_PLANNING_%1").arg(dm->numeroPoste()));
    // Waits up to two seconds with the event loop running, since the close need not happen inside
    // the alert call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fenetre->isVisible(); }, 2000));
}

// Follows the options window through its life on an empty profile: defaults shown and written, a
// typed and a chosen colour, the apply, and an invalid value that stops it.
TEST_F(Coquille, OptionsShowTheDefaultsAndApplyWhatWasChosen)
{
    // Needs only the settings, so no session is opened. The fixture's TearDown copes with the
    // missing main window.
    TFormOption options(parametres);
    // A fresh profile shows the defaults and writes them.
    EXPECT_EQ(options.champCouleur("CouleurPasse")->text(), QStringLiteral("12632256"));
    EXPECT_EQ(options.champCouleur("CouleurObligatoire")->text(), QStringLiteral("65280"));
    // Flushes the settings so that the checks below look at what was written.
    parametres.synchronise();
    EXPECT_TRUE(parametres.existe("Init", "CouleurOFRetard"));
    // The default passed here is 0, so reading 7 proves that the value was really stored and does
    // not come from the fallback.
    EXPECT_EQ(parametres.LitEntier("Init", "FontePlanningTaille", 0), 7);
    EXPECT_FALSE(options.caseSoldes()->isChecked());
    EXPECT_FALSE(options.boutonAppliquer()->isEnabled());
    options.resize(options.sizeHint());
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    options.grab().save(capture("tremolan-options.png"));

    // Typing a number repaints the swatch only; choosing enables the buttons.
    options.champCouleur("CouleurPasse")->setText("255");
    EXPECT_FALSE(options.boutonAppliquer()->isEnabled());
    // Colours are stored as one number with red in the low byte: 255 is pure red, 65280 (0x00FF00)
    // green and 12632256 (0xC0C0C0) a light grey. Read as the usual RRGGBB, 255 would give blue,
    // which is what this check rules out.
    EXPECT_EQ(options.champCouleur("CouleurPasse")->palette().color(QPalette::Base), QColor(255, 0, 0));
    // 65535 is 0x00FFFF: red and green at full, so yellow. Unlike the typed text above, a choice
    // made this way enables the Apply button.
    options.choisitCouleur("CouleurFutur", 65535);
    EXPECT_TRUE(options.boutonAppliquer()->isEnabled());
    options.caseSoldes()->setChecked(true);
    bool soldes = false;
    // The callback is told whether the option on ended orders changed, since that option changes
    // which orders are read and not just how they are drawn.
    options.surApplique = [&](bool change) { soldes = change; };
    options.boutonAppliquer()->click();
    EXPECT_TRUE(soldes);
    // The typed colour is saved together with the chosen one: the apply takes the content of the
    // fields, even where typing alone had not enabled the button.
    EXPECT_EQ(parametres.LitEntier("Init", "CouleurPasse", 0), 255);
    EXPECT_EQ(parametres.LitEntier("Init", "CouleurFutur", 0), 65535);
    // The setting says the opposite of the box: a ticked box shows the ended orders and stores
    // false under a name that means they are left out. The fallback here is true, so false can
    // only come from the file.
    EXPECT_FALSE(parametres.LitBooleen("Init", "OFSoldeSupprime", true));
    EXPECT_FALSE(options.boutonAppliquer()->isEnabled());

    // A colour that is not a number stops the apply.
    QStringList messages;
    options.message = [&](const QString& m) { messages.append(m); };
    options.champCouleur("CouleurFutur")->setText("bleu");
    // The text has to be a number. The apply reports failure and gives exactly one message, so a
    // single wrong field does not bring up a series of boxes.
    EXPECT_FALSE(options.applique());
    ASSERT_EQ(messages.size(), 1);
}

// The data window is opened before the colour is changed, so this checks that an apply reaches
// windows already on screen and not just those created later.
TEST_F(Coquille, TheMandatoryColourReachesTheOpenWindows)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    ASSERT_TRUE(fenetre->ouvre("FormAtelier"));
    auto* ateliers = static_cast<TFormAtelier*>(fenetre->fenetre("FormAtelier"));
    TFormOption options(parametres);
    options.choisitCouleur("CouleurObligatoire", 0x000000FF);  // red
    ASSERT_TRUE(options.applique());
    // This colour is stored without a section name, unlike the planning colours, which are under
    // "Init".
    EXPECT_EQ(parametres.LitEntier({}, "CouleurObligatoire", 0), 0x000000FF);
    EXPECT_EQ(ateliers->obligatoires().CouleurObligatoire(), QColor(255, 0, 0));
    const QColor fond = ateliers->champ("LIB_ATELIER")->palette().color(QPalette::Base);
    // The field may use a lighter tint of the chosen colour, so the hue alone is compared. Hue 0
    // is red; a grey or white background has no hue and gives -1, so an uncoloured field would
    // fail.
    EXPECT_EQ(fond.hsvHue(), 0);
}

// Takes the planning window through a working session on one database: display, load export,
// search and filter, menus, periods, reload, printing, then a move validated and put back. The
// steps share one window, and each leaves it in the state the next one expects.
TEST_F(Coquille, ThePlanningWindowShowsTheDemoPlantAndValidatesAMove)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    TFormPlanning planning(parametres, *dm);
    QStringList messagesPlanning;
    ASSERT_NO_FATAL_FAILURE(ouvrePlanning(planning, messagesPlanning, QSize(1920, 1080)));
    // Brings the geometry up to date at once, so that the lines and the range read below are those
    // of the current size and content.
    planning.planche().actualise();
    EXPECT_EQ(planning.planche().geometrie().lignes().size(), 5u);
    EXPECT_TRUE(planning.texteLegende().contains(" OFs planifiés / ")) << planning.texteLegende().toStdString();
    EXPECT_TRUE(planning.texteLegende().contains(" OFs à planifier"));
    EXPECT_EQ(planning.periode(), 1);  // the automatic period by default: every planned order in view
    // Goes through every order of every displayed line and checks that it lies within the period.
    // The margin of 1e-9 day is there for the arithmetic on dates alone.
    for (const auto& l : planning.planche().geometrie().lignes()) {
        for (TBaseOF* of : planning.planning().Liste.liste(l.code)->ofs) {
            EXPECT_GE(of->DebutOF(), planning.planche().geometrie().PlageDebut - 1e-9) << of->OFReel()->NumeroOF;
            EXPECT_LE(of->FinOF(), planning.planche().geometrie().PlageFin + 1e-9) << of->OFReel()->NumeroOF;
        }
    }
    EXPECT_GE(planning.planning().Liste.ListeAttente.ofs.size(), 4u);
    planning.grab().save(capture("planning-1920x1080.png"));
    // The load curve under the board, and its export per team shift.
    EXPECT_FALSE(planning.courbe().paliersVisibles().empty());
    EXPECT_GT(CourbeCharge::extremes(planning.courbe().paliersVisibles()).ChargeTheo, 0);
    QTemporaryDir temp;
    // The export goes to the folder named by TEMP, so it is pointed at a directory that disappears
    // with the test.
    qputenv("TEMP", temp.path().toLocal8Bit());
    const QString export_ = planning.exporteCourbe();
    EXPECT_TRUE(export_.endsWith("ChargeMachine.csv")) << export_.toStdString();
    QFile csv(export_);
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QString premiere = QString::fromUtf8(csv.readLine()).trimmed();
    EXPECT_EQ(premiere, QStringLiteral("Date équipe;Heure début équipe;Heure fin équipe;Charge mini;Charge maxi"));
    // The header has already been taken by readLine(), so these are the data rows, one per team
    // shift. Empty parts are skipped, otherwise the final line break would count as a last, empty
    // row.
    const QStringList rangs = QString::fromUtf8(csv.readAll()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_GT(rangs.size(), 5);
    // Down to the shift that holds the end of the view: the last days shown are exported too.
    const Instant finVue = planning.planche().geometrie().FinAffiche();
    // EquipeContenant returns the bounds of the shift that holds a moment. Its start gives the
    // date the last row must begin with, which can be the day before the end of the view if the
    // shift runs over midnight.
    const auto derniere = EquipeContenant(planning.document().equipes(), finVue);
    EXPECT_TRUE(rangs.last().startsWith(depuisDateTime(derniere.first).toString("dd/MM/yyyy")))
        << rangs.last().toStdString() << " / " << depuisDateTime(finVue).toString().toStdString();
    // The last loaded step of the view is in its shift's row, with its load.
    // A copy: the steps are made for the asking and gone after the loop.
    std::optional<Palier> dernierCharge;
    for (const Palier& palier : planning.courbe().paliersVisibles()) {
        // Each match replaces the one before it, so the last loaded step that begins before the
        // end of the view remains.
        if (palier.ChargeTheo > 0 && palier.Debut < finVue) {
            dernierCharge = palier;
        }
    }
    ASSERT_TRUE(dernierCharge.has_value());
    // A step can begin before the visible range, in a shift that is not exported. Taking the later
    // of the two dates gives a moment of the step that is on screen, so its shift has to have a
    // row.
    const Instant dansVue = std::max(dernierCharge->Debut, planning.planche().geometrie().DebutAffiche());
    const QDateTime equipe = depuisDateTime(EquipeContenant(planning.document().equipes(), dansVue).first);
    // Date and start time are the first two columns, so together they identify the row of one
    // shift.
    const QString debutRang = equipe.toString("dd/MM/yyyy;hh:mm:ss");
    const auto rang =
        std::find_if(rangs.begin(), rangs.end(), [&](const QString& r) { return r.startsWith(debutRang); });
    ASSERT_NE(rang, rangs.end()) << debutRang.toStdString();
    EXPECT_GT(rang->section(u';', 4, 4).replace(u',', u'.').toDouble(), 0) << rang->toStdString();
    EXPECT_TRUE(planning.exporteCourbe().endsWith("ChargeMachine.csv"));  // exported again: the same file
    // A folder that cannot be written: a failure, never a path.
    qputenv("TEMP", temp.filePath("absent/dossier").toLocal8Bit());
    EXPECT_TRUE(planning.exporteCourbe().isEmpty());
    // The variable belongs to the whole process and would otherwise still name the missing folder
    // for later exports.
    qunsetenv("TEMP");
    planning.resize(1280, 800);
    // Lets the resize reach the layout before the board is recomputed; without it the picture
    // could show the old dimensions.
    QCoreApplication::processEvents();
    planning.planche().actualise();
    planning.grab().save(capture("planning-1280x800.png"));

    // A search greys the others; a line filter hides the lines left out.
    EXPECT_GE(planning.recherche("Bouchon"), 3);
    planning.grab().save(capture("planning-recherche.png"));
    EXPECT_EQ(planning.recherche(""), 0);
    planning.filtreLignes({101, 103});
    EXPECT_EQ(planning.planche().geometrie().lignes().size(), 2u);
    EXPECT_EQ(planning.lignesFiltrees(), QSet<int>({101, 103}));
    planning.filtreLignes({});
    EXPECT_EQ(planning.planche().geometrie().lignes().size(), 5u);
    // The right-click menu sends an order back to the waiting zone; another period.
    {
        TUnOF* surLigne = nullptr;
        for (TBaseOF* of : planning.planning().Liste.liste(103)->ofs) {
            if (of->OFReel()->etat() == 1) {
                surLigne = of->OFReel();
            }
        }
        ASSERT_NE(surLigne, nullptr);
        // The caller owns the menu, hence the unique_ptr. The entries are checked by position as
        // well as text, because the next step triggers the third one by its index.
        std::unique_ptr<QMenu> menu(planning.menuOF(surLigne));
        ASSERT_GE(menu->actions().size(), 4);
        EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Modifier l'OF"));
        EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Détail de l'OF"));
        EXPECT_EQ(menu->actions()[2]->text(), QStringLiteral("Déplanifier l'OF"));
        menu->actions()[2]->trigger();
        // A line code of -1 means that the order is in the waiting zone.
        EXPECT_EQ(surLigne->CodeLigne, -1);
        EXPECT_TRUE(planning.modifie());
        planning.annule();  // read again: nothing was written
        EXPECT_FALSE(planning.modifie());
    }
    planning.choisitDates(QDate(2026, 12, 14), QDate(2026, 12, 16));
    EXPECT_EQ(planning.periode(), -1);
    // Both dates are included: from the 14th at midnight to the end of the 16th makes 3 days. The
    // margin of 1e-4 day is about nine seconds. The period -1 just above stands for dates chosen
    // by hand.
    EXPECT_NEAR(planning.planche().geometrie().PlageFin - planning.planche().geometrie().PlageDebut, 3, 1e-4);
    planning.choisitPeriode(2);
    // Another station's validation: the board is read again, with the notice.
    horloge.avance(6000);  // past the echo of this station's own validation
    // A zoom and a scroll that differ from the defaults are set before the alert, so that the
    // checks after it can tell a kept view from a reset one.
    planning.planche().geometrie().setZoom(4);
    planning.planche().geometrie().setScroll(300);
    dm->alerte("SP_PLANNIFICATION_1");
    EXPECT_NE(planning.findChild<QLabel*>("FormPlanningModifie"), nullptr);
    EXPECT_EQ(planning.planche().geometrie().Zoom, 4);  // the reload keeps the planner's view
    EXPECT_EQ(planning.planche().geometrie().PosScrollBarHor, 300);
    planning.planche().geometrie().setZoom(1);
    // The bubble of an order, and the printed planning as a PDF (its first page
    // drawn the same way into an image for a person to look at).
    TUnOF* premier = planning.planning().Liste.ParCle(1);
    ASSERT_NE(premier, nullptr);
    const QString bulle = planning.planche().texteBulle(*premier);
    EXPECT_TRUE(bulle.contains("OF24001")) << bulle.toStdString();
    EXPECT_TRUE(bulle.contains("Parfums de Grasse"));
    {
        // The bubble as it shows over the board, for a person to look at.
        QImage image = planning.grab().toImage();
        QLabel bulleAffichee(bulle);
        bulleAffichee.setTextFormat(Qt::RichText);
        bulleAffichee.setStyleSheet(
            QStringLiteral("QLabel { background: #ffffdc; border: 1px solid #767676; padding: 4px; }"));
        bulleAffichee.adjustSize();
        const QRect barre = planning.planche().geometrie().rectangle(*premier);
        // The bar's rectangle is in the coordinates of the board, while the picture is of the
        // whole window, so the point is mapped from one to the other. The offset puts the bubble a
        // little below and to the right, as under a mouse pointer.
        const QPoint ou = planning.planche().mapTo(&planning, barre.center() + QPoint(10, 16));
        QPainter p(&image);
        p.drawPixmap(ou, bulleAffichee.grab());
        // The painter has to be finished before the image is saved.
        p.end();
        image.save(capture("planning-bulle.png"));
    }
    const QString pdf = capture("planning-impression.pdf");
    ASSERT_TRUE(planning.exportePdf(pdf));
    EXPECT_GT(QFileInfo(pdf).size(), 2000);
    {
        QImage page(QSize(1754, 1240), QImage::Format_RGB32);  // A4 landscape at 150 dpi
        QPainter p(&page);
        planning.dessinePage(p, page.rect(), 0);
        p.end();
        page.save(capture("planning-impression-page1.png"));
    }
    {
        // A page too short for every line: whole lines per page, each line printed
        // once, the last page starting at its own first line.
        const QRect petite(0, 0, 1600, 240);
        const int pages = planning.nbPages(petite);
        EXPECT_GE(pages, 2);
        QImage derniere(petite.size(), QImage::Format_RGB32);
        QPainter p(&derniere);
        // Page numbers start at 0, so pages - 1 is the last one. Drawing it covers the case where
        // a page starts in the middle of the list of lines.
        planning.dessinePage(p, petite, pages - 1);
        p.end();
        derniere.save(capture("planning-impression-derniere.png"));
    }
    // A waiting order dragged over a line: the floating bar and the drop mark.
    TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const auto& ligne = planning.planche().geometrie().lignes()[1];
    // x() gives the pixel of a date as an optional value, and it is dereferenced because a point
    // 36 hours from now is expected to be in view. Four pixels below the top of the line is inside
    // its band.
    const QPoint cible(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), ligne.y + 4);
    planning.planche().deplaceDepuisAttente(attente, cible);
    EXPECT_TRUE(planning.planche().flottant().visible);
    planning.grab().save(capture("planning-glisser.png"));
    // depose() makes the move and finDeplacement() then removes the floating bar. They are
    // separate steps, so the bar is checked before the first and after the second.
    ASSERT_TRUE(planning.planche().depose(attente, cible));
    planning.planche().finDeplacement();
    EXPECT_FALSE(planning.planche().flottant().visible);  // nothing left following the mouse
    EXPECT_TRUE(planning.modifie());
    EXPECT_TRUE(dm->etatVerrou().tenu);  // the first move asked the lock
    EXPECT_TRUE(planning.texteLegende().endsWith("planning modifié</font>"));
    ASSERT_TRUE(planning.valide(false)) << messagesPlanning.join('|').toStdString();
    EXPECT_FALSE(planning.modifie());
    EXPECT_FALSE(dm->etatVerrou().tenu);  // released after the validation
    db::Connexion admin;
    admin.ouvre(base->parametres());
    // Read through a second connection, which sees the new line only if the validation was
    // committed and not merely written in the window's own transaction.
    EXPECT_EQ(
        test::litValeur(admin, QStringLiteral("SELECT N_POSTE FROM SP_OF WHERE C_OF = %1").arg(attente->CleOF)).toInt(),
        ligne.code);
    // Put back, for the other tests.
    planning.planning().Planifie(attente, -1, 0);
    planning.document().apresChangement();
    EXPECT_TRUE(planning.valide(false));

    // Unsaved moves: another workshop is refused and the list goes back; the
    // automatic refresh asks before dropping them, and then forbids moves.
    TUnOF* encore = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const int cleEncore = encore->CleOF;
    ASSERT_TRUE(planning.planche().depose(encore, cible));
    ASSERT_TRUE(planning.modifie());
    QComboBox* ateliers = nullptr;
    for (QComboBox* c : planning.findChildren<QComboBox*>()) {
        // The workshop list is recognised by one of its entries. The conditional keeps an earlier
        // match when a later combo box does not have it.
        ateliers = c->findText("Tous les ateliers") >= 0 ? c : ateliers;
    }
    ASSERT_NE(ateliers, nullptr);
    ateliers->setCurrentIndex(ateliers->count() - 1);
    // Qt emits activated() when a user picks an entry, not when the index is set by code, so the
    // signal is sent by hand to imitate the choice.
    Q_EMIT ateliers->activated(ateliers->count() - 1);
    EXPECT_EQ(messagesPlanning.last(),
              "Imposible de changer d'atelier : validez ou annulez d'abord les modifications du planning");
    EXPECT_EQ(ateliers->currentData().toInt(), 1);
    EXPECT_EQ(planning.atelier(), 1);
    QAction* suivi = nullptr;
    for (QAction* a : planning.findChildren<QAction*>()) {
        suivi = a->text() == "Suivi auto" ? a : suivi;
    }
    ASSERT_NE(suivi, nullptr);
    // First the planner refuses to lose the moves: the switch has to return to off and the moves
    // have to remain. Then the same switch is used with a yes, which drops them, releases the lock
    // and turns the following on.
    planning.question = [](const QString&) { return false; };
    suivi->trigger();
    EXPECT_FALSE(suivi->isChecked());
    EXPECT_TRUE(planning.modifie());
    planning.question = [](const QString&) { return true; };
    suivi->trigger();
    EXPECT_TRUE(suivi->isChecked());
    EXPECT_FALSE(planning.modifie());
    EXPECT_FALSE(dm->etatVerrou().tenu);
    auto* autre = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs.front()->OFReel());
    ASSERT_NE(autre, nullptr);
    EXPECT_EQ(autre->CleOF, cleEncore);  // read again: still waiting
    // While the board follows the plant by itself it is read only, so a move is refused before it
    // begins. Turning the following off, a few lines below, lifts this.
    EXPECT_FALSE(planning.planning().PeutCommencerDeplacement(*autre));
    EXPECT_EQ(messagesPlanning.last(),
              "Plannification interdite : désactivez le suivi automatique avant de plannifier");
    suivi->trigger();
    EXPECT_FALSE(planning.planning().LectureSeule);
    // Without the modification right on this workshop, the first move is refused.
    dm->droits().ChargeDroits({{QStringLiteral("FormChoixAtelier-1"), 1}}, [](const QString&) { return 31; });
    EXPECT_FALSE(planning.planning().PeutCommencerDeplacement(*autre));
    EXPECT_EQ(messagesPlanning.last(), "Vous ne pouvez pas modifier les OFs sur cet atelier.");
    EXPECT_FALSE(planning.modifie());
    // The right is checked before the lock is taken; a refused user must not keep other stations
    // from planning.
    EXPECT_FALSE(dm->etatVerrou().tenu);
    dm->relitDroits();
}

// The loading window repaints on a change of step, when a quarter of the total is crossed, or when
// 200 ms have passed since the last repaint. The test counts repaints on a manual clock, so it
// does not depend on the speed of the machine.
TEST(ChargePlanning, StepsShowTheirTextsAndRepaintSparingly)
{
    HorlogeManuelle horloge;
    TFormChargePlanning fenetre(horloge);
    fenetre.etape(static_cast<int>(EtapeChargement::Lignes), 0, 0);
    EXPECT_TRUE(fenetre.isVisible());
    EXPECT_EQ(fenetre.texte(), QStringLiteral("Lecture des lignes ..."));
    // Repaints are compared with a count taken here, so the exact number made when the window
    // first appears does not matter.
    const int depart = fenetre.nbRepeints();
    fenetre.etape(static_cast<int>(EtapeChargement::OFs), 0, 10000);
    EXPECT_EQ(fenetre.texte(), QStringLiteral("Lecture des OFs ..."));
    const int apresOFs = fenetre.nbRepeints();
    EXPECT_GT(apresOFs, depart);
    // 2,000 rows within a few milliseconds: no repaint until a quarter is crossed.
    for (int i = 1; i <= 2000; ++i) {
        // 2,000 of 10,000 is 20 percent, still in the first quarter, and the clock has not moved.
        // The position advances with each call although nothing is repainted.
        fenetre.etape(static_cast<int>(EtapeChargement::Jauge), i, 10000);
    }
    EXPECT_EQ(fenetre.nbRepeints(), apresOFs);
    EXPECT_EQ(fenetre.position(), 2000);
    fenetre.etape(static_cast<int>(EtapeChargement::Jauge), 2500, 10000);  // a quarter
    EXPECT_EQ(fenetre.nbRepeints(), apresOFs + 1);
    // 2,600 is in the same quarter as 2,500, so the extra repaint can only come from the time
    // elapsed.
    horloge.avance(200);
    fenetre.etape(static_cast<int>(EtapeChargement::Jauge), 2600, 10000);  // 200 ms later
    EXPECT_EQ(fenetre.nbRepeints(), apresOFs + 2);
    EXPECT_EQ(TexteEtape(12), QStringLiteral("Lecture des temps de préparation ..."));
    // A step number without a text of its own gives this fallback.
    EXPECT_EQ(TexteEtape(7), QStringLiteral("autre"));
    fenetre.etape(static_cast<int>(EtapeChargement::Fermer), 0, 0);
    EXPECT_FALSE(fenetre.isVisible());
}

}  // namespace

// Checks what closing the planning window does to the moves, the lock and the current workshop,
// and what showing it again brings back.
TEST_F(PlanningOuvert, ThePlanningWindowKeepsUnsavedMovesAndGivesTheLockBackWhenPutAway)
{
    TFormPlanning& planning = *fenetrePlanning;
    TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const int cle = attente->CleOF;
    const auto& ligne = planning.planche().geometrie().lignes()[1];
    // A point 36 hours from now on the second line shown. The move is made without the drag steps,
    // which another test covers.
    const QPoint cible(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), ligne.y + 4);
    ASSERT_TRUE(planning.planche().depose(attente, cible));
    ASSERT_TRUE(planning.modifie());
    ASSERT_TRUE(dm->etatVerrou().tenu);

    // A close over unsaved moves is refused with the way out, and nothing is lost.
    EXPECT_FALSE(planning.close());
    EXPECT_TRUE(planning.isVisible());
    EXPECT_EQ(messagesPlanning.last(), "Cliquez sur un des boutons \"Valider\" ou \"Annuler\" du haut de l'écran");
    EXPECT_TRUE(planning.modifie());
    EXPECT_EQ(planning.planning().Liste.ParCle(cle)->CodeLigne, ligne.code);
    EXPECT_EQ(dm->atelierCourant(), 1);

    // Once written the window closes: the lock is given back and the board put away.
    ASSERT_TRUE(planning.valide(false));
    EXPECT_TRUE(planning.close());
    EXPECT_FALSE(planning.isVisible());
    EXPECT_FALSE(dm->etatVerrou().tenu);
    // Both the data module and the window go to -1, meaning no workshop, so a hidden window no
    // longer counts as working on one.
    EXPECT_EQ(dm->atelierCourant(), -1);
    EXPECT_EQ(planning.atelier(), -1);
    EXPECT_FALSE(planning.document().suiviAuto());

    // Shown again, it reads its workshop again; the move is there, as written.
    planning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planning));
    EXPECT_EQ(planning.atelier(), 1);
    ASSERT_NE(planning.planning().Liste.ParCle(cle), nullptr);
    EXPECT_EQ(planning.planning().Liste.ParCle(cle)->CodeLigne, ligne.code);
    // Put back, for the other tests.
    auto* remis = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ParCle(cle));
    // Passes the same gate as a move with the mouse, the one that refuses a read-only board or a
    // missing right, before the model is changed directly.
    ASSERT_TRUE(planning.planning().PeutCommencerDeplacement(*remis));
    planning.planning().Planifie(remis, -1, 0);
    planning.document().apresChangement();
    EXPECT_TRUE(planning.valide(false));
    planning.close();
}

// In simulation, moves are tried out without counting as changes to validate. The window has to
// say so, and closing it must not be held up by them.
TEST_F(PlanningOuvert, ThePlanningWindowSaysWhenItSimulates)
{
    TFormPlanning& planning = *fenetrePlanning;
    // The spy is connected before the simulation starts, otherwise the signal sent at that moment
    // would be missed.
    QSignalSpy etats(&planning, &TFormPlanning::etatPlanning);
    ASSERT_TRUE(planning.document().entreSimulation());
    EXPECT_TRUE(planning.texteLegende().endsWith("Simulation</font>")) << planning.texteLegende().toStdString();
    ASSERT_FALSE(etats.isEmpty());
    // The first argument says whether there are changes to validate, the second whether the board
    // is simulating.
    EXPECT_EQ(etats.last(), (QList<QVariant>{false, true}));  // the main window's label says "Simulation"
    TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const auto& ligne = planning.planche().geometrie().lignes()[2];
    ASSERT_TRUE(planning.planche().depose(
        attente, QPoint(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), ligne.y + 4)));
    // The move was accepted, yet the planning does not count as modified; this is what lets the
    // close below go through where the previous test saw it refused.
    EXPECT_FALSE(planning.modifie());
    planning.grab().save(capture("planning-simulation.png"));
    // Closing drops what-if moves without a question: nothing of them was to be kept.
    EXPECT_TRUE(planning.close());
}

namespace {

// The first line name's ink on a printed page, in board pixels: its height.
int HauteurNom(const QImage& page, double echelle, int largeurNoms)
{
    // Starting values that any found row replaces: the top begins below the page and the bottom
    // above it. A bottom still at -1 at the end means that no ink was found, and the result is
    // then 0.
    int haut = page.height();
    int bas = -1;
    const int droite = static_cast<int>(largeurNoms * echelle);
    // The scan starts a fourteenth of the way down, at row 88 of 1240 or 354 of 4961, to leave out
    // the top of the page. It is limited to the column of names, whose width in board pixels is
    // multiplied by the scale.
    for (int y = page.height() / 14; y < page.height(); ++y) {
        for (int x = 0; x < droite && x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // The limits are loose so that the softened edges of the letters still count, while
            // black text and light backgrounds do not.
            if (c.blue() > 120 && c.red() < 60 && c.green() < 60) {  // the names' dark blue
                haut = std::min(haut, y);
                bas = std::max(bas, y);
            }
        }
        // Rows without ink inside a name are tolerated up to four board pixels; a longer gap ends
        // it. At a scale of 4.385 this is about 17 page rows. Without the stop, the names of the
        // following lines would be measured as part of the first.
        if (bas >= 0 && y > bas + 4 * echelle) {
            break;  // past the first name
        }
    }
    // Both rows are included, hence the + 1, and dividing by the scale gives board pixels. For
    // example, rows 400 to 443 at a scale of 4.385 are 44 rows, so 10.
    return bas < 0 ? 0 : static_cast<int>(std::lround((bas - haut + 1) / echelle));
}

}  // namespace

// The printout has to cover the dates visible on screen, not the whole period, and its texts have
// to grow with the resolution. The same page is drawn at two resolutions and the height of the
// first name is compared once brought to the same unit.
TEST_F(PlanningOuvert, ThePrintoutShowsTheScreensSpanAndItsTextsAtAnyResolution)
{
    TFormPlanning& planning = *fenetrePlanning;
    GeometriePlanche& g = planning.planche().geometrie();
    // A zoom and a scroll make the visible range smaller than the period; at the opening view the
    // two could not be told apart.
    g.setZoom(2);
    g.setScroll(300);
    const ImpressionPlanning impression(planning.planning(), g, planning.planche().options(), QStringLiteral("x"));
    const auto [debut, fin] = impression.plage(QRect(0, 0, 7016, 4961));
    // The margin is one minute, as 1440 is the number of minutes in a day.
    EXPECT_NEAR(debut, g.DebutAffiche(), 1.0 / 1440);
    EXPECT_NEAR(fin, g.FinAffiche(), 1.0 / 1440);

    // A4 landscape at 150 and at 600 dots per inch: the same page, four times finer.
    const auto page = [&](int largeur, int hauteur, int dpi) {
        QImage image(largeur, hauteur, QImage::Format_RGB32);
        // Qt images hold their resolution in dots per metre, and an inch is 0.0254 m: 600 dpi
        // gives 23,622 and 150 dpi gives 5,906. It is set before the painter is opened, so text
        // sized in points follows it.
        image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
        image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
        QPainter p(&image);
        planning.dessinePage(p, image.rect(), 0);
        return image;
    };
    const QImage fine = page(7016, 4961, 600);
    const QImage normale = page(1754, 1240, 150);
    fine.scaled(1754, 1240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .save(capture("planning-impression-600dpi.png"));
    // The page is taken as 1600 board pixels wide, so the scale is the image width divided by
    // 1600: 4.385 for the fine page and about 1.096 for the normal one.
    const int hauteurFine = HauteurNom(fine, 7016 / 1600.0, g.LargeurNomMachine);
    const int hauteurNormale = HauteurNom(normale, 1754 / 1600.0, g.LargeurNomMachine);
    // Makes sure that a name was really found. Otherwise two results of 0 would agree with each
    // other and the comparison below would pass on blank pages.
    ASSERT_GT(hauteurNormale, 4);
    // The margin is 30 percent plus one pixel, since rounding and edge smoothing weigh more at 150
    // dpi. For a name of 10 pixels, 6 to 14 is accepted; a text that ignored the resolution would
    // come out about four times too small.
    EXPECT_NEAR(hauteurFine, hauteurNormale, hauteurNormale * 0.3 + 1);
    EXPECT_LT(hauteurFine, 30);  // a name fits its line's cell
}

// Opens the preview from the planning window and checks its title, its paper format, its print
// action and the PDF it saves.
TEST_F(PlanningOuvert, ThePrintoutIsPreviewedWithItsPagesAndSavedAsPdf)
{
    TFormPlanning& planning = *fenetrePlanning;
    planning.apercu();
    // The preview is a window of its own that apercu() leaves open, so it is fetched afterwards
    // and closed at the end of the test.
    rapports::TFormApercu* a = planning.dernierApercu();
    ASSERT_NE(a, nullptr);
    EXPECT_GE(a->source().nbPages(), 1);
    EXPECT_TRUE(a->windowTitle().startsWith(QStringLiteral("Planning ")));
    EXPECT_TRUE(a->windowTitle().endsWith(QStringLiteral("(fini)"))) << a->windowTitle().toStdString();
    EXPECT_EQ(a->libelleFormat(), QStringLiteral("210.0*297.0 (paysage, A4)"));
    EXPECT_TRUE(a->action(QStringLiteral("Imprimer"))->isEnabled());
    a->resize(1400, 1000);
    a->zoomPage();
    a->grab().save(capture("planning-apercu.png"));
    QTemporaryDir d;
    EXPECT_TRUE(a->enregistrePdf(d.filePath(QStringLiteral("planning.pdf"))));
    // A size check is enough to tell a drawn document from an empty or failed one; the content is
    // not examined here.
    EXPECT_GT(QFileInfo(d.filePath(QStringLiteral("planning.pdf"))).size(), 2000);
    a->close();
}

// Wires a data window to the main window's report service, filters its list, clicks the real print
// button and checks the preview. It then shows that the button depends on that wiring.
TEST_F(Coquille, APrintButtonPrintsTheWindowsListAsItStands)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    QStringList messages;
    // Report errors come through this callback. They are collected so that the test can require
    // none and print them if there are some.
    fenetre->rapports().surMessage = [&messages](const QString& m) { messages << m; };
    planning::ServicesFenetre services;
    services.connexion = &dm->connexion();
    services.interface = &interfaceGestion;
    // The data window knows nothing of reports: it receives a function and calls it with itself.
    // The main window's report service does the rest.
    services.imprime = [this](saisie::TFormDescription& f) { rapports::ImprimeDescription(fenetre->rapports(), f); };
    TFormMachine machines(parametres, services);
    ASSERT_TRUE(machines.appliqueDroits(dm->droits()));
    machines.ouvre();
    machines.show();
    QPushButton* bouton = machines.boutonImprimer();
    ASSERT_TRUE(bouton->isEnabled());
    // The workshop filter narrows the list, and the printout with it.
    machines.filtreActif()->setChecked(true);
    machines.filtreValeur()->charge();
    // The entry is found by the key it carries and not by its position, so the choices have to be
    // loaded first. Nothing is narrowed until appliqueFiltre() is called.
    machines.filtreValeur()->setCurrentIndex(machines.filtreValeur()->findData(2));
    machines.appliqueFiltre();
    QTest::mouseClick(bouton, Qt::LeftButton);
    rapports::TFormApercu* a = fenetre->rapports().dernierApercu();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // Completes the layout before the title is read, since the title gives the number of pages and
    // the "(fini)" mark.
    a->termine();
    EXPECT_EQ(a->windowTitle(), QStringLiteral("Liste des postes -=- 1 page (fini)"));
    QTemporaryDir d;
    ASSERT_TRUE(a->enregistrePdf(d.filePath(QStringLiteral("postes.pdf"))));
    a->close();

    // Without the print service the button stays off.
    planning::ServicesFenetre sans = services;
    sans.imprime = nullptr;
    TFormAtelier ateliers(parametres, sans);
    ateliers.appliqueDroits(dm->droits());
    EXPECT_FALSE(ateliers.boutonImprimer()->isEnabled());
}

// A stop signal (the service manager, Ctrl+C on the demo) while the planner has
// unsaved moves and a dialog open: nobody is there to answer, so the program
// ends within 5 s without a question and the moves go to the journal. Run in a child process:
// the stop, once read, holds for the rest of the program.
TEST_F(PlanningOuvert, AStopSignalEndsWithoutAQuestionAndJournalsTheUnsavedMoves)
{
    // In this style the child process runs the test program again from the start, instead of going
    // on from a fork of a process that already has a GUI and a database session open.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child reports by its exit code: 0 for success, 3 if a question was asked, 4 if the move
    // could not be prepared, 5 if the watchdog fired, 6 if the stop was not seen or the main
    // window refused to close, and 7 if the journal lacks the expected lines.
    EXPECT_EXIT(
        {
            QStringList journal;
            TFormPlanning& planning = *fenetrePlanning;
            planning.document().journal = [&journal](const QString& t) { journal << t; };
            planning.question = [](const QString&) -> bool { std::_Exit(3); };
            TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
            const std::string numero = attente->NumeroOF;
            const auto& ligne = planning.planche().geometrie().lignes()[1];
            if (!planning.planche().depose(
                    attente,
                    QPoint(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), ligne.y + 4)) ||
                !planning.modifie()) {
                // _Exit leaves at once without running destructors or exit handlers, so the code
                // says where the child stopped and no cleanup can alter it.
                std::_Exit(4);
            }
            // A question left on screen would hold the loop: the watchdog says so.
            QTimer::singleShot(5000, [] { std::_Exit(5); });
            InstalleArretPropre();
            // The signal comes while a modal dialog is open (the planner is
            // answering something): every loop ends, the dialog's too.
            QTimer::singleShot(0, [] {
                // The dialog is opened from inside the application's loop, so two event loops are
                // nested when the signal comes.
                QDialog boite;
                // This inner timer can only fire once exec() below is running the dialog's loop,
                // so the signal is raised with the dialog really open.
                QTimer::singleShot(0, &boite, [] { std::raise(SIGTERM); });
                boite.exec();
            });
            QApplication::exec();
            if (!ArretDemande() || !fenetre->close()) {
                // Reached after both loops have ended. The stop must have been recorded, and the
                // main window must accept an ordinary close despite the unsaved moves. The
                // planning window is destroyed next, before the journal is read.
                std::_Exit(6);
            }
            fenetrePlanning.reset();
            const QString texte = journal.join(u'\n');
            std::_Exit(texte.contains(QStringLiteral("modifications non validées abandonnées")) &&
                               texte.contains(QStringLiteral("OF %1 : ligne").arg(QString::fromStdString(numero)))
                           ? 0
                           : 7);
        },
        ::testing::ExitedWithCode(0), "");
}

// Groups three small behaviours of the open planning window: when an option change reads the board
// again, what Escape clears, and where the zoom buttons stop.
TEST_F(PlanningOuvert, EndedOrdersOptionEscapeAndZoomLimits)
{
    TFormPlanning& planning = *fenetrePlanning;
    // "Afficher les OFs soldés de moins de 15 jours" applied: read again at once...
    QSignalSpy recharges(&planning.document(), &DocumentPlanning::recharge);
    parametres.EcritBooleen("Init", "OFSoldeSupprime", false);
    planning.appliqueOptions();
    // Exactly one reload. The count is checked again after the second change, where it must still
    // be 1 because a move is pending.
    EXPECT_EQ(recharges.size(), 1);
    EXPECT_TRUE(planning.document().OFSoldeVisible);
    // ... but never over pending moves.
    TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const auto& ligne = planning.planche().geometrie().lignes()[1];
    ASSERT_TRUE(planning.planche().depose(
        attente, QPoint(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), ligne.y + 4)));
    parametres.EcritBooleen("Init", "OFSoldeSupprime", true);
    planning.appliqueOptions();
    EXPECT_EQ(recharges.size(), 1);
    EXPECT_TRUE(planning.modifie());
    // Drops the pending move without a question, then the workshop is opened again so that the
    // search starts on a freshly read board.
    planning.document().abandonne();
    ASSERT_TRUE(planning.ouvreAtelier(1));

    // Escape clears a search.
    ASSERT_GT(planning.recherche("Bouchon"), 0);
    // The key goes to the widget that has the focus, and it is the board that handles Escape.
    planning.planche().setFocus();
    QTest::keyClick(&planning.planche(), Qt::Key_Escape);
    EXPECT_TRUE(planning.document().texteRecherche().isEmpty());
    // The text is held in two places, the document and the drawing options. Clearing one of them
    // would leave the orders greyed out, or a search active without any sign of it.
    EXPECT_TRUE(planning.planche().options().Recherche.isEmpty());

    // The zoom buttons stop at their limits.
    QAction* plus = nullptr;
    QAction* moins = nullptr;
    for (QAction* a : planning.findChildren<QAction*>()) {
        plus = a->text() == "Zoom +" ? a : plus;
        moins = a->text() == "Zoom -" ? a : moins;
    }
    ASSERT_TRUE(plus != nullptr && moins != nullptr);
    // The state of the buttons follows the painting of the board, and repaint() draws at once
    // where update() would wait for the event loop. The same call is needed after the zoom is
    // changed by code.
    planning.planche().repaint();
    EXPECT_FALSE(moins->isEnabled());
    planning.planche().geometrie().setZoom(GeometriePlanche::kZoomMax);
    planning.planche().repaint();
    EXPECT_FALSE(plus->isEnabled());
    EXPECT_TRUE(moins->isEnabled());
}

// Triggers the entries of the two context menus and checks their effects on the planning model.
// The changes are dropped at the end, so the database is left as it was.
TEST_F(Coquille, TheRightClickMenusLockCompactAndUnlinkAfterTheLock)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    TFormPlanning planning(parametres, *dm);
    QStringList messagesPlanning;
    QStringList questions;
    ASSERT_NO_FATAL_FAILURE(ouvrePlanning(planning, messagesPlanning, QSize(1280, 800)));
    // Replaces the callback set by ouvrePlanning(): it still answers yes but keeps the texts, so
    // the wording of the confirmation can be checked.
    planning.question = [&](const QString& q) {
        questions.append(q);
        return true;
    };
    // Finds an entry by the start of its text, since some carry an order number at the end. It
    // returns null when there is none, which the callers check before using an entry for the first
    // time.
    const auto action = [](QMenu& menu, const QString& texte) -> QAction* {
        for (QAction* a : menu.actions()) {
            if (a->text().startsWith(texte)) {
                return a;
            }
        }
        return nullptr;
    };
    // A planned order of line 103, not started.
    TUnOfKTR* of = nullptr;
    for (TBaseOF* b : planning.planning().Liste.liste(103)->ofs) {
        // Keeps the last order that matches; the others leave the pointer as it was.
        of = b->OFReel()->etat() == 1 ? dynamic_cast<TUnOfKTR*>(b->OFReel()) : of;
    }
    ASSERT_NE(of, nullptr);
    const int cle = of->CleOF;
    {
        // Each menu is built for one use and destroyed with its block. Its entries depend on the
        // state of the order at that moment, so the menu opened after the locking offers to
        // unlock.
        std::unique_ptr<QMenu> menu(planning.menuOF(of));
        QAction* verrouiller = action(*menu, "Verrouiller l'OF");
        ASSERT_NE(verrouiller, nullptr);
        ASSERT_TRUE(verrouiller->isEnabled());
        verrouiller->trigger();
    }
    // Fetched again by its key, because a change may have replaced the objects of the board.
    auto* relu = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ParCle(cle));
    EXPECT_TRUE(relu->VerrouillageManuel);
    EXPECT_TRUE(planning.modifie());
    EXPECT_TRUE(dm->etatVerrou().tenu);  // asked before the change
    {
        std::unique_ptr<QMenu> menu(planning.menuOF(relu));
        ASSERT_NE(action(*menu, "Déverrouiller l'OF"), nullptr);
        ASSERT_NE(action(*menu, "Retasser sur le précédent"), nullptr);
        action(*menu, "Retasser sur le précédent")->trigger();
    }
    ASSERT_FALSE(questions.isEmpty());
    EXPECT_EQ(questions.last(), QStringLiteral("Etes vous sûr de vouloir retasser l'OF %1 sur son précédent ?")
                                    .arg(QString::fromStdString(relu->NumeroOF)));
    {
        std::unique_ptr<QMenu> menu(planning.menuOF(relu));
        QAction* masquer = action(*menu, "Masquer les lignes sans OF");
        ASSERT_NE(masquer, nullptr);
        EXPECT_FALSE(masquer->isChecked());
        masquer->trigger();
        EXPECT_FALSE(planning.planche().geometrie().AfficherLigneVide);
        action(*menu, "Afficher toutes les lignes")->trigger();
        EXPECT_TRUE(planning.planche().geometrie().AfficherLigneVide);
    }
    // The waiting zone: a link to the order to make before is removed.
    auto* attente = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs.front()->OFReel());
    // The link is set directly on the order in memory, just to have one to remove. It refers to
    // the planned order by key, and the menu shows that order's number.
    attente->CleOFPere = cle;
    {
        std::unique_ptr<QMenu> menu(planning.menuAttente(attente));
        QAction* delier = action(*menu, "Supprimer la liaison");
        ASSERT_NE(delier, nullptr);
        EXPECT_EQ(delier->text(),
                  QStringLiteral("Supprimer la liaison (%1)").arg(QString::fromStdString(relu->NumeroOF)));
        ASSERT_TRUE(delier->isEnabled());
        delier->trigger();
    }
    EXPECT_EQ(attente->CleOFPere, 0);
    // "Détail de l'OF" opens the order window on it, when the shell offers one.
    {
        std::unique_ptr<QMenu> menu(planning.menuAttente(attente));
        ASSERT_NE(action(*menu, "Détail de l'OF"), nullptr);
        // Nobody has provided montreDetail yet, so the entry is present but disabled. Once the
        // callback is set, a newly built menu enables it.
        EXPECT_FALSE(action(*menu, "Détail de l'OF")->isEnabled());
    }
    int montre = 0;
    planning.montreDetail = [&montre](int c) { montre = c; };
    {
        std::unique_ptr<QMenu> menu(planning.menuAttente(attente));
        QAction* detail = action(*menu, "Détail de l'OF");
        ASSERT_TRUE(detail->isEnabled());
        detail->trigger();
    }
    EXPECT_EQ(montre, attente->CleOF);
    planning.document().abandonne();
}

// Goes through three sets of rights: everything, one workshop to look at, and none. The list of
// workshops, the one opened first and the messages have to follow.
TEST_F(Coquille, TheWorkshopsOfferedAreThoseTheUserMayOpen)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    {
        // Every right: every workshop of the board, and all of them together.
        TFormPlanning planning(parametres, *dm);
        EXPECT_GE(planning.ateliersOfferts().size(), 3);
        // The entry 0 stands for all the workshops together, so it counts among the three or more
        // offered.
        EXPECT_TRUE(planning.ateliersOfferts().contains(0));
    }
    // Workshop 2 only, and only to look at it.
    dm->droits().ChargeDroits({{QStringLiteral("FormChoixAtelier-2"), 1}}, [](const QString& cle) {
        return cle.startsWith(QStringLiteral("FormChoixAtelier-")) ? 0 : 31;
    });
    TFormPlanning planning(parametres, *dm);
    QStringList messagesPlanning;
    planning.message = [&](const QString& m) { messagesPlanning.append(m); };
    EXPECT_EQ(planning.ateliersOfferts(), QList<int>{2});
    ASSERT_TRUE(planning.ouvrePremierAtelier());
    EXPECT_EQ(planning.atelier(), 2);
    planning.resize(1280, 800);
    planning.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planning));
    for (QComboBox* c : planning.findChildren<QComboBox*>()) {
        EXPECT_FALSE(c->isVisible());  // nothing to choose
    }
    ASSERT_FALSE(planning.planning().Liste.ListeAttente.ofs.empty());
    auto* attente = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs.front()->OFReel());
    // Seeing a workshop does not allow planning it: the window opens, but the first move is
    // refused with a message.
    EXPECT_FALSE(planning.planning().PeutCommencerDeplacement(*attente));
    ASSERT_FALSE(messagesPlanning.isEmpty());
    EXPECT_EQ(messagesPlanning.last(), "Vous ne pouvez pas modifier les OFs sur cet atelier.");
    planning.close();
    // No workshop at all: said, and nothing opened.
    dm->droits().ChargeDroits(
        {}, [](const QString& cle) { return cle.startsWith(QStringLiteral("FormChoixAtelier-")) ? 0 : 31; });
    TFormPlanning aucun(parametres, *dm);
    QStringList messagesAucun;
    aucun.message = [&](const QString& m) { messagesAucun.append(m); };
    // With nothing to open, the call fails with a message and the window stays without a workshop.
    EXPECT_FALSE(aucun.ouvrePremierAtelier());
    EXPECT_EQ(messagesAucun.value(0), "Aucun atelier ne peut être affiché avec vos droits.");
    EXPECT_EQ(aucun.atelier(), -1);
    // The rights above were changed in memory only; reading them again restores those of the
    // database.
    dm->relitDroits();
}

// Turns the bubbles off in one window and opens a second one on the same settings, which has to
// start with them off.
TEST_F(Coquille, TheBubbleSwitchIsKeptPerUser)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    {
        TFormPlanning planning(parametres, *dm);
        QStringList messagesPlanning;
        ASSERT_NO_FATAL_FAILURE(ouvrePlanning(planning, messagesPlanning, QSize(1280, 800)));
        QAction* bulles = nullptr;
        for (QAction* a : planning.findChildren<QAction*>()) {
            bulles = a->text() == "Infos-bulles" ? a : bulles;
        }
        ASSERT_NE(bulles, nullptr);
        EXPECT_TRUE(planning.planche().GestionInfoBulle);
        bulles->trigger();
        EXPECT_FALSE(planning.planche().GestionInfoBulle);
        planning.close();
    }
    // The fallback is true, so reading false shows that the choice was stored.
    EXPECT_FALSE(parametres.LitBooleen("Init", "InfoBulle", true));
    TFormPlanning suivante(parametres, *dm);
    ASSERT_TRUE(suivante.ouvreAtelier(1));
    EXPECT_FALSE(suivante.planche().GestionInfoBulle);
    parametres.EcritBooleen("Init", "InfoBulle", true);
}

// Filters the lines by a group of machines, checks what is shown and saved, then removes the
// filter.
TEST_F(PlanningOuvert, TheLineFilterByMachineGroup)
{
    TFormPlanning& planning = *fenetrePlanning;
    const auto choisit = [&](const QString& groupe) {
        // The function passed in takes the place of the user in the dialog: it receives the
        // dialog, makes the choice and returns true to accept it. No modal loop is run.
        return planning.choisitGroupe([&](QDialog& boite) {
            auto* liste = boite.findChild<QComboBox*>();
            EXPECT_NE(liste, nullptr);
            EXPECT_EQ(liste->itemText(0), "Aucun");
            liste->setCurrentIndex(liste->findText(groupe));
            boite.grab().save(capture("planning-filtre-groupe.png"));
            return true;
        });
    };
    // "Grosses presses": the 400 T and the 650 T of the demo.
    ASSERT_TRUE(choisit("Grosses presses"));
    planning.planche().actualise();
    QSet<int> montrees;
    for (const auto& l : planning.planche().geometrie().lignes()) {
        montrees.insert(l.code);
    }
    EXPECT_EQ(montrees, QSet<int>({103, 104}));
    // The saved value is the key of the group, not its position in the list or its name, and it is
    // stored without a section name.
    EXPECT_EQ(parametres.LitEntier({}, "ChoixGroupe", 0), 11);
    ASSERT_TRUE(choisit("Aucun"));
    planning.planche().actualise();
    EXPECT_EQ(planning.planche().geometrie().lignes().size(), 5u);
}

// Two choices made in one window, the line height and the automatic following, have to be found
// again by the next one.
TEST_F(Coquille, TheLineHeightAndTheFollowingAreKeptPerUser)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    {
        TFormPlanning planning(parametres, *dm);
        QStringList messagesPlanning;
        ASSERT_NO_FATAL_FAILURE(ouvrePlanning(planning, messagesPlanning, QSize(1280, 800)));
        QAction* quart = nullptr;
        QAction* suivi = nullptr;
        for (QAction* a : planning.findChildren<QAction*>()) {
            quart = a->text() == "1/4 hauteur" ? a : quart;
            suivi = a->text() == "Suivi auto" ? a : suivi;
        }
        ASSERT_TRUE(quart != nullptr && suivi != nullptr);
        quart->trigger();
        EXPECT_EQ(planning.planche().geometrie().HauteurMiniLigne, 18);
        suivi->trigger();
        ASSERT_TRUE(planning.document().suiviAuto());
        planning.close();
    }
    // The heights share one setting, where the quarter height is stored as -4, a value that the
    // fallback of 10 cannot be mistaken for.
    EXPECT_EQ(parametres.LitEntier("Init", "HauteurLigne", 10), -4);
    // Closing the window turns its following off, but that must not be taken for the planner's
    // choice: the stored value stays true.
    EXPECT_TRUE(parametres.LitBooleen("Init", "Horloge", false));
    TFormPlanning suivante(parametres, *dm);
    ASSERT_TRUE(suivante.ouvreAtelier(1));
    // Lets pending events run before the line height is read, so the second window has finished
    // applying the saved value.
    QCoreApplication::processEvents();
    EXPECT_EQ(suivante.planche().geometrie().HauteurMiniLigne, 18);
    EXPECT_TRUE(suivante.document().suiviAuto());  // it follows the plant again
    suivante.document().setSuiviAuto(false);
}

// Standard buttons take their texts from Qt's own translations, which have to be installed before
// the buttons are created: texts already set would stay in English.
TEST(Traductions, QtsOwnButtonsSpeakFrench)
{
    ASSERT_TRUE(InstalleTraductionsQt());
    QDialogButtonBox boutons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                             QDialogButtonBox::No);
    // The ampersand marks the keyboard shortcut and its place can vary, so it is removed before
    // the comparison.
    EXPECT_EQ(boutons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), "Annuler");
    EXPECT_EQ(boutons.button(QDialogButtonBox::Yes)->text().remove(u'&'), "Oui");
    EXPECT_EQ(boutons.button(QDialogButtonBox::No)->text().remove(u'&'), "Non");
}

namespace {

// An order made in the creation dialog reaches the board's waiting zone, is
// placed on a line and validated, and the tracking then offers it to that line.
TEST_F(PlanningOuvert, AnOrderCreatedInTheDialogIsPlannedAndReachesItsLine)
{
    TFormPlanning& planning = *fenetrePlanning;
    planning::ServicesFenetre services;
    services.connexion = &dm->connexion();
    services.interface = &interfaceGestion;
    planning::TFormOFs ofs(parametres, services, false);
    // Links the order window to the board. Through this link a created order is read into the
    // waiting zone, and the dates of moves not yet validated can be shown.
    ofs.setPlanning(&planning.lienOFs());
    ASSERT_TRUE(ofs.appliqueDroits(dm->droits()));
    ofs.ouvre();
    // Takes the place of the modal creation dialog: it fills a real one in, validates it and
    // returns the key of the new order, or nothing if the validation failed.
    ofs.creation = [this]() -> std::optional<int> {
        planning::TFormCreationOF d(dm->connexion(), interfaceGestion, parametres);
        d.numero()->setText(QStringLiteral("E2E-001"));
        d.quantite()->setText(QStringLiteral("3000"));
        d.choisitFamille(1);
        d.choisitArticle(1);
        d.etapes().value(1)->setChecked(false);  // the injection alone
        return d.valide() ? d.cleCreee() : std::nullopt;
    };
    const std::size_t attente = planning.planning().Liste.ListeAttente.ofs.size();
    // The result is false although an order is made: the creation dialog does the work, so the
    // list does not go into its own adding state. The list then stands on the new order, whose key
    // is read next.
    EXPECT_FALSE(ofs.gestion().Ajouter());
    const int cle = ofs.dataset().valeur("C_OF").toInt();
    ASSERT_GT(cle, 0) << interfaceGestion.messages.join('|').toStdString();
    TUnOF* nouveau = planning.planning().Liste.ParCle(cle);
    ASSERT_NE(nouveau, nullptr);
    EXPECT_EQ(nouveau->CodeLigne, -1);
    // The board took the order in by itself, without a reload asked by the test, and the waiting
    // zone grew by exactly one.
    EXPECT_EQ(planning.planning().Liste.ListeAttente.ofs.size(), attente + 1);
    EXPECT_FALSE(planning.modifie());  // read, not changed

    const auto& ligne = planning.planche().geometrie().lignes()[0];
    const QPoint cible(*planning.planche().geometrie().x(planning.planning().Maintenant + 3), ligne.y + 4);
    ASSERT_TRUE(planning.planche().depose(nouveau, cible));
    planning.planche().finDeplacement();
    // Placed, not validated: the order window shows the board's dates, which
    // the database does not have yet.
    ASSERT_TRUE(ofs.montreOF(cle));
    EXPECT_FALSE(ofs.date(0)->text().isEmpty());
    // Still null in the database, so the date displayed above can only come from the board.
    EXPECT_TRUE(
        test::litValeur(dm->connexion(), QStringLiteral("SELECT DHD_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).isNull());
    ASSERT_TRUE(planning.valide(false)) << messagesPlanning.join('|').toStdString();
    // A separate connection plays the part of the shop floor terminal, which sees the order only
    // once it is committed.
    db::Connexion terminal;
    terminal.ouvre(base->parametres());
    EXPECT_EQ(
        test::litValeur(
            terminal,
            QStringLiteral("SELECT COUNT(*) FROM SP_LISTE_OF_SUIVANT(%1) WHERE IOF = %2").arg(ligne.code).arg(cle))
            .toInt(),
        1);
}

// "Modifier l'OF": the dialog's coefficient reaches the database at the validation.
TEST_F(PlanningOuvert, TheModificationDialogsCoefficientIsWrittenAtTheValidation)
{
    TFormPlanning& planning = *fenetrePlanning;
    TUnOF* cible = nullptr;
    for (const auto& l : planning.planche().geometrie().lignes()) {
        for (TBaseOF* of : planning.planning().Liste.liste(l.code)->ofs) {
            // The null check keeps the first match, so the orders that follow do not replace it.
            if (cible == nullptr && of->IsOFReel() && of->OFReel()->etat() == 1) {
                cible = of->OFReel();
            }
        }
    }
    ASSERT_NE(cible, nullptr);
    const int cle = cible->CleOF;
    // Kept as a value, since the order itself is looked up again after the changes.
    const Duree avant = cible->DureeProduction();
    // Cancelled: nothing changes, not even the modified state.
    EXPECT_EQ(planning.modifieOF(cle,
                                 [](TFormModifOF& d) {
                                     // The field is changed before the dialog is cancelled, so the
                                     // test covers typing that has to be thrown away.
                                     d.coefficient()->setText("50");
                                     return static_cast<int>(TFormModifOF::Annule);
                                 }),
              TFormModifOF::Annule);
    EXPECT_FALSE(planning.modifie());
    EXPECT_EQ(planning.modifieOF(cle,
                                 [](TFormModifOF& d) {
                                     d.coefficient()->setText("50");
                                     return d.valide() ? static_cast<int>(TFormModifOF::Modifie)
                                                       : static_cast<int>(TFormModifOF::Annule);
                                 }),
              TFormModifOF::Modifie);
    EXPECT_TRUE(planning.modifie());
    cible = planning.planning().Liste.ParCle(cle);
    ASSERT_NE(cible, nullptr);
    // At a rate of 50 percent the production time doubles: 4 hours would become 8. The margin of
    // 1e-6 day is under a tenth of a second.
    EXPECT_NEAR(cible->DureeProduction(), avant * 2, 1e-6);  // half the rate, twice as long
    // The order window saves this order meanwhile: the board reads it again,
    // and keeps the coefficient the planner has not validated yet.
    planning.lienOFs().recharge(cle);
    auto* relu = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ParCle(cle));
    ASSERT_NE(relu, nullptr);
    EXPECT_DOUBLE_EQ(relu->CoeffCadence, 0.5);
    EXPECT_TRUE(planning.modifie());
    ASSERT_TRUE(planning.valide(false)) << messagesPlanning.join('|').toStdString();
    db::Connexion admin;
    admin.ouvre(base->parametres());
    // The database and the dialog hold the coefficient as a percentage, the order in memory as a
    // factor: 50 in the first two is 0.5 in the third.
    EXPECT_DOUBLE_EQ(
        test::litValeur(admin, QStringLiteral("SELECT COEFF_CADENCE FROM SP_OF WHERE C_OF = %1").arg(cle)).toDouble(),
        50);
    // "Détail": the order window is asked for that order.
    int montre = 0;
    planning.montreDetail = [&montre](int c) { montre = c; };
    planning.modifieOF(cle, [](TFormModifOF&) { return static_cast<int>(TFormModifOF::Detail); });
    EXPECT_EQ(montre, cle);
    // Put back, for the other tests.
    planning.modifieOF(cle, [](TFormModifOF& d) {
        // 100 percent is the normal rate, which gives the order its first duration back.
        d.coefficient()->setText("100");
        return d.valide() ? static_cast<int>(TFormModifOF::Modifie) : static_cast<int>(TFormModifOF::Annule);
    });
    EXPECT_TRUE(planning.valide(false));
}

}  // namespace

namespace {

// A machine closed for a day in its weekly calendar: after the calendar window
// says so, the board reads the workshop again and the machine's orders leave
// that day; while the planner holds moves, the board asks instead and keeps them.
TEST_F(PlanningOuvert, AMachineClosedForADayPushesItsOrdersPastItAfterTheReload)
{
    TFormPlanning& planning = *fenetrePlanning;
    const int ligne = 101;
    const TUnOF* premier = nullptr;
    for (TBaseOF* of : planning.planning().Liste.liste(ligne)->ofs) {
        const QDate jour = depuisDateTime(of->DebutProduction()).date();
        // Takes the first order in state 0 or 1 that starts from Monday to Thursday. This way the
        // day after the closed one is also a weekday, and its calendar code is simply one more.
        if (premier == nullptr && of->IsOFReel() && of->OFReel()->etat() < 2 && jour.dayOfWeek() <= 4) {
            premier = of->OFReel();
        }
    }
    if (premier == nullptr) {
        GTEST_SKIP() << "no order of the line starts from Monday to Thursday";
    }
    // Only the key and the day are kept. The orders are read again twice below, so the pointer is
    // not used past this point.
    const int cle = premier->CleOF;
    const QDate jour = depuisDateTime(premier->DebutProduction()).date();
    const TDateTime debutJour = versDate(jour);
    // Qt counts from 1 for Monday to 7 for Sunday. The conversion gives Sunday 7 % 7 + 1 = 1,
    // Monday 2 and Thursday 5.
    const int code = jour.dayOfWeek() % 7 + 1;  // 1 Sunday .. 7 Saturday
    db::Connexion admin;
    admin.ouvre(base->parametres());
    // State 2 from midnight closes the machine for that weekday.
    admin.executeImmediat(QStringLiteral("INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) "
                                         "VALUES (9101, %1, %2, '00:00', 2)")
                              .arg(ligne)
                              .arg(code));
    // State 1 from the next midnight opens it again, so the closure lasts one day.
    admin.executeImmediat(QStringLiteral("INSERT INTO SP_CAL_POSTE (C_CAL_POSTE, N_POSTE, C_JOUR, H_DEBUT, C_ETAT_CAL) "
                                         "VALUES (9102, %1, %2, '00:00', 1)")
                              .arg(ligne)
                              .arg(code + 1));

    // Moves not validated: nothing is read, the planner is told.
    TUnOF* attente = planning.planning().Liste.ListeAttente.ofs.front()->OFReel();
    const auto& l0 = planning.planche().geometrie().lignes()[1];
    ASSERT_TRUE(planning.planche().depose(
        attente, QPoint(*planning.planche().geometrie().x(planning.planning().Maintenant + 1.5), l0.y + 4)));
    ASSERT_TRUE(planning.modifie());
    messagesPlanning.clear();
    // The board refuses to read while moves are pending: it returns false, gives the message and
    // leaves the moves alone.
    EXPECT_FALSE(planning.calendriersModifies());
    EXPECT_EQ(messagesPlanning.value(0),
              QStringLiteral("Fermez et ré-ouvrez le planning pour prendre en compte le nouveau calendrier."));
    EXPECT_TRUE(planning.modifie());
    planning.annule();
    ASSERT_FALSE(planning.modifie());

    ASSERT_TRUE(planning.calendriersModifies());
    const TUnOF* deplace = planning.planning().Liste.ParCle(cle);
    ASSERT_NE(deplace, nullptr);
    // The order begins no earlier than the midnight that ends the closed day.
    EXPECT_GE(deplace->DebutProduction(), debutJour + 1 - 1e-6);
    for (TBaseOF* of : planning.planning().Liste.liste(ligne)->ofs) {
        if (of->IsOFReel() && of->OFReel()->etat() < 2) {
            // The day is a half-open interval: midnight at its start is part of it, the next
            // midnight is not. Orders in state 2 or more are left out, as the calendar need not
            // push them.
            EXPECT_FALSE(of->DebutProduction() >= debutJour && of->DebutProduction() < debutJour + 1)
                << of->OFReel()->NumeroOF;
        }
    }
    // The two rows are removed by their own keys and the board is read once more, so that the
    // plant is as the other tests expect.
    admin.executeImmediat("DELETE FROM SP_CAL_POSTE WHERE C_CAL_POSTE IN (9101, 9102)");
    EXPECT_TRUE(planning.calendriersModifies());
}

// "Scinder l'OF" on the board: the parts come after the order, an undo gives
// the order its whole quantity back, and the validation leaves three orders of
// the same number whose quantities add up, which the shop floor can start.
// A part is not split itself. The link dialog takes the number of an order
// right-clicked while it is open.
TEST_F(PlanningOuvert, AnOrderSplitInThreeAndALinkOnTheBoardAreValidated)
{
    TFormPlanning& planning = *fenetrePlanning;
    TUnOfKTR* cible = nullptr;
    int ligne = 0;
    for (const auto& l : planning.planche().geometrie().lignes()) {
        for (TBaseOF* of : planning.planning().Liste.liste(l.code)->ofs) {
            if (cible == nullptr && of->IsOFReel() && of->OFReel()->etat() == 1) {
                cible = dynamic_cast<TUnOfKTR*>(of->OFReel());
                ligne = l.code;
            }
        }
    }
    ASSERT_NE(cible, nullptr);
    const int cle = cible->CleOF;
    // The quantity before any split, against which the sums of the parts are compared, on the
    // board and then in the database.
    const int total = static_cast<int>(cible->m_quantite);
    std::unique_ptr<QMenu> menu(planning.menuOF(cible));
    QAction* scinder = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "Scinder l'OF") {
            scinder = a;
        }
    }
    ASSERT_NE(scinder, nullptr);
    EXPECT_TRUE(scinder->isEnabled());
    const auto enTrois = [](TFormScinder& d) {
        // The list starts at one part, so index 2 means three. The button then shares the quantity
        // out, and valide() decides whether the dialog is accepted.
        d.nombre()->setCurrentIndex(2);
        d.repartir()->click();
        return d.valide() ? static_cast<int>(QDialog::Accepted) : static_cast<int>(QDialog::Rejected);
    };
    ASSERT_EQ(planning.scindeOF(cle, enTrois), QDialog::Accepted);
    EXPECT_TRUE(planning.modifie());
    // The original order stays and keeps its own share; a1 and a2 are the two parts added to it.
    // That is why three quantities are summed below.
    const auto parties = planning.planning().PartiesDe(*cible);
    ASSERT_NE(parties.a2, nullptr);
    EXPECT_EQ(parties.a1->CodeLigne, ligne);
    EXPECT_EQ(cible->m_quantite + parties.a1->m_quantite + parties.a2->m_quantite, total);
    // The split is undone in one go: both parts disappear and the order has its whole quantity
    // again.
    ASSERT_TRUE(planning.planning().AnnuleDernierGroupe(false));
    EXPECT_EQ(cible->m_quantite, total);
    EXPECT_EQ(planning.planning().PartiesDe(*cible).a1, nullptr);
    ASSERT_EQ(planning.scindeOF(cle,
                                [&](TFormScinder& d) {
                                    const int r = enTrois(d);
                                    d.grab().save(capture("tremolan-scinder.png"));
                                    return r;
                                }),
              QDialog::Accepted);
    const int a1 = planning.planning().PartiesDe(*cible).a1->CleOF;
    messagesPlanning.clear();
    // A part cannot be split in turn. The call is rejected with a message that refers the planner
    // to the original order.
    EXPECT_EQ(planning.scindeOF(a1, enTrois), QDialog::Rejected);
    EXPECT_EQ(messagesPlanning, QStringList({"Utilisez l'OF d'origine"}));

    // The link: a waiting order made after the split order.
    ASSERT_FALSE(planning.planning().Liste.ListeAttente.ofs.empty());
    auto* attente = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs.front()->OFReel());
    ASSERT_NE(attente, nullptr);
    // This dialog stays open while the board is used, so the call returns it instead of a result.
    TFormLier* lien = planning.lieOF(attente->CleOF);
    ASSERT_NE(lien, nullptr);
    EXPECT_EQ(lien->numero()->text(), "");
    // Sends the board's right-click signal with the order as its argument. The open dialog takes
    // the order's number from it, which spares the planner from typing it.
    Q_EMIT planning.planche().clicDroit(QPoint(), ligne, cible);
    EXPECT_EQ(lien->numero()->text(), QString::fromStdString(cible->NumeroOF));
    lien->grab().save(capture("tremolan-lier.png"));
    ASSERT_TRUE(lien->valide());
    EXPECT_EQ(attente->CleOFPere, cle);
    lien->close();
    // A second link, between two orders of the lines, drawn under the mouse
    // with the parts' tags and the demo's reservation.
    TUnOfKTR* suivant = nullptr;
    for (const auto& l : planning.planche().geometrie().lignes()) {
        for (TBaseOF* of : planning.planning().Liste.liste(l.code)->ofs) {
            // An order of another line is wanted, so that the link is drawn from one line to
            // another.
            if (suivant == nullptr && l.code != ligne && of->IsOFReel() && of->OFReel()->etat() == 1) {
                suivant = dynamic_cast<TUnOfKTR*>(of->OFReel());
            }
        }
    }
    ASSERT_NE(suivant, nullptr);
    // Lie() returns an empty text on success and the reason for the refusal otherwise. Called with
    // an empty number, as further down, it removes the link.
    ASSERT_EQ(planning.planning().Lie(*suivant, cible->NumeroOF), "");
    planning.planche().options().DessinerLiaison = true;
    planning.planche().geometrie().Zoom = 4;
    planning.planche().actualise();
    QTest::mouseMove(&planning.planche(), planning.planche().geometrie().rectangle(*suivant).center());
    // With the drawing of links on, the order under the mouse becomes the one whose links are
    // drawn.
    EXPECT_EQ(planning.planche().options().OFLie, suivant);
    planning.grab().save(capture("planning-scission.png"));
    // The reservation of the demo: its window is asked for it, on the board's workshop.
    TUnOF* reservation = nullptr;
    for (std::size_t i = 0; i < planning.planning().Liste.NbTotal(); ++i) {
        auto* k = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.Total(i));
        // Goes through every order of the board, placed or waiting, for the one marked as a trial.
        if (k != nullptr && k->Essai) {
            reservation = k;
        }
    }
    ASSERT_NE(reservation, nullptr);
    QPair<int, int> montree;
    planning.montreReservation = [&montree](int atelier, int c) { montree = {atelier, c}; };
    planning.detailOF(reservation);
    // The window is asked for with the workshop and the key of the order, not with the order
    // itself.
    EXPECT_EQ(montree, qMakePair(1, reservation->CleOF));
    ASSERT_EQ(planning.planning().Lie(*suivant, ""), "");

    ASSERT_TRUE(planning.valide(false)) << messagesPlanning.join('|').toStdString();
    db::Connexion admin;
    admin.ouvre(base->parametres());
    // C_OF_REEL holds the key of the original order in each of its parts. The query covers the
    // order and its parts, and returns the count and the sum in one text: for a total of 900 it
    // would be "3:900".
    EXPECT_EQ(test::litValeur(admin, QStringLiteral("SELECT COUNT(*) || ':' || SUM(QTE_LANCEE) FROM SP_OF WHERE "
                                                    "C_OF = %1 OR C_OF_REEL = %1")
                                         .arg(cle))
                  .toString(),
              QStringLiteral("3:%1").arg(total));
    // The parts are found among the orders offered to the line, and both of them have to be there.
    EXPECT_EQ(test::litValeur(admin, QStringLiteral("SELECT COUNT(*) FROM SP_LISTE_OF_SUIVANT(%1) O JOIN SP_OF F ON "
                                                    "F.C_OF = O.IOF WHERE F.C_OF_REEL = %2")
                                         .arg(ligne)
                                         .arg(cle))
                  .toInt(),
              2);
    EXPECT_EQ(test::litValeur(admin, QStringLiteral("SELECT C_OF_PERE FROM SP_OF WHERE C_OF = %1").arg(attente->CleOF))
                  .toInt(),
              cle);
    // Put back, for the other tests.
    ASSERT_EQ(planning.scindeOF(cle,
                                [](TFormScinder& d) {
                                    // Index 0 means a single part, which brings the added ones
                                    // back into the original order. The last check confirms that
                                    // no part is left in the database.
                                    d.nombre()->setCurrentIndex(0);
                                    d.repartir()->click();
                                    return d.valide() ? static_cast<int>(QDialog::Accepted)
                                                      : static_cast<int>(QDialog::Rejected);
                                }),
              QDialog::Accepted);
    ASSERT_EQ(planning.planning().Lie(*attente, ""), "");
    ASSERT_TRUE(planning.valide(false)) << messagesPlanning.join('|').toStdString();
    EXPECT_EQ(
        test::litValeur(admin, QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE C_OF_REEL = %1").arg(cle)).toInt(), 0);
}

// "Retasser un groupe d'OFs": the group drawn in its colour grows with the
// mouse along the anchor's line; "Retasser jusqu'a l'OF sélectionné" asks, then
// brings each order of the group onto its predecessor.
TEST_F(PlanningOuvert, AGroupChosenWithTheMouseIsCompactedOntoItsAnchor)
{
    TFormPlanning& planning = *fenetrePlanning;
    TOFOrdonne* ligne = planning.planning().Liste.liste(103);
    ASSERT_NE(ligne, nullptr);
    ASSERT_GE(ligne->ofs.size(), 3U);
    auto* ancre = dynamic_cast<TUnOfKTR*>(ligne->ofs[0]->OFReel());
    auto* deuxieme = dynamic_cast<TUnOfKTR*>(ligne->ofs[1]->OFReel());
    auto* troisieme = dynamic_cast<TUnOfKTR*>(ligne->ofs[2]->OFReel());
    // Gaps to close: the second and third orders a day later each.
    ASSERT_EQ(planning.planning().Planifie(troisieme, 103, troisieme->DebutProduction() + 2), ResultatPlanif::Planifie);
    ASSERT_EQ(planning.planning().Planifie(deuxieme, 103, deuxieme->DebutProduction() + 1), ResultatPlanif::Planifie);
    // Noted before the compaction: the anchor must not move, and the second order has to start
    // exactly here.
    const Instant finAncre = ancre->FinOF();
    std::unique_ptr<QMenu> menu(planning.menuOF(ancre));
    QAction* groupe = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == "Retasser un groupe d'OFs") {
            groupe = a;
        }
    }
    ASSERT_NE(groupe, nullptr);
    ASSERT_TRUE(groupe->isEnabled());
    groupe->trigger();
    ASSERT_TRUE(planning.planche().options().Retassage.active());
    planning.planche().geometrie().Zoom = 1;
    planning.planche().actualise();
    const QRect r = planning.planche().geometrie().rectangle(*troisieme);
    // A point three pixels inside the left edge of the third bar is enough for the group to reach
    // that order.
    QTest::mouseMove(&planning.planche(), QPoint(r.left() + 3, r.center().y()));
    // The group counts the anchor, so it has three members, whereas the question and the result
    // below speak of the two orders that move.
    EXPECT_EQ(planning.planning().GroupeRetassage(planning.planche().options().Retassage).size(), 3U);
    planning.grab().save(capture("planning-retassage-groupe.png"));
    std::unique_ptr<QMenu> pendant(planning.menuRetassage(troisieme));
    QStringList entrees;
    for (QAction* a : pendant->actions()) {
        entrees << a->text();
    }
    EXPECT_EQ(entrees, QStringList({"Annuler le retassement", "Retasser jusqu'a l'OF sélectionné"}));
    QStringList questions;
    planning.question = [&questions](const QString& q) {
        questions << q;
        return true;
    };
    // Asks for confirmation, moves the orders one after the other and returns how many were moved.
    // The choosing mode ends with it.
    EXPECT_EQ(planning.retasseGroupe(troisieme->CleOF), 2);
    EXPECT_EQ(
        questions,
        QStringList(
            {QStringLiteral("Retasser les 2 au plus tôt sur l'OF %1 ?").arg(QString::fromStdString(ancre->NumeroOF))}));
    EXPECT_FALSE(planning.planche().options().Retassage.active());
    EXPECT_NEAR(deuxieme->DebutOF(), finAncre, 1e-6);
    // Chained: the third order starts where the second now ends, not at the end of the anchor.
    EXPECT_NEAR(troisieme->DebutOF(), deuxieme->FinOF(), 1e-6);
    EXPECT_TRUE(planning.modifie());
    planning.annule();

    // The period menu: the days under "X jour(s)".
    QMenu* periodes = nullptr;
    for (QMenu* m : planning.findChildren<QMenu*>()) {
        for (QAction* a : m->actions()) {
            // The menu is recognised by one of its entries.
            if (a->text() == "Une semaine") {
                periodes = m;
            }
        }
    }
    ASSERT_NE(periodes, nullptr);
    QStringList textes;
    QMenu* jours = nullptr;
    for (QAction* a : periodes->actions()) {
        textes << a->text();
        // The one entry that opens a submenu holds the numbers of days.
        if (a->menu() != nullptr) {
            jours = a->menu();
        }
    }
    EXPECT_EQ(textes, QStringList({"Période automatique", "Une semaine", "X jour(s)", "Autre période"}));
    ASSERT_NE(jours, nullptr);
    EXPECT_EQ(jours->actions().size(), 6);
    EXPECT_EQ(jours->actions().first()->text(), "1 jour");
}

// A waiting order dropped on a line opens the modification dialog: its
// coefficient is the line's, an OK recomputes it with what was typed, "Détail"
// opens the order window; an order placed before the one it must follow is
// said.
TEST_F(PlanningOuvert, ADropOnALineAsksForTheRateAndSaysAnOrderPlacedTooEarly)
{
    TFormPlanning& planning = *fenetrePlanning;
    ASSERT_GE(planning.planning().Liste.ListeAttente.ofs.size(), 2U);
    auto* premier = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs[0]->OFReel());
    auto* second = dynamic_cast<TUnOfKTR*>(planning.planning().Liste.ListeAttente.ofs[1]->OFReel());
    const auto& ligne = planning.planche().geometrie().lignes()[0];
    const QPoint cible(*planning.planche().geometrie().x(planning.planning().Maintenant + 3), ligne.y + 4);
    int dialogues = 0;
    QString coefficientOuvert;
    // Takes the place of the dialog that follows a drop. It counts the openings and notes the
    // coefficient first shown, before typing another.
    planning.apresDepot = [&](TFormModifOF& d) {
        ++dialogues;
        coefficientOuvert = d.coefficient()->text();
        d.coefficient()->setText("50");
        return d.valide() ? static_cast<int>(TFormModifOF::Modifie) : static_cast<int>(TFormModifOF::Annule);
    };
    // The line's own coefficient, which the order takes as it arrives.
    auto* ligneKtr = dynamic_cast<TUneLigneKTR*>(planning.planning().Ligne(ligne.code));
    ASSERT_NE(ligneKtr, nullptr);
    const double coefficientLigne = ligneKtr->CoeffCadenceLigne;
    // A value other than the usual one, so that a coefficient of 80 in the dialog can only come
    // from the line.
    ligneKtr->CoeffCadenceLigne = 0.8;
    ASSERT_TRUE(planning.planche().depose(premier, cible));
    planning.planche().finDeplacement();
    // The dialog is put off to the event loop, after the drop has ended. Opening it inside the
    // drop would start a modal loop in the middle of the mouse handling.
    EXPECT_EQ(dialogues, 0);  // once the move is over
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogues, 1);
    EXPECT_EQ(coefficientOuvert.toDouble(), 80) << coefficientOuvert.toStdString();  // the line's
    ligneKtr->CoeffCadenceLigne = coefficientLigne;
    EXPECT_DOUBLE_EQ(premier->CoeffCadence, 0.5);
    EXPECT_EQ(premier->CodeLigne, ligne.code);

    // The second must be made before the first: placed after it, it is said.
    ASSERT_EQ(planning.planning().Lie(*premier, second->NumeroOF), "");
    messagesPlanning.clear();
    int montre = 0;
    planning.montreDetail = [&montre](int c) { montre = c; };
    planning.apresDepot = [](TFormModifOF&) { return static_cast<int>(TFormModifOF::Detail); };
    // 0.05 day is 72 minutes after the start of the first order, so the second is dropped too late
    // to come before it.
    const auto x = planning.planche().geometrie().x(premier->DebutOF() + 0.05);
    ASSERT_TRUE(x.has_value());
    const QPoint plusTard(*x, ligne.y + 4);
    ASSERT_TRUE(planning.planche().depose(second, plusTard));
    planning.planche().finDeplacement();
    QCoreApplication::processEvents();
    EXPECT_EQ(montre, second->CleOF);
    ASSERT_FALSE(messagesPlanning.isEmpty());
    // Just the start of the message is compared: it names the order to be made first, then the one
    // that waits for it.
    EXPECT_TRUE(messagesPlanning.last().startsWith(
        QStringLiteral("L'OF %1 doit être fabriqué avant l'OF %2")
            .arg(QString::fromStdString(second->NumeroOF), QString::fromStdString(premier->NumeroOF))))
        << messagesPlanning.last().toStdString();
    // Drops the placements, the link and the coefficient; none of them was written.
    planning.annule();
}

}  // namespace

// Every data window's print on its own list statement: the fields its
// template names are the statement's, and every row lays out.
TEST_F(Coquille, EveryWindowsPrintLaysOutItsListOnTheDemoPlant)
{
    ASSERT_NO_FATAL_FAILURE(demarre());
    // Gathers the descriptions of the data windows, including both forms of the order list and the
    // calendars of machine 101, so that one loop can cover them.
    QList<saisie::DescriptionFenetre> descriptions = planning::DescriptionsReferentiel();
    descriptions << planning::DescriptionArticle() << planning::DescriptionOFs(false) << planning::DescriptionOFs(true)
                 << planning::DescriptionOFEssai() << calendriers::DescriptionEtatCalendrier()
                 << calendriers::DescriptionJourParticulier() << calendriers::DescriptionEquipe()
                 << calendriers::DescriptionCalendrier(101) << calendriers::DescriptionCalendrierSpecif(101);
    rapports::MagasinModeles magasin(dm->connexion());
    for (const saisie::DescriptionFenetre& d : descriptions) {
        // Adds the name of the window to any failure in the loop, which would otherwise not say
        // which description was being laid out.
        SCOPED_TRACE(d.nom.toStdString());
        rapports::DemandeRapport demande;
        // A window may name a report of its own; otherwise the template has the name of the
        // window. In the first case the full statement of the window is passed, in the second only
        // its condition, the template providing the query.
        demande.nom = d.rapport.isEmpty() ? d.nom : d.rapport;
        demande.titre = d.titreListe();
        if (d.rapport.isEmpty()) {
            demande.condition = d.condition;
        } else {
            demande.sql = d.selectSQL();
        }
        const QByteArray modele = magasin.lit(demande.nom);
        // Without a template there is nothing to lay out, so the test stops here instead of
        // failing later on an empty document.
        ASSERT_FALSE(modele.isEmpty()) << "no template " << demande.nom.toStdString();
        try {
            rapports::RapportPrepare prepare(modele, demande);
            // The searches of the request are applied to the statement before the data are opened,
            // so the template's fields are matched against the statement that is really run.
            rapports::DonneesSql donnees(dm->connexion(), prepare.modele(), prepare.appliqueRecherches());
            rapports::MiseEnPage mise(prepare.modele(), donnees, rapports::Environnement{demande.titre, {}, {}});
            rapports::PageRapport page;
            int pages = 0;
            int textes = 0;
            // Pages are made one at a time and the same object is reused, so what is needed from a
            // page is counted before the next call.
            while (mise.pageSuivante(page)) {
                ++pages;
                textes += static_cast<int>(page.traces.size());
            }
            EXPECT_GE(pages, 1);
            // A page that holds a title and headings but no rows would still count as a page;
            // requiring more than ten drawn items rules out such a nearly empty printout.
            EXPECT_GT(textes, 10);
        } catch (const rapports::ErreurExpression& e) {
            // Each kind of error is turned into a test failure with its message, and the loop goes
            // on to the next window. One run therefore lists every window whose print fails in
            // this way.
            ADD_FAILURE() << e.message().toStdString();
        } catch (const rapports::ErreurRapport& e) {
            ADD_FAILURE() << e.message().toStdString();
        } catch (const db::ErreurBase& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}
