// The reservation window on the demo database: a machine booked for a length
// typed in days and hours, or for pieces of an article at its standard rate.
#include "db/dataset.h"
#include "orders/ofessai.h"
#include "orders/ofs.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"
#include "testing/suitedemo.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/formdescription.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::saisie;
using namespace velt::planning;

namespace {

// The three conversions without a window: typed days and hours to minutes, pieces at a rate to
// minutes, and minutes back to the two texts.
TEST(Reservation, LengthsInMinutes)
{
    struct Cas {
        const char* jours;
        const char* heures;
        int minutes;
    };
    // A day is 1440 minutes, so 1 day and 02:30 make 1440 + 150 = 1590. Each half is read on its
    // own: unreadable days count as 0 and keep the hours, while 25:00 or 02:75 is no time of day
    // and leaves just the days. Blanks around the days are ignored: 3 x 1440 + 1 = 4321.
    const Cas cas[] = {
        {"1", "02:30", 1590}, {"", "02:30", 150},   {"x", "02:30", 150}, {"2", "", 2880},
        {"1", "25:00", 1440}, {"1", "02:75", 1440}, {"0", "00:00", 0},   {" 3 ", "00:01", 4321},
    };
    for (const Cas& k : cas) {
        SCOPED_TRACE(std::string(k.jours) + " j " + k.heures);
        EXPECT_EQ(MinutesReservation(QString::fromLatin1(k.jours), QString::fromLatin1(k.heures)), k.minutes);
    }
    // 600 pieces at 120 an hour take 5 hours.
    EXPECT_EQ(MinutesArticle(600, 120), 300);
    // With the fraction kept, 600 x 60 / 120.9 would round to 298.
    EXPECT_EQ(MinutesArticle(600, 120.9), 300);  // the rate taken whole
    EXPECT_EQ(MinutesArticle(7, 120), 4);        // 3.5 minutes, rounded
    EXPECT_EQ(MinutesArticle(600, 0), 0);
    // 0.5 cut to a whole number is 0, which must give no length rather than a division by zero.
    EXPECT_EQ(MinutesArticle(600, 0.5), 0);
    // The flag tells whether the coefficient applies. Here it is false, so 85 is ignored and 1590
    // splits into 1 day and 150 minutes; in the next line half of 300 gives 02:30.
    EXPECT_EQ(TexteDuree(1590, false, 85), qMakePair(QStringLiteral("1"), QStringLiteral("02:30")));
    EXPECT_EQ(TexteDuree(300, true, 50), qMakePair(QStringLiteral("0"), QStringLiteral("02:30")));
    // A coefficient of 0 leaves the length as it is instead of reducing it to nothing.
    EXPECT_EQ(TexteDuree(1439, true, 0), qMakePair(QStringLiteral("0"), QStringLiteral("23:59")));
}

// A board that is shown but holds no order and no link. It only notes the keys it is asked to read
// again, so a test can check which were sent and how many times.
class PlancheEssais : public LienPlanning {
public:
    bool affiche() const override { return true; }
    std::optional<std::array<double, 4>> dates(int) const override { return std::nullopt; }
    QString ofLie(int) const override { return {}; }
    void recharge(int cle) override { recharges.append(cle); }
    QList<int> recharges;
};

// Opens the reservation window on the demo database with a fake board and fake message boxes, and
// shows it for real because the tests type in it and check which fields are visible.
class Essais : public test::SuiteDemo<Essais> {
protected:
    void SetUp() override
    {
        SuiteDemo::SetUp();
        droits.ChargeDroits({{TFormOFEssai::kNom, 31}}, {});
        ServicesFenetre s;
        s.connexion = &connexion;
        s.interface = &ui;
        // The key comes from the generator named after the table the window asks for, which lets a
        // test see which generator was used.
        s.nouvelleCle = [this](const QString& table) { return connexion.generateur("GEN_" + table); };
        s.peutOuvrir = [](const QString&) { return true; };
        fenetre = std::make_unique<TFormOFEssai>(parametres, s);
        fenetre->setPlanning(&planche);
        // A fixed coefficient with decimals: the tests expect it in the record as the whole number
        // 85.
        fenetre->coefficient = [] { return 85.4; };
        ASSERT_TRUE(fenetre->appliqueDroits(droits));
        fenetre->ouvre();
        fenetre->resize(900, 700);
        fenetre->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
    }
    void TearDown() override
    {
        // A test may end with a record still being edited, so the edit is cancelled before the
        // window closes. The window is destroyed here, while the board and the interface it points
        // to still exist.
        fenetre->gestion().Annuler();
        fenetre->close();
        fenetre.reset();
    }
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    // Types as a user would: the old text is selected first so that the keys replace it. A failed
    // assertion leaves this helper only, not the test that called it.
    void tape(QLineEdit* e, const QString& texte)
    {
        ASSERT_NE(e, nullptr);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texte);
    }
    // Picks an entry by its key. The list is loaded first, or findData would have nothing to
    // search and return -1. Setting the index from code does not emit activated, so the signal is
    // sent by hand for the window to react as to a user's choice.
    void choisit(const char* champ, qlonglong valeur)
    {
        TListeRecherche* l = fenetre->liste(QString::fromLatin1(champ));
        l->charge();
        l->setCurrentIndex(l->findData(valeur));
        ASSERT_GE(l->currentIndex(), 0) << champ;
        Q_EMIT l->activated(l->currentIndex());
    }
    // A new free-text reservation of workshop 1, its fields filled.
    void nouvelle(const QString& jours, const QString& heures, const QString& quantite = QStringLiteral("10"))
    {
        // The record is left in edit, not written: each test goes on to validate it or have it
        // refused.
        ASSERT_TRUE(fenetre->gestion().Ajouter());
        choisit("C_ATELIER", 1);
        tape(fenetre->champ("LIB_ARTICLE"), QStringLiteral("Essai matiere"));
        tape(fenetre->champ("QUANTITE"), quantite);
        tape(fenetre->jours(), jours);
        fenetre->heures()->setText(heures);
    }

