// The ten reference windows on a real database, driven as a planner drives
// them: what they share as one table over their descriptions, then each one's
// own behaviour.
#include "db/dataset.h"
#include "db/modeledataset.h"
#include "masterdata/formarticle.h"
#include "masterdata/referentiel.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"
#include "testing/suitedemo.h"
#include "ui/couleurs.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

using namespace velt;
using namespace velt::saisie;
using namespace velt::planning;

namespace {

using InterfaceTest = test::InterfaceGestionTest;

// Opens the windows by name, one at a time, and keeps the last one. Tests that add rows to the
// shared tables remove them themselves, since SetUp does not put the data back.
class Referentiel : public test::SuiteDemo<Referentiel> {
protected:
    void SetUp() override
    {
        SuiteDemo::SetUp();
        // The rights are built from the descriptions themselves, so a window added to them gets
        // its right here. The article window is added by name.
        QList<QPair<QString, int>> tous;
        for (const DescriptionFenetre& d : DescriptionsReferentiel()) {
            tous.append({d.nom, 31});
        }
        tous.append({QString::fromLatin1(TFormArticle::kNom), 31});
        droits.ChargeDroits(tous, {});
    }
    // An edit in progress would keep the window from closing, so it is cancelled first. A test
    // that closed its own window leaves a null pointer here.
    void TearDown() override
    {
        if (fenetre != nullptr) {
            fenetre->gestion().Annuler();
            fenetre->close();
        }
        fenetre.reset();
    }
    // Makes the window, gives it its rights, opens its data, then shows it. The fixture owns it:
    // the pointer returned is good until the next call or the next reset. The fixed size keeps the
    // pictures comparable.
    TFormDescription* ouvre(const QString& nom)
    {
        ServicesFenetre s;
        s.connexion = &connexion;
        s.interface = &ui;
        s.nouvelleCle = [this](const QString& table) { return connexion.generateur("GEN_" + table); };
        // A jump to another window is only noted, with the name and key asked for. The test can
        // check both without a second window opening.
        s.ouvreFenetre = [this](const QString& f, const QVariant& cle) { sauts.append({f, cle}); };
        s.peutOuvrir = [](const QString&) { return true; };
        // The settings come through the pointer reglages, so a test can open a window on another
        // profile. The new window is built before the former one is destroyed, since reset()
        // receives it ready made.
        fenetre.reset(CreeFenetreReferentiel(nom, *reglages, s));
        EXPECT_NE(fenetre, nullptr) << nom.toStdString();
        EXPECT_TRUE(fenetre->appliqueDroits(droits));
        fenetre->ouvre();
        fenetre->resize(1280, 800);
        fenetre->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        return fenetre.get();
    }
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    void capture(const QString& nom)
    {
        // Lets pending events run first, so the picture shows the window as it is now.
        QApplication::processEvents();
        fenetre->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(nom + QStringLiteral(".png")));
    }
    // Replaces the text of a field key by key, which opens the edit as it would for a user. A
    // missing field stops only this helper: the test that called it goes on, with the failure
    // recorded.
    void tape(const QString& champ, const QString& texte)
    {
        QLineEdit* e = fenetre->champ(champ);
        ASSERT_NE(e, nullptr) << champ.toStdString();
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, texte);
    }

    // Normally the fixture's own settings. A test that points it at a local object must put it
    // back before that object goes.
    TParametres* reglages = &parametres;
    InterfaceTest ui;
    TDroitsFenetres droits;
    std::unique_ptr<TFormDescription> fenetre;
    // The jumps asked for, in order: name of the window and key of the record.
    QList<QPair<QString, QVariant>> sauts;
};

// Goes through the descriptions in one loop and compares each window with its own. Nothing here is
// written for one window in particular, so a new description is covered as soon as it is listed.
TEST_F(Referentiel, EveryWindowOpensOnItsDataAndRefusesAnEmptyRecordWithItsFirstMessage)
{
    for (const DescriptionFenetre& d : DescriptionsReferentiel()) {
        // Adds the name of the window to each failure message, since the same lines run for all of
        // them.
        SCOPED_TRACE(d.nom.toStdString());
        ui.messages.clear();
        TFormDescription* f = ouvre(d.nom);
        EXPECT_EQ(f->windowTitle(), d.titre);
        EXPECT_EQ(f->onglets().tabText(0), QStringLiteral("Liste des ") + d.liste);
        EXPECT_EQ(f->onglets().tabText(1), QStringLiteral("Modification"));
        EXPECT_GT(f->dataset().RecordCount(), 0);
        EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join('|').toStdString();
        // Only the columns the list names are shown, with their titles.
        int montrees = 0;
        for (int i = 0; i < f->dataset().FieldCount(); ++i) {
            const ColonneFenetre* c = d.colonne(f->dataset().Field(i).nom);
            ASSERT_NE(c, nullptr);
            // A column whose grid title is empty is read but not shown: it is hidden exactly when
            // its description gives no title.
            EXPECT_EQ(f->grille().isColumnHidden(i), c->titreGrille.isEmpty()) << c->champ.toStdString();
            if (!c->titreGrille.isEmpty()) {
                ++montrees;
                EXPECT_EQ(f->grille().modele()->headerData(i, Qt::Horizontal).toString(), c->titreGrille);
            }
        }
        // Guards the loop above, which would also pass if every column were hidden.
        EXPECT_GT(montrees, 0);
        EXPECT_FALSE(f->boutonImprimer()->isEnabled());
        capture(QStringLiteral("referentiel-%1-liste").arg(d.nom));

        f->onglets().setCurrentIndex(1);
        capture(QStringLiteral("referentiel-%1-modification").arg(d.nom));
        // A new record left empty: the first mandatory field's message, the
        // record kept in edit, nothing written.
        const int avant = lit(QStringLiteral("SELECT COUNT(*) FROM %1").arg(d.table)).toInt();
        ASSERT_TRUE(f->gestion().Ajouter());
        EXPECT_EQ(f->onglets().currentIndex(), 1);
        QString attendu;
        for (const ColonneFenetre& c : d.colonnes) {
            // The expected message is that of the first column that is mandatory and has no
            // default. A column with a default is already filled in a new record, so it cannot be
            // the one refused.
            if (!c.obligatoire.isEmpty() && !c.defaut.isValid()) {
                attendu = c.obligatoire;
                break;
            }
        }
        EXPECT_FALSE(f->gestion().Valider());
        ASSERT_FALSE(ui.messages.isEmpty());
        EXPECT_EQ(ui.messages.last(), attendu);
        EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teAjout);
        // The count is taken from the table, so a row written by mistake would show even if the
        // window hid it.
        EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM %1").arg(d.table)).toInt(), avant);
        f->gestion().Annuler();
        fenetre->close();
        fenetre.reset();

        // Without the right to open, no window.
        TDroitsFenetres aucun;
        aucun.ChargeDroits({{d.nom, 0}}, {});
        ServicesFenetre s;
        s.connexion = &connexion;
        s.interface = &ui;
        // This window is neither opened nor shown, only asked about its rights, so the connection
        // and the interface are all it is given.
        std::unique_ptr<TFormDescription> refusee(CreeFenetreReferentiel(d.nom, parametres, s));
        EXPECT_FALSE(refusee->appliqueDroits(aucun));
    }
}

