// The order window, the creation dialog and the board's modification dialog on
// the demo database, driven as a planner drives them.
#include "db/dataset.h"
#include "orders/creationof.h"
#include "orders/modifof.h"
#include "orders/ofs.h"
#include "saisie/droits.h"
#include "saisie/gestion.h"
#include "settings/parametres.h"
#include "testing/basetest.h"
#include "testing/interfacegestion.h"
#include "testing/suitedemo.h"
#include "ui/saisie/controles.h"
#include "ui/saisie/grilleplus.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace velt;
using namespace velt::saisie;
using namespace velt::planning;

namespace {

// Builds the path of a PNG in the directory named by VELT_BUILD_DIR. When the variable is unset
// the string is empty, and QDir then takes the working directory. The tests ignore the result of
// save(), so a picture that cannot be written fails nothing.
QString capture(const QString& nom)
{
    return QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath(nom + QStringLiteral(".png"));
}

// A board that holds a few orders, as the order window sees it.
class PlancheTest : public LienPlanning {
public:
    bool affiche() const override { return visible; }
    // Two answers mean different things: nullopt says the board does not hold the order, while
    // four zeros say it holds it without having placed it. The dates test relies on the window
    // telling them apart.
    std::optional<std::array<double, 4>> dates(int cleOF) const override
    {
        const auto it = datesOF.find(cleOF);
        if (it == datesOF.end()) {
            return std::nullopt;
        }
        return *it;
    }
    // An order without a link gives an empty string, not an error.
    QString ofLie(int cleOF) const override { return liens.value(cleOF); }
    // Nothing is reloaded: the key is logged, so that a test can check which orders the window
    // reported and how many times.
    void recharge(int cleOF) override { recharges.append(cleOF); }
    bool visible = true;
    QHash<int, std::array<double, 4>> datesOF;
    QHash<int, QString> liens;
    QList<int> recharges;
};

// Shared ground for the tests that need the database. GoogleTest builds a new object for each
// test, so the recorded messages, jumps, links and reloads start empty. ouvre() makes the order
// window, creation() a creation dialog, and lit() and execute() reach the database beside them, to
// check what was stored or to change it behind an open window.
class OFs : public test::SuiteDemo<OFs> {
protected:
    void SetUp() override
    {
        SuiteDemo::SetUp();
        droits.ChargeDroits({{"FormOFs", 31}, {"FormOFs_1", 31}}, {});
    }
    void TearDown() override
    {
        // Tests that use a dialog alone leave the pointer null. Otherwise an edit left open, for
        // example by an ASSERT that stopped the test halfway, is cancelled before the window
        // closes.
        if (fenetre != nullptr) {
            fenetre->gestion().Annuler();
            fenetre->close();
        }
        fenetre.reset();
    }
    // Opens the order window on the fake services, replacing the previous one. The fixture keeps
    // ownership: a second call destroys the first window, so a pointer or a dataset reference
    // obtained from it must not be used afterwards.
    TFormOFs* ouvre(bool clos = false, int droitsOFs = 31)
    {
        ServicesFenetre s;
        s.connexion = &connexion;
        s.interface = &ui;
        // For SP_OF this draws from GEN_SP_OF, the generator nouvelOF() also uses, so keys made by
        // the window and by the tests cannot collide.
        s.nouvelleCle = [this](const QString& table) { return connexion.generateur("GEN_" + table); };
        // Jumps to other windows are recorded as a pair of window name and key instead of being
        // carried out.
        s.ouvreFenetre = [this](const QString& f, const QVariant& cle) { sauts.append({f, cle}); };
        s.peutOuvrir = [](const QString&) { return true; };
        droits.ChargeDroits({{"FormOFs", droitsOFs}, {"FormOFs_1", 31}}, {});
        fenetre = std::make_unique<TFormOFs>(parametres, s, clos);
        fenetre->setPlanning(&planche);
        // EXPECT and not ASSERT, because ASSERT returns without a value and would not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(fenetre->appliqueDroits(droits));
        fenetre->ouvre();
        fenetre->resize(1280, 800);
        fenetre->show();
        // Several tests ask isVisible(), which Qt answers with false for each child of a window
        // that is not shown.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(fenetre.get()));
        return fenetre.get();
    }
    QVariant lit(const QString& sql) { return test::litValeur(connexion, sql); }
    // Runs one statement in a transaction of its own and commits it at once. The tests use it to
    // play the board or the shop floor changing an order while the window is open. The request is
    // released before the commit.
    void execute(const QString& sql)
    {
        db::Transaction t(connexion);
        db::Requete r(t, sql);
        r.execute();
        r.libere();
        t.valide();
    }
    // An order of its own for a test, in a state and a lock.
    int nouvelOF(const QString& numero, int etat, int verrou = 0, const QString& reference = {})
    {
        const int cle = static_cast<int>(connexion.generateur(QStringLiteral("GEN_SP_OF")));
        const int article =
            reference.isEmpty()
                ? 1
                : lit("SELECT C_ARTICLE FROM SP_ARTICLE WHERE REF_ARTICLE = '" + reference + "'").toInt();
        // The number goes into the SQL text as it stands, so it must not contain an apostrophe.
        // The quantity of 1000 is relied on later: the writing test expects to find it again after
        // a refused change.
        execute(QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ETAT_OF, C_ARTICLE, QTE_LANCEE, VERROUILLE, "
                               "CADENCE_GPAO) VALUES (%1, '%2', %3, %4, 1000, %5, 1200)")
                    .arg(cle)
                    .arg(numero)
                    .arg(etat)
                    .arg(article)
                    .arg(verrou));
        return cle;
    }
    // Gives a new dialog that the caller owns, already on screen because the tests check that its
    // tick boxes are visible.
    std::unique_ptr<TFormCreationOF> creation()
    {
        auto d = std::make_unique<TFormCreationOF>(connexion, ui, parametres);
        d->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        return d;
    }

