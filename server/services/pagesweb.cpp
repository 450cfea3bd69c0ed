/*
 * Builds the status pages as HTML text: small functions make links, cells and trace lines, and
 * Page sets the assembled body in the common frame. Plain text passes through E on its way in, but
 * parameters named `html`, `corps` and `teteSupplementaire` are inserted as they are, so callers
 * must escape what they put there. The remaining functions check a client's address by its text
 * and work out the clock page's next link and a backup time. Nothing here keeps state between
 * calls.
 */
#include "pagesweb.h"

#include "console.h"

#include <cmath>

namespace velt::services::web {

namespace {

// Zero or negative counts are taken as 1, which avoids a division by zero. Rounding means a row
// need not total 100: six columns give 17% each, 102 in all.
QString Largeur(int colonnes) { return QString::number(std::lround(100.0 / std::max(1, colonnes))) + u'%'; }

QString Contenu(const QString& html) { return html.isEmpty() ? QStringLiteral("&nbsp;") : html; }

}  // namespace

// Double quotes are escaped too, so the result can stand in an attribute, provided that attribute
// is written between double quotes.
QString E(const QString& texte) { return texte.toHtmlEscaped(); }

// `bloque` turns the title bar red and adds the backup notice to the visible heading, not to the
// window title.
QString Page(const QString& titre, const QString& corps, const QString& adresseClient, bool bloque,
             const QString& teteSupplementaire)
{
    const QString fond = bloque ? QStringLiteral("#FF0000") : QStringLiteral("#666666");
    const QString barre =
        QStringLiteral("<table width=\"100%\" border=0 cellspacing=0 cellpadding=2><tr bgcolor=\"") + fond +
        QStringLiteral(
            "\"><td width=80><a class=\"T\" href=\"/index.html\"><font color=white size=2>Menu</font></a>"
            "</td><td align=center><font color=white size=5>") +
        E(titre) + (bloque ? QStringLiteral(" - SAUVEGARDE EN COURS") : QString()) +
        QStringLiteral("</font></td><td width=80 align=right><font color=white size=2>[") + E(adresseClient) +
        QStringLiteral("]</font></td></tr></table><br>");
    return QStringLiteral("<HTML><HEAD>") + teteSupplementaire + QStringLiteral("<title>") + E(titre) +
           QStringLiteral("</title>") +
           QStringLiteral(
               "<style>BODY {font-size : smaller;padding : 0px 0 0 0;}\r\nTABLE {font-size : smaller;}\r\nA "
               "{color : blue;}\r\nA.T {color : white;}\r\n.XX {font-size : smaller}\r\n</style>\r\n") +
           QStringLiteral("</HEAD>\r\n<BODY>") + barre + corps + QStringLiteral("\r\n</BODY></HTML>");
}

QString LienMenu() { return QStringLiteral(" (<a href=\"/index.html\">menu</a>)"); }

// `lien` comes without its leading slash, which is added here: "index.html" gives "/index.html".
QString LienRafraichir(const QString& lien)
{
    return QStringLiteral(" (<a href=\"/") + E(lien) + QStringLiteral("\">raffraichir</a>)");
}

QString LienPage(const QString& lien, const QString& titre)
{
    return QStringLiteral(" (<a href=\"/") + E(lien) + QStringLiteral("\">") + E(titre) + QStringLiteral("</a>)");
}

QString Cellule(int colonnes, const QString& html)
{
    return QStringLiteral("<td width=\"") + Largeur(colonnes) + QStringLiteral("\" align=center>") + Contenu(html) +
           QStringLiteral("</td>");
}

QString CelluleTitre(int colonnes, const QString& html)
{
    return QStringLiteral("<td width=\"") + Largeur(colonnes) +
           QStringLiteral("\" align=center bgcolor=\"#666666\"><font color=white>") + Contenu(html) +
           QStringLiteral("</font></td>");
}

// In heading style `cible` is ignored and the text stands without a link. Both texts are escaped
// here because the cell functions do not do it.
QString CelluleLien(int colonnes, const QString& texte, const QString& cible, bool titre)
{
    const QString lien =
        titre ? E(texte)
              : QStringLiteral("<a href=\"/") + E(cible) + QStringLiteral("\">") + E(texte) + QStringLiteral("</a>");
    return titre ? CelluleTitre(colonnes, lien) : Cellule(colonnes, lien);
}

QString LigneTrace(const QString& ligneStockee)
{
    const int code = ConsoleDebug::codeLigne(ligneStockee);
    if (code < 0) {
        return QStringLiteral("* ") + E(ligneStockee);
    }
    const std::uint32_t c = ConsoleDebug::couleur(code);
    // Padded to six digits: 0x0000FF gives "ff" in base 16 and must become "0000FF" to name the
    // same colour.
    const QString rvb = QString::number(c, 16).rightJustified(6, QLatin1Char('0')).toUpper();
    return QStringLiteral("* <font color=\"#") + rvb + QStringLiteral("\">") +
           E(ConsoleDebug::texteVisible(ligneStockee)) + QStringLiteral("</font>");
}

bool AccesLocal(const QString& adresseClient, const QString& adresseServeur)
{
    // A browser on the server itself may reach it over IPv6 too.
    const auto sansPrefixe = [](const QString& a) {
        const QString t = a.trimmed();
        return t.startsWith(QStringLiteral("::ffff:"), Qt::CaseInsensitive) ? t.mid(7) : t;
    };
    const QString client = sansPrefixe(adresseClient);
    if (client == QStringLiteral("::1") || client.startsWith(QStringLiteral("127."))) {
        return true;
    }
    // The last dot stays in the compared text: client a.b.1.20 gives "a.b.1.", which matches
    // server a.b.1.5 but not a.b.10.5. An IPv6 client without a dot is refused unless it is the
    // loopback.
    const qsizetype point = client.lastIndexOf(QLatin1Char('.'));
    if (point < 0) {
        return false;
    }
    return sansPrefixe(adresseServeur).startsWith(client.left(point + 1));
}

QString RefusAcces(const QString& adresseClient)
{
    return QStringLiteral("<P>Accès à la page non autorisé avec l'adresse ") + E(adresseClient);
}

// "encore=9" leads to 8 and so on down to "encore=0", which leads to the menu, as does anything
// but a digit from 1 to 9. One character is read, so "encore=42" leads to 3.
QString SuiteHeure(const QString& requete)
{
    const qsizetype i = requete.indexOf(QStringLiteral("encore="));
    if (i < 0) {
        return QStringLiteral("heure.html?encore=9");
    }
    // "encore=" is 7 characters long; when nothing follows it, the null character falls through to
    // the menu.
    const QChar d = requete.size() > i + 7 ? requete.at(i + 7) : QChar();
    if (d >= QLatin1Char('1') && d <= QLatin1Char('9')) {
        return QStringLiteral("heure.html?encore=") + QChar(d.unicode() - 1);
    }
    return QStringLiteral("index.html");
}

QDateTime SauvegardeForcee(const QDateTime& maintenant)
{
    // The seconds are dropped before the minute is added: 10:15:42 gives 10:16:00. Adding to the
    // full date and time carries 23:59 over to midnight of the next day.
    return QDateTime(maintenant.date(), QTime(maintenant.time().hour(), maintenant.time().minute())).addSecs(60);
}

}  // namespace velt::services::web
