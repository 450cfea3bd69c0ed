// The workshops window, the pattern of every data window, driven as a user
// drives it: keys, clicks on titles, typing in the list and in the fields.
#include "core/horloge.h"
#include "db/dataset.h"
#include "db/modeledataset.h"
#include "masterdata/referentiel.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"
#include "testing/suitedemo.h"
#include "ui/saisie/barregestion.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

using namespace velt;
using namespace velt::saisie;
using velt::planning::TFormAtelier;

namespace {

using InterfaceTest = test::InterfaceGestionTest;

// Builds the path of a picture in the directory named by VELT_BUILD_DIR. The pictures are for a
// person to look at: no test compares them, and the result of save() is not checked.
QString capture(const char* nom) { return QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(QLatin1String(nom)); }

// The window with the message it shows, as the user sees both.
void captureAvecMessage(QWidget& fenetre, const QString& texte, const QString& chemin)
{
    // The box is shown with show() and not exec(), which would start a modal loop and leave the
    // test waiting for a click.
    QMessageBox boite(QMessageBox::Warning, QStringLiteral("Tremolan"), texte, QMessageBox::Ok);
    boite.show();
    boite.adjustSize();
    QImage image = fenetre.grab().toImage();
    QPainter p(&image);
    const QPixmap b = boite.grab();
    // The veil goes on before the box, so the window is dimmed and the box is not. The box is then
    // centred: 300 x 120 in a window of 800 x 500 lands at (250, 190).
    p.fillRect(QRect(QPoint(0, 0), image.size()), QColor(0, 0, 0, 60));
    p.drawPixmap((image.width() - b.width()) / 2, (image.height() - b.height()) / 2, b);
    // Painting has to be finished before the image is read for saving.
    p.end();
    image.save(chemin);
}

// Each test starts with a visible window on the workshops, opened with the rights value 31. The
// window holds pointers to the connection and to the fixture's members, so it must be deleted
// before they go; TearDown does it.
class Ateliers : public test::SuiteDemo<Ateliers> {
protected:
    // The base class comes first, since the statements below need its connection. Tests here add
    // workshops and rename number 1, and others count on three rows and on the label "Injection",
    // so both are put back before the window reads the table.
    void SetUp() override
    {
        SuiteDemo::SetUp();
        connexion.executeImmediat("DELETE FROM SP_ATELIER WHERE C_ATELIER > 3");
        connexion.executeImmediat("UPDATE SP_ATELIER SET LIB_ATELIER = 'Injection' WHERE C_ATELIER = 1");
        // 31 is 1+2+4+8+16. Other tests reload this table with less: 1 opens the window without
        // changing anything, 0 refuses even the opening.
        droits.ChargeDroits({{"FormAtelier", 31}}, {});
        fenetre = nouvelle();
    }
    // Annuler comes before close() because a window with an edit in progress refuses to close. The
    // pointer is null when a test stopped between deleting its window and making another.
    void TearDown() override
    {
        if (fenetre != nullptr) {
            fenetre->gestion().Annuler();
            fenetre->close();
        }
        delete fenetre;
    }
    // Makes a window ready for keys: rights first, then data, then the wait until it is exposed.
    // The caller owns the result and stores it in fenetre so that TearDown finds it. The checks
    // are EXPECT because ASSERT cannot be used in a function that returns a value.
    TFormAtelier* nouvelle()
    {
        auto* f = new TFormAtelier(parametres, services());
        EXPECT_TRUE(f->appliqueDroits(droits));
        f->ouvre();
        // The list takes its time from the manual clock, so the search tests move it by exact
        // milliseconds instead of sleeping.
        f->grille().setHorloge(&horloge);
        f->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
        return f;
    }
    // The services carry addresses of fixture members and a lambda that captures the fixture, so
    // they are good only as long as the fixture lives.
    planning::ServicesFenetre services()
    {
        planning::ServicesFenetre s;
        s.connexion = &connexion;
        s.interface = &ui;
        // The generator is named after the table: SP_ATELIER draws its keys from GEN_SP_ATELIER.
        s.nouvelleCle = [this](const QString& table) { return connexion.generateur("GEN_" + table); };
        return s;
    }
    // Reads the database by SQL, past the window's dataset, so a value found here was really
    // written and is not just on display.
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    db::DataSet& ds() { return fenetre->dataset(); }
    TDBGestion2& gestion() { return fenetre->gestion(); }
    // Without a widget the key goes to the window itself.
    void touche(Qt::Key k, QWidget* w = nullptr) { QTest::keyClick(w != nullptr ? w : fenetre, k); }

