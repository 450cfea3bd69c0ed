// Plays the plant's controllers on the network, for commissioning and tests:
// scripted or generated scenarios, echoes, registers, faults on the wire.
#include "reseau.h"

#include "core/terminaison.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

using namespace velt::simulateur;

namespace {

// Returns the exit code so that main can report and leave in one statement. The "%s" format prints
// percent signs in the message as they are.
int echec(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
}

// The controllers to play and their number of lines: "address" or
// "address/lines" (the plant's controllers do not all drive as many lines).
struct AutomateDemande {
    // Text that is not an address gives a null one, which main refuses because its protocol is not
    // IPv4.
    QHostAddress adresse;
    // Zero stands for a count that could not be read; main accepts 1 to 12.
    int lignes = 0;
};

// The explicit list wins over "nombre". Entries are not checked here, and the list can come back
// empty, for instance with "nombre" at 0: main tests both before adding a controller.
QList<AutomateDemande> automatesDemandes(const QCommandLineParser& p)
{
    const int lignes = p.value("lignes").toInt();
    QList<AutomateDemande> automates;
    if (p.isSet("automates")) {
        for (const QString& a : p.value("automates").split(u',', Qt::SkipEmptyParts)) {
            const QStringList parties = a.trimmed().split(u'/');
            // With "lignes" at 8, an entry ending in "/4" gets 4 lines and an entry without a
            // slash gets 8. A slash with nothing after it reads as 0, which main refuses.
            automates.append({QHostAddress(parties.value(0)), parties.size() > 1 ? parties.value(1).toInt() : lignes});
        }
        return automates;
    }
    const int nombre = p.value("nombre").toInt();
    // Taken as a number so that adding i gives the next address: with "nombre" at 3, the last
    // bytes are 2, 3 and 4.
    const quint32 premiere = QHostAddress("127.0.0.2").toIPv4Address();
    for (int i = 0; i < nombre; ++i) {
        automates.append({QHostAddress(premiere + static_cast<quint32>(i)), lignes});
    }
    return automates;
}

}  // namespace