    test::InterfaceGestionTest ui;
    TDroitsFenetres droits;
    PlancheTest planche;
    // TearDown() destroys the window while the objects it points to, ui and planche, are still
    // alive.
    std::unique_ptr<TFormOFs> fenetre;
    QList<QPair<QString, QVariant>> sauts;
};

// --- the creation dialog ------------------------------------------------------

TEST_F(OFs, TheCreationDialogRefusesWhatCannotBeAnOrderAndCallsNothing)
{
    // Expected outcome of one attempt. appels tells who refuses: 0 when the dialog stops by
    // itself, 1 when the database had to be asked.
    struct Cas {
        const char* nom;
        QString numero;
        QString quantite;
        int article;  // 0: no family chosen
        bool decoche;
        QString message;
        int appels;
    };
    // The message quotes the number as typed, less its blanks: "of24001  " is reported as
    // "of24001", although the order it clashes with is OF24001.
    const QString existe = QStringLiteral("Erreur : l'OF %1 existe déja");
    // Each row breaks one condition and keeps the others valid, so the first message can be blamed
    // on that condition.
    const Cas cas[] = {
        {"every step unticked", "NOUV1", "500", 4, true, "Sélectionnez au moins une opération.", 0},
        {"no number", "", "500", 4, false, "Le numéro de commande est obligatoire", 0},
        {"no quantity", "NOUV1", "", 4, false, "La quantité est obligatoire", 0},
        {"a quantity of 0", "NOUV1", "0", 4, false, "La quantité doit être un nombre entier positif.", 0},
        {"a negative quantity", "NOUV1", "-5", 4, false, "La quantité doit être un nombre entier positif.", 0},
        {"not a number", "NOUV1", "12a", 4, false, "La quantité doit être un nombre entier positif.", 0},
        {"no article", "NOUV1", "500", 0, false, "L'article est obligatoire", 0},
        {"an article without a routing", "NOUV1", "500", 2, false,
         "Cet article n'a pas de gamme : définissez ses opérations dans la fenêtre des articles.", 0},
        {"an existing number", "OF24001", "500", 4, false, existe.arg("OF24001"), 1},
        {"the same number in another case with blanks", "of24001  ", "500", 4, false, existe.arg("of24001"), 1},
    };
    // Counted before the loop and compared after it, so a row left behind by any of the refusals
    // shows up.
    const int avant = lit("SELECT COUNT(*) FROM SP_OF").toInt();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        ui.messages.clear();
        auto d = creation();
        d->numero()->setText(c.numero);
        d->quantite()->setText(c.quantite);
        if (c.article != 0) {
            // The family has to be chosen first, since the article list stays empty until then. It
            // is looked up from the article so that the table needs to give the article alone.
            const int famille =
                lit(QStringLiteral("SELECT C_FAMILLE FROM SP_ARTICLE WHERE C_ARTICLE = %1").arg(c.article)).toInt();
            ASSERT_TRUE(d->choisitFamille(famille));
            ASSERT_TRUE(d->choisitArticle(c.article));
        }
        for (QCheckBox* e : d->etapes()) {
            e->setChecked(!c.decoche);
        }
        EXPECT_FALSE(d->valide());
        // value(0) gives an empty string when no message came, so a missing message fails the
        // comparison instead of reading past the end of the list.
        EXPECT_EQ(ui.messages.value(0), c.message);
        EXPECT_EQ(d->appels(), c.appels);
        EXPECT_FALSE(d->cleCreee().has_value());
    }
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF").toInt(), avant);
}