    InterfaceTest ui;
    TDroitsFenetres droits;
    HorlogeManuelle horloge;
    // Owned by the fixture. Tests that replace it set it to null first, so that TearDown does not
    // touch a deleted window.
    TFormAtelier* fenetre = nullptr;
};

// Two rounds on workshop 1: an edit opened with F2 and dropped with Escape, then one started by
// typing alone and written with Enter.
TEST_F(Ateliers, KeysDriveTheRecordFromBrowseToEditAndBack)
{
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(fenetre->grille().modele()->rowCount(), 3);
    EXPECT_EQ(fenetre->champ("LIB_ATELIER")->text(), QStringLiteral("Injection"));
    fenetre->grab().save(capture("ateliers-consultation.png"));

    // F2 modifies; what is typed reaches the record; Escape cancels it all.
    fenetre->grille().setFocus();
    touche(Qt::Key_F2, &fenetre->grille());
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teModif);
    QLineEdit* libelle = fenetre->champ("LIB_ATELIER");
    libelle->setFocus();
    // With the old text selected, the first key replaces it; otherwise the typing would be added
    // to "Injection".
    libelle->selectAll();
    QTest::keyClicks(libelle, "Injection plastique");
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teModif);
    // The record follows the field key by key, before any validation. Escape therefore has to
    // restore the record as well as the text.
    EXPECT_EQ(ds().valeur("LIB_ATELIER").toString(), QStringLiteral("Injection plastique"));
    // Moving to another record is closed during an edit, while validating becomes possible.
    EXPECT_FALSE(fenetre->barre().bouton(Bouton::Suivant)->isEnabled());
    EXPECT_TRUE(fenetre->barre().bouton(Bouton::Valider)->isEnabled());
    fenetre->grab().save(capture("ateliers-modification.png"));
    touche(Qt::Key_Escape, libelle);
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(libelle->text(), QStringLiteral("Injection"));

    // Typing again, then Enter writes it.
    libelle->selectAll();
    QTest::keyClicks(libelle, "Presses");
    touche(Qt::Key_Return, libelle);
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 1").toString(), "Presses");
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('|').toStdString();
}

// One record goes through three attempts: no label, a code one character too long, then a good
// one. The two refusals must leave it in the adding state with its typing, since the next attempt
// builds on it.
TEST_F(Ateliers, InsertChecksTheMandatoryLabelThenTakesAKeyFromTheGenerator)
{
    touche(Qt::Key_Insert, &fenetre->grille());
    ASSERT_EQ(gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_TRUE(fenetre->champ("LIB_ATELIER")->text().isEmpty());
    // Enter is sent to the code field, which is not the one at fault, yet the focus must be on the
    // label afterwards.
    touche(Qt::Key_Return, fenetre->champ("CODE_GPAO"));
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le nom de l'atelier est obligatoire"));
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(QApplication::focusWidget(), fenetre->champ("LIB_ATELIER"));
    captureAvecMessage(*fenetre, ui.messages.last(), capture("ateliers-erreur.png"));

    // A code GPAO too long for its column names the field.
    QTest::keyClicks(fenetre->champ("LIB_ATELIER"), "Assemblage");
    // Six characters for a column of five. The message gives both numbers, and the Backspace
    // further down leaves "ASSEM", which fits.
    QTest::keyClicks(fenetre->champ("CODE_GPAO"), "ASSEMB");
    touche(Qt::Key_Return, fenetre->champ("CODE_GPAO"));
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le champ « Code GPAO » accepte au plus 5 caractères (6 saisis)."));
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teAjout);
    // Still the three rows of the start: neither refusal wrote anything.
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER").toInt(), 3);

    fenetre->champ("CODE_GPAO")->setFocus();
    touche(Qt::Key_Backspace, fenetre->champ("CODE_GPAO"));
    touche(Qt::Key_Return, fenetre->champ("CODE_GPAO"));
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement) << ui.messages.join('|').toStdString();
    const int code = lit("SELECT C_ATELIER FROM SP_ATELIER WHERE LIB_ATELIER = 'Assemblage'").toInt();
    // The key was left blank, so it came from the generator. Codes 1 to 3 are taken, hence the
    // lower bound. The record and the field must then show the key that was written.
    EXPECT_GT(code, 3);
    EXPECT_EQ(ds().valeur("C_ATELIER").toInt(), code);
    EXPECT_EQ(fenetre->champ("C_ATELIER")->text(), QString::number(code));
}

