/*
 * Turns rows already held in memory into delimited text lines on a device. EcritExport chooses the
 * columns and the rows, ValeurExport turns each cell into text, and ecrit encodes and writes one
 * line. With a single data set each row gives a line; with several, a recursive walk writes the
 * combinations of their rows. The first refused write makes the export return false, and lines
 * already written stay on the device.
 */
#include "exportation.h"

#include "core/win1252.h"

#include <QDateTime>
#include <QIODevice>
#include <QLocale>

#include <functional>

namespace velt::rapports {

namespace {

QString sansEncadrement(QString texte, const QString& encadrement)
{
    if (!encadrement.isEmpty()) {
        // Replaced by as many spaces, so the text keeps its length and a delimiter inside it
        // cannot end the field early.
        texte.replace(encadrement, QString(encadrement.size(), u' '));
    }
    return texte;
}

QString texteUsuel(const QVariant& v)
{
    // The plant's way of writing numbers and dates, without the thousands'
    // separator a spreadsheet would read as text (and Windows-1252 may not hold).
    static const QLocale local = [] {
        QLocale l = QLocale::system();
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    const QString jour = local.dateFormat(QLocale::ShortFormat);
    switch (v.typeId()) {
        case QMetaType::Double:
            // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 comes out
            // as 0.3, not 0.30000000000000004.
            return local.toString(v.toDouble(), 'g', 15);
        case QMetaType::QDate:
            return local.toString(v.toDate(), jour);
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            if (d.date() == QDate(1899, 12, 30)) {
                return d.time().toString(QStringLiteral("HH:mm:ss"));  // a time of day
            }
            // A time of exactly midnight is taken as no time, and the date is written alone.
            return d.time() == QTime(0, 0) ? local.toString(d.date(), jour)
                                           : local.toString(d, jour + QStringLiteral(" HH:mm:ss"));
        }
        case QMetaType::QTime:
            return v.toTime().toString(QStringLiteral("HH:mm:ss"));
        default:
            return v.toString();
    }
}

bool ecrit(QIODevice& sortie, const QString& ligne)
{
    const QByteArray octets = versWin1252(ligne) + "\r\n";
    // A partial write counts as a failure too.
    return sortie.write(octets) == octets.size();
}

}  // namespace

QString ValeurExport(const TableExport& table, int champ, const QVariant& valeur, const OptionsExport& options,
                     bool plusieurs)
{
    const bool nul = !valeur.isValid() || valeur.isNull();
    if (nul && plusieurs) {
        return {};
    }
    const QString& q = options.encadrement;
    // An index outside the list gives false, so such a field is written without delimiters.
    if (table.texte.value(champ)) {
        if (nul) {
            // With one data set, a null character field stays visible as an empty pair of
            // delimiters.
            return q + q;
        }
        QString t = valeur.toString();
        // Two characters become two spaces, so the remark keeps its length and stays on one line.
        if (table.champs.value(champ) == u"Remarque") {
            t.replace(QStringLiteral("\r\n"), QStringLiteral("  "));
        }
        return q + sansEncadrement(t, q) + q;
    }
    return nul ? QString() : sansEncadrement(texteUsuel(valeur), q);
}

bool EcritExport(QIODevice& sortie, const QList<TableExport>& tables, const QList<ChampExport>& champs,
                 const OptionsExport& options)
{
    if (options.entete) {
        QStringList noms;
        for (const ChampExport& c : champs) {
            noms << sansEncadrement(tables.value(c.table).champs.value(c.champ), options.encadrement);
        }
        if (!ecrit(sortie, noms.join(options.separateur))) {
            return false;
        }
    }
    if (tables.size() <= 1) {
        // With no data set at all, value(0) gives an empty one: no row is written and the export
        // still succeeds.
        const TableExport t = tables.value(0);
        for (const QVariantList& l : t.lignes) {
            QStringList valeurs;
            for (const ChampExport& c : champs) {
                valeurs << ValeurExport(t, c.champ, l.value(c.champ), options, false);
            }
            if (!ecrit(sortie, valeurs.join(options.separateur))) {
                return false;
            }
        }
        return true;
    }
    // The data sets with checked fields, in order; their values grouped by set.
    QList<int> actives;
    // A set without a checked field is left out, or its rows would repeat every line of the
    // others.
    for (int i = 0; i < tables.size(); ++i) {
        for (const ChampExport& c : champs) {
            if (c.table == i) {
                actives << i;
                break;
            }
        }
    }
    QList<const QVariantList*> courantes(actives.size(), nullptr);
    bool ok = true;
    // Each level fixes a row of one set and calls the next; past the last level, the line is
    // written. Sets of 2 and 3 rows give 6 lines, the last set changing fastest. If one active set
    // is empty, no line is written.
    const std::function<void(int)> combine = [&](int niveau) {
        // After a failure the loops still open run on, but each call returns here without writing.
        if (!ok) {
            return;
        }
        if (niveau == actives.size()) {
            QStringList valeurs;
            for (int k = 0; k < actives.size(); ++k) {
                const TableExport& t = tables.at(actives.at(k));
                for (const ChampExport& c : champs) {
                    if (c.table == actives.at(k)) {
                        valeurs << ValeurExport(t, c.champ, courantes.at(k)->value(c.champ), options, true);
                    }
                }
            }
            ok = ecrit(sortie, valeurs.join(options.separateur));
            return;
        }
        for (const QVariantList& l : tables.at(actives.at(niveau)).lignes) {
            // Points into the caller's rows, which stay unchanged during the walk.
            courantes[niveau] = &l;
            combine(niveau + 1);
        }
    };
    // With no active set, level 0 would already be the last and an empty line would be written.
    if (!actives.isEmpty()) {
        combine(0);
    }
    return ok;
}

}  // namespace velt::rapports
