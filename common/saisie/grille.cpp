/*
 * Packs a grid's column layout and sort into short text and integers and reads them back, builds
 * the SQL for sorting on a column, and gathers typed keys into a search text. For a sort,
 * ExpressionSqlChamp finds what a field stands for in the statement, FiltreColonneTri puts that
 * expression into a clause, and TrieDataset uses RemplaceOrderBy to rewrite the statement before
 * reopening the dataset. Only RechercheIncrementale keeps state between calls; its caller feeds it
 * keys through touche, then asks declenche for the text once the delay is over.
 */
#include "saisie/grille.h"

#include "db/dataset.h"

namespace velt::saisie {

namespace {

constexpr int kLongueurCol = 250;

bool chiffres(QStringView texte)
{
    if (texte.isEmpty()) {
        return false;
    }
    for (QChar c : texte) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

}  // namespace

QString EncodeColonnes(const QVector<ColonneDisposition>& colonnes)
{
    QString texte;
    for (const ColonneDisposition& c : colonnes) {
        // Clamping keeps each entry at exactly 8 characters, the step DecodeColonnes relies on: a
        // width of 1200 is stored as 999.
        const QString entree = QStringLiteral("%1%2=%3;")
                                   .arg(QChar(c.visible ? u'V' : u'I'))
                                   .arg(std::clamp(c.identite, 0, 99), 2, 10, QLatin1Char('0'))
                                   .arg(std::clamp(c.largeur, 0, 999), 3, 10, QLatin1Char('0'));
        // Stops at a whole entry so that no cut one is stored: 31 entries take 248 characters and
        // a 32nd would reach 256.
        if (texte.size() + entree.size() > kLongueurCol) {
            break;
        }
        texte += entree;
    }
    return texte;
}

QVector<ColonneDisposition> DecodeColonnes(const QString& texte)
{
    QVector<ColonneDisposition> colonnes;
    // Seven characters are enough for an entry, so a last one without its semicolon is still read.
    for (qsizetype p = 0; p + 7 <= texte.size(); p += 8) {
        const QStringView entree = QStringView(texte).mid(p, 8);
        const bool finOk = entree.size() == 7 || entree.at(7) == u';';
        if (entree.at(3) != u'=' || !finOk || !chiffres(entree.mid(1, 2))) {
            break;
        }
        ColonneDisposition c;
        if (!chiffres(entree.mid(4, 3))) {
            c.largeur = -1;  // unreadable width: the entry is ignored, its place kept
            colonnes.append(c);
            continue;
        }
        c.visible = entree.at(0) != u'I';
        c.identite = entree.mid(1, 2).toInt();
        c.largeur = entree.mid(4, 3).toInt();
        colonnes.append(c);
    }
    return colonnes;
}

int EncodeTri(int colonne, bool croissant)
{
    if (colonne < 0) {
        return 0;
    }
    // The complement of n is -(n + 1), so column 2 gives 3 ascending and -3 descending. The shift
    // by one keeps 0 free for "no sort", even for column 0, which gives 1 or -1.
    return croissant ? colonne + 1 : ~colonne;
}

bool DecodeTri(int tri, int& colonne, bool& croissant)
{
    if (tri == 0) {
        return false;
    }
    croissant = tri > 0;
    colonne = tri > 0 ? tri - 1 : -tri - 1;
    return true;
}

QString TitreColonne(const QString& titre, const QString& nomChamp, const QString& symboleMonetaire)
{
    // Only the field name itself: a title the window gave ("Ordre" for ORDRE) stays.
    QString resultat = titre == nomChamp ? titre.toLower() : titre;
    resultat.replace(QStringLiteral("(E)"), u'(' + symboleMonetaire + u')');
    return resultat;
}

QString ExpressionSqlChamp(const OrigineChamp& champ, const QString& requete)
{
    if (!champ.relation.isEmpty() && !champ.colonne.isEmpty()) {
        if (champ.colonne.compare(champ.nom, Qt::CaseInsensitive) == 0) {
            return champ.colonne;
        }
        return champ.relation + u'.' + champ.colonne;
    }
    // An expression: find it in the select list, before " FROM ".
    QString texte = requete;
    // One character replaces one character, so positions found in the upper-case copy still point
    // into this text, from which the expression is cut with its case intact.
    texte.replace(u'\r', u' ').replace(u'\n', u' ').replace(u'\t', u' ');
    const QString majuscules = texte.toUpper();
    const qsizetype from = majuscules.indexOf(QLatin1String(" FROM "));
    const QString liste = from < 0 ? majuscules : majuscules.left(from);
    const QString nom = champ.nom.toUpper();
    // The space before and the comma or space after make the name match as a whole word, not as
    // the end of a longer one.
    qsizetype p = liste.indexOf(u' ' + nom + u',');
    if (p < 0) {
        p = liste.indexOf(u' ' + nom + u' ');
    }
    // The last item of the list has nothing after it, since the list was cut just before " FROM ".
    if (p < 0 && liste.endsWith(u' ' + nom)) {
        p = liste.size() - nom.size() - 1;
    }
    if (p < 0) {
        return champ.nom;
    }
    // Back to the comma that ends the previous item: one inside brackets
    // belongs to the expression (a function's arguments).
    qsizetype debut = -1;
    int profondeur = 0;
    for (qsizetype i = p - 1; i >= 0; --i) {
        const QChar c = liste.at(i);
        if (c == u')') {
            ++profondeur;
        } else if (c == u'(') {
            --profondeur;
        } else if (c == u',' && profondeur == 0) {
            debut = i;
            break;
        }
    }
    // No comma means the first item: the expression starts after the first space, the one
    // following SELECT. In "SELECT QTE*PRIX AS TOTAL FROM T", TOTAL yields "QTE*PRIX AS", then
    // "QTE*PRIX" once the alias word is cut.
    if (debut < 0) {
        debut = liste.indexOf(u' ');
    }
    QString expression = texte.mid(debut + 1, p - debut - 1).trimmed();
    // "expr AS NAME": the alias word is not part of the expression.
    if (expression.endsWith(QLatin1String(" AS"), Qt::CaseInsensitive)) {
        expression.chop(3);
        expression = expression.trimmed();
    }
    return expression.isEmpty() ? champ.nom : expression;
}

QString RemplaceOrderBy(const QString& requete, const QString& ordre)
{
    // The last occurrence is taken so that an ORDER BY earlier in the statement, in a subquery for
    // example, is left alone. Everything after the keyword is replaced.
    const qsizetype p = requete.toUpper().lastIndexOf(QLatin1String("ORDER BY "));
    if (p >= 0) {
        return requete.left(p + 9) + ordre;
    }
    QString resultat = requete;
    while (resultat.endsWith(u'\n') || resultat.endsWith(u'\r') || resultat.endsWith(u' ')) {
        resultat.chop(1);
    }
    return resultat + QStringLiteral("\nORDER BY ") + ordre;
}

ResultatTri FiltreColonneTri(const DemandeTri& demande, const QString& prefixe,
                             const std::function<QString(const QString&)>& orderByPlus, QString& clause)
{
    clause.clear();
    if (demande.colonne < 0) {
        return ResultatTri::Aucun;
    }
    if (demande.calcule) {
        return ResultatTri::ChampCalcule;
    }
    QString tri = demande.expression;
    if (!demande.croissant) {
        tri += QStringLiteral(" DESC");
    }
    // The hook receives the expression with its DESC already added, and its keys come after it, so
    // they only separate rows that are equal on the sorted column.
    if (orderByPlus) {
        const QString plus = orderByPlus(tri);
        if (!plus.isEmpty()) {
            tri += u',' + plus;
        }
    }
    clause = QStringLiteral("ORDER BY ");
    // Master fields win over the prefix; the two are not combined. With master fields A and B and
    // a descending sort on C, the clause is "ORDER BY A,B,C DESC".
    if (!demande.champsMaitre.isEmpty()) {
        clause += demande.champsMaitre.join(u',') + u',';
    } else if (!prefixe.isEmpty()) {
        clause += prefixe + u',';
    }
    clause += tri;
    return ResultatTri::Clause;
}

bool RechercheIncrementale::touche(QChar c, quint32 tick)
{
    if (c == QChar(27)) {
        m_texte.clear();
        m_enAttente = false;
        return false;
    }
    // The unsigned difference read as signed stays right when the tick counter wraps: from
    // 4294967290 to 5 is 11 ms. A gap of exactly kPause still continues the text.
    const bool nouvelle = m_premiere || static_cast<qint32>(tick - m_dernier) > kPause;
    if (c == QChar(8)) {
        if (nouvelle) {
            m_texte.clear();
        } else {
            m_texte.chop(1);
        }
    } else {
        m_texte = nouvelle ? QString(c) : m_texte + c;
    }
    m_premiere = false;
    m_dernier = tick;
    // A Backspace that empties the text also cancels the pending search.
    m_enAttente = !m_texte.isEmpty();
    return m_enAttente;
}

QString RechercheIncrementale::declenche(quint32 tick)
{
    // Compared through a signed difference, as in touche, so a deadline past the counter's wrap is
    // handled.
    if (!m_enAttente || static_cast<qint32>(tick - echeance()) < 0) {
        return {};
    }
    m_enAttente = false;
    QString texte;
    texte.swap(m_texte);
    return texte;
}

ResultatTriDataset TrieDataset(db::DataSet& ds, const QString& tri)
{
    const QString avant = ds.selectSQL();
    const bool ouvert = ds.Active();
    // Read before the dataset is closed, since the current record is lost then. The first field
    // serves as the key; when it is null, or there is none, no record is looked for.
    const QVariant cle = ouvert && ds.FieldCount() > 0 ? ds.valeur(0) : QVariant();
    try {
        ds.setSelectSQL(RemplaceOrderBy(avant, tri));
        if (ouvert) {
            ds.Close();
            ds.Open();
            // Looking beyond the first block would read the whole table.
            if (!cle.isNull()) {
                ds.Locate(ds.Field(0).nom, cle, db::OptionsRecherche{false, false, true});
            }
        }
        return ResultatTriDataset::Trie;
    } catch (const std::exception&) {
        ds.setSelectSQL(avant);
        try {
            // Reopens only a dataset that was open on entry and is closed now; one that was closed
            // stays closed.
            if (ouvert && !ds.Active()) {
                ds.Open();
            }
        } catch (const std::exception&) {
            return ResultatTriDataset::EchecReouverture;
        }
        return ResultatTriDataset::Echec;
    }
}

}  // namespace velt::saisie