// Shows both outcomes of a deletion: refused at once while other rows depend on the workshop, or
// put to the user as a question when none does.
TEST_F(Ateliers, DeleteNamesWhatStillUsesTheWorkshopAndAsksBeforeAFreeOneGoes)
{
    // Workshop 1 holds machines and a controller: said in the user's words,
    // with nothing to retry and nothing asked.
    const int machines = lit("SELECT COUNT(*) FROM SP_POSTE WHERE C_ATELIER = 1").toInt();
    // The expected sentence has "machines" in the plural and "automate" in the singular, so the
    // data must hold more than one of the first and exactly one of the second.
    ASSERT_GT(machines, 1);
    ASSERT_EQ(lit("SELECT COUNT(*) FROM SP_AUTOMATE WHERE C_ATELIER = 1").toInt(), 1);
    fenetre->grille().setFocus();
    touche(Qt::Key_Delete, &fenetre->grille());
    EXPECT_TRUE(ui.questions.isEmpty());
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0],
              QStringLiteral("Suppression impossible : %1 machines et 1 automate de cet atelier.").arg(machines));
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER").toInt(), 3);

    // A free workshop: the window's own question, then it goes.
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (70, 'Libre')");
    // The row was inserted by SQL, which the open list does not know of. Without this Refresh,
    // Locate would not find it.
    ds().Refresh();
    ASSERT_TRUE(ds().Locate("C_ATELIER", 70));
    // The answer is scripted in advance. "No" must leave the row in place, and the "yes" given
    // further down removes it.
    ui.reponses = {false};
    EXPECT_FALSE(gestion().Supprimer());
    ASSERT_EQ(ui.questions.size(), 1);
    EXPECT_TRUE(ui.questions[0].startsWith(
        QStringLiteral("Attention : la suppression de cet atelier entraine la suppression des lignes associées.")));
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER WHERE C_ATELIER = 70").toInt(), 1);
    ui.reponses = {true};
    EXPECT_TRUE(gestion().Supprimer());
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER WHERE C_ATELIER = 70").toInt(), 0);
}

// Rights 1+32 let the record be opened for editing, but only the reservation start accepts typing.
TEST_F(Ateliers, TheRestrictedRightLeavesOnlyTheReservationStartEditable)
{
    // The rights are applied when the window is made, so a new one is needed. The pointer is
    // cleared at once so that it does not dangle until then.
    delete fenetre;
    fenetre = nullptr;
    droits.ChargeDroits({{"FormAtelier", 1 + 32}}, {});
    fenetre = nouvelle();
    ASSERT_TRUE(gestion().Modifier());
    for (const char* champ : {"C_ATELIER", "LIB_ATELIER", "CODE_GPAO"}) {
        EXPECT_TRUE(fenetre->champ(champ)->isReadOnly()) << champ;
    }
    EXPECT_FALSE(fenetre->controle("MACHINEFICTIVE")->isEnabled());
    QLineEdit* reservation = fenetre->champ("DEBUT_RESERVATION");
    EXPECT_FALSE(reservation->isReadOnly());
    QTest::keyClicks(reservation, "R");
    // Typed into a read-only field, so it must be ignored. The query below joins the two columns
    // to check in one go that "R" was written and that the label has no "x".
    QTest::keyClicks(fenetre->champ("LIB_ATELIER"), "x");
    EXPECT_TRUE(gestion().Valider());
    EXPECT_EQ(lit("SELECT DEBUT_RESERVATION || '/' || LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 1").toString(),
              "R/Injection");
}

