/*
 * Holds the rules behind data entry: which keys a numeric box accepts, how numbers are read and
 * formatted, which fields are required, how a gauge and its colours are computed, and how database
 * errors are worded. The functions keep no state between calls, so results depend on the arguments
 * alone. FiltreTouche judges one key against the text and selection, while LitReel and LitEntier
 * convert the finished text. For errors, MessageErreurGestion joins the line for the failed action
 * to the text from TexteErreurBase, which passes column names through the caller's titre function.
 */
#include "saisie/regles.h"

#include "db/erreur.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace velt::saisie {

namespace {

bool chiffre(QChar c) { return c >= u'0' && c <= u'9'; }
bool imprimable(QChar c) { return c.unicode() >= 32 && c.unicode() != 127; }

// The text as it would be once `c` replaced the selection.
QString apres(const TexteSaisi& s, QChar c)
{
    QString t = s.texte;
    // A selection is removed first, so the new character takes its place; without one the cursor
    // is clamped to the text before inserting.
    if (s.longueurSelection > 0) {
        t.remove(s.debutSelection, s.longueurSelection);
        t.insert(s.debutSelection, c);
    } else {
        t.insert(std::clamp(s.curseur, 0, static_cast<int>(t.size())), c);
    }
    return t;
}

// A selection starting at 0 counts as the beginning wherever the cursor is, because the typed sign
// will replace it.
bool signeAuDebut(const TexteSaisi& s) { return s.longueurSelection > 0 ? s.debutSelection == 0 : s.curseur == 0; }

// Firebird error codes looked up in the exception through contient. TexteErreurBase words them and
// RepriseUtile refuses a retry for them, so a code added here needs both.
constexpr long long kViolationEtrangere = 335544466;
constexpr long long kValidation = 335544347;  // NOT NULL or CHECK of a column
constexpr long long kTroncature = 335544914;  // string right truncation
constexpr long long kDebordement = 335544321;

// ("COL" = value) or ("A", "B") = (1, 2) in Firebird's key lines.
QString cleProblematique(const QString& message, const std::function<QString(const QString&)>& titre)
{
    static const QRegularExpression cle(QStringLiteral(R"(Problematic key value is \((.*)\)\s*$)"),
                                        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = cle.match(message);
    if (!m.hasMatch()) {
        return {};
    }
    QString texte = m.captured(1);
    static const QRegularExpression nom(QStringLiteral(R"rx("([^"]+)")rx"));
    QString resultat;
    qsizetype depuis = 0;
    // Copies the text between the quoted names unchanged and replaces each name by its title, or
    // by the bare name when there is none. With the title Client for CLI_ID, "CLI_ID" = 12 becomes
    // Client = 12.
    for (auto it = nom.globalMatch(texte); it.hasNext();) {
        const QRegularExpressionMatch n = it.next();
        resultat += texte.mid(depuis, n.capturedStart() - depuis);
        const QString t = titre ? titre(n.captured(1)) : QString();
        resultat += t.isEmpty() ? n.captured(1) : t;
        depuis = n.capturedEnd();
    }
    return resultat + texte.mid(depuis);
}

QString tableCitee(const QString& message)
{
    static const QRegularExpression table(QStringLiteral(R"rx(on table "([^"]+)")rx"));
    // Without a match, captured gives an empty string, so the result is empty when no table is
    // named.
    return table.match(message).captured(1);
}

}  // namespace

// Returns the character to insert, which may differ from the key typed, or a null QChar to refuse
// it.
QChar FiltreTouche(TypeBoite type, const TexteSaisi& s, QChar c, QChar separateur)
{
    if (c == QChar(8)) {
        return c;
    }
    switch (type) {
        case TypeBoite::Reel:
            // A point is turned into the separator in use, and refused once the text already holds
            // one.
            if (c == u'.' || c == separateur) {
                return s.texte.contains(separateur) ? QChar() : separateur;
            }
            if (c == u'+' || c == u'-') {
                return s.curseur == 0 ? c : QChar();
            }
            return (c == u' ' || chiffre(c)) ? c : QChar();
        case TypeBoite::DBReel:
            if (c == u'.' || c == u',' || c == separateur) {
                const qsizetype premier = s.texte.indexOf(separateur);
                // A second separator is accepted when the existing one lies inside the selection,
                // since typing replaces it.
                const bool remplace = premier >= 0 && s.longueurSelection > 0 && premier >= s.debutSelection &&
                                      premier < s.debutSelection + s.longueurSelection;
                return (premier < 0 || remplace) ? separateur : QChar();
            }
            if (chiffre(c)) {
                // Checked on the text as it would become: at the end of "12:34" a 5 gives three
                // characters after the colon and is refused, while a digit before the colon still
                // passes.
                const QString t = apres(s, c);
                const qsizetype deuxPoints = t.indexOf(u':');
                return (deuxPoints >= 0 && t.size() - deuxPoints - 1 > 2) ? QChar() : c;
            }
            return imprimable(c) ? QChar() : c;
        case TypeBoite::Entier:
        case TypeBoite::DBEntier:
            if (c == u'+' || c == u'-') {
                return signeAuDebut(s) ? c : QChar();
            }
            if (type == TypeBoite::Entier) {
                // Control characters pass in an Entier box; a DBEntier box lets through only
                // digits, spaces, a leading sign and Backspace.
                return (imprimable(c) && !chiffre(c) && c != u' ') ? QChar() : c;
            }
            return (chiffre(c) || c == u' ') ? c : QChar();
    }
    return QChar();
}

double LitReel(const QString& texte, QChar separateur)
{
    QString t = texte;
    // Ordinary, no-break and narrow no-break spaces may all separate thousands in a formatted
    // value.
    t.remove(u' ').remove(QChar(0xA0)).remove(QChar(0x202F));
    // The other of "," and "." can only be the grouping of a formatted value.
    t.remove(separateur == u',' ? u'.' : u',');
    // Must come after the grouping character is removed: done first with a comma separator, "1,5"
    // would become "1.5" and then "15". In the right order "1.234,5" gives 1234.5.
    t.replace(separateur, u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Empty or unreadable text counts as 0, so a caller cannot tell it from a typed zero.
    return ok ? v : 0.0;
}

qint64 LitEntier(const QString& texte)
{
    QString t = texte;
    t.remove(u' ');
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // Text that is empty, not a number or beyond 64 bits gives 0.
    return ok ? v : 0;
}

QString FormateReel(double valeur, const QString& format, QChar separateur, QChar groupe)
{
    // Only the number of characters after the point and the presence of a comma matter in the
    // format. With "#,##0.00", a comma separator and a space for groups, 1234567.891 gives "1 234
    // 567,89".
    const qsizetype point = format.indexOf(u'.');
    const int decimales = point < 0 ? 0 : static_cast<int>(format.size() - point - 1);
    QString texte = QString::number(std::abs(valeur), 'f', decimales);
    QString entiere = texte.section(u'.', 0, 0);
    const QString fraction = decimales > 0 ? texte.section(u'.', 1, 1) : QString();
    if (format.contains(u',')) {
        // Goes from right to left so that an insertion does not shift the positions still to come.
        for (qsizetype i = entiere.size() - 3; i > 0; i -= 3) {
            entiere.insert(i, groupe);
        }
    }
    // The sign is kept only if a nonzero digit survives rounding: -0.004 with two decimals shows
    // as zero without a minus.
    const bool negatif = valeur < 0 && texte.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return (negatif ? QStringLiteral("-") : QString()) + entiere + (decimales > 0 ? separateur + fraction : QString());
}

QVector<ChampObligatoire> LitChampsObligatoires(const QStringList& lignes)
{
    QVector<ChampObligatoire> champs;
    for (const QString& ligne : lignes) {
        if (ligne.trimmed().isEmpty()) {
            continue;
        }
        const qsizetype egal = ligne.indexOf(u'=');
        ChampObligatoire c;
        c.nom = (egal < 0 ? ligne : ligne.left(egal)).trimmed();
        // Cut at the first equals sign, so the message may contain others. It is kept untrimmed,
        // and when empty MessageObligatoire supplies the standard text.
        c.message = egal < 0 ? QString() : ligne.mid(egal + 1);
        champs.append(c);
    }
    return champs;
}

QString MessageObligatoire(const ChampObligatoire& champ)
{
    return champ.message.isEmpty() ? QStringLiteral("Champ obligatoire non défini (%1)").arg(champ.nom) : champ.message;
}

QColor CouleurRampe(const QColor& debut, const QColor& fin, int k, int n)
{
    // Also avoids dividing by zero below when n is 1.
    if (n <= 1) {
        return debut;
    }
    // k runs from 0, which gives debut, to n - 1, which gives fin. From 0 to 255 in 3 steps, the
    // middle one is floor(127.5) = 127.
    const auto canal = [&](int a, int b) { return a + static_cast<int>(std::floor((b - a) * k / double(n - 1))); };
    return QColor(canal(debut.red(), fin.red()), canal(debut.green(), fin.green()), canal(debut.blue(), fin.blue()));
}

CellulesJauge CalculeCellules(int largeur, int hauteur, int max, int position, bool carreau)
{
    CellulesJauge c;
    // At least 1, as it divides below; the position is then held between 0 and max.
    max = std::max(max, 1);
    position = std::clamp(position, 0, max);
    if (!carreau) {
        c.nombre = max;
        // The 4 pixels taken off are a margin of 2 on each side; PlaceCellule starts at 2 to
        // match.
        c.largeur = (largeur - 4) / max;
        c.peintes = position;
        return c;
    }
    c.nombre = std::max(1, hauteur > 0 ? largeur / hauteur : 1);
    c.largeur = (largeur - 4) / c.nombre;
    // Rounded down, so the last cell is painted only when position reaches max. For a width of
    // 100, a height of 20 and 50 out of 100, there are 5 cells of 19 pixels and 2 are painted.
    c.peintes = position * c.nombre / max;
    c.ecart = 2;
    return c;
}

QPair<int, int> PlaceCellule(const CellulesJauge& c, int k)
{
    // The gap is taken from the cell's width, not from its step, and at least 1 pixel remains.
    // With a step of 19 and a gap of 2, cell 2 starts at 40 and is 17 wide.
    const int largeur = c.ecart > 0 ? std::max(1, c.largeur - c.ecart) : c.largeur;
    return {2 + k * c.largeur, largeur};
}

QString LigneTypeErreur(TErreur type)
{
    switch (type) {
        case TErreur::tePost:
            return QStringLiteral("L'enregistrement à échoué.");
        case TErreur::teEdit:
            return QStringLiteral("Tentative de modification ou d'insertion impossible.");
        case TErreur::teDelete:
            return QStringLiteral("La suppression a échoué.");
        default:
            return QStringLiteral("Erreur durant l'accès à la base de donnée.");
    }
}

QString TexteErreurBase(const db::ErreurBase& erreur, const std::function<QString(const QString&)>& titre)
{
    const QString message = erreur.message();
    const QString cle = cleProblematique(message, titre);
    // Stays empty when the message has no key line, so it can be appended without a test.
    const QString valeur = cle.isEmpty() ? QString() : QStringLiteral("\n\rValeur en cause : ") + cle;
    if (erreur.contient(db::codes::kViolationIndexUnique)) {
        return QStringLiteral("Tentative d'insertion d'un enregistrement en double (index)") + valeur;
    }
    if (erreur.contient(db::codes::kViolationCleUnique)) {
        return QStringLiteral("Tentative d'insertion d'un enregistrement en double (clé primaire)") + valeur;
    }
    if (erreur.contient(kViolationEtrangere)) {
        const QString table = tableCitee(message);
        // The same code covers both directions: a record still referenced by others, or a value
        // missing from the referenced table. Only the message text tells them apart.
        if (message.contains(QLatin1String("references are present"))) {
            return QStringLiteral("L'enregistrement est encore utilisé (table %1).").arg(table) + valeur;
        }
        return QStringLiteral("La valeur n'existe pas dans la table de référence.") + valeur;
    }
    if (erreur.contient(kValidation)) {
        static const QRegularExpression colonne(QStringLiteral(R"rx(column "[^"]*"\."([^"]+)")rx"));
        const QString nom = colonne.match(message).captured(1);
        // When no column can be read from the message, the later tests still run, ending with the
        // raw message.
        if (!nom.isEmpty()) {
            const QString t = titre ? titre(nom) : QString();
            return QStringLiteral("Valeur refusée pour le champ %1.").arg(t.isEmpty() ? nom : t) +
                   (message.contains(QLatin1String("null")) ? QStringLiteral(" Il doit avoir une valeur.") : QString());
        }
    }
    if (erreur.contient(kTroncature) || erreur.contient(kDebordement)) {
        return QStringLiteral("Une valeur est trop longue ou trop grande pour son champ.\n\r") + message;
    }
    return message;
}

bool RepriseUtile(const db::ErreurBase& erreur)
{
    // These errors come from the values or the records they refer to, so repeating the same write
    // unchanged would normally fail again. Any other error is considered worth a retry.
    for (const long long code : {db::codes::kViolationIndexUnique, db::codes::kViolationCleUnique, kViolationEtrangere,
                                 kValidation, kTroncature, kDebordement}) {
        if (erreur.contient(code)) {
            return false;
        }
    }
    return true;
}

QString MessageErreurGestion(TErreur type, const db::ErreurBase& erreur,
                             const std::function<QString(const QString&)>& titre)
{
    return LigneTypeErreur(type) + QStringLiteral("\r\n") +
           QStringLiteral("Erreur renvoyée par la base de donnée :\n\r%1\n\r\n\rVoulez-vous rééssayer ?")
               .arg(TexteErreurBase(erreur, titre));
}

}  // namespace velt::saisie