    // Collects the messages and questions the window would show, and answers the questions from
    // the replies a test sets.
    test::InterfaceGestionTest ui;
    TDroitsFenetres droits;
    PlancheEssais planche;
    std::unique_ptr<TFormOFEssai> fenetre;
};

// A free-text reservation of 1 day and 02:30 is 1590 minutes, numbered by the
// database, keyed by the orders' generator, and the board reads it.
TEST_F(Essais, AFreeTextReservationIsStoredInMinutesWithTheDatabasesNumber)
{
    EXPECT_EQ(fenetre->windowTitle(), "Gestion des OFs de réservation");
    nouvelle(QStringLiteral("1"), QStringLiteral("02:30"));
    EXPECT_TRUE(fenetre->articleFictif()->isChecked());
    EXPECT_TRUE(fenetre->articleFictif()->isEnabled());
    EXPECT_EQ(fenetre->champ("N_OF_ESSAI")->text(), "{auto}");
    EXPECT_TRUE(fenetre->champ("N_OF_ESSAI")->isReadOnly());
    EXPECT_EQ(fenetre->dataset().valeur("COEFF_CADENCE").toInt(), 85);
    // An increment of 0 reads the generator without advancing it, so the new key must be exactly
    // one more.
    const qint64 generateur = lit("SELECT GEN_ID(GEN_SP_OF, 0) FROM RDB$DATABASE").toLongLong();
    // The picture is there to be looked at; whether it was saved is not checked.
    fenetre->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("tremolan-ofessai.png"));
    ASSERT_TRUE(fenetre->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int cle = lit("SELECT MAX(C_OF_ESSAI) FROM SP_OF_ESSAI").toInt();
    EXPECT_EQ(cle, generateur + 1);
    // The length is stored as typed, with a coefficient of 100 although the record held 85 while
    // being edited, and article 0 since the text is free.
    EXPECT_EQ(
        lit(QStringLiteral(
                "SELECT DUREE_MN || ':' || CAST(COEFF_CADENCE AS INTEGER) || ':' || C_ARTICLE || ':' || C_ETAT_OF "
                "FROM SP_OF_ESSAI WHERE C_OF_ESSAI = %1")
                .arg(cle))
            .toString(),
        "1590:100:0:0");
    // The {auto} shown during entry has given way to a real number.
    EXPECT_TRUE(lit(QStringLiteral("SELECT N_OF_ESSAI FROM SP_OF_ESSAI WHERE C_OF_ESSAI = %1").arg(cle))
                    .toString()
                    .startsWith("ESS"));
    // Exactly one reading, with the new key; a second one would fail here too.
    EXPECT_EQ(planche.recharges, QList<int>({cle}));
    // Shown again as typed; the box says what the record is and is not the user's.
    EXPECT_EQ(fenetre->jours()->text(), "1");
    EXPECT_EQ(fenetre->heures()->text(), "02:30");
    EXPECT_FALSE(fenetre->articleFictif()->isEnabled());
}