// Tries the ways a user has of changing a record: buttons, actions, keys, fields and the cells of
// the list. Each is checked by itself, since blocking one does not block the others.
TEST_F(Ateliers, WithoutRightsNoPathReachesTheAction)
{
    delete fenetre;
    fenetre = nullptr;
    droits.ChargeDroits({{"FormAtelier", 1}}, {});
    fenetre = nouvelle();
    const BarreGestion2& barre = fenetre->barre();
    for (Bouton b : {Bouton::Ajouter, Bouton::Supprimer, Bouton::Modifier, Bouton::Dupliquer}) {
        // A button may be hidden or greyed, either will do. Its action is checked apart because it
        // can be triggered without the button.
        EXPECT_FALSE(barre.bouton(b)->isVisible() && barre.bouton(b)->isEnabled()) << NomBouton(b).toStdString();
        EXPECT_FALSE(barre.action(b)->isEnabled()) << NomBouton(b).toStdString();
    }
    fenetre->grille().setFocus();
    touche(Qt::Key_Insert, &fenetre->grille());
    touche(Qt::Key_F2, &fenetre->grille());
    touche(Qt::Key_Delete, &fenetre->grille());
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_TRUE(ui.questions.isEmpty());
    // The fields are read-only, the list's cells not editable.
    QLineEdit* libelle = fenetre->champ("LIB_ATELIER");
    EXPECT_TRUE(libelle->isReadOnly());
    QTest::keyClicks(libelle, "x");
    EXPECT_EQ(libelle->text(), QStringLiteral("Injection"));
    const QModelIndex cellule = fenetre->grille().modele()->index(0, 1);
    EXPECT_FALSE(fenetre->grille().modele()->flags(cellule) & Qt::ItemIsEditable);
    // The double click goes to the viewport because that is where an item view receives the mouse,
    // and visualRect() gives its rectangle in the same coordinates.
    QTest::mouseDClick(fenetre->grille().viewport(), Qt::LeftButton, {},
                       fenetre->grille().visualRect(cellule).center());
    EXPECT_FALSE(fenetre->grille().enEdition());
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    // And no right to open at all.
    droits.ChargeDroits({{"FormAtelier", 0}}, {});
    // The same window is asked again with the value 0: the refusal comes back as false.
    EXPECT_FALSE(fenetre->appliqueDroits(droits));
}