int main(int argc, char** argv)
{
    // Comes before the Qt application object is built; its counterpart, InstalleArretPropre, is
    // called just before the event loop starts.
    velt::BloqueSignauxArret();
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-simulateur"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulateur d'automates de production"));
    p.addHelpOption();
    p.addOptions({
        {"automates",
         "Adresses des automates, séparées par des virgules (adresse/lignes pour un nombre de lignes propre).",
         "adresses"},
        {"nombre", "Nombre d'automates, à partir de 127.0.0.2.", "n", "1"},
        {"lignes", "Lignes par automate (1 à 12).", "n", "12"},
        {"port", "Port des automates (PortEmission du serveur).", "port", "992"},
        {"serveur", "Adresse:port du serveur (sinon le dernier entendu).", "adresse:port"},
        {"script", "Fichier de scénarios à jouer.", "fichier"},
        {"production", "Génère une production continue sur chaque ligne."},
        {"cycle", "Durée d'un cycle (ms).", "ms", "1000"},
        {"empreintes", "Pièces par cycle.", "n", "1"},
        {"rebut", "Un rebut tous les n cycles (0 : aucun).", "n", "0"},
        {"carton", "Pièces par carton (0 : pas de carton).", "n", "0"},
        {"arret", "Un arrêt tous les n cycles (0 : aucun).", "n", "0"},
        {"etat-marche", "Etat de marche envoyé après un arrêt.", "n", "1"},
        {"etat-arret", "Etat d'arrêt.", "n", "2"},
        {"cycles-par-of", "OF suivant tous les n cycles (0 : jamais).", "n", "0"},
        {"duree-arret", "Un arrêt dure n cycles (0 : reprise immédiate).", "n", "0"},
        {"causes-arret", "Causes envoyées après un arrêt, à tour de rôle (codes d'état).", "codes"},
        {"etat-changement", "Etat pendant le changement entre deux OF (0 : aucun).", "n", "0"},
        {"duree-changement", "Un changement d'OF dure n cycles.", "n", "0"},
        {"ofs", "Codes des OF, séparés par des virgules.", "codes", "1"},
        {"of-base", "Chaque ligne son OF : base + indice de l'automate x 12 + ligne - 1.", "code", "0"},
        {"of-ligne",
         "OF d'une ligne : adresse/ligne=code:numero:empreintes:carton:quantite:cycle,... (DebutOF et FinOF ; "
         "après le numéro, chaque valeur est facultative : sinon celle de la production).",
         "ofs"},
        {"repetition", "Délai avant de répéter un scénario non acquitté (ms).", "ms", "1000"},
        {"generique", "Registres des automates génériques (ligne × 500 + 1000)."},
        {"perte-emission", "Taux de perte vers le serveur.", "taux", "0"},
        {"perte-reception", "Taux de perte depuis le serveur.", "taux", "0"},
        {"doublon", "Taux de datagrammes doublés.", "taux", "0"},
        {"retard", "Taux de datagrammes retardés.", "taux", "0"},
        {"retard-ms", "Retard appliqué (ms).", "ms", "300"},
        {"graine", "Graine du hasard des défauts.", "n", "1"},
        {"duree", "Durée de la simulation en secondes (0 : jusqu'à l'arrêt).", "s", "0"},
        {"vidange", "Après la durée, production arrêtée : attend au plus s secondes que tout soit acquitté.", "s", "0"},
        {"json", "Ecrit registres et vérité dans ce fichier à la fin.", "fichier"},
    });
    // Ends the program by itself on the help option or an unknown one. Past this point value()
    // gives the declared default for an option left out, and toInt() or toUInt() give 0 for text
    // that is not a number.
    p.process(application);

    Configuration config;
    config.repetitionMs = p.value("repetition").toInt();
    config.genreUsine = !p.isSet("generique");
    // Filled by position, so the order must follow the members of the structure: loss towards the
    // server, loss from it, duplicates, delayed share, delay in ms, seed.
    config.defauts = {p.value("perte-emission").toDouble(), p.value("perte-reception").toDouble(),
                      p.value("doublon").toDouble(),        p.value("retard").toDouble(),
                      p.value("retard-ms").toInt(),         p.value("graine").toUInt()};
    // A reference: what is written through prod lands in config, which has to be complete before
    // the simulator is built from it.
    Production& prod = config.production;
    prod.active = p.isSet("production");
    prod.cycleMs = p.value("cycle").toInt();
    prod.empreintes = p.value("empreintes").toInt();
    prod.rebutTous = p.value("rebut").toInt();
    prod.piecesParCarton = p.value("carton").toInt();
    prod.arretTous = p.value("arret").toInt();
    prod.etatMarche = p.value("etat-marche").toInt();
    prod.etatArret = p.value("etat-arret").toInt();
    prod.cyclesParOF = p.value("cycles-par-of").toInt();
    prod.cyclesArret = p.value("duree-arret").toInt();
    for (const QString& cause : p.value("causes-arret").split(u',', Qt::SkipEmptyParts)) {
        prod.causesArret.append(cause.trimmed().toInt());
    }
    prod.etatChangement = p.value("etat-changement").toInt();
    prod.cyclesChangement = p.value("duree-changement").toInt();
    // Emptied first so that the list holds just the option's codes, which default to the single
    // order 1.
    prod.ofs.clear();
    for (const QString& of : p.value("ofs").split(u',', Qt::SkipEmptyParts)) {
        prod.ofs.append(of.trimmed().toUInt());
    }
    prod.baseOFParLigne = p.value("of-base").toUInt();
    // The option may be repeated, hence values(). For example "k=5:A,6:B" files two orders under
    // the key "k".
    for (const QString& ligne : p.values("of-ligne")) {
        const qsizetype egal = ligne.indexOf(u'=');
        // Refuses both a missing "=" (-1) and an empty key (0).
        if (egal <= 0) {
            return echec(QStringLiteral("OF de ligne invalide : %1").arg(ligne));
        }
        QList<OfSimule> ofs;
        for (const QString& of : ligne.mid(egal + 1).split(u',', Qt::SkipEmptyParts)) {
            const std::optional<OfSimule> lu = LitOfSimule(of);
            if (!lu) {
                return echec(QStringLiteral("OF de ligne invalide : %1").arg(of));
            }
            ofs.append(*lu);
        }
        prod.ofsParLigne.insert(ligne.left(egal), ofs);
    }

    // Declared before the network object, so it is destroyed after it.
    Simulateur simulateur(config);
    const QList<AutomateDemande> automates = automatesDemandes(p);
    if (automates.isEmpty()) {
        return echec(QStringLiteral("Aucun automate à simuler"));
    }
    for (const AutomateDemande& a : automates) {
        if (a.adresse.protocol() != QAbstractSocket::IPv4Protocol || a.lignes < 1 || a.lignes > 12) {
            return echec(QStringLiteral("Automate invalide : %1/%2").arg(a.adresse.toString()).arg(a.lignes));
        }
        simulateur.ajouteAutomate(a.adresse, a.lignes);
    }
    // A script can be refused twice, by the parser with a line number, then by the simulator with
    // a message. Both happen before the network is opened.
    if (p.isSet("script")) {
        QFile fichier(p.value("script"));
        if (!fichier.open(QIODevice::ReadOnly)) {
            return echec(QStringLiteral("Impossible de lire %1").arg(fichier.fileName()));
        }
        const ResultatScript script = AnalyseScript(fichier.readAll());
        if (!script.ok) {
            return echec(
                QStringLiteral("%1, ligne %2 : %3").arg(fichier.fileName()).arg(script.ligneErreur).arg(script.erreur));
        }
        QString erreur;
        if (!simulateur.chargeScript(script.evenements, &erreur)) {
            return echec(erreur);
        }
    }

    SimulateurReseau reseau(simulateur, velt::HorlogeSysteme(), static_cast<quint16>(p.value("port").toUInt()));
    if (p.isSet("serveur")) {
        const QString s = p.value("serveur");
        // Cut at the last colon, so the port is what follows it. Without a colon the position is
        // -1, both parts hold the whole text, and the test below refuses it.
        const qsizetype deuxPoints = s.lastIndexOf(u':');
        const QHostAddress adresse(s.left(deuxPoints));
        const auto port = static_cast<quint16>(s.mid(deuxPoints + 1).toUInt());
        if (deuxPoints <= 0 || adresse.isNull() || port == 0) {
            return echec(QStringLiteral("Serveur invalide : %1").arg(s));
        }
        reseau.setServeur(adresse, port);
    }
    // An empty text means success.
    const QString erreur = reseau.ouvre();
    if (!erreur.isEmpty()) {
        return echec(erreur);
    }

    // The steps run from the event loop on this thread, as do the timers below, so they never
    // overlap.
    QTimer pas;
    QObject::connect(&pas, &QTimer::timeout, &reseau, &SimulateurReseau::pas);
    pas.start(5);
    // Declared outside the block below because the callback holds a reference to it and runs
    // later, during exec().
    QTimer vidange;
    // With "duree" at 60 and "vidange" at 10, production stops after 60 s and the program ends
    // once everything is acknowledged, at 70 s at the latest. A zero duration sets no limit.
    if (const int duree = p.value("duree").toInt(); duree > 0) {
        const int delai = p.value("vidange").toInt();
        QTimer::singleShot(duree * 1000, &application, [&simulateur, &vidange, &application, delai] {
            if (delai <= 0) {
                application.quit();
                return;
            }
            // What was generated goes on until it is acknowledged, so that the
            // truth written at the end holds every event the server recorded.
            simulateur.setProductionActive(false);
            QObject::connect(&vidange, &QTimer::timeout, &application, [&simulateur, &application] {
                if (simulateur.termine()) {
                    application.quit();
                }
            });
            vidange.start(100);
            // Bounds the wait when acknowledgements never come; whichever quit comes first ends
            // the loop.
            QTimer::singleShot(delai * 1000, &application, &QCoreApplication::quit);
        });
    }
    velt::InstalleArretPropre();
    application.exec();

    // The loop has ended, so no timer can change the simulator between this summary and the JSON.
    // The temporary stream flushes at the end of the statement.
    QTextStream(stdout) << simulateur.resume();
    if (p.isSet("json")) {
        QFile fichier(p.value("json"));
        // A failure here gives exit code 2 although the simulation ran and its summary is already
        // printed.
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return echec(QStringLiteral("Impossible d'écrire %1").arg(fichier.fileName()));
        }
        fichier.write(QJsonDocument(simulateur.enJson()).toJson());
    }
    return 0;
}