TEST_F(Essais, AnArticleReservationTakesItsLengthFromTheStandardRate)
{
    // An article with a tool is needed, as the tool is chosen further down. Its rate is then set
    // to 120 so that 600 pieces give a known 300 minutes whatever the demo data holds.
    const int article = lit("SELECT MIN(C_ARTICLE) FROM SP_ARTICLE WHERE C_OUTIL IS NOT NULL").toInt();
    connexion.executeImmediat(
        QStringLiteral("UPDATE SP_ARTICLE SET CADENCE_STD = 120 WHERE C_ARTICLE = %1").arg(article));
    ASSERT_TRUE(fenetre->gestion().Ajouter());
    choisit("C_ATELIER", 1);
    // Unticking the box swaps the free-text field for the list of articles.
    fenetre->articleFictif()->setChecked(false);
    EXPECT_TRUE(fenetre->liste("C_ARTICLE")->isVisible());
    EXPECT_FALSE(fenetre->champ("LIB_ARTICLE")->isVisible());
    tape(fenetre->champ("QUANTITE"), QStringLiteral("600"));
    // No article yet: said, nothing written.
    const int avant = lit("SELECT COUNT(*) FROM SP_OF_ESSAI").toInt();
    EXPECT_FALSE(fenetre->gestion().Valider());
    EXPECT_EQ(ui.messages.last(), "Il faut choisir un article.");
    choisit("C_ARTICLE", article);
    const int outil = lit(QStringLiteral("SELECT C_OUTIL FROM SP_ARTICLE WHERE C_ARTICLE = %1").arg(article)).toInt();
    choisit("C_OUTIL", outil);
    fenetre->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("tremolan-ofessai-article.png"));
    ASSERT_TRUE(fenetre->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF_ESSAI").toInt(), avant + 1);
    fenetre->onglets().setCurrentIndex(0);
    fenetre->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("tremolan-ofessai-liste.png"));
    const QString derniere =
        QStringLiteral(" FROM SP_OF_ESSAI WHERE C_OF_ESSAI = (SELECT MAX(C_OF_ESSAI) FROM SP_OF_ESSAI)");
    // The 300 minutes are stored at the standard rate with the coefficient 85 beside them; the
    // coefficient is applied on display, not in the stored length.
    EXPECT_EQ(lit("SELECT DUREE_MN || ':' || C_ARTICLE || ':' || CAST(COEFF_CADENCE AS INTEGER)" + derniere).toString(),
              QStringLiteral("300:%1:85").arg(article));
    // The reservation keeps the tool's reference as text, not just its key.
    EXPECT_EQ(lit("SELECT LIB_OUTIL" + derniere).toString(),
              lit(QStringLiteral("SELECT REF_OUTIL FROM SP_OUTIL WHERE C_OUTIL = %1").arg(outil)).toString());
    // Shown at the coefficient: 300 minutes at 85 %.
    EXPECT_EQ(fenetre->heures()->text(), "04:15");
}

