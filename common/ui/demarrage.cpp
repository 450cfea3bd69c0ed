/*
 * Runs a program from its command line to its exit code. The checks that can end it early come
 * first: help before the application object exists, then a running instance, a backup, an excluded
 * program. After them one settings object is opened and shared by the start-up window, the site
 * file import and the caller's factory, which builds the main window. Once the event loop ends,
 * the windows are closed if a stop was asked, and the settings are synchronised last.
 */
#include "demarrage.h"

#include "boitesmessages.h"
#include "core/cmdline.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/terminaison.h"
#include "core/version.h"
#include "fenetredemarrage.h"
#include "guard/gardeinstance.h"
#include "settings/parametres.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <memory>

namespace velt {

namespace {

bool demandeAide(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h") || a == QStringLiteral("/?")) {
            return true;
        }
    }
    return false;
}

// Without any display the programs still run (a tracking server is often a box
// without a screen): Qt then draws off screen and messages go to standard error.
void choisitPlateformeSansEcran()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Must run before QApplication is built, as its constructor reads the variable. A platform
    // already chosen in QT_QPA_PLATFORM is kept; a variable set but empty counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
}

void importeFichiersSite(TParametres& parametres, const QString& fichierReg)
{
    if (fichierReg.isEmpty()) {
        return;
    }
    const QDir dossier(DossierExecutable());
    // For "site.reg" the imports are "site-init.reg", then "site.reg", in that order. The match is
    // case-sensitive; a name without ".reg" is imported alone.
    if (fichierReg.contains(QStringLiteral(".reg"))) {
        QString init = fichierReg;
        init.insert(init.indexOf(QStringLiteral(".reg")), QStringLiteral("-init"));
        parametres.ImporteFichierReg(dossier.filePath(init), true);
    }
    parametres.ImporteFichierReg(dossier.filePath(fichierReg), false);
}

}  // namespace

bool SauvegardeEnCours(bool afficherMessage)
{
    // The lock is looked up from the executable's folder and the current one, so the answer can
    // depend on the working directory; an empty path means no lock.
    const QString verrou = CheminVerrouSauvegarde(DossierExecutable(), QDir::currentPath());
    if (verrou.isEmpty()) {
        return false;
    }
    if (afficherMessage) {
        MessageAvertissement(
            msg("[glob06]Sauvegarde des données en cours. Accès impossible.\r\nRééssayer dans quelques minutes."));
    }
    return true;
}

QString texteAide(const IdentiteProgramme& identite, const QString& executable)
{
    QString texte = QStringLiteral("%1 %2 (%3)\n\nUsage: %1 [commutateurs]\n\n")
                        .arg(executable, ChaineVersionProgramme(), identite.nomApplication);
    texte += QStringLiteral("  /multi         démarre une instance de plus, sans contrôle d'instance unique\n");
    texte += QStringLiteral("  /redemarrer    redémarrage : pas de contrôle d'instance unique\n");
    texte += QStringLiteral("  /debug         fenêtre de démarrage non prioritaire, traces de mise au point\n");
    for (const QString& ligne : identite.aide) {
        texte += QStringLiteral("  ") + ligne + u'\n';
    }
    texte += QStringLiteral("  --help         affiche cette aide\n");
    return texte;
}