// Sorting changes the statement and reads the list again, so the current record changes row. The
// test starts on workshop 2 to see that the window stays on the record and not on the row number.
TEST_F(Ateliers, ATitleClickSortsOnTheServerAndKeepsTheRecord)
{
    TDBGridPlus& grille = fenetre->grille();
    ASSERT_TRUE(ds().Locate("C_ATELIER", 2));
    const QHeaderView* entete = grille.horizontalHeader();
    // Clicks the middle of a title as it stands on screen: a column starting at 50 and 150 wide is
    // clicked at x = 125.
    const auto clic = [&](int colonne) {
        const int x = entete->sectionViewportPosition(colonne) + entete->sectionSize(colonne) / 2;
        QTest::mouseClick(entete->viewport(), Qt::LeftButton, {}, QPoint(x, entete->height() / 2));
    };
    clic(1);
    EXPECT_TRUE(ds().selectSQL().endsWith("\nORDER BY LIB_ATELIER")) << ds().selectSQL().toStdString();
    EXPECT_EQ(ds().valeur("C_ATELIER").toInt(), 2);
    // The row of the grid and that of the dataset both count from 0 and must agree after the list
    // is read again.
    EXPECT_EQ(grille.currentIndex().row(), ds().RecNo());
    EXPECT_EQ(ds().valeurLigne(0, 1).toString(), QStringLiteral("Conditionnement"));
    clic(1);
    // A second click on the same title reverses the order, so the label that sorts last comes
    // first.
    EXPECT_TRUE(ds().selectSQL().endsWith("\nORDER BY LIB_ATELIER DESC"));
    EXPECT_EQ(ds().valeurLigne(0, 1).toString(), QStringLiteral("Injection"));
    EXPECT_EQ(entete->sortIndicatorSection(), 1);
    EXPECT_EQ(entete->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(ds().valeur("C_ATELIER").toInt(), 2);
    grille.clicTitre(0);  // a column the list does not show sorts all the same
    EXPECT_TRUE(ds().selectSQL().endsWith("\nORDER BY C_ATELIER"));
    EXPECT_EQ(ui.messages.size(), 0);

    // A calculated column is refused: the statement and the arrow stay, and
    // the column stays calculated when the list is read again.
    ds().Field(4).calcule = true;
    // Called directly, as for column 0 above. The arrow must stay on column 0, the last sort that
    // was accepted.
    grille.clicTitre(4);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Ce champ ne peut pas servir de tri (champ calculé)"));
    EXPECT_TRUE(ds().selectSQL().endsWith("\nORDER BY C_ATELIER"));
    EXPECT_EQ(entete->sortIndicatorSection(), 0);
    ds().Refresh();
    EXPECT_TRUE(ds().Field(4).calcule);
    grille.clicTitre(4);
    EXPECT_TRUE(ds().selectSQL().endsWith("\nORDER BY C_ATELIER"));
    // Column 0 is already sorted upwards, so this click turns it downwards. The refused click that
    // follows must not disturb that, and the clause built below still ends in DESC.
    grille.clicTitre(0);
    grille.clicTitre(4);
    EXPECT_EQ(FiltreColonneTri(grille, {}, ui), QStringLiteral("ORDER BY C_ATELIER DESC"));
    // A column passed in comes before the one chosen by the user: "A" gives ORDER BY A,C_ATELIER
    // DESC.
    EXPECT_EQ(FiltreColonneTri(grille, "A", ui), QStringLiteral("ORDER BY A,C_ATELIER DESC"));
}

// With the clock at 0 for the C, the O comes at 500 and the search is due at 1500. It is tried at
// 1499, where nothing may move, then at 1500, where "CO" finds "Conditionnement".
TEST_F(Ateliers, TypingInTheListFindsTheFirstMatchingRecord)
{
    TDBGridPlus& grille = fenetre->grille();
    grille.setFocus();
    grille.setCurrentIndex(grille.modele()->index(0, 1));
    QTest::keyClick(&grille, Qt::Key_C);
    horloge.avance(500);
    QTest::keyClick(&grille, Qt::Key_O);
    horloge.avance(999);
    // The search is called by hand, since moving the manual clock does not wake a Qt timer.
    grille.rechercheDue();
    EXPECT_EQ(ds().RecNo(), 0);  // not yet: one second after the last key
    horloge.avance(1);
    grille.rechercheDue();
    EXPECT_EQ(ds().valeur("LIB_ATELIER").toString(), QStringLiteral("Conditionnement"));
    EXPECT_EQ(grille.currentIndex().row(), ds().RecNo());
    // Four seconds later a key starts a new search of its own.
    horloge.avance(4000);
    // Had the D been added to the earlier keys, "COD" would match none of the labels. Finding
    // "Décoration" shows that the text started afresh.
    QTest::keyClick(&grille, Qt::Key_D);
    horloge.avance(1000);
    grille.rechercheDue();
    EXPECT_EQ(ds().valeur("LIB_ATELIER").toString(), QString::fromUtf8("Décoration"));
}

// A search moves to another record, which first validates the one being edited. Here that record
// cannot be saved, so the search must leave the user where he is.
TEST_F(Ateliers, SearchingWhileEditingValidatesFirstAndAnEarlyTimerWaits)
{
    TDBGridPlus& grille = fenetre->grille();
    grille.setFocus();
    grille.setCurrentIndex(grille.modele()->index(0, 1));
    ASSERT_TRUE(gestion().saisitTexte(1, ""));  // the label emptied: this record cannot be saved
    QTest::keyClick(&grille, Qt::Key_D);
    // 950 of the 1000 milliseconds have passed: the search stays programmed for the 50 that
    // remain.
    horloge.avance(950);
    grille.rechercheDue();  // a timer that woke early waits for the rest
    EXPECT_TRUE(grille.rechercheProgrammee());
    EXPECT_EQ(ds().RecNo(), 0);
    horloge.avance(50);
    grille.rechercheDue();
    // Now the search is due, but the empty label is refused: same row, still in edit, and the old
    // label still in the table.
    EXPECT_EQ(ds().RecNo(), 0);
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teModif);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le nom de l'atelier est obligatoire"));
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 1").toString(), "Injection");
}