TEST_F(OFs, TheCreationDialogMakesOneOrderPerTickedStep)
{
    auto d = creation();
    EXPECT_EQ(d->articles()->count(), 0);  // nothing until a family is chosen
    ASSERT_TRUE(d->choisitFamille(1));
    EXPECT_GT(d->articles()->count(), 0);
    EXPECT_EQ(d->articles()->currentIndex(), 0);  // the first article chosen at once
    ASSERT_TRUE(d->choisitArticle(4));
    ASSERT_EQ(d->etapes().size(), 3);
    EXPECT_EQ(d->etapes()[0]->text(), QStringLiteral("10 - Grosses presses"));
    // The ticked steps as keys joined by bars, the same form the creation procedure takes as its
    // last argument in the next test.
    EXPECT_EQ(d->etapesChoisies(), QStringLiteral("3|4|5"));
    d->numero()->setText(QStringLiteral("NV-3ETAPES"));
    d->quantite()->setText(QStringLiteral("2500"));
    d->echeance()->setDate(QDate(2027, 3, 1));
    for (QCheckBox* e : d->etapes()) {
        EXPECT_TRUE(e->isVisible());
    }
    d->grab().save(capture("creation-of-3-etapes"));
    ASSERT_TRUE(d->valide()) << ui.messages.join('|').toStdString();
    ASSERT_TRUE(d->cleCreee().has_value());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Création de l'OF NV-3ETAPES réussi"));
    // Three rows now share the number NV-3ETAPES, and the dialog returns the key of one of them:
    // the row of operation 10, the first step. The checks below that use this key look at that row
    // alone.
    const int cle = *d->cleCreee();
    EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF WHERE N_OF = 'NV-3ETAPES'").toInt(), 3);
    EXPECT_EQ(lit(QStringLiteral("SELECT N_OPERATION FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 10);
    // The step's rate is per minute, the order's per hour; the order starts unplanned with its routing's tool.
    EXPECT_DOUBLE_EQ(lit(QStringLiteral("SELECT CADENCE_GPAO FROM SP_OF WHERE C_OF = %1").arg(cle)).toDouble(), 900);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 0);
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 2500);
    EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM SP_OF_OUTIL WHERE C_OF = %1").arg(cle)).toInt(), 1);

    // One step alone is an order of operation 0.
    ui.messages.clear();
    // The steps have the keys 3, 4 and 5. Unticking the first and the last leaves key 4, which is
    // what C_GAMME must hold at the end.
    auto seul = creation();
    ASSERT_TRUE(seul->choisitFamille(1));
    ASSERT_TRUE(seul->choisitArticle(4));
    seul->etapes()[0]->setChecked(false);
    seul->etapes()[2]->setChecked(false);
    seul->numero()->setText(QStringLiteral("NV-1ETAPE"));
    seul->quantite()->setText(QStringLiteral("100"));
    ASSERT_TRUE(seul->valide());
    EXPECT_EQ(lit("SELECT N_OPERATION FROM SP_OF WHERE N_OF = 'NV-1ETAPE'").toInt(), 0);
    EXPECT_EQ(lit("SELECT C_GAMME FROM SP_OF WHERE N_OF = 'NV-1ETAPE'").toInt(), 4);
}

// Calls the stored procedure directly, without the dialog's own checks, to prove that a list of
// steps is taken whole or not at all.
TEST_F(OFs, TheCreationProcedureCreatesNothingWhenOneStepIsWrong)
{
    struct Cas {
        const char* etapes;
        int resultat;  // 0: the procedure fails with an error
    };
    // Three lists begin with step 3, which the dialog test shows to be valid for article 4. What
    // follows it spoils the list: a step refused with a code, a text that is no number, or the
    // same step again. The empty list has a code of its own.
    const Cas cas[] = {{"3|1", -3}, {"3|abc", 0}, {"", -1}, {"3|3", 0}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.etapes);
        const int avant = lit("SELECT COUNT(*) FROM SP_OF").toInt();
        int resultat = 0;
        try {
            db::Transaction t(connexion);
            db::Requete r(t, QStringLiteral("SELECT IRESULT FROM SP_CREATION_OF('NV-FAUX', NULL, 10, 4, NULL, ?)"));
            r.parametre(0, QString::fromLatin1(c.etapes));
            r.execute();
            // 99 stands for a procedure that returned no row, so that this cannot pass for the 0
            // that means an error.
            resultat = r.suivant() ? r.valeur(0).toInt() : 99;
            r.libere();
            // A refusal given as a code, such as -3, raises no exception and the transaction is
            // committed. The unchanged count therefore shows that the procedure itself left
            // nothing for the valid step 3 that came first.
            t.valide();
        } catch (const db::ErreurBase&) {
            resultat = 0;
        }
        EXPECT_EQ(resultat, c.resultat);
        EXPECT_EQ(lit("SELECT COUNT(*) FROM SP_OF").toInt(), avant);
    }
}

// --- the order window --------------------------------------------------------

TEST_F(OFs, TheListShowsOpenOrdersSortedByNumberAndTheClosedModeOnlyEndedOnes)
{
    TFormOFs* f = ouvre();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Gestion des OFs"));
    EXPECT_EQ(f->onglets().count(), 4);
    EXPECT_EQ(f->onglets().tabText(1), QStringLiteral("Modification"));
    EXPECT_EQ(f->onglets().tabText(2), QStringLiteral("Composants"));
    EXPECT_EQ(f->onglets().tabText(3), QStringLiteral("Encours"));
    db::DataSet& ds = f->dataset();
    // By number and operation until a title is clicked.
    EXPECT_EQ(ds.valeur("N_OF").toString(),
              lit("SELECT FIRST 1 N_OF FROM SP_VUEOF4 ORDER BY N_OF, N_OPERATION_GPAO").toString());
    // The cursor is taken to the last row before the count is read, here and for the closed list,
    // so that the count covers the whole list.
    ds.Last();
    const int ouverts = ds.RecordCount();
    EXPECT_EQ(ouverts, lit("SELECT COUNT(*) FROM SP_OF WHERE C_ETAT_OF < 5").toInt());
    // A sort by a column keeps number and operation after it.
    ASSERT_NE(f->grille().OnOrderByPlus, nullptr);
    // tri is the sort the user asked for, plus what the window must add behind it.
    struct Tri {
        const char* tri;
        const char* plus;
    };
    // The added part leaves out a column already sorted on: N_OF gets the operation alone, and the
    // operation gets N_OF alone. "N_OF DESC" also turns the operation round, whereas "DATE_LIMITE
    // DESC" leaves number and operation ascending.
    for (const Tri& t : {Tri{"LIB_ARTICLE", "N_OF, N_OPERATION_GPAO"},
                         Tri{"DATE_LIMITE DESC", "N_OF, N_OPERATION_GPAO"}, Tri{"N_OF", "N_OPERATION_GPAO"},
                         Tri{"N_OF DESC", "N_OPERATION_GPAO DESC"}, Tri{"N_OPERATION_GPAO", "N_OF"}}) {
        EXPECT_EQ(f->grille().OnOrderByPlus(QString::fromLatin1(t.tri)), QString::fromLatin1(t.plus)) << t.tri;
    }
    // Clicked, a title sorts the list by it, then by number.
    f->grille().clicTitre(ds.FieldIndex("LIB_ARTICLE"));
    // Blanks are removed first, so the check depends on the columns and their order and not on how
    // the SQL is laid out.
    EXPECT_TRUE(QString(ds.selectSQL()).remove(u' ').endsWith("ORDERBYLIB_ARTICLE,N_OF,N_OPERATION_GPAO"))
        << ds.selectSQL().toStdString();
    ds.First();
    // Several orders can share a label, so the label is compared and not the order: it is the same
    // whichever of them comes first.
    EXPECT_EQ(ds.valeur("LIB_ARTICLE").toString(),
              lit("SELECT FIRST 1 LIB_ARTICLE FROM SP_VUEOF4 ORDER BY LIB_ARTICLE").toString());
    ds.First();
    f->grab().save(capture("ofs-liste"));

    // From the next call on, f and ds refer to a destroyed window.
    fenetre->close();
    TFormOFs* clos = ouvre(true);
    EXPECT_EQ(clos->windowTitle(), QStringLiteral("Visualisation des OFs clos"));
    clos->dataset().Last();
    // The two modes split the orders at state 5: below it in the open list, from 5 upwards here.
    EXPECT_EQ(clos->dataset().RecordCount(), lit("SELECT COUNT(*) FROM SP_OF WHERE C_ETAT_OF >= 5").toInt());
    EXPECT_TRUE(clos->gestion().LectureSeule());
    EXPECT_FALSE(clos->gestion().Ajouter());
    EXPECT_FALSE(clos->gestion().Modifier());
    EXPECT_FALSE(clos->gestion().Supprimer());
}