// The number 0 means "give me one": the generator's next value replaces it when the record is
// written. Any other number typed is the key itself.
TEST_F(Referentiel, AMachineLeftAtZeroTakesTheGeneratorAndATypedNumberIsKept)
{
    auto* f = static_cast<TFormMachine*>(ouvre(QStringLiteral("FormMachine")));
    EXPECT_FALSE(f->boutonCalendrier()->isEnabled());
    struct Cas {
        const char* numero;
        const char* nom;
        bool generateur;
    };
    // The second case leaves a machine 25 in the table, which the duplicate at the end of the test
    // relies on.
    for (const Cas& c : {Cas{"0", "Presse neuve", true}, Cas{"25", "Presse 25", false}}) {
        ASSERT_TRUE(f->gestion().Ajouter());
        // Every flag starts at 0.
        for (const char* drapeau :
             {"MULTI_OF", "MASQUE", "RELIE_AUTO", "TYPE_DESSIN_VELT", "POSTE_TRI", "POSTE_MANU"}) {
            EXPECT_EQ(f->dataset().valeur(QString::fromLatin1(drapeau)).toInt(), 0) << drapeau;
        }
        tape("N_POSTE", c.numero);
        tape("LIB_POSTE", c.nom);
        tape("LIB_POSTE_REDUIT", "NEUVE");
        TListeRecherche* atelier = f->liste("C_ATELIER");
        // The list reads its rows only on demand, so without this call findData could miss the
        // workshop and return -1.
        atelier->charge();
        atelier->setCurrentIndex(atelier->findData(qlonglong{2}));
        // setCurrentIndex() changes the display but does not emit activated(), which Qt keeps for
        // a choice made by the user. It is emitted by hand so that the choice reaches the record.
        Q_EMIT atelier->activated(atelier->currentIndex());
        // GEN_ID with 0 reads the generator without moving it, so the next value is one more: at
        // 300, the machine must get 301. It has to be read before Valider, which moves the
        // generator.
        const qint64 suivant = lit("SELECT GEN_ID(GEN_SP_POSTE, 0) FROM RDB$DATABASE").toLongLong() + 1;
        ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
        const int numero =
            lit(QStringLiteral("SELECT N_POSTE FROM SP_POSTE WHERE LIB_POSTE = '%1'").arg(c.nom)).toInt();
        EXPECT_EQ(numero, c.generateur ? suivant : 25) << c.nom;
        EXPECT_EQ(lit(QStringLiteral("SELECT C_ATELIER FROM SP_POSTE WHERE N_POSTE = %1").arg(numero)).toInt(), 2);
    }
    // A number typed that exists: told, the typing kept, nothing written.
    ASSERT_TRUE(f->gestion().Ajouter());
    tape("N_POSTE", "25");
    tape("LIB_POSTE", "Doublon");
    tape("LIB_POSTE_REDUIT", "DBL");
    TListeRecherche* atelier = f->liste("C_ATELIER");
    atelier->charge();
    atelier->setCurrentIndex(atelier->findData(qlonglong{1}));
    Q_EMIT atelier->activated(atelier->currentIndex());
    EXPECT_FALSE(f->gestion().Valider());
    // The duplicate is reported in the interface's messages, and the record stays in the adding
    // state with its label, ready for another number.
    EXPECT_TRUE(ui.messages.last().contains("en double")) << ui.messages.last().toStdString();
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(f->champ("LIB_POSTE")->text(), QStringLiteral("Doublon"));
    f->gestion().Annuler();
}

// Two machines cannot share a place in the order. Machine 103 takes that of 101, which moves down
// by one: if 101 was at 4, 103 gets 4 and 101 gets 5.
TEST_F(Referentiel, AMachineGivenAnotherMachinesPlaceMovesTheOthersDown)
{
    auto* f = ouvre(QStringLiteral("FormMachine"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("N_POSTE"), 103));
    const int ordre101 = lit("SELECT ORDRE FROM SP_POSTE WHERE N_POSTE = 101").toInt();
    // Typing in the field is enough to open the edit, so there is no call to Modifier here.
    tape("ORDRE", QString::number(ordre101));
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT ORDRE FROM SP_POSTE WHERE N_POSTE = 103").toInt(), ordre101);
    EXPECT_EQ(lit("SELECT ORDRE FROM SP_POSTE WHERE N_POSTE = 101").toInt(), ordre101 + 1);
}

// Follows one list through its life: a single entry at first, all its rows once opened, then rows
// added by others.
TEST_F(Referentiel, ALookUpReadsItsRowsWhenOpenedAndFollowsItsTable)
{
    auto* f = ouvre(QStringLiteral("FormMachine"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("N_POSTE"), 201));
    TListeRecherche* atelier = f->liste("C_ATELIER");
    // Only the record's own workshop, with its label, until the list is opened.
    EXPECT_FALSE(atelier->chargee());
    // Before the first opening the list holds just the entry of the current record. Moving to
    // another machine replaces it, still without reading the table.
    EXPECT_EQ(atelier->count(), 1);
    EXPECT_EQ(atelier->currentText(), QString::fromUtf8("Décoration"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("N_POSTE"), 101));
    EXPECT_EQ(atelier->currentText(), QStringLiteral("Injection"));
    atelier->showPopup();
    atelier->hidePopup();
    EXPECT_TRUE(atelier->chargee());
    // Workshops with MACHINEFICTIVE set are not offered for a machine, so the count leaves them
    // out as well.
    const int ateliers = lit("SELECT COUNT(*) FROM SP_ATELIER WHERE MACHINEFICTIVE = 0").toInt();
    EXPECT_EQ(atelier->count(), ateliers);
    EXPECT_EQ(atelier->currentText(), QStringLiteral("Injection"));
    // Another station adds a workshop: the opened list has it at once.
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (60, 'Assemblage')");
    // The signal is emitted by hand in place of the database event that another station's write
    // would raise.
    Q_EMIT f->OnIBEventAlert(QStringLiteral("SP_ATELIER"));
    EXPECT_EQ(atelier->count(), ateliers + 1);
    // Reading the rows again must not change what is chosen: the machine's own workshop stays
    // selected.
    EXPECT_EQ(atelier->currentText(), QStringLiteral("Injection"));
    connexion.executeImmediat("DELETE FROM SP_ATELIER WHERE C_ATELIER = 60");
}

