/*
 * Rewrites named placeholders as "?" in one left-to-right pass over the statement. Each branch
 * consumes a whole literal, comment or placeholder and moves the index past it, so a colon inside
 * quoted or commented text is never examined. Names are appended as their "?" is written, which
 * keeps both in the same order.
 */
#include "sqlnoms.h"

namespace velt::db {

namespace {
bool estCaractereNom(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }
}  // namespace

QString TraduitParametresNommes(const QString& sql, QStringList& noms)
{
    // Names left from an earlier statement would shift every position.
    noms.clear();
    QString resultat;
    resultat.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            // Literal or quoted identifier: copy through its closing quote ('' doubles).
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    // A doubled quote stays inside the literal: in 'l''an' the scan skips the
                    // middle pair and stops at the last quote.
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // Without a closing quote j equals n; mid() stops at the end of the text and the loop
            // finishes.
            resultat += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            const qsizetype fin = sql.indexOf(u'\n', i);
            // The newline is left for the next pass, so the comment still ends in the result.
            const qsizetype j = fin < 0 ? n : fin;
            resultat += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype fin = sql.indexOf(QStringLiteral("*/"), i + 2);
            const qsizetype j = fin < 0 ? n : fin + 2;
            resultat += sql.mid(i, j - i);
            i = j;
        } else if (c == u':' && i + 1 < n && sql.at(i + 1) == u'"') {
            const qsizetype fin = sql.indexOf(u'"', i + 2);
            if (fin < 0) {
                resultat += sql.mid(i);
                break;
            }
            // A quoted name keeps its case while a plain one is uppercased: :"Nom" gives Nom, :nom
            // gives NOM.
            noms << sql.mid(i + 2, fin - i - 2);
            resultat += u'?';
            // The look-back leaves "::" alone: in "a::b" neither colon starts a placeholder.
            i = fin + 1;
        } else if (c == u':' && i + 1 < n && estCaractereNom(sql.at(i + 1)) && (i == 0 || sql.at(i - 1) != u':')) {
            qsizetype j = i + 1;
            while (j < n && estCaractereNom(sql.at(j))) {
                ++j;
            }
            noms << sql.mid(i + 1, j - i - 1).toUpper();
            resultat += u'?';
            i = j;
        } else {
            resultat += c;
            ++i;
        }
    }
    return resultat;
}

}  // namespace velt::db