// Needs the application object to exist. Only a loaded translator reaches the static pointer: a
// failed load frees it and leaves the pointer null, so a later call tries again, while after a
// success further calls return true without installing twice.
bool InstalleTraductionsQt()
{
    // Kept for the program's life: the application reads it at every text.
    static QTranslator* traduction = nullptr;
    if (traduction != nullptr) {
        return true;
    }
    auto chargee = std::make_unique<QTranslator>();
    if (!chargee->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    traduction = chargee.release();
    QCoreApplication::installTranslator(traduction);
    return true;
}

// Returns 0 for help and when another instance already runs, 1 for a refusal or a caught
// exception, otherwise the event loop's code.
int ExecuteProgramme(int argc, char** argv, const IdentiteProgramme& identite, const FabriqueFenetre& fabrique)
{
    // Before any thread exists, so that every thread inherits it.
    BloqueSignauxArret();
    const QString executable = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    if (demandeAide(argc, argv)) {
        std::fputs(texteAide(identite, executable).toLocal8Bit().constData(), stdout);
        return 0;
    }
    choisitPlateformeSansEcran();
    QApplication application(argc, argv);
    QApplication::setApplicationName(identite.nomApplication);
    QApplication::setApplicationVersion(ChaineVersionProgramme());
    QApplication::setQuitOnLastWindowClosed(identite.quitterSurDerniereFenetre);
    InstalleTraductionsQt();
    InstalleArretPropre();
    const QStringList arguments = QApplication::arguments();

    // Declared outside the try block, so it outlives the settings, the context that refers to it
    // and the main window.
    GardeInstance garde;
    if (!ParamPresent(arguments, QStringLiteral("/redemarrer")) && !ParamPresent(arguments, QStringLiteral("/multi"))) {
        QString parametre;
        if (!identite.parametreTransmis.isEmpty()) {
            // Sent as switch:value: "/x" with the value 12 goes as "/x:12". An absent or empty
            // value leaves the text empty.
            const QString valeur = ValeurParam(arguments, identite.parametreTransmis);
            if (!valeur.isEmpty()) {
                parametre = identite.parametreTransmis + u':' + valeur;
            }
        }
        if (garde.VerifieInstanceUnique(identite.nomApplication, identite.amenerAuPremierPlan, parametre, true)) {
            if (garde.echangeEchoue()) {
                QApplication::beep();
            }
            std::fprintf(stderr, "%s est déjà en cours d'exécution.\n",
                         identite.nomApplication.toLocal8Bit().constData());
            return 0;
        }
    }
    if (identite.verifieSauvegarde && SauvegardeEnCours(true)) {
        return 1;
    }
    if (!identite.programmeExclu.isEmpty() && GardeInstance::autreInstanceActive(identite.programmeExclu)) {
        MessageErreur(identite.messageExclusion);
        return 1;
    }

    try {
        TParametres parametres;
        parametres.OuvreParametres(identite.nomCle, true);
        const bool debug = ParamPresent(arguments, QStringLiteral("/debug"));
        // Either switch only keeps the window from the foreground; it is still created and still
        // counts steps.
        const bool premierPlan = !debug && !ParamPresent(arguments, QStringLiteral("/nosplash"));
        auto* fenetre = new TFormDemarrage(identite.nomApplication, ChaineVersionProgramme(), premierPlan,
                                           parametres.LitEntier(QString(), QStringLiteral("Patienter"), 0));
        fenetre->show();
        fenetre->Statut(msg("[pati02]Initialisation registre ..."));
        importeFichiersSite(parametres, identite.fichierReg);
        fenetre->Etape();

        ContexteDemarrage contexte{parametres, *fenetre, garde, arguments};
        fenetre->Statut(QStringLiteral("Création de l'écran principal..."));
        // Declared after the settings and so destroyed before them: the window can still use them
        // while it goes.
        FenetrePrincipale principale = fabrique(contexte);
        fenetre->Etape();
        QWidget* principal = principale.fenetre.get();
        // The factory may return no window: nothing is then connected or shown, but the event loop
        // still runs.
        if (principal != nullptr) {
            QObject::connect(&garde, &GardeInstance::premierPlanDemande, principal, [principal] {
                principal->showNormal();
                principal->raise();
                principal->activateWindow();
            });
            if (principale.afficher) {
                principal->show();
            }
        }
        // The next start uses this count as the gauge's maximum. Two steps are counted here, and
        // the factory can add its own through the context; with nothing stored yet the maximum is
        // 0.
        parametres.EcritEntier(QString(), QStringLiteral("Patienter"), fenetre->etapes());
        fenetre->FermerApresDemarrage(2);
        // exit has no effect before exec has started, so the call is queued and the loop delivers
        // it once it runs.
        if (ArretDemande()) {
            // Asked before the loop ran: it ends at once.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        const int code = QApplication::exec();
        if (ArretDemande()) {
            // A stop signal ended every loop, an open dialog's included: the
            // windows now close as at the closing hour, without a question, so
            // that what they keep when they close is kept.
            QApplication::closeAllWindows();
        }
        // Comes after the windows have closed, so that settings written while they close are
        // included.
        parametres.synchronise();
        return code;
    } catch (const std::exception& e) {
        MessageErreur(QStringLiteral("Echec : erreur dans le programme avec le message :\n\r") +
                      QString::fromUtf8(e.what()));
        return 1;
    }
}

}  // namespace velt