// First the filter on a workshop, put on and taken off, then the button that goes from a machine
// to its workshop.
TEST_F(Referentiel, TheWorkshopFilterAndTheJumpToTheWorkshop)
{
    auto* f = ouvre(QStringLiteral("FormMachine"));
    f->filtreValeur()->charge();
    f->filtreValeur()->setCurrentIndex(f->filtreValeur()->findData(qlonglong{2}));
    f->filtreActif()->setChecked(true);
    // Fetches the rows to the end, so that RecordCount() and the loop below cover the whole result
    // and not just the part already read.
    f->dataset().litTout();
    // Without at least one row the loop below would check nothing.
    ASSERT_GT(f->dataset().RecordCount(), 0);
    for (int i = 0; i < f->dataset().RecordCount(); ++i) {
        EXPECT_EQ(f->dataset().valeurLigne(i, f->dataset().FieldIndex("C_ATELIER")).toInt(), 2);
    }
    const int tous = lit("SELECT COUNT(*) FROM SP_POSTE").toInt();
    f->filtreActif()->setChecked(false);
    f->dataset().litTout();
    EXPECT_EQ(f->dataset().RecordCount(), tous);
    // The jump opens the workshops on the machine's workshop.
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("N_POSTE"), 201));
    // The button is available on a machine that has a workshop. Its click asks for the workshops
    // window with that machine's workshop, 2, as the key.
    ASSERT_TRUE(f->saut("C_ATELIER")->isEnabled());
    f->saut("C_ATELIER")->click();
    ASSERT_EQ(sauts.size(), 1);
    EXPECT_EQ(sauts[0].first, QStringLiteral("FormAtelier"));
    EXPECT_EQ(sauts[0].second.toInt(), 2);
}

// Saves the same group three times: with another label only, with all machines unticked, then with
// two ticked. The counter of creation calls shows whether the list was written, which row counts
// alone would not when nothing changed.
TEST_F(Referentiel, AGroupsMachinesAreWrittenOnlyWhenTheListChanged)
{
    auto* f = static_cast<TFormGroupe*>(ouvre(QStringLiteral("FormGroupe")));
    EXPECT_EQ(f->machines()->count(), 0);  // read when its page is shown
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_GROUPE"), 10));
    f->onglets().setCurrentIndex(1);
    ASSERT_GT(f->machines()->count(), 0);
    const QString membres = "SELECT COUNT(*) FROM SP_GROUPE_POSTE WHERE C_GROUPE = 10";
    const int avant = lit(membres).toInt();
    // The group must have members at the start, otherwise emptying it later would prove nothing.
    ASSERT_GT(avant, 0);
    int coches = 0;
    for (int i = 0; i < f->machines()->count(); ++i) {
        coches += f->machines()->item(i)->checkState() == Qt::Checked ? 1 : 0;
    }
    // The ticks shown are the rows of the table, one for each member.
    EXPECT_EQ(coches, avant);
    // The label alone: the list is not written.
    tape("LIB_GROUPE", "Presses injection");
    ASSERT_TRUE(f->gestion().Valider());
    // Saving the label must leave the membership rows alone: no call, and the same number of rows.
    EXPECT_EQ(f->appelsCreation(), 0);
    EXPECT_EQ(lit(membres).toInt(), avant);
    // Every machine unticked: written as an empty list.
    for (int i = 0; i < f->machines()->count(); ++i) {
        f->machines()->item(i)->setCheckState(Qt::Unchecked);
    }
    // A tick changed opens the edit like typing does, though no field of the group itself was
    // touched.
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teModif);
    ASSERT_TRUE(f->gestion().Valider());
    // One call for the whole list, however many boxes were unticked.
    EXPECT_EQ(f->appelsCreation(), 1);
    EXPECT_EQ(lit(membres).toInt(), 0);
    // Two ticked.
    f->coche(201, true);
    f->coche(202, true);
    ASSERT_TRUE(f->gestion().Valider());
    EXPECT_EQ(lit(membres).toInt(), 2);
}

// Deleting here is an update: the row stays in the table with ACTIF at 0, so what refers to it
// still finds it, and the list stops showing it.
TEST_F(Referentiel, ClientsAndSubcontractorsAreMadeInactiveNotRemoved)
{
    for (const auto& [nom, table, cle] : {std::tuple{"FormClient", "SP_CLIENT", "C_CLIENT"},
                                          std::tuple{"FormSousTraitant", "SP_SOUS_TRAITANT", "C_SOUS_TRAITANT"}}) {
        SCOPED_TRACE(nom);
        auto* f = ouvre(QString::fromLatin1(nom));
        const int lignes = f->dataset().RecordCount();
        // The key is read before the deletion, since the current record is another one afterwards.
        const QVariant code = f->dataset().valeur(QString::fromLatin1(cle));
        ui.reponses = {true};
        ASSERT_TRUE(f->gestion().Supprimer()) << ui.messages.join('|').toStdString();
        // One question in each pass. The list of questions adds up, which is why it is emptied
        // before the next window.
        EXPECT_EQ(ui.questions.size(), 1);
        EXPECT_EQ(lit(QStringLiteral("SELECT ACTIF FROM %1 WHERE %2 = %3").arg(table, cle, code.toString())).toInt(),
                  0);
        EXPECT_EQ(f->dataset().RecordCount(), lignes - 1);
        ui.questions.clear();
        fenetre->close();
        fenetre.reset();
    }
}