// One Enter does two things: it closes the cell's editor and writes the record. Row 2, column 2 is
// the code of workshop 3.
TEST_F(Ateliers, EnterValidatesTheCellBeingTyped)
{
    TDBGridPlus& grille = fenetre->grille();
    const QModelIndex cellule = grille.modele()->index(2, 2);
    grille.setCurrentIndex(cellule);
    grille.edit(cellule);
    ASSERT_TRUE(grille.enEdition());
    // The editor is a widget made by the grid for the time of the edit, so it is reached through
    // the focus it takes.
    auto* editeur = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editeur, nullptr);
    editeur->selectAll();
    QTest::keyClicks(editeur, "CND");
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);  // nothing is in the record yet
    touche(Qt::Key_Return, editeur);
    QCoreApplication::processEvents();  // the editor hands its text over in a queued call
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(lit("SELECT CODE_GPAO FROM SP_ATELIER WHERE C_ATELIER = 3").toString(), "CND");
    EXPECT_FALSE(grille.enEdition());
}

// The first key turns an empty list into a new record. Starting that record fills the fields anew,
// which could wipe the letter just typed, so the whole "Abc" is checked in the field and in the
// record.
TEST_F(Ateliers, TheFirstKeyTypedIntoAnEmptyListIsKept)
{
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (90, 'Vide')");
    ds().Close();
    // The condition is put right after the table name, so an ORDER BY already at the end stays
    // valid. Workshop 90 is in the table but outside the condition: the list is empty though the
    // table is not.
    ds().setSelectSQL(ds().selectSQL().replace("FROM SP_ATELIER", "FROM SP_ATELIER WHERE C_ATELIER > 1000"));
    ds().Open();
    ASSERT_EQ(gestion().Etat(), TTypeEtat::teVide);
    QLineEdit* libelle = fenetre->champ("LIB_ATELIER");
    libelle->setFocus();
    QTest::keyClicks(libelle, "Abc");
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(libelle->text(), QStringLiteral("Abc"));
    EXPECT_EQ(ds().valeur("LIB_ATELIER").toString(), QStringLiteral("Abc"));
}

TEST_F(Ateliers, ALostConnectionWhileAddingIsReportedAndTheRecordStays)
{
    // The number by which the server knows this connection, read while it still works.
    const qint64 id = lit("SELECT CURRENT_CONNECTION FROM RDB$DATABASE").toLongLong();
    touche(Qt::Key_Insert, &fenetre->grille());
    QTest::keyClicks(fenetre->champ("LIB_ATELIER"), "Montage");
    {
        // A second connection deletes the first one's row in MON$ATTACHMENTS, which makes Firebird
        // end that connection. The block closes the second one as soon as this is done.
        db::Connexion autre;
        autre.ouvre(base().parametres());
        autre.executeImmediat(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = %1").arg(id));
    }
    touche(Qt::Key_Return, fenetre->champ("LIB_ATELIER"));  // the key comes from the generator: refused
    ASSERT_FALSE(ui.messages.isEmpty());
    EXPECT_TRUE(ui.messages.last().startsWith(QStringLiteral("L'enregistrement à échoué.\r\n")))
        << ui.messages.last().toStdString();
    // The failed save loses nothing: the record is still being added and the label typed is still
    // there.
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(fenetre->champ("LIB_ATELIER")->text(), QStringLiteral("Montage"));
    fenetre->gestion().Annuler();
    // The connection object still stands for the session that was ended. It is closed and opened
    // again so that what runs next finds a working one.
    connexion.ferme();
    connexion.ouvre(base().parametres());
}

// The usual order is reversed here: the window is shown first and gets its data afterwards. A
// layout applied at show time would find no columns, so it has to be applied once ouvre() has
// brought them.
TEST_F(Ateliers, ALayoutWaitsForDataOpenedAfterTheWindowShows)
{
    parametres.EcritEntier("Atelier", "GridGrilleAtelierNb", 5);
    // The order of the entries is the order on screen: column 1 comes first and is 150 wide, then
    // column 0, and so on.
    parametres.EcritChaine("Atelier", "GridGrilleAtelierCol", "V01=150;V00=050;V02=060;V03=070;V04=080;");
    // The sign gives the direction and the number the place on screen, counted from 1. So -1 is
    // the first column shown, which is column 1 by the entry above, sorted downwards.
    parametres.EcritEntier("Atelier", "GridGrilleAtelierTri", -1);
    delete fenetre;
    // Not made through nouvelle(), which opens the data before showing the window.
    fenetre = new TFormAtelier(parametres, services());
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre));
    fenetre->ouvre();
    const QHeaderView* e = fenetre->grille().horizontalHeader();
    EXPECT_EQ(e->logicalIndex(0), 1);
    EXPECT_EQ(e->sectionSize(1), 150);
    EXPECT_EQ(fenetre->grille().ColonneTri(), 1);
    EXPECT_FALSE(fenetre->grille().TriCroissant());
    EXPECT_TRUE(ds().selectSQL().endsWith("ORDER BY LIB_ATELIER DESC"));
}