TEST_F(OFs, AddingOpensTheCreationDialogThenShowsTheNewOrderAndTellsTheBoard)
{
    TFormOFs* f = ouvre();
    int appels = 0;
    // Replaces the dialog with a function that inserts an order and returns its key, as a
    // confirmed dialog would. An empty result stands for a cancelled one.
    f->creation = [this, &appels]() -> std::optional<int> {
        ++appels;
        const int cle = static_cast<int>(connexion.generateur(QStringLiteral("GEN_SP_OF")));
        execute(QStringLiteral("INSERT INTO SP_OF (C_OF, N_OF, C_ARTICLE, QTE_LANCEE) VALUES (%1, 'AJ-1', 1, 10)")
                    .arg(cle));
        return cle;
    };
    EXPECT_FALSE(f->gestion().Ajouter());  // the navigator itself inserts nothing
    EXPECT_EQ(appels, 1);
    EXPECT_EQ(f->gestion().Etat(), TTypeEtat::teDeplacement);
    EXPECT_EQ(f->dataset().valeur("N_OF").toString(), QStringLiteral("AJ-1"));
    // Exactly one reload, and for the order now shown.
    ASSERT_EQ(planche.recharges.size(), 1);
    EXPECT_EQ(planche.recharges[0], f->dataset().valeur("C_OF").toInt());
    // Cancelled: nothing moves.
    f->creation = [&appels]() -> std::optional<int> {
        ++appels;
        return std::nullopt;
    };
    // Duplicating goes through the same creation function, hence the second call. With nothing
    // created, the window must stay on AJ-1.
    EXPECT_FALSE(f->gestion().Dupliquer());
    EXPECT_EQ(appels, 2);
    EXPECT_EQ(f->dataset().valeur("N_OF").toString(), QStringLiteral("AJ-1"));
}

