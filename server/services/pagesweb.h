#pragma once

// The status pages' pieces, as text: the frame every page shares, links and
// table cells, trace lines in their colours, and the local-network check.
// Every value that comes from outside the code (names, paths, queries, error
// texts, journal lines) is escaped before it reaches a page.

#include <QDateTime>
#include <QString>

namespace velt::services::web {

QString E(const QString& texte);  // HTML-escaped

QString Page(const QString& titre, const QString& corps, const QString& adresseClient, bool bloque,
             const QString& teteSupplementaire = {});
// " (<a href=\"/index.html\">menu</a>)"
QString LienMenu();
QString LienRafraichir(const QString& lien);
QString LienPage(const QString& lien, const QString& titre);

// Cells of an n-column table: round(100 / n) percent wide, centred; "&nbsp;" when empty.
QString Cellule(int colonnes, const QString& html);
QString CelluleTitre(int colonnes, const QString& html);
// A text then a link; in heading style when `titre`.
QString CelluleLien(int colonnes, const QString& texte, const QString& cible, bool titre);

// A journal line as the console stores it ("%" + colour code + text, or text):
// "* " and the text, in its colour.
QString LigneTrace(const QString& ligneStockee);

// The client belongs to the server's network: its address up to its last "."
// begins the server's address, or it is this machine (127.0.0.x, ::1, or
// either written as an IPv4-mapped IPv6 address).
bool AccesLocal(const QString& adresseClient, const QString& adresseServeur);
QString RefusAcces(const QString& adresseClient);

// The clock page's next address: counts down from 9, then the menu.
QString SuiteHeure(const QString& requete);
// The backup forced: today at the current hour and minute, plus a minute.
QDateTime SauvegardeForcee(const QDateTime& maintenant);

}  // namespace velt::services::web