// Changes the order, visibility, width, sort and window size, then looks for each of them in a
// second window made on the same settings.
TEST_F(Ateliers, TheLayoutIsKeptPerUser)
{
    TDBGridPlus& grille = fenetre->grille();
    QHeaderView* entete = grille.horizontalHeader();
    // The order on screen becomes 2, 0, 1, 3, 4. Column 1 is now at position 2, which is why the
    // sort stored at the end is -(2+1) = -3 and not -2.
    entete->moveSection(2, 0);  // "Code GPAO" first
    entete->setSectionHidden(4, true);
    entete->resizeSection(1, 210);
    grille.clicTitre(1);
    // The first click sorts upwards, the second downwards.
    grille.clicTitre(1);
    fenetre->resize(720, 500);
    fenetre->close();
    delete fenetre;
    fenetre = nouvelle();
    TDBGridPlus& relue = fenetre->grille();
    const QHeaderView* e = relue.horizontalHeader();
    EXPECT_EQ(e->logicalIndex(0), 2);
    EXPECT_TRUE(e->isSectionHidden(4));
    EXPECT_EQ(e->sectionSize(1), 210);
    EXPECT_EQ(relue.ColonneTri(), 1);
    EXPECT_FALSE(relue.TriCroissant());
    EXPECT_TRUE(ds().selectSQL().endsWith("ORDER BY LIB_ATELIER DESC"));
    EXPECT_EQ(fenetre->size(), QSize(720, 500));
    EXPECT_EQ(parametres.LitEntier("Atelier", "GridGrilleAtelierTri", 0), -3);  // display position 2, descending
}

// A value entered in a cell obeys the same limits as one typed in a field, and both work on the
// same record.
TEST_F(Ateliers, CellsAndNumericFieldsGoThroughTheFieldsRules)
{
    db::ModeleDataset* modele = fenetre->grille().modele();
    // 0 is below the lowest code, 1. setData returns false and the message names the field and its
    // range.
    EXPECT_FALSE(modele->setData(modele->index(1, 0), "0"));
    EXPECT_EQ(ui.messages.last().toStdString(), "La valeur du champ « Code » doit être comprise entre 1 et 9999.");
    // Writing in row 1 makes it the current record and opens the edit, so the field beside the
    // list shows the new label at once.
    ASSERT_TRUE(modele->setData(modele->index(1, 1), QString::fromUtf8("Décor")));
    EXPECT_EQ(ds().RecNo(), 1);
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teModif);
    EXPECT_EQ(fenetre->champ("LIB_ATELIER")->text(), QString::fromUtf8("Décor"));
    // Moving to another row validates the edit.
    fenetre->grille().setCurrentIndex(modele->index(2, 1));
    EXPECT_EQ(gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 2").toString(), QString::fromUtf8("Décor"));

    ASSERT_TRUE(gestion().Ajouter());
    QLineEdit* code = fenetre->champ("C_ATELIER");
    code->setFocus();
    // The field drops the letter and the minus as they are typed, leaving "77". That number is
    // kept as the key when the record is written.
    QTest::keyClicks(code, "7a7-");
    EXPECT_EQ(code->text(), QStringLiteral("77"));
    QTest::keyClicks(fenetre->champ("LIB_ATELIER"), "Montage");
    EXPECT_TRUE(gestion().Valider());
    EXPECT_EQ(lit("SELECT LIB_ATELIER FROM SP_ATELIER WHERE C_ATELIER = 77").toString(), "Montage");
}