TEST_F(OFs, DeletingFollowsTheStateTheLockAndTheBoardsLink)
{
    // Either message or question is filled, and the other must stay empty. reponse is what the
    // planner answers if asked, so it has no effect on the rows that end in a refusal.
    struct Cas {
        const char* nom;
        int etat;
        int verrou;
        QString lie;
        bool reponse;
        QString message;   // a refusal
        QString question;  // else the question asked
        bool supprime;
    };
    const QString debute = QStringLiteral(
        "Il est interdit de supprimer un OF débuté.\n\rPour le supprimer, soldez le depuis le terminal.");
    const QString verrouille = QStringLiteral(
        "Il est interdit de supprimer un OF verrouiller.\n\rPour le supprimer, définissez d'abord l'OF comme non "
        "verrouillé.");
    const QString question = QStringLiteral("Etes-vous sûr de vouloir supprimer cet OF ?");
    // The state is judged before the lock: an order in state 2 that is also locked gets the
    // message about started orders. A link on the board does not forbid the deletion, it puts a
    // warning in front of the question.
    const Cas cas[] = {
        {"planned and locked", 1, 1, {}, true, verrouille, {}, false},
        {"planned, unlocked, confirmed", 1, 0, {}, true, {}, question, true},
        {"planned, unlocked, not confirmed", 1, 0, {}, false, {}, question, false},
        {"in preparation", 2, 0, {}, true, debute, {}, false},
        {"in preparation and locked", 2, 1, {}, true, debute, {}, false},
        {"linked on the board",
         0,
         0,
         "OF26007",
         true,
         {},
         QStringLiteral("ATTENTION : L'OF est lié à l'OF OF26007\r\n\r\n") + question,
         true},
        // started on the shop floor after the list was read
        {"started since the list was read", 1, 0, {}, true, debute, {}, false},
    };
    TFormOFs* f = ouvre();
    int n = 0;
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const int cle = nouvelOF(QStringLiteral("SUP-%1").arg(++n), c.etat, c.verrou);
        if (!c.lie.isEmpty()) {
            planche.liens.insert(cle, c.lie);
        }
        // The order was inserted behind the window's back, so the list is read again before it can
        // be located.
        f->gestion().Rafraichir();
        ASSERT_TRUE(f->gestion().LocateCle("C_OF", cle));
        // This case is recognised by its name, so renaming it in the table would skip the update.
        // The window has read state 1 and the database now holds 3: the refusal can come only from
        // looking at the order again when deleting.
        if (QByteArray(c.nom).startsWith("started since")) {
            execute(QStringLiteral("UPDATE SP_OF SET C_ETAT_OF = 3 WHERE C_OF = %1").arg(cle));
        }
        ui.messages.clear();
        ui.questions.clear();
        planche.recharges.clear();
        // One answer is queued for the one question a case may ask.
        ui.reponses = {c.reponse};
        f->gestion().Supprimer();
        EXPECT_EQ(ui.messages.value(0), c.message);
        EXPECT_EQ(ui.questions.value(0), c.question);
        // The outcome is judged by the row itself, not by what Supprimer() returns.
        EXPECT_EQ(lit(QStringLiteral("SELECT COUNT(*) FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(),
                  c.supprime ? 0 : 1);
        // The board hears of a deletion once, with the key of the order, and hears nothing when
        // the order stays.
        EXPECT_EQ(planche.recharges, c.supprime ? QList<int>{cle} : QList<int>{});
    }
}

TEST_F(OFs, UnitsFollowTheArticleReference)
{
    // Both orders exist before the window opens, so its first reading finds them. They differ in
    // their article, which decides between pieces and kilos.
    const int pieces = nouvelOF(QStringLiteral("UN-PCE"), 1, 0, QStringLiteral("0FL50-BLANC"));
    const int kilos = nouvelOF(QStringLiteral("UN-KG"), 1, 0, QStringLiteral("GR-PP-BLANC"));
    TFormOFs* f = ouvre();
    struct Cas {
        int cle;
        const char* cadence;
        const char* realise;
        const char* bonne;
        bool cartons;
    };
    const Cas cas[] = {{pieces, "Cadence (pièces/h) :", "Quantité réalisée :", "Quantité bonne :", true},
                       {kilos, "Cadence (kg/h) :", "Kgs réalisés :", "Kgs bons :", false}};
    for (const Cas& c : cas) {
        ASSERT_TRUE(f->montreOF(c.cle));
        EXPECT_EQ(f->onglets().currentIndex(), TFormOFs::PageModification);
        EXPECT_EQ(f->libelleCadence()->text(), QString::fromUtf8(c.cadence));
        // The page has to be in front before visibility is checked, since widgets on a hidden tab
        // page count as not visible.
        f->onglets().setCurrentIndex(TFormOFs::PageEncours);
        EXPECT_EQ(f->libelleRealise()->text(), QString::fromUtf8(c.realise));
        EXPECT_EQ(f->libelleBonne()->text(), QString::fromUtf8(c.bonne));
        EXPECT_EQ(f->libelleCartons()->isVisible(), c.cartons);
        EXPECT_EQ(f->encours("NB_CARTON_REEL")->isVisible(), c.cartons);
    }
    // A fictitious order of the board carries the negative of its key.
    ASSERT_TRUE(f->montreOF(-pieces));
    // The loop ended on the order in kilos, so finding the key of the other one proves that the
    // window moved.
    EXPECT_EQ(f->dataset().valeur("C_OF").toInt(), pieces);
}

TEST_F(OFs, DatesComeFromTheBoardWhenItHoldsTheOrderElseFromTheDatabase)
{
    TFormOFs* f = ouvre();
    // Dates are counted in days, with the time as the fraction: .25 is a quarter of a day, 06:00.
    // The fourth date, jour + 1.1, is 46371.35, and 0.35 day is 8.4 hours, which gives the
    // 15/12/2026 08:24 expected below.
    const double jour = 46370.25;  // 14/12/2026 06:00
    struct Cas {
        const char* nom;
        int cle;
        bool planche;
        std::array<double, 4> dates;
        QString debut;
    };
    const int planifie = 2;  // state 1, with stored dates
    const int attente = nouvelOF(QStringLiteral("DT-0"), 0);
    // This order gets a stored start although it is in state 0. The empty field expected for it
    // thus comes from its state and not from a missing date.
    execute(QStringLiteral("UPDATE SP_OF SET DHD_OF = '2026-12-20 08:00' WHERE C_OF = %1").arg(attente));
    // The same planned order is tried three ways. Four zeros from the board must blank the field
    // even though the database has dates, and the stored dates return once the board no longer
    // holds the order.
    const Cas cas[] = {
        {"the board's dates", planifie, true, {jour, jour + 0.1, jour + 1, jour + 1.1}, "14/12/2026 06:00"},
        {"waiting on the board", planifie, true, {0, 0, 0, 0}, ""},
        {"not on the board, planned", planifie, false, {}, "stored"},
        {"not on the board, not planned", attente, false, {}, ""},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        // Dates left by the previous case would otherwise still answer for the same key.
        planche.datesOF.clear();
        if (c.planche) {
            planche.datesOF.insert(c.cle, c.dates);
        }
        f->gestion().Rafraichir();
        ASSERT_TRUE(f->montreOF(c.cle));
        f->onglets().setCurrentIndex(TFormOFs::PageEncours);
        // "stored" is a marker, replaced by the value of DHD_OF in the form the dataset gives it
        // for display.
        const QString attendu = c.debut == QLatin1String("stored")
                                    ? db::DataSet::formate(f->dataset().Field(f->dataset().FieldIndex("DHD_OF")),
                                                           f->dataset().valeur("DHD_OF"))
                                    : c.debut;
        EXPECT_EQ(f->date(0)->text(), attendu);
        if (c.planche && c.dates[3] > 0) {
            EXPECT_EQ(f->date(3)->text(), QStringLiteral("15/12/2026 08:24"));
        }
    }
}

TEST_F(OFs, WritingKeepsTheTrackingsCountsAndRefusesANumberTakenInAnotherCase)
{
    const int cle = nouvelOF(QStringLiteral("ECR-1"), 1);
    TFormOFs* f = ouvre();
    ASSERT_TRUE(f->montreOF(cle));
    // Since the list was read, the board validated a tool for it.
    execute(QStringLiteral("UPDATE SP_OF SET C_OUTIL = 2 WHERE C_OF = %1").arg(cle));
    // Starting an edit must read the order again: the window had loaded it before the tool was set
    // to 2.
    ASSERT_TRUE(f->gestion().Modifier());
    EXPECT_EQ(f->dataset().valeur("C_OUTIL").toInt(), 2);  // the order as it is now
    // The old text is cleared, then the new one is sent as key presses, so it passes through the
    // field's input handling as typing does.
    f->champ("OBSERVATION")->setText(QString());
    QTest::keyClicks(f->champ("OBSERVATION"), QStringLiteral("Priorite client"));
    // Meanwhile the shop floor counts and starts the order.
    execute(QStringLiteral("UPDATE SP_OF SET QTE_REEL = 321, QTE_BONNE = 300, C_ETAT_OF = 3 WHERE C_OF = %1").arg(cle));
    // The edit began before the counts and the state changed, so the window still holds old values
    // for them. Only if the write leaves those columns alone can 321, state 3 and tool 2 be found
    // afterwards.
    ASSERT_TRUE(f->gestion().Valider()) << ui.messages.join('|').toStdString();
    EXPECT_EQ(lit(QStringLiteral("SELECT OBSERVATION FROM SP_OF WHERE C_OF = %1").arg(cle)).toString(),
              QStringLiteral("Priorite client"));
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_REEL FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 321);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_ETAT_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 3);
    EXPECT_EQ(lit(QStringLiteral("SELECT C_OUTIL FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 2);
    EXPECT_TRUE(planche.recharges.contains(cle));

    // Another order's number, typed in lower case with blanks, is refused.
    ui.messages.clear();
    ASSERT_TRUE(f->gestion().Modifier());
    f->champ("N_OF")->setText(QString());
    // "of24002 " has to be recognised as OF24002, so the comparison must ignore both case and
    // blanks around the number.
    QTest::keyClicks(f->champ("N_OF"), QStringLiteral("of24002 "));
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Le numéro d'OF spécifié existe déja."));
    // The refusal leaves the edit open. It is cancelled so that the next Modifier() starts from
    // the stored order.
    f->gestion().Annuler();
    EXPECT_EQ(lit(QStringLiteral("SELECT N_OF FROM SP_OF WHERE C_OF = %1").arg(cle)).toString(),
              QStringLiteral("ECR-1"));
    // A quantity of 0 is refused by the field's bounds.
    ui.messages.clear();
    ASSERT_TRUE(f->gestion().Modifier());
    f->champ("QTE_LANCEE")->setText(QString());
    QTest::keyClicks(f->champ("QTE_LANCEE"), QStringLiteral("0"));
    EXPECT_FALSE(f->gestion().Valider());
    EXPECT_FALSE(ui.messages.isEmpty());
    f->gestion().Annuler();
    EXPECT_EQ(lit(QStringLiteral("SELECT QTE_LANCEE FROM SP_OF WHERE C_OF = %1").arg(cle)).toInt(), 1000);
}

TEST_F(OFs, TheRestrictedRightLeavesOnlyWhatTheKindAllows)
{
    // This order keeps the default kind, while the next one is set to kind 2. The two are expected
    // to have opposite permissions.
    const int standard = nouvelOF(QStringLiteral("RES-0"), 1);
    const int reprise = nouvelOF(QStringLiteral("RES-2"), 2);
    execute(QStringLiteral("UPDATE SP_OF SET C_TYPE_OF = 2 WHERE C_OF = %1").arg(reprise));
    // 1 | 4 | 32 is 37. Compared with the usual 31, it lacks 2, 8 and 16 and adds 32.
    TFormOFs* f = ouvre(false, 1 | 4 | 32);
    ASSERT_TRUE(f->restreint());
    struct Cas {
        int cle;
        bool quantite;
        bool lancement;
    };
    // The default kind may change its launch setting but not its quantity, and kind 2 the reverse.
    // Number, article and the additional remark behave alike for both.
    for (const Cas& c : {Cas{standard, false, true}, Cas{reprise, true, false}}) {
        ASSERT_TRUE(f->montreOF(c.cle));
        EXPECT_TRUE(f->champ("N_OF")->isReadOnly());
        EXPECT_FALSE(f->liste("C_ARTICLE")->isEnabled());
        EXPECT_FALSE(f->champ("OBSERVATION_PLUS")->isReadOnly());
        EXPECT_EQ(!f->champ("QTE_LANCEE")->isReadOnly(), c.quantite);
        EXPECT_EQ(f->controle("OF_LANCEMENT")->isEnabled(), c.lancement);
    }
}

TEST_F(OFs, TheDetailPagesReadOnlyWhileShownAndJumpToTheirRecords)
{
    TFormOFs* f = ouvre();
    ASSERT_TRUE(f->montreOF(3));  // a decorated bottle: a bottle and an ink
    f->grab().save(capture("ofs-modification"));
    f->onglets().setCurrentIndex(TFormOFs::PageComposants);
    // The details are open while one of their pages is in front. Going back to the list at the end
    // must close them and empty the table.
    EXPECT_TRUE(f->detailsOuverts());
    ASSERT_EQ(f->composants()->rowCount(), 2);
    EXPECT_EQ(f->composants()->item(0, 0)->text(), QStringLiteral("0FL50-BLANC"));
    EXPECT_EQ(f->composants()->item(1, 0)->text(), QStringLiteral("ENCRE-OR"));
    f->grab().save(capture("ofs-composants"));
    // The signal is sent directly with row and column, so no mouse position is involved. Row 0 is
    // an article and row 1 a material, and each must lead to its own window with its own key.
    Q_EMIT f->composants()->cellDoubleClicked(0, 0);
    Q_EMIT f->composants()->cellDoubleClicked(1, 0);
    ASSERT_EQ(sauts.size(), 2);
    EXPECT_EQ(sauts[0], qMakePair(QStringLiteral("FormArticle"), QVariant(1LL)));
    EXPECT_EQ(sauts[1], qMakePair(QStringLiteral("FormMatiere"), QVariant(3LL)));
    ASSERT_TRUE(f->montreOF(1));
    // Showing an order brings the modification page to the front, so the wanted page is selected
    // again.
    f->onglets().setCurrentIndex(TFormOFs::PageComposants);
    EXPECT_EQ(f->info()->toPlainText(), QStringLiteral("Matière séchée 4 h à 80 °C avant injection."));
    f->onglets().setCurrentIndex(TFormOFs::PageEncours);
    EXPECT_EQ(f->consommation()->rowCount(), 1);
    EXPECT_EQ(f->encours("N_OF")->text(), QStringLiteral("OF24001"));
    f->grab().save(capture("ofs-encours"));
    f->onglets().setCurrentIndex(TFormOFs::PageListe);
    EXPECT_FALSE(f->detailsOuverts());
    EXPECT_EQ(f->composants()->rowCount(), 0);
}

// --- the board's modification dialog -----------------------------------------

TUnOfKTR ordre(int cle, double cadence, double coefficient)
{
    // An order as the board holds it in memory, with tool 2 and state planned. The coefficient is
    // a ratio, 1.0 for full speed, whereas the dialog shows and reads a percentage.
    TUnOfKTR of;
    of.CleOF = cle;
    of.NumeroOF = "OF24002";
    of.IDProduit = "0BC18-OR";
    of.RefProduit = "Bouchon 18 mm doré";  // the board keeps the label here
    of.CadenceOF = cadence;
    of.CoeffCadence = coefficient;
    of.CodeOutil = 2;
    of.CodeLigne = 102;
    of.EtatOF = TEtatOF::eoPlannifie;
    return of;
}

TEST_F(OFs, TheModificationDialogComputesTheRateAndRefusesAZeroCoefficient)
{
    struct Cas {
        const char* coefficient;
        const char* calculee;
        bool accepte;
    };
    // The shown rate is the order's 1000 an hour times the percentage: 85 gives 850 and -10 gives
    // -100. Zero and negative rates are displayed but refused, and a text that is no number leaves
    // the label empty.
    const Cas cas[] = {{"85", "850 pièces/h", true},
                       {"0", "0 pièces/h", false},
                       {"-10", "-100 pièces/h", false},
                       {"abc", "", false},
                       {"100", "1000 pièces/h", true}};
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.coefficient);
        // Each case needs a new order, because an accepted dialog writes into the one it was
        // given.
        TUnOfKTR of = ordre(2, 1000, 1.0);
        ui.messages.clear();
        TFormModifOF d(of, {QStringLiteral("Presse 2"), false, {}, {}}, connexion, ui);
        d.coefficient()->setText(QString::fromLatin1(c.coefficient));
        // Read before validating: the rate must follow the text as soon as it changes.
        EXPECT_EQ(d.cadenceCalculee()->text(), QString::fromUtf8(c.calculee));
        EXPECT_EQ(d.valide(), c.accepte);
        EXPECT_EQ(ui.messages.value(0), c.accepte ? QString() : QStringLiteral("La cadence doit être positive"));
        // An accepted 85 is stored as 0.85. After a refusal the order must still have its 1.0.
        EXPECT_DOUBLE_EQ(of.CoeffCadence, c.accepte ? QString::fromLatin1(c.coefficient).toDouble() / 100 : 1.0);
    }
}