// The window hears of every change to its table, its own included. Reading the list again for its
// own writes would be wasted work, so the counter of refreshes must move for the others' only.
TEST_F(Referentiel, AnotherStationsChangeRefreshesTheListAndTheOwnWritesEchoDoesNot)
{
    // A client made inactive by another test would be missing from the list, and client 2 is
    // needed below.
    connexion.executeImmediat("UPDATE SP_CLIENT SET ACTIF = 1");
    auto* f = ouvre(QStringLiteral("FormClient"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_CLIENT"), 2));
    // The window's own write: its alert is the echo.
    tape("LIB_CLIENT", "Cosmetiques du Lac");
    ASSERT_TRUE(f->gestion().Valider());
    Q_EMIT f->OnIBEventAlert(QStringLiteral("SP_CLIENT"));
    EXPECT_EQ(f->rafraichissements(), 0);
    // Another station's.
    connexion.executeImmediat("UPDATE SP_CLIENT SET LIB_CLIENT = 'Cosmétiques Léman' WHERE C_CLIENT = 2");
    Q_EMIT f->OnIBEventAlert(QStringLiteral("SP_CLIENT"));
    EXPECT_EQ(f->rafraichissements(), 1);
    EXPECT_EQ(f->dataset().valeur("LIB_CLIENT").toString(), QStringLiteral("Cosmétiques Léman"));
    // Not while the planner types.
    tape("LIB_CLIENT", "En cours");
    Q_EMIT f->OnIBEventAlert(QStringLiteral("SP_CLIENT"));
    // The counter stays at 1: the alert does not replace a record being typed, and the text is
    // still there.
    EXPECT_EQ(f->rafraichissements(), 1);
    EXPECT_EQ(f->champ("LIB_CLIENT")->text(), QStringLiteral("En cours"));
    f->gestion().Annuler();
}

// A colour is stored as a number with red in the lowest byte. So 0x000000FF is written as 0xFF and
// must be shown as #ff0000; with the bytes read the other way round it would be blue.
TEST_F(Referentiel, AColourChosenIsWrittenAndShown)
{
    auto* f = ouvre(QStringLiteral("FormOperation"));
    const QVariant code = f->dataset().valeur("C_OPERATION");
    ASSERT_TRUE(f->choisitCouleur(QStringLiteral("COULEUR2"), 0x000000FF));  // red
    // Choosing a colour is a change like any other: it opens the edit, and nothing is written
    // until the validation.
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teModif);
    ASSERT_TRUE(f->gestion().Valider());
    EXPECT_EQ(lit(QStringLiteral("SELECT COULEUR2 FROM SP_OPERATION WHERE C_OPERATION = %1").arg(code.toInt())).toInt(),
              0xFF);
    EXPECT_TRUE(f->champ("COULEUR2")->styleSheet().contains("#ff0000"))
        << f->champ("COULEUR2")->styleSheet().toStdString();
}

// Three rules of the tools window in turn: the history page, a reference already taken, and a tool
// still in use.
TEST_F(Referentiel, ToolsRefuseADuplicateReferenceAndListWhereTheyWereUsed)
{
    auto* f = static_cast<TFormOutil*>(ouvre(QStringLiteral("FormOutil")));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_OUTIL"), 1));
    f->onglets().setCurrentIndex(2);
    EXPECT_GT(f->historique()->count(), 0);
    // The machine, then the last time the tool was used there.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^.+   - \d\d/\d\d/\d{4} \d\d:\d\d$)"))
                    .match(f->historique()->item(0)->text())
                    .hasMatch())
        << f->historique()->item(0)->text().toStdString();
    capture(QStringLiteral("referentiel-FormOutil-historique"));
    f->onglets().setCurrentIndex(0);
    ASSERT_TRUE(f->gestion().Ajouter());
    // This reference already belongs to a tool. The count at the end of this part must still be 1,
    // and the label typed must still be in its field.
    tape("REF_OUTIL", "M-FL50");
    tape("LIB_OUTIL", "Copie");
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_TRUE(ui.messages.last().contains("en double")) << ui.messages.last().toStdString();
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(f->champ("LIB_OUTIL")->text(), QStringLiteral("Copie"));
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OUTIL WHERE REF_OUTIL = 'M-FL50'").toInt(), 1);
    f->gestion().Annuler();
    // A tool still used by articles and orders stays, and says so.
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_OUTIL"), 1));
    // Refused without any scripted answer: the message counts what uses the tool and ends with the
    // words of this window.
    EXPECT_FALSE(f->gestion().Supprimer());
    EXPECT_TRUE(ui.messages.last().startsWith("Suppression impossible : ")) << ui.messages.last().toStdString();
    EXPECT_TRUE(ui.messages.last().endsWith(" avec cet outil."));
}

// Checks the statements and sentences made from the descriptions, with no window opened.
TEST_F(Referentiel, TheDescriptionsWriteEachColumnOnce)
{
    const DescriptionFenetre& d = DescriptionReferentiel(QStringLiteral("FormMachine"));
    // The fields are read from a view that already holds the workshop's label, in the order of the
    // description. The label belongs to another table, so it must not appear in the INSERT.
    EXPECT_TRUE(d.selectSQL().startsWith("SELECT N_POSTE, LIB_POSTE, ORDRE, LIB_ATELIER"));
    EXPECT_TRUE(d.selectSQL().contains(" FROM SP_VUEPOSTE"));
    EXPECT_FALSE(d.insertSQL().contains("LIB_ATELIER"));  // read through the view only
    // The WHERE uses the key as it was before the edit. With the new value, a row whose key had
    // just been changed would not be found.
    EXPECT_TRUE(d.modifySQL().endsWith("WHERE N_POSTE = :OLD_N_POSTE"));
    EXPECT_EQ(DescriptionReferentiel(QStringLiteral("FormClient")).deleteSQL(),
              "UPDATE SP_CLIENT SET ACTIF = 0 WHERE C_CLIENT = :OLD_C_CLIENT");
    DescriptionFenetre atelier = DescriptionReferentiel(QStringLiteral("FormAtelier"));
    // The counts are given in the order machines, controllers. With both at 0 the text is empty,
    // meaning that nothing stands in the way.
    EXPECT_EQ(TexteDependances(atelier, {0, 0}), QString());
    // A count of 0 is left out and 1 takes the singular; {3, 2} below gives both parts in the
    // plural, joined by "et".
    EXPECT_EQ(TexteDependances(atelier, {1, 0}), "Suppression impossible : 1 machine de cet atelier.");
    EXPECT_EQ(TexteDependances(atelier, {3, 2}), "Suppression impossible : 3 machines et 2 automates de cet atelier.");
}

}  // namespace