// With a host panel set, windows open inside it instead of on their own. The caller's QPointer
// remembers the window, and OuvreFenetre brings it back instead of making another.
TEST_F(Ateliers, EmbeddedWindowsShareTheHostPanelOneAtATime)
{
    QWidget hote;
    hote.resize(800, 500);
    hote.show();
    // The panel is shared by all windows of this type, so it is set back to null before this local
    // widget goes. Otherwise windows opened later would be sent to a destroyed panel.
    TFormBase::setPanneauHote(&hote);
    QPointer<TFormAtelier> integree;
    const auto fabrique = [this]() -> TFormAtelier* {
        auto* f = new TFormAtelier(parametres, services());
        f->ouvre();
        return f;
    };
    ASSERT_TRUE(TFormBase::OuvreFenetre<TFormAtelier>(integree, fabrique));
    EXPECT_EQ(integree->parentWidget(), &hote);
    EXPECT_TRUE(integree->VerrouillerPosition());
    TFormAtelier* premiere = integree.data();
    ASSERT_TRUE(TFormBase::OuvreFenetre<TFormAtelier>(integree, fabrique));
    EXPECT_EQ(integree.data(), premiere);  // created once and kept
    hote.resize(900, 560);
    // Lets the events already queued run, so that the window has taken the new size of the panel.
    QTest::qWait(0);
    EXPECT_EQ(integree->size(), QSize(900, 560));  // it follows the panel
    // An embedded window in the middle of an edit keeps the others out, and
    // is still brought forward itself.
    ASSERT_TRUE(integree->gestion().Modifier());
    QPointer<TFormAtelier> autre;
    EXPECT_FALSE(TFormBase::OuvreFenetre<TFormAtelier>(autre, fabrique));
    // The refusal leaves no second window behind, and the pointer stays null.
    EXPECT_TRUE(autre.isNull());
    EXPECT_TRUE(TFormBase::OuvreFenetre<TFormAtelier>(integree, fabrique));
    EXPECT_EQ(integree->gestion().Etat(), TTypeEtat::teModif);
    integree->gestion().Annuler();
    TFormBase::setPanneauHote(nullptr);
    // Deleted by hand while the panel still exists. Qt takes it off the panel's children, so the
    // panel does not delete it a second time.
    delete integree.data();
}

TEST_F(Ateliers, TheSplitterIsKeptToo)
{
    // The reference windows have none of their own: one is added, as a window
    // of its own would have it.
    const auto avecSeparateur = [](QWidget* f) {
        // The window is the parent and will delete the splitter with its two panes. Both windows
        // of the test give it the same object name.
        auto* s = new QSplitter(f);
        s->setObjectName("SplitterEssai");
        s->addWidget(new QWidget(s));
        s->addWidget(new QWidget(s));
        f->layout()->addWidget(s);
        return s;
    };
    fenetre->hide();
    QSplitter* separateur = avecSeparateur(fenetre);
    fenetre->show();
    fenetre->resize(760, 460);  // within the offscreen screen, so the restore keeps it
    separateur->setSizes({300, 400});
    // QSplitter shares out the space it really has, so 300 and 400 are only proportions. The sizes
    // obtained are read back and serve as the reference.
    const QList<int> tailles = separateur->sizes();
    const QSize taille = fenetre->size();
    fenetre->close();
    delete fenetre;
    fenetre = new TFormAtelier(parametres, services());
    // Added before the data is opened and the window shown, so that it is already there when the
    // sizes are restored.
    QSplitter* relu = avecSeparateur(fenetre);
    fenetre->ouvre();
    fenetre->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(fenetre));
    EXPECT_EQ(fenetre->size(), taille);
    EXPECT_EQ(relu->sizes(), tailles);
}

// close() returns false when the window refuses. It must then still be visible and in the list of
// open windows, and leave that list only after the edit is cancelled and the close accepted.
TEST_F(Ateliers, AWindowBeingEditedDoesNotClose)
{
    ASSERT_TRUE(gestion().Modifier());
    EXPECT_FALSE(fenetre->close());
    EXPECT_TRUE(fenetre->isVisible());
    EXPECT_TRUE(TFormBase::fenetresOuvertes().contains(fenetre));
    EXPECT_TRUE(gestion().Annuler());
    EXPECT_TRUE(fenetre->close());
    EXPECT_FALSE(TFormBase::fenetresOuvertes().contains(fenetre));
}

}  // namespace