// One record goes through both refusals and is then corrected and written, which also shows that a
// refusal leaves it open for editing.
TEST_F(Essais, RefusalsWriteNothingAndATrialTakesItsBlue)
{
    const int avant = lit("SELECT COUNT(*) FROM SP_OF_ESSAI").toInt();
    nouvelle(QStringLiteral("0"), QStringLiteral("00:00"));
    EXPECT_FALSE(fenetre->gestion().Valider());
    EXPECT_EQ(ui.messages.last(), "La durée de l'OF doit être supérieure à zéro.");
    // Empty hours get a message of their own, although MinutesReservation would read them as 0
    // like the 00:00 before.
    fenetre->heures()->clear();
    EXPECT_FALSE(fenetre->gestion().Valider());
    EXPECT_EQ(ui.messages.last(), "Le nombre d'heure de réservation est obligatoire");
    fenetre->heures()->setText(QStringLiteral("01:00"));
    auto* essai = qobject_cast<QCheckBox*>(fenetre->controle("C_TYPE_ESSAI"));
    ASSERT_NE(essai, nullptr);
    // A click emits the signal a user's click would; setChecked would not emit clicked.
    essai->click();
    // The colour is in the record as soon as the box is ticked, before anything is written.
    EXPECT_EQ(fenetre->dataset().valeur("COULEUR1").toLongLong(), 13762560);
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF_ESSAI").toInt(), avant);
    ASSERT_TRUE(fenetre->gestion().Valider()) << ui.messages.join('|').toStdString();
    // The ticked box is stored as -1, not 1.
    EXPECT_EQ(lit("SELECT C_TYPE_ESSAI || ':' || COULEUR1 FROM SP_OF_ESSAI WHERE C_OF_ESSAI = (SELECT "
                  "MAX(C_OF_ESSAI) FROM SP_OF_ESSAI)")
                  .toString(),
              "-1:13762560");
}

// A started reservation stays; one not started goes after the question, and
// the board lets go of it.
TEST_F(Essais, AStartedReservationCannotBeDeleted)
{
    nouvelle(QStringLiteral("0"), QStringLiteral("03:00"));
    ASSERT_TRUE(fenetre->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int cle = fenetre->dataset().valeur("C_OF_ESSAI").toInt();
    // The state is changed in the database behind the window's back, so the reservation must be
    // shown again before deleting for the test to rest on the new state.
    connexion.executeImmediat(QStringLiteral("UPDATE SP_OF_ESSAI SET C_ETAT_OF = 2 WHERE C_OF_ESSAI = %1").arg(cle));
    // The first argument drives the filter box: 1 ticks it, 0 further down clears it. Both calls
    // must find the reservation, and this one lands on the second tab.
    ASSERT_TRUE(fenetre->montreReservation(1, cle));
    EXPECT_TRUE(fenetre->filtreActif()->isChecked());
    EXPECT_EQ(fenetre->onglets().currentIndex(), 1);
    EXPECT_FALSE(fenetre->gestion().Supprimer());
    EXPECT_EQ(ui.messages.last(), "Impossible de supprimer un essai en cours.");
    connexion.executeImmediat(QStringLiteral("UPDATE SP_OF_ESSAI SET C_ETAT_OF = 1 WHERE C_OF_ESSAI = %1").arg(cle));
    ASSERT_TRUE(fenetre->montreReservation(0, cle));
    EXPECT_FALSE(fenetre->filtreActif()->isChecked());
    // Answering no also makes Supprimer return false, so the question is checked to tell this from
    // the refusal above.
    ui.reponses = {false};
    EXPECT_FALSE(fenetre->gestion().Supprimer());
    EXPECT_EQ(ui.questions.last(), "Etes-vous sûr de vouloir supprimer cet essai/réservation ?");
    // Writing the reservation has already sent its key to the board; cleared so that only the
    // deletion counts below.
    planche.recharges.clear();
    ui.reponses = {true};
    ASSERT_TRUE(fenetre->gestion().Supprimer());
    EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM SP_OF_ESSAI WHERE C_OF_ESSAI = %1").arg(cle)).toInt(), 0);
    // The board is sent the key once the row is gone, which is how it learns to drop the
    // reservation.
    EXPECT_EQ(planche.recharges, QList<int>({cle}));
}

}  // namespace