TEST_F(OFs, TheModificationDialogOffersTheOrdersToolsAndTakesTheOneChosen)
{
    TUnOfKTR of = ordre(2, 4800, 0.9);
    TFormModifOF d(of, {QStringLiteral("Presse 2"), false, {}, {}, &parametres}, connexion, ui);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_EQ(d.coefficient()->text(), QStringLiteral("90"));
    // The theoretical rate is shown without the coefficient: 4800, not the 4320 that 90 % would
    // give.
    EXPECT_EQ(d.cadenceTheorique()->text(), QStringLiteral("4800 pièces/h"));
    ASSERT_EQ(d.outils()->count(), 2);
    EXPECT_EQ(d.outils()->currentRow(), 0);  // the order's current tool
    EXPECT_EQ(d.outils()->item(1)->text(), QStringLiteral("M-BC18-B (8 empreintes)"));
    EXPECT_EQ(d.outils()->item(0)->data(Qt::UserRole).toString(), QStringLiteral("2=M-BC18=0=|Empreinte 7 bouchée"));
    EXPECT_TRUE(d.outils()->styleSheet().contains("#87CEEB"));  // sky blue: a choice to make
    EXPECT_FALSE(d.panneauSousTraitance()->isVisible());
    d.grab().save(capture("modif-of-2-outils"));
    // Choosing the second row moves the order from tool 2 to tool 3. Key and reference must change
    // together, and the order is marked as having had its tool chosen.
    d.outils()->setCurrentRow(1);
    ASSERT_TRUE(d.valide());
    EXPECT_EQ(of.CodeOutil, 3);
    EXPECT_EQ(of.RefOutil, "M-BC18-B");
    EXPECT_TRUE(of.OutilChoisi);
    EXPECT_EQ(of.CodeOutilLie, -1);
}

