/*
 * Works out the folders the program uses and searches for the backup lock. Folder results get a
 * trailing separator, so a file name can be appended directly.
 */
#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace velt {

namespace {
QString avecSeparateur(QString dossier)
{
    if (!dossier.endsWith(u'/') && !dossier.endsWith(u'\\')) {
        dossier += u'/';
    }
    return dossier;
}

QString developpeEnvironnement(QString texte)
{
    // Both the Windows "%NAME%" and the shell "$NAME" forms are expanded.
    static const QRegularExpression reference(QStringLiteral(R"(%([A-Za-z0-9_]+)%|\$\{?([A-Za-z0-9_]+)\}?)"));
    // Copies the text between references and puts each variable's value in their place: with
    // NAME=x, "a/%NAME%/b" gives "a/x/b". An unset variable leaves nothing, and inserted values
    // are not expanded again.
    QString resultat;
    qsizetype position = 0;
    for (auto it = reference.globalMatch(texte); it.hasNext();) {
        const auto m = it.next();
        resultat += texte.mid(position, m.capturedStart() - position);
        // Group 1 holds the name in the percent form, group 2 in the dollar form; one of them is
        // empty.
        const QString nom = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        resultat += qEnvironmentVariable(nom.toLocal8Bit().constData());
        position = m.capturedEnd();
    }
    resultat += texte.mid(position);
    return resultat;
}
}  // namespace

QString DossierExecutable() { return avecSeparateur(QCoreApplication::applicationDirPath()); }

QString DossierTemporaire()
{
    const QString temp = qEnvironmentVariable("TEMP");
    if (!temp.isEmpty()) {
        return avecSeparateur(developpeEnvironnement(temp));
    }
    return avecSeparateur(QDir::tempPath());
}

QString CheminVerrouSauvegarde(const QString& dossierExecutable, const QString& dossierCourant)
{
    for (const QString& base : {dossierExecutable, dossierCourant}) {
        // QDir takes an empty path as the current folder, so an unknown base must be skipped
        // rather than searched.
        if (base.isEmpty()) {
            continue;
        }
        const QDir dossier(base);
        for (const QString& relatif : {QStringLiteral(".backup"), QStringLiteral("Serveur/.backup")}) {
            const QString chemin = dossier.filePath(relatif);
            if (QFileInfo::exists(chemin)) {
                return chemin;
            }
        }
    }
    return {};
}

}  // namespace velt
