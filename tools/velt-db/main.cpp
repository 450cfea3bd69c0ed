// Creates the production database from the scripts of db/, or brings an existing
// one up to date. Running it twice changes nothing.
#include "core/paths.h"
#include "db/firebird.h"
#include "db/schema.h"
#include "simulation.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

// Applies the scripts, installs the report templates, then writes the simulator's orders if asked.
// Returns 0 on success, 1 when the database or the output file fails, and 2 for a wrong command
// line or a folder without scripts.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-db"));
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "Crée la base de production ou la met à jour.\n"
        "DATABASE : un fichier local (moteur embarqué) ou serveur:chemin.\n"
        "Utilisateur et mot de passe : ISC_USER et ISC_PASSWORD (le moteur embarqué n'en demande pas)."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("DATABASE"), QStringLiteral("emplacement de la base"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("ajoute l'usine de démonstration"));
    const QCommandLineOption scripts(QStringLiteral("scripts"), QStringLiteral("dossier des scripts SQL"),
                                     QStringLiteral("DIR"), velt::DossierExecutable() + QStringLiteral("db"));
    const QCommandLineOption simulation(
        QStringLiteral("simulation"),
        QStringLiteral("écrit dans FICHIER les OF de chaque ligne pour le simulateur d'automates (--of-ligne)"),
        QStringLiteral("FICHIER"));
    options.addOption(demo);
    options.addOption(scripts);
    options.addOption(simulation);
    options.process(application);
    if (options.positionalArguments().size() != 1) {
        // showHelp ends the process with code 2, so the code below can rely on exactly one
        // positional argument.
        options.showHelp(2);
    }
    const QString emplacement = options.positionalArguments().constFirst();
    // An ISC_USER that is unset and one that is set but empty both fall back to SYSDBA.
    QString utilisateur = qEnvironmentVariable("ISC_USER");
    if (utilisateur.isEmpty()) {
        utilisateur = QStringLiteral("SYSDBA");
    }
    const QStringList fichiers = velt::db::ApplicateurSchema::scripts(options.value(scripts), options.isSet(demo));
    if (fichiers.isEmpty()) {
        std::fprintf(stderr, "Aucun script dans %s\n", qPrintable(QDir::toNativeSeparators(options.value(scripts))));
        return 2;
    }
    velt::db::ApplicateurSchema applicateur([](const QString& ligne) { std::printf("%s\n", qPrintable(ligne)); });
    velt::db::Connexion connexion;
    // The order matters: the || stops at the first failure, so templates are installed only over a
    // schema that was applied, and erreur then speaks of the step that failed.
    if (!applicateur.applique(connexion, emplacement, utilisateur, qEnvironmentVariable("ISC_PASSWORD"), fichiers) ||
        !applicateur.installeModeles(connexion, options.value(scripts) + QStringLiteral("/rapports"))) {
        std::fprintf(stderr, "Echec : %s\n", qPrintable(applicateur.erreur()));
        return 1;
    }
    std::printf("%s à jour (%d script(s) appliqué(s)).\n", qPrintable(emplacement), applicateur.appliques());
    if (options.isSet(simulation)) {
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a
        // failure leaves an earlier orders file as it was.
        QSaveFile fichier(options.value(simulation));
        try {
            // Read before the file is opened: a database error goes to the catch with nothing
            // written. With no order at all the list is empty and the file holds a single line
            // break.
            const QStringList lignes = velt::outils::OrdresSimulation(connexion);
            if (!fichier.open(QIODevice::WriteOnly) || fichier.write((lignes.join(u'\n') + u'\n').toUtf8()) < 0 ||
                !fichier.commit()) {
                std::fprintf(stderr, "Echec : %s\n", qPrintable(fichier.errorString()));
                return 1;
            }
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Echec : %s\n", e.what());
            return 1;
        }
    }
    return 0;
}