TEST(SousTraitance, WhatTheSubcontractorSaidMovesTheDatesBackToNow)
{
    // Noon on the day the dates test uses. Passing the time in keeps the expected dates
    // independent of the clock.
    const Instant maintenant = 46370.5;
    struct Cas {
        const char* nom;
        EtatSousTraitance etat;
        Instant debut, fin;
        TEtatOF etatAttendu;
        Instant debutAttendu, finAttendue;
    };
    // An end still to come is brought back to now, and the start then lies half a day before it:
    // planned from now + 0.8 to now + 1, the order becomes now - 0.5 to now. When the end has
    // already passed, both dates stay.
    const Cas cas[] = {
        // ended, its end tomorrow: ends now, after half a day at least
        {"ended early", EtatSousTraitance::Termine, maintenant + 0.8, maintenant + 1, TEtatOF::eoTermine,
         maintenant - 0.5, maintenant},
        // ended, started long ago: keeps its start
        {"ended late", EtatSousTraitance::Termine, maintenant - 3, maintenant - 1, TEtatOF::eoTermine, maintenant - 3,
         maintenant - 1},
        // running, planned to start tomorrow: started now
        {"running", EtatSousTraitance::EnCours, maintenant + 1, maintenant + 2, TEtatOF::eoEnCours, maintenant,
         maintenant + 2},
        {"not started", EtatSousTraitance::NonDebute, maintenant + 1, maintenant + 2, TEtatOF::eoPlannifie,
         maintenant + 1, maintenant + 2},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        TUnOfKTR of;
        of.setDebutOF(c.debut);
        of.setDebutProduction(c.debut + 0.1);
        of.setFinProduction(c.fin - 0.1);
        of.setFinOF(c.fin);
        // The quantity is taken over in each of the states, even for an order not started, as the
        // check on 420 below shows.
        AppliqueSousTraitance(of, c.etat, 420, maintenant);
        EXPECT_EQ(of.EtatOF, c.etatAttendu);
        // The dates are in days, so this tolerance is less than a tenth of a millisecond.
        EXPECT_NEAR(of.DebutOF(), c.debutAttendu, 1e-9);
        EXPECT_NEAR(of.FinOF(), c.finAttendue, 1e-9);
        EXPECT_DOUBLE_EQ(of.QtRealise, 420);
        // Once the work has begun, production starts with the order itself, which removes the 0.1
        // day set between them above, and the reading is stamped with the current time.
        if (c.etat != EtatSousTraitance::NonDebute) {
            EXPECT_NEAR(of.DebutProduction(), of.DebutOF(), 1e-9);
            EXPECT_NEAR(of.DatePointage, maintenant, 1e-9);
        }
    }
    // The codes do not follow the course of the work: 3 is running, 4 not started and 5 ended.
    EXPECT_EQ(EtatSousTraitanceDe(3), EtatSousTraitance::EnCours);
    EXPECT_EQ(EtatSousTraitanceDe(4), EtatSousTraitance::NonDebute);
    EXPECT_EQ(EtatSousTraitanceDe(5), EtatSousTraitance::Termine);
}

