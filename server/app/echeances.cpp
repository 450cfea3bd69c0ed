/*
 * Computes when the next backup and the next monthly archiving fall, and words these instants in
 * French. Both calculations read the configured hour with litHeure and replace an unusable one by
 * a default. They then take today or tomorrow, except that an archiving that is up to date waits
 * for the first of next month.
 */
#include "echeances.h"

namespace velt::serveur {

namespace {

QTime litHeure(const QString& texte)
{
    for (const char* format : {"hh:mm:ss", "h:mm:ss", "hh:mm", "h:mm"}) {
        const QTime t = QTime::fromString(texte.trimmed(), QString::fromLatin1(format));
        if (t.isValid()) {
            return t;
        }
    }
    return {};
}

QDateTime aujourdhuiOuDemain(const QDateTime& maintenant, QTime heure)
{
    QDateTime prochain(maintenant.date(), heure);
    // An hour equal to the present moment counts as past, so a run starting exactly on time gets
    // tomorrow's date.
    if (prochain <= maintenant) {
        prochain = prochain.addDays(1);
    }
    return prochain;
}

QDate premierDuMois(const QDate& d) { return QDate(d.year(), d.month(), 1); }

}  // namespace

QString TexteDateHeure(const QDateTime& instant) { return instant.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")); }

QDateTime ProchaineSauvegarde(const QDateTime& maintenant, const QString& heure)
{
    QTime t = litHeure(heure);
    if (!t.isValid() || t <= QTime(0, 0, 5)) {
        t = QTime(0, 5, 0);
    }
    return aujourdhuiOuDemain(maintenant, t);
}

QDateTime ProchainArchivage(const QDateTime& maintenant, const QDate& dernierArchivage, const QString& heure)
{
    QTime t = litHeure(heure);
    if (!t.isValid()) {
        t = QTime(0, 1, 0);
    }
    // In November the threshold is September: a last archiving in August is overdue and runs at
    // the next such hour, while one in September waits until 1 December.
    if (!dernierArchivage.isValid() ||
        premierDuMois(maintenant.date()).addMonths(-2) > premierDuMois(dernierArchivage)) {
        return aujourdhuiOuDemain(maintenant, t);
    }
    return QDateTime(premierDuMois(maintenant.date()).addMonths(1), t);
}

QString NomMois(int mois)
{
    static const char* const noms[] = {"de janvier",   "de février", "de mars",     "d'avril",
                                       "de mai",       "de juin",    "de juillet",  "d'août",
                                       "de septembre", "d'octobre",  "de novembre", "de décembre"};
    return mois >= 1 && mois <= 12 ? QString::fromUtf8(noms[mois - 1]) : QString();
}

QString TexteProchainArchivage(const QDateTime& prochain)
{
    // A run in January 2027 names November 2026.
    const QDate archive = prochain.date().addMonths(-2);
    return QStringLiteral("Prochain archivage de la base : %1 (pour archiver le mois %2 %3)")
        .arg(TexteDateHeure(prochain), NomMois(archive.month()))
        .arg(archive.year());
}

}  // namespace velt::serveur