namespace {

// Opening a window sets the band colours of the profile. Each case gives the two colours stored
// before and the two expected after. Salmon is replaced at the first opening only, because later
// it can be a choice of the user's.
TEST_F(Referentiel, GridColoursStartGreyAndWhiteAndTheOldSalmonDefaultsAreCorrectedOnce)
{
    const QString init = QStringLiteral("Init");
    struct Cas {
        const char* quoi;
        qint32 avant1;  // -1: nothing stored
        qint32 avant2;
        qint32 apres1;
        qint32 apres2;
    };
    const Cas cas[] = {
        {"a fresh profile", -1, -1, 0x00D7D7D7, 0x00FFFFFF},
        {"the salmon bands this program wrote", 0x00B9CFFF, 0x00D2E1FF, 0x00D7D7D7, 0x00FFFFFF},
        {"a user's own choice", 0x00C0FFC0, 0x00FFFFFF, 0x00C0FFC0, 0x00FFFFFF},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.quoi);
        QTemporaryDir dossier;
        // Sends the user's settings to a fresh directory. It must come before OuvreParametres,
        // since QSettings takes its path when it is created.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dossier.path());
        TParametres neufs;
        neufs.OuvreParametres(QStringLiteral("VELTDemo"), true);
        // The window opened below must use this profile. The reference on the next line hides the
        // fixture's settings under the same name, hence this->parametres at the end of the loop.
        reglages = &neufs;
        TParametres& parametres = neufs;
        if (c.avant1 != -1) {
            parametres.EcritEntier(init, "GridCouleur1", c.avant1);
            parametres.EcritEntier(init, "GridCouleur2", c.avant2);
        }
        auto* f = ouvre(QStringLiteral("FormFamille"));
        EXPECT_EQ(parametres.LitEntier(init, "GridCouleur1", 0), c.apres1);
        EXPECT_EQ(parametres.LitEntier(init, "GridCouleur2", 0), c.apres2);
        EXPECT_EQ(f->grille().Couleur1(), versQColor(c.apres1));
        // The default passed is true, so false can only come from a value really stored in the
        // profile.
        EXPECT_FALSE(parametres.LitBooleen(init, "GridHorizontale", true));
        fenetre->close();
        fenetre.reset();
        // Once only: the same salmon chosen afterwards by the user stays.
        parametres.EcritEntier(init, "GridCouleur1", 0x00B9CFFF);
        parametres.EcritEntier(init, "GridCouleur2", 0x00D2E1FF);
        // A second opening on the same profile: the salmon just written is left as it is.
        ouvre(QStringLiteral("FormFamille"));
        EXPECT_EQ(parametres.LitEntier(init, "GridCouleur1", 0), 0x00B9CFFF);
        fenetre->close();
        fenetre.reset();
        // The local settings end with this pass of the loop, so the pointer goes back to the
        // fixture's own.
        reglages = &this->parametres;
    }
}

}  // namespace

namespace {

// The font is held once for all windows and taken when a window is built. It is therefore set
// before ouvre(), and a new window is opened to see it removed.
TEST_F(Referentiel, TheGlobalFontIsTakenByEveryWindowCreatedAfterIt)
{
    parametres.EcritChaine("Init", "PoliceFenetres", "DejaVu Serif");
    parametres.EcritEntier("Init", "TaillePoliceFenetres", 13);
    TFormBase::policeGlobaleDepuis(parametres);
    auto* f = ouvre(QStringLiteral("FormOperation"));
    EXPECT_EQ(f->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(f->font().pointSize(), 13);
    // The fields follow the window's font and have none of their own.
    EXPECT_EQ(f->champ("LIB_OPERATION")->font().pointSize(), 13);
    fenetre->close();
    fenetre.reset();
    // Unset: the application's font again.
    TFormBase::setPoliceGlobale({}, 0);
    f = ouvre(QStringLiteral("FormOperation"));
    EXPECT_EQ(f->font(), QApplication::font());
}

}  // namespace

namespace {

// The article window's routing, driven as a planner drives it.
class Articles : public Referentiel {
protected:
    // Opens the article window on its second page. The cast relies on the name: ouvre() returns
    // the general type, and kNom is the name of the article window.
    TFormArticle* ouvreArticles()
    {
        auto* f = static_cast<TFormArticle*>(ouvre(QString::fromLatin1(TFormArticle::kNom)));
        f->onglets().setCurrentIndex(1);
        return f;
    }
    // The fields of a step are found by object name, "Edit" followed by the column. A wrong name
    // gives a null pointer.
    QLineEdit* champEtape(TFormArticle* f, const char* nom) { return f->findChild<QLineEdit*>(nom); }
    // A step added with the keyboard's values: operation, group, rate.
    bool ajouteEtape(TFormArticle* f, int operation, int groupe, const char* cadence)
    {
        // An article whose routing is locked refuses here, and the caller gets false without the
        // fields being touched.
        if (!f->gestionGamme().Ajouter()) {
            return false;
        }
        EXPECT_TRUE(f->choisit(f->listeOperations(), operation));
        EXPECT_TRUE(f->choisit(f->listeGroupes(), groupe));
        QLineEdit* c = champEtape(f, "EditTPS_UNITAIRE");
        c->setFocus();
        QTest::keyClicks(c, cadence);
        // No number is given, so the window chooses it. The step is then validated in the window's
        // list; the database gets it when the article is saved.
        return f->gestionGamme().Valider();
    }
    // The numbers in the order of the list, not sorted here, so comparing them also checks the
    // window's own sorting.
    QList<int> numeros(TFormArticle* f)
    {
        QList<int> n;
        for (int i = 0; i < f->gamme().RecordCount(); ++i) {
            n << f->gamme().valeurLigne(i, f->gamme().FieldIndex("NUM_OPERATION")).toInt();
        }
        return n;
    }
    // The steps as stored, in the form number:operation and in number order, such as "9:1 15:3
    // 20:2". The inner SELECT does the ordering, because LIST joins the rows as they come.
    QString etapesEnBase(int article)
    {
        return lit(QStringLiteral("SELECT LIST(NUM_OPERATION || ':' || C_OPERATION, ' ') FROM (SELECT NUM_OPERATION, "
                                  "C_OPERATION FROM SP_GAMME WHERE C_ARTICLE = %1 ORDER BY NUM_OPERATION)")
                       .arg(article))
            .toString();
    }
    // Leaves the article being added, not saved, so the caller can add steps to it. The pieces per
    // carton are a parameter because one test needs the refused value 0.
    void nouvelArticle(TFormArticle* f, const char* reference, const char* pieces)
    {
        ASSERT_TRUE(f->gestion().Ajouter());
        tape("REF_ARTICLE", reference);
        tape("LIB_ARTICLE", "Article d'essai");
        tape("NB_PIECE_CARTON", pieces);
        TListeRecherche* famille = f->liste("C_FAMILLE");
        famille->charge();
        famille->setCurrentIndex(famille->findData(qlonglong{1}));
        Q_EMIT famille->activated(famille->currentIndex());
    }
};

// The steps are 10, 20, 30 for operations 1, 2, 3. The first goes down to 9, then the third is
// renumbered 15 and must move between the two others.
TEST_F(Articles, NewStepsAreNumberedByTensAndMinusRenumbersAndResorts)
{
    TFormArticle* f = ouvreArticles();
    nouvelArticle(f, "0ESSAI-1", "50");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(ajouteEtape(f, 1 + i, 10, "12")) << ui.messages.join('|').toStdString();
    }
    EXPECT_EQ(numeros(f), (QList<int>{10, 20, 30}));
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teAjout);  // nothing written before the article
    f->gamme().setRecNo(0);
    // The minus button acts on the current step, here the first, and lowers it by one: the others
    // keep their numbers.
    f->boutonMoins()->click();
    EXPECT_EQ(numeros(f), (QList<int>{9, 20, 30}));
    // The last step given number 15 comes between the others.
    f->gamme().setRecNo(2);
    ASSERT_TRUE(f->gestionGamme().Modifier());
    QLineEdit* numero = champEtape(f, "EditNUM_OPERATION");
    numero->selectAll();
    QTest::keyClicks(numero, "15");
    ASSERT_TRUE(f->gestionGamme().Valider());
    // The list is sorted again as soon as the step is validated. The current row has to follow the
    // step to its new place, or the next edit would hit another one.
    EXPECT_EQ(numeros(f), (QList<int>{9, 15, 20}));
    EXPECT_EQ(f->gamme().valeur("NUM_OPERATION").toInt(), 15);  // still the step just changed
    EXPECT_EQ(f->uniteCadence()->text(), QStringLiteral("pièces/mn"));
    capture(QStringLiteral("articles-detail-gamme"));
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int article = f->dataset().valeur("C_ARTICLE").toInt();
    // Operation 3 is now in second place: the step moved with its content, not just its number.
    EXPECT_EQ(etapesEnBase(article), QStringLiteral("9:1 15:3 20:2"));
    EXPECT_FALSE(f->gammeModifiee());
    f->onglets().setCurrentIndex(0);
    capture(QStringLiteral("articles-liste"));
}