TEST_F(OFs, ASubcontractorRunsOneOrderAtATime)
{
    TUnOfKTR of = ordre(2, 100, 1.0);
    bool autre = true;
    // The lambda captures autre by reference, so the test can change the answer while the dialog
    // exists. The last function supplies a fixed current time.
    TFormModifOF d(of, {QStringLiteral("Sous-traitant A"), true, [&autre] { return autre; }, [] { return 46370.5; }},
                   connexion, ui);
    // isHidden() and not isVisible(), because this dialog is not shown and isVisible() would be
    // false for all its panels.
    EXPECT_TRUE(d.panneauOutils()->isHidden());
    EXPECT_FALSE(d.quantite()->isEnabled());  // "Non débuté": nothing made yet
    // The enum value serves as the index in the list, so the entries must stand in the order of
    // EtatSousTraitance.
    d.etat()->setCurrentIndex(static_cast<int>(EtatSousTraitance::EnCours));
    EXPECT_TRUE(d.quantite()->isEnabled());
    EXPECT_FALSE(d.valide());
    EXPECT_EQ(ui.messages.value(0), QStringLiteral("Déja un OF en cours chez ce sous-traitant. Vous devez le "
                                                   "planifié sur une ligne supplémentaire."));
    // The refused attempt must leave the order planned.
    EXPECT_EQ(of.EtatOF, TEtatOF::eoPlannifie);
    // The same dialog is validated again once the subcontractor is free: a refusal does not block
    // a later attempt, and the state chosen earlier still stands.
    autre = false;
    d.quantite()->setValeur(55);
    EXPECT_TRUE(d.valide());
    EXPECT_EQ(of.EtatOF, TEtatOF::eoEnCours);
    EXPECT_DOUBLE_EQ(of.QtRealise, 55);
}

}  // namespace
