/*
 * Starts a site script by its bare file name from one folder, and answers a lost database
 * connection by reconnecting, journaling the result and then running the alarm script through a
 * callback.
 */
#include "scriptsite.h"

#include "journal.h"

#include <QDir>
#include <QFileInfo>
#include "core/terminaison.h"

namespace velt::serveur {

ResultatScript LanceScriptSite(const QString& dossier, const QString& nom, const QStringList& arguments)
{
    // The directory part is dropped, so "../x/run.bat" becomes "run.bat"; ".." comes through
    // unchanged and needs its own test.
    const QString fichier = QFileInfo(nom.trimmed()).fileName();
    if (fichier.isEmpty() || fichier == QLatin1String("..")) {
        return {false, 2};
    }
    const QFileInfo chemin(QDir(dossier).filePath(fichier));
    if (!chemin.isFile()) {
        return {false, 2};
    }
    if (!chemin.isExecutable()) {
        return {false, 5};
    }
    const bool lance = LanceDetache(chemin.absoluteFilePath(), arguments, dossier);
    return {lance, lance ? 0 : 8};
}

bool ReactionPerteConnexion::concerne(const QString& texteErreur)
{
    return texteErreur.contains(QLatin1String("DB is not open")) ||
           texteErreur.contains(QLatin1String("connection lost to database"));
}

void ReactionPerteConnexion::reagit(services::Journal& journal, quint64 tickMs)
{
    journal.ajoute(-1, QStringLiteral("CONNECTION PERDUE => tentative de reconnection..."), true);
    const int resultat = reconnecte ? reconnecte() : 1;
    journal.ajoute(-1, QStringLiteral("CONNECTION PERDUE => résultat reconnection : %1").arg(resultat), true);
    // The limit holds back the script, not the reconnection: with a script at tick 100000, a loss
    // at 159000 reconnects, then returns here.
    if (m_dernierScript && tickMs - *m_dernierScript < 60000) {
        return;
    }
    if (script.trimmed().isEmpty()) {
        journal.ajoute(-1, QStringLiteral("Pas de script"));
    } else if (lanceScript) {
        const ResultatScript r = lanceScript(script, {QStringLiteral("CONNECTION_PERDUE"), QString::number(resultat)});
        journal.ajoute(-1, r.lance ? QStringLiteral("Script exécuté.")
                                   : QStringLiteral("Script non lancé (erreur = %1)").arg(r.erreur));
    }
    // Stamped even when the script was missing or failed to start.
    m_dernierScript = tickMs;
}

}  // namespace velt::serveur