// Two levels of checks: a step is refused when it is validated, the article when it is saved.
// After each refusal the typing stays, and the test corrects it in place.
TEST_F(Articles, BadStepsAndCartonsAreRefusedAndNothingIsWritten)
{
    TFormArticle* f = ouvreArticles();
    // The 0 pieces per carton is typed now but refused only when the article is saved, after the
    // steps.
    nouvelArticle(f, "0ESSAI-2", "0");
    ASSERT_TRUE(ajouteEtape(f, 1, 10, "5"));
    // A step without its group; a number already used; a negative rate.
    ASSERT_TRUE(f->gestionGamme().Ajouter());
    EXPECT_TRUE(f->choisit(f->listeOperations(), 2));
    QTest::keyClicks(champEtape(f, "EditTPS_UNITAIRE"), "3");
    EXPECT_FALSE(f->gestionGamme().Valider());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le groupe est obligatoire"));
    EXPECT_TRUE(f->choisit(f->listeGroupes(), 10));
    QLineEdit* numero = champEtape(f, "EditNUM_OPERATION");
    numero->selectAll();
    // Number 10 is that of the first step. The message names it, and 20 is then accepted.
    QTest::keyClicks(numero, "10");
    EXPECT_FALSE(f->gestionGamme().Valider());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("L'opération n° 10 existe déjà sur cet article"));
    numero->selectAll();
    QTest::keyClicks(numero, "20");
    QLineEdit* cadence = champEtape(f, "EditTPS_UNITAIRE");
    // setText() puts the value in without going through the keyboard and does not emit
    // textEdited(), so the signal is emitted by hand to pass the value on to the step.
    cadence->setText("-3");
    Q_EMIT cadence->textEdited(cadence->text());
    EXPECT_FALSE(f->gestionGamme().Valider());
    EXPECT_TRUE(ui.messages.last().contains(QStringLiteral("« Cadence »"))) << ui.messages.last().toStdString();
    EXPECT_EQ(f->gestionGamme().Etat(), TTypeEtat::teAjout);
    cadence->selectAll();
    QTest::keyClicks(cadence, "3");
    ASSERT_TRUE(f->gestionGamme().Valider()) << ui.messages.join('|').toStdString();
    // Pieces per carton at 0.
    const int avant = lit("SELECT COUNT(*) FROM SP_ARTICLE").toInt();
    // The steps are correct by now, so the carton is the only reason left to refuse. Neither the
    // article nor its steps are written.
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le nombre de pièces/carton doit être défini et strictement positif"));
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ARTICLE").toInt(), avant);
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(numeros(f), (QList<int>{10, 20}));  // the routing typed is still there
    tape("NB_PIECE_CARTON", "24");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(etapesEnBase(f->dataset().valeur("C_ARTICLE").toInt()), QStringLiteral("10:1 20:2"));
}

// Article 1 has an order not yet ended. Every way of changing its routing is refused with the same
// sentence, and so is deleting the article, while its label can still be saved.
TEST_F(Articles, AnArticleWithAnOrderNotEndedKeepsItsRoutingButNotItsLabel)
{
    TFormArticle* f = ouvreArticles();
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_ARTICLE"), 1));
    const QString avant = etapesEnBase(1);
    ASSERT_FALSE(avant.isEmpty());
    const QString garde = QStringLiteral("Gamme non modifiable : un OF non terminé existe sur cet article");
    EXPECT_FALSE(f->gestionGamme().Ajouter());
    EXPECT_EQ(ui.messages.last(), garde);
    EXPECT_FALSE(f->gestionGamme().Modifier());
    ui.messages.clear();
    // Answers are ready in case a question is asked, so the refusal cannot be put down to a
    // missing "yes".
    ui.reponses = {true, true};
    EXPECT_FALSE(f->gestionGamme().Supprimer());
    EXPECT_EQ(ui.messages.value(0), garde);
    // The plus button gives no result to test, so the check is that the routing is still
    // unchanged.
    f->boutonPlus()->click();
    EXPECT_FALSE(f->gammeModifiee());
    EXPECT_FALSE(f->gestion().Supprimer());
    EXPECT_EQ(ui.messages.last(), garde);
    tape("LIB_ARTICLE", "Flacon 50 ml blanc mat");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT LIB_ARTICLE FROM SP_ARTICLE WHERE C_ARTICLE = 1").toString(), "Flacon 50 ml blanc mat");
    // Saving the label went through the same validation as the routing would, and the steps are as
    // before.
    EXPECT_EQ(etapesEnBase(1), avant);
}

