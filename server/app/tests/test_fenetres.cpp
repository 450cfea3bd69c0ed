// The server's windows under the offscreen platform, on the demo database.
#include "fenetredebug.h"
#include "fenetreoptions.h"
#include "fenetresauverestaure.h"
#include "fenetreserveur.h"
#include "memocouleur.h"
#include "sauverestaure.h"
#include "serveursuivi.h"
#include "settings/parametres.h"
#include "testing/attente.h"
#include "testing/basetest.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace velt;

namespace {

// Port 0 makes the system pick a free TCP port. The probe closes when the function returns, so the
// server can then listen on that number; a failed listen would give 0.
quint16 portTcpLibre()
{
    QTcpServer sonde;
    sonde.listen(QHostAddress::LocalHost, 0);
    return sonde.serverPort();
}

// A started server on a temporary database, shared by the window tests. The server is declared
// last, so it is destroyed first, while its settings, folders and database still exist. Windows
// made inside a test body go earlier still, before the server they refer to.
struct Fenetres : ::testing::Test {
    test::BaseTemporaire base;
    QTemporaryDir profil;
    QTemporaryDir dossier;
    TParametres parametres;
    std::unique_ptr<serveur::ServeurSuivi> serveur;
    void SetUp() override
    {
        // Must come before any settings are opened: it sends user-scope settings to the temporary
        // profile, so what a test saves, such as the thresholds of the options window, stays out
        // of the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profil.path());
        test::ecritReglagesServeur(profil.path(), base.emplacement(), 1, portTcpLibre());
        parametres.OuvreParametres(QStringLiteral("VELTDemo"), false);
        serveur = std::make_unique<serveur::ServeurSuivi>(parametres, QStringList{}, dossier.filePath("Debug"));
        serveur->setDossierScripts(dossier.path());
        // A failure here is fatal in SetUp, so the test body is skipped rather than run against a
        // server that did not start.
        ASSERT_TRUE(serveur->demarre());
    }
};

TEST_F(Fenetres, MainWindowButtonsMenuAndIcon)
{
    serveur::TFormPrincipaleServeur fenetre(parametres, *serveur);
    fenetre.show();
    EXPECT_EQ(fenetre.windowTitle(), "VELT serveur");
    QStringList boutons;
    for (QPushButton* b : fenetre.findChildren<QPushButton*>()) {
        boutons << b->text();
    }
    EXPECT_EQ(boutons, (QStringList{"Debug", "Options", "Iconiser", "Quitter"}));
    QStringList menu;
    for (QAction* a : fenetre.menuIcone()->actions()) {
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(menu, (QStringList{"&Ouvrir", "&Options", "&Debug", "-", "&Quitter"}));
    EXPECT_EQ(fenetre.icone()->toolTip(), "VELT-Serveur");
    // The link was started: the icon says so.
    fenetre.actualiseIcone();
    EXPECT_TRUE(fenetre.iconeLiaison());
    fenetre.ouvreConsole();
    EXPECT_TRUE(fenetre.console()->isVisible());
    fenetre.ouvreOptions();
    // Opening the window must return at once: with a modal loop, this line would be reached only
    // after a user had closed it.
    EXPECT_TRUE(fenetre.options()->isVisible());
    fenetre.options()->close();
    fenetre.console()->close();
}

TEST_F(Fenetres, ConsoleShowsTheJournalInColourAndTheSelectedController)
{
    serveur::TFormDebug console(*serveur);
    console.show();
    // Set before the lines are journalled, because the view is read straight after, with no event
    // processing in between.
    serveur->console().AffichageDirect = true;
    serveur->journal().ajoute(-1, "ligne serveur");
    serveur->journal().ajoute(-1, "une erreur", true);
    auto* vue = console.vue();
    const QString texte = vue->toPlainText();
    EXPECT_TRUE(texte.contains("ligne serveur"));
    EXPECT_FALSE(texte.contains(QChar(255)));
    // The error was journalled last, so it must be the last block, with no empty one after it. The
    // colour is read from the first piece of text in that block.
    const QTextBlock dernier = vue->document()->lastBlock();
    EXPECT_TRUE(dernier.text().endsWith("une erreur"));
    EXPECT_EQ(dernier.begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));

    // Workshops in order of first appearance; the demo plant's controllers.
    ASSERT_GT(console.ateliers()->count(), 0);
    console.ateliers()->setCurrentIndex(0);
    ASSERT_GT(console.automates()->count(), 0);
    EXPECT_GE(serveur->console().automateSelectionne(), 0);
    const QString panneau = console.panneau()->text();
    EXPECT_TRUE(panneau.contains("Envoi=")) << qPrintable(panneau);
    EXPECT_TRUE(panneau.contains("Supervision=1, total envoi=")) << qPrintable(panneau);
    EXPECT_TRUE(panneau.contains("connecté"));

    // The selected controller's lines only.
    console.filtre()->setCurrentIndex(1);
    // The first argument ties a line to a controller, and -1 ties it to none. With filter entry 1,
    // only the line tagged with the selected controller may reach the view.
    serveur->journal().ajoute(serveur->console().automateSelectionne(), "pour lui");
    serveur->journal().ajoute(-1, "pour tous");
    EXPECT_TRUE(vue->toPlainText().contains("pour lui"));
    EXPECT_FALSE(vue->toPlainText().contains("pour tous"));

    // "Blocage" journals its new state.
    console.filtre()->setCurrentIndex(2);
    console.bouton("Blocage")->click();
    // The state is journalled as -1 for blocked and 0 for released. The second click undoes the
    // first.
    EXPECT_TRUE(vue->toPlainText().contains("Blocage traitement = -1"));
    EXPECT_TRUE(serveur->supervision().BlocageTraitement());
    console.bouton("Blocage")->click();
    EXPECT_TRUE(vue->toPlainText().contains("Blocage traitement = 0"));
}

TEST_F(Fenetres, OptionsApplyThresholdsAndPasswordRules)
{
    serveur::TFormOption options(*serveur);
    options.show();
    EXPECT_FALSE(options.valider()->isEnabled());
    options.enPourcent()->setChecked(true);
    EXPECT_TRUE(options.valider()->isEnabled());
    EXPECT_FALSE(options.bandeSecondes()->isEnabled());
    options.bandePourcent()->setValue(2.5);
    options.couleur(0)->setText("255");
    options.appliquer()->click();
    EXPECT_FALSE(options.appliquer()->isEnabled());
    EXPECT_EQ(serveur->liaison().ConstantesAffichage.CouleurCadenceInf, 255);
    EXPECT_EQ(serveur->liaison().ConstantesAffichage.EgaleEnSecondes, 0);
    // The percentage is saved as a whole number of hundredths: 2.5 is stored as 250. The defaults
    // passed here, 0 and true, differ from the expected values, so a key that was never written
    // fails the test.
    EXPECT_EQ(parametres.LitEntier({}, "BorneCadencePourcentage", 0), 250);
    EXPECT_EQ(parametres.LitBooleen({}, "IsBorneCadenceSeconde", true), false);

    serveur::TFormPasswordChange mdp;
    mdp.nouveau()->setText("ab-1");
    mdp.confirmation()->setText("ab-1");
    // The dialog is not executed: the check is called directly and its refusal is kept as text to
    // be read. The same dialog then accepts a corrected password, which must also clear the
    // earlier refusal.
    mdp.valide();
    EXPECT_TRUE(mdp.dernierRefus().startsWith("[pasc03]"));
    mdp.nouveau()->setText("ab1");
    mdp.confirmation()->setText("ab1");
    mdp.valide();
    EXPECT_EQ(mdp.dernierRefus(), "");
    EXPECT_EQ(mdp.result(), QDialog::Accepted);
    EXPECT_EQ(mdp.nouveau()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(options.changeMotDePasse("12345", "ab1"), "");
    EXPECT_TRUE(serveur->valideMotDePasse("AB1"));
}

TEST_F(Fenetres, ScenarioResultsFromTheSitesFile)
{
    serveur::TFormResultScenario absent(dossier.path());
    absent.show();
    EXPECT_TRUE(absent.texte().startsWith("Fichier ")) << qPrintable(absent.texte());
    EXPECT_TRUE(absent.texte().endsWith("ResultScenario.txt introuvable."));
    QFile f(dossier.filePath("ResultScenario.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("TopCycle : 12 ok\n");
    f.close();
    serveur::TFormResultScenario present(dossier.path());
    present.show();
    EXPECT_EQ(present.texte(), "TopCycle : 12 ok\n");
}

}  // namespace

namespace {

// A maintenance run on a demo database, without delays, and its window.
struct FenetreSauveRestaure : ::testing::Test {
    velt::test::BaseTemporaire base;
    QTemporaryDir dossier;
    std::unique_ptr<velt::serveur::TFormSauveRestaure> run;
    velt::serveur::FenetreSauveRestaure* fenetre = nullptr;
    QStringList questions;
    bool reponse = false;

    void SetUp() override
    {
        velt::db::ParametresConnexion p;
        p.emplacement = base.emplacement();
        run = std::make_unique<velt::serveur::TFormSauveRestaure>(p, velt::serveur::TFormSauveRestaure::Reglages{});
        run->DossierSauvegarde = dossier.path();
        run->FichierResume = dossier.filePath("envoimail.xxx");
        run->DelaiEtapeMs = 0;
        run->DelaiAvantRestaurationMs = 0;
        fenetre = new velt::serveur::FenetreSauveRestaure(*run);
        // Answers in place of a user and keeps the wording. The answer is read when the question
        // is asked, so a test can set it after SetUp and before the run.
        fenetre->question = [this](const QString& q) {
            questions << q;
            return reponse;
        };
        fenetre->show();
    }
    // Runs to the end, the window closed (as its user would) at that step.
    void lanceEtFermeA(int etapeFermeture, const std::function<void()>& apresFermeture = {})
    {
        bool ferme = false;
        // The lambda refers to local variables of this method, so the run has to be over before it
        // returns.
        QObject::connect(run.get(), &velt::serveur::TFormSauveRestaure::etape, [&, this](int etape, const QString&) {
            if (etape == etapeFermeture && !ferme) {
                // Raised before closing, so that the same step signalled again, even during the
                // close, does not ask a second time.
                ferme = true;
                fenetre->close();
                if (apresFermeture) {
                    apresFermeture();
                }
            }
        });
        run->lance();
        // A failed assertion leaves only this method; the calling test carries on to its own
        // checks.
        ASSERT_TRUE(velt::test::attend([&] { return !run->enCours(); }, 120000));
    }
};

TEST_F(FenetreSauveRestaure, FollowsTheRunAndAsksBeforeCancellingIt)
{
    // Closing while it runs asks first; No keeps the run and the window.
    lanceEtFermeA(5, [this] {
        EXPECT_TRUE(fenetre->isVisible());
        fenetre->grab().save(QDir(qEnvironmentVariable("VELT_BUILD_DIR")).filePath("serveur-sauvegarde.png"));
    });
    EXPECT_EQ(run->resultat(), 0);
    EXPECT_EQ(questions, QStringList{"Annuler la sauvegarde ?\n\rAnnuler la sauvegarde est déconseillée."});
    EXPECT_TRUE(fenetre->journal().contains("Sauvegarde de la base terminée (durée="));
    EXPECT_TRUE(fenetre->etape().startsWith("Etape ")) << fenetre->etape().toStdString();
    EXPECT_EQ(fenetre->windowTitle(), "Sauvegarde / restauration automatique");
    fenetre->close();
}

TEST_F(FenetreSauveRestaure, YesCancelsTheRunWhichEndsInOrder)
{
    // Must be set before the run starts, since the question comes as early as step 1.
    reponse = true;
    lanceEtFermeA(1);
    EXPECT_EQ(run->resultat(), velt::serveur::TFormSauveRestaure::Annulation);
    EXPECT_TRUE(run->journalComplet().join('\n').contains("Sauvegarde annulée par l'opérateur"));
    // Cancelled before its backup step: no backup was taken.
    EXPECT_TRUE(QDir(dossier.path()).entryList({"Sauve-*.gbk"}, QDir::Files).isEmpty());
}

}  // namespace