// Article 4 is copied, loses two steps and gains one, then is copied again. Keys are compared as
// well as contents, since a copy that took over the rows of article 4 could show the same numbers.
TEST_F(Articles, DeletedStepsGoAddedOnesComeAndACopyWritesNewStepsOnly)
{
    TFormArticle* f = ouvreArticles();
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_ARTICLE"), 4));
    ASSERT_EQ(numeros(f), (QList<int>{10, 20, 30}));
    const QString cles = "SELECT LIST(C_GAMME, ',') FROM SP_GAMME WHERE C_ARTICLE = 4";
    // The key of the step that stays. Found again after the save, it shows that the row was kept
    // and not deleted and written anew.
    const int gardee = lit("SELECT C_GAMME FROM SP_GAMME WHERE C_ARTICLE = 4 AND NUM_OPERATION = 20").toInt();
    // Two steps deleted, one added.
    // A copy first, of the three steps: new steps for the copy, nothing of the original touched.
    const QString originales = lit(cles).toString();
    ASSERT_TRUE(f->gestion().Dupliquer());
    tape("REF_ARTICLE", "0FL100-C");
    tape("NB_PIECE_CARTON", "60");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int copie3 = f->dataset().valeur("C_ARTICLE").toInt();
    EXPECT_EQ(etapesEnBase(copie3), QStringLiteral("10:1 20:3 30:4"));
    // The same keys still belong to article 4, so the copy got rows of its own.
    EXPECT_EQ(lit(cles).toString(), originales);
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_ARTICLE"), 4));
    ASSERT_EQ(numeros(f), (QList<int>{10, 20, 30}));
    f->gamme().setRecNo(0);
    ASSERT_TRUE(f->gestionGamme().Supprimer());
    // Rows close up after a deletion: with 10 gone the list is 20, 30, so row 1 is the step 30.
    f->gamme().setRecNo(1);  // was 30
    ASSERT_TRUE(f->gestionGamme().Supprimer());
    EXPECT_EQ(f->gammesSupprimees().size(), 2);
    EXPECT_TRUE(ui.questions.isEmpty());  // the article's save decides, not a question per step
    // The steps deleted stay deleted whatever the list does.
    EXPECT_FALSE(f->gestionGamme().Rafraichir());
    EXPECT_EQ(numeros(f), (QList<int>{20}));
    ASSERT_TRUE(ajouteEtape(f, 4, 12, "7"));
    // The new step takes 30, the next ten after the only one left, though a step 30 was deleted
    // just before and is still in the table.
    EXPECT_EQ(numeros(f), (QList<int>{20, 30}));
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    // Operation 4 was also that of the deleted step 30, so this line alone does not tell the new
    // row from the old one.
    EXPECT_EQ(etapesEnBase(4), QStringLiteral("20:3 30:4"));
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_GAMME WHERE C_GAMME = " + QString::number(gardee)).toInt(), 1);
    EXPECT_TRUE(f->gammesSupprimees().isEmpty());
    const QString apres = lit(cles).toString();

    // A copy of the two steps left.
    ASSERT_TRUE(f->gestion().Dupliquer());
    // The reference is emptied in a copy so that the user gives a new one; the label is carried
    // over.
    EXPECT_TRUE(f->champ("REF_ARTICLE")->text().isEmpty());
    EXPECT_EQ(f->champ("LIB_ARTICLE")->text(), QString::fromUtf8("Flacon 100 ml sérigraphié"));
    tape("REF_ARTICLE", "0FL100-B");
    tape("NB_PIECE_CARTON", "60");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int copie = f->dataset().valeur("C_ARTICLE").toInt();
    EXPECT_NE(copie, 4);
    EXPECT_EQ(etapesEnBase(copie), QStringLiteral("20:3 30:4"));
    EXPECT_EQ(lit(cles).toString(), apres);  // nothing of the original moved or went
}

// Steps 30 and 40 are added and the write of 40 fails. The window must remember that 30 is already
// written, or the next save would insert it twice.
TEST_F(Articles, AStepWriteThatFailsIsWrittenOnceAtTheNextSave)
{
    TFormArticle* f = ouvreArticles();
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_ARTICLE"), 5));
    ASSERT_EQ(numeros(f), (QList<int>{10, 20}));
    ASSERT_TRUE(ajouteEtape(f, 3, 12, "9"));
    ASSERT_TRUE(ajouteEtape(f, 4, 12, "9"));
    // The last step names a group that another station has just removed.
    connexion.executeImmediat(
        "INSERT INTO SP_GROUPE (C_GROUPE, LIB_GROUPE, CODE_GPAO) VALUES (77, 'Provisoire', 'PRV')");
    // Row 3 is the fourth step, 40. The group is set directly in the dataset and removed from the
    // database just after, so the step names a group that no longer exists when it is written.
    f->gamme().setRecNo(3);
    f->gamme().Edit();
    f->gamme().setValeur("C_GROUPE", 77);
    f->gamme().Post();
    connexion.executeImmediat("DELETE FROM SP_GROUPE WHERE C_GROUPE = 77");
    // The article itself is saved, so the result is true. The failure shows in gammeModifiee(),
    // which stays true for the step still waiting.
    ASSERT_TRUE(f->gestion().Valider());
    EXPECT_TRUE(f->gammeModifiee()) << ui.messages.join('|').toStdString() << " / "
                                    << etapesEnBase(5).toStdString();  // kept for the next save
    EXPECT_EQ(etapesEnBase(5), QStringLiteral("10:1 20:2 30:3"));
    // Corrected and saved again: each step once.
    f->gamme().setRecNo(3);
    f->gamme().Edit();
    f->gamme().setValeur("C_GROUPE", 12);
    f->gamme().Post();
    // The correction touched only a step, through the dataset. The article is put in edit by hand
    // so that there is a save to make.
    ASSERT_TRUE(f->gestion().Modifier());
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_FALSE(f->gammeModifiee());
    // 30 appears once and 40 has joined it.
    EXPECT_EQ(etapesEnBase(5), QStringLiteral("10:1 20:2 30:3 40:4"));
}

}  // namespace

namespace {

// Validates from the list page, where the fields are out of sight, then lets an alert arrive
// during the typing.
TEST_F(Referentiel, ValidatingFromTheListStillChecksTheRecordAndAnAlertLeavesTheTypingAlone)
{
    auto* f = ouvre(QStringLiteral("FormMachine"));
    const int avant = lit("SELECT COUNT(*) FROM SP_POSTE").toInt();
    ASSERT_TRUE(f->gestion().Ajouter());
    f->onglets().setCurrentIndex(0);
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Le nom du poste est obligatoire"));
    // The refusal brings the page with the fields forward, where the user can see what is missing.
    EXPECT_EQ(f->onglets().currentIndex(), 1);
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_POSTE").toInt(), avant);
    // A workshop added elsewhere while the planner types: the typing stays.
    tape("LIB_POSTE", "Presse en saisie");
    TListeRecherche* atelier = f->liste("C_ATELIER");
    // The list is loaded before the alert, so there is a count to compare. With no edit in
    // progress it would be read again at once; here it waits for the next opening.
    atelier->charge();
    const int ateliers = atelier->count();
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (61, 'Montage')");
    Q_EMIT f->OnIBEventAlert(QStringLiteral("SP_ATELIER"));
    EXPECT_EQ(f->champ("LIB_POSTE")->text(), QStringLiteral("Presse en saisie"));
    EXPECT_EQ(atelier->count(), ateliers);  // read again when next opened
    atelier->showPopup();
    atelier->hidePopup();
    EXPECT_EQ(atelier->count(), ateliers + 1);
    f->gestion().Annuler();
    // Removed by hand, since other tests count the workshops.
    connexion.executeImmediat("DELETE FROM SP_ATELIER WHERE C_ATELIER = 61");
}

// Machines and controllers prevent the deletion of a workshop, but its teams do not: after one
// "yes" they go with it.
TEST_F(Referentiel, AWorkshopWithOnlyTeamsGoesWithThem)
{
    connexion.executeImmediat("INSERT INTO SP_ATELIER (C_ATELIER, LIB_ATELIER) VALUES (72, 'Reprise')");
    // Written by SQL before the window opens, so the list has the new workshop when it first reads
    // the table.
    connexion.executeImmediat(
        "INSERT INTO SP_EQUIPE (C_ATELIER, C_JOUR, C_EQUIPE, HD_EQUIPE, HF_EQUIPE) "
        "VALUES (72, 1, 1, '06:00', '14:00')");
    auto* f = ouvre(QStringLiteral("FormAtelier"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_ATELIER"), 72));
    ui.reponses = {true};
    ASSERT_TRUE(f->gestion().Supprimer()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_EQUIPE WHERE C_ATELIER = 72").toInt(), 0);
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_ATELIER WHERE C_ATELIER = 72").toInt(), 0);
}

// Duplicating a group has to carry over its ticked machines, which are rows of another table and
// not fields of the group.
TEST_F(Referentiel, ACopiedGroupKeepsItsMachinesAndANewMachineIsOffered)
{
    auto* f = static_cast<TFormGroupe*>(ouvre(QStringLiteral("FormGroupe")));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_GROUPE"), 11));
    f->onglets().setCurrentIndex(1);
    const int machines = f->machines()->count();
    const int membres = lit("SELECT COUNT(*) FROM SP_GROUPE_POSTE WHERE C_GROUPE = 11").toInt();
    // An original without members would make the comparison with the copy empty.
    ASSERT_GT(membres, 0);
    ASSERT_TRUE(f->gestion().Dupliquer());
    tape("LIB_GROUPE", "Copie");
    tape("CODE_GPAO", "CPY");
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    const int copie = f->dataset().valeur("C_GROUPE").toInt();
    EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM SP_GROUPE_POSTE WHERE C_GROUPE = %1").arg(copie)).toInt(),
              membres);
    // A machine created elsewhere is offered the next time the page is shown.
    connexion.executeImmediat(
        "INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, LIB_POSTE_REDUIT, C_ATELIER) "
        "VALUES (950, 'Presse neuve', 'PN', 1)");
    // Going to the list and back shows the page again, which reads the machines anew.
    f->onglets().setCurrentIndex(0);
    f->onglets().setCurrentIndex(1);
    EXPECT_EQ(f->machines()->count(), machines + 1);
    connexion.executeImmediat("DELETE FROM SP_POSTE WHERE N_POSTE = 950");
}

}  // namespace

namespace {

// A hidden window closes its dataset and, when shown again, reads it and returns to the record by
// its key. An edit in progress is the exception, since closing would lose it.
TEST_F(Referentiel, AHiddenWindowLetsGoOfItsListAndComesBackOnTheSameRecord)
{
    auto* f = ouvre(QStringLiteral("FormFamille"));
    ASSERT_TRUE(f->gestion().LocateCle(QStringLiteral("C_FAMILLE"), 2));
    f->hide();
    EXPECT_FALSE(f->dataset().Active());
    // Changed while the window is hidden: the new label can only appear if the list was really
    // read again.
    connexion.executeImmediat("UPDATE SP_FAMILLE SET LIB_FAMILLE = 'Bouchons et capots' WHERE C_FAMILLE = 2");
    f->show();
    ASSERT_TRUE(f->dataset().Active());
    EXPECT_EQ(f->dataset().valeur("C_FAMILLE").toInt(), 2);
    EXPECT_EQ(f->dataset().valeur("LIB_FAMILLE").toString(), QStringLiteral("Bouchons et capots"));
    // A window hidden while a record is typed keeps it.
    ASSERT_TRUE(f->gestion().Modifier());
    f->hide();
    EXPECT_TRUE(f->dataset().Active());
    f->show();
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teModif);
    f->gestion().Annuler();
}

}  // namespace

namespace {

// The number drawn from the generator turns out to be taken. The first save is refused, and the
// second must draw another number instead of trying the same one again.
TEST_F(Referentiel, AKeyTakenByAnotherStationMeanwhileIsTakenAgainAtTheNextAttempt)
{
    auto* f = ouvre(QStringLiteral("FormMachine"));
    ASSERT_TRUE(f->gestion().Ajouter());  // the number left at 0: the generator's
    tape("LIB_POSTE", "Ebavureuse");
    tape("LIB_POSTE_REDUIT", "EBAV");
    TListeRecherche* atelier = f->liste("C_ATELIER");
    atelier->charge();
    atelier->setCurrentIndex(atelier->findData(qlonglong{1}));
    Q_EMIT atelier->activated(atelier->currentIndex());
    // Another station writes with the generator's next number without moving it.
    const int prise = lit("SELECT GEN_ID(GEN_SP_POSTE, 0) FROM RDB$DATABASE").toInt() + 1;
    connexion.executeImmediat(QStringLiteral("INSERT INTO SP_POSTE (N_POSTE, LIB_POSTE, LIB_POSTE_REDUIT, C_ATELIER) "
                                             "VALUES (%1, 'Prise', 'PR', 1)")
                                  .arg(prise));
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teAjout);
    EXPECT_EQ(f->champ("LIB_POSTE")->text(), QStringLiteral("Ebavureuse"));
    // The field is back at 0 and not at the number that failed. Kept there, it would count as
    // typed by the user and collide each time.
    EXPECT_EQ(f->champ("N_POSTE")->text(), QStringLiteral("0"));
    // The generator moved on with the first attempt, so this one gets a number above the one
    // taken, with nothing typed again.
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_GT(lit("SELECT N_POSTE FROM SP_POSTE WHERE LIB_POSTE = 'Ebavureuse'").toInt(), prise);
    connexion.executeImmediat(QStringLiteral("DELETE FROM SP_POSTE WHERE N_POSTE = %1").arg(prise));
}

}  // namespace
