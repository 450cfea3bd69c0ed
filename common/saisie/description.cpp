/*
 * Turns a window description into SQL text, mandatory-field lines and messages. The column flags
 * steer it: key columns lead the SELECT and form the WHERE of updates and deletes, while read
 * columns are selected but never written. The factory functions build columns with those flags
 * set, and the statements are assembled from the column list at each call. Table names, column
 * names and conditions enter the SQL as they are; record values stay as named placeholders.
 */
#include "saisie/description.h"

#include <stdexcept>

namespace velt::saisie {

// Returns a reference into colonnes, valid only while that list is unchanged. A description
// without a key is a programming error, hence the exception.
const ColonneFenetre& DescriptionFenetre::colonneCle() const
{
    for (const ColonneFenetre& c : colonnes) {
        if (c.cle) {
            return c;
        }
    }
    throw std::logic_error("window description without a key: " + nom.toStdString());
}

QStringList DescriptionFenetre::champsCles() const
{
    QStringList cles;
    for (const ColonneFenetre& c : colonnes) {
        if (c.cle) {
            cles << c.champ;
        }
    }
    return cles;
}

// Ignores case and returns null for an unknown column. The pointer refers into colonnes and must
// not outlive a change to it.
const ColonneFenetre* DescriptionFenetre::colonne(const QString& champ) const
{
    for (const ColonneFenetre& c : colonnes) {
        if (c.champ.compare(champ, Qt::CaseInsensitive) == 0) {
            return &c;
        }
    }
    return nullptr;
}

// Key columns come first whatever their place in the description, so readers can rely on their
// position. A given tri replaces the description's own order rather than adding to it.
QString DescriptionFenetre::selectSQL(const QString& condition, const QString& tri) const
{
    QStringList champs = champsCles();
    for (const ColonneFenetre& c : colonnes) {
        if (!c.cle) {
            champs << c.champ;
        }
    }
    QString sql = QStringLiteral("SELECT ") + champs.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
                  (source.isEmpty() ? table : source);
    QStringList conditions;
    for (const QString& c : {this->condition, condition}) {
        if (!c.isEmpty()) {
            // Parentheses keep an OR inside its own condition: "N_POSTE = 101" with "A = 1 OR B =
            // 2" gives "(N_POSTE = 101) AND (A = 1 OR B = 2)". Unbracketed, AND would bind first
            // and let in rows outside the window. With no condition in the description there is
            // nothing to combine, so the argument stays bare.
            conditions << (this->condition.isEmpty() ? c : QStringLiteral("(") + c + u')');
        }
    }
    if (!conditions.isEmpty()) {
        sql += QStringLiteral("\nWHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    const QString o = tri.isEmpty() ? ordre : tri;
    if (!o.isEmpty()) {
        sql += QStringLiteral("\nORDER BY ") + o;
    }
    return sql;
}

namespace {

// Shared by INSERT and UPDATE so both write the same columns. Hidden columns (masquee) are
// included; only read ones are left out.
QStringList ecrites(const DescriptionFenetre& d)
{
    QStringList champs;
    for (const ColonneFenetre& c : d.colonnes) {
        if (!c.lue) {
            champs << c.champ;
        }
    }
    return champs;
}

// The OLD_ prefix separates the key as loaded from the key as edited. At least one key column is
// required, or the WHERE would have nothing after it.
QString conditionCle(const DescriptionFenetre& d)
{
    QStringList conditions;
    for (const QString& cle : d.champsCles()) {
        conditions << cle + QStringLiteral(" = :OLD_") + cle;
    }
    return conditions.join(QStringLiteral(" AND "));
}

}  // namespace

QString DescriptionFenetre::insertSQL() const
{
    const QStringList champs = ecrites(*this);
    QStringList parametres;
    for (const QString& c : champs) {
        parametres << QStringLiteral(":") + c;
    }
    // The arg() overload taking several strings replaces all markers in one pass, so a "%1" inside
    // an inserted text is not expanded again.
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(table, champs.join(QStringLiteral(", ")), parametres.join(QStringLiteral(", ")));
}

// Key columns are also assigned, so a key can be changed: SET N_POSTE = :N_POSTE ... WHERE N_POSTE
// = :OLD_N_POSTE.
QString DescriptionFenetre::modifySQL() const
{
    QStringList affectations;
    for (const QString& c : ecrites(*this)) {
        affectations << c + QStringLiteral(" = :") + c;
    }
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3")
        .arg(table, affectations.join(QStringLiteral(", ")), conditionCle(*this));
}

QString DescriptionFenetre::deleteSQL() const
{
    // This form needs an ACTIF column in the table.
    if (desactivation) {
        return QStringLiteral("UPDATE %1 SET ACTIF = 0 WHERE %2").arg(table, conditionCle(*this));
    }
    return QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, conditionCle(*this));
}

// Gives one row with one count per dependence, in list order, which TexteDependances relies on.
// :CLE occurs once per dependence, so with three of them TraduitParametresNommes lists the name
// three times. An empty text means there is nothing to count.
QString DescriptionFenetre::comptesDependancesSQL() const
{
    if (dependances.isEmpty()) {
        return {};
    }
    QStringList comptes;
    for (const Dependance& d : dependances) {
        comptes << QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = :CLE)").arg(d.table, d.colonne);
    }
    return QStringLiteral("SELECT ") + comptes.join(QStringLiteral(", ")) + QStringLiteral(" FROM RDB$DATABASE");
}

QStringList DescriptionFenetre::champsObligatoires() const
{
    QStringList lignes;
    for (const ColonneFenetre& c : colonnes) {
        if (!c.obligatoire.isEmpty()) {
            // The name must come from NomControle so that the line matches the control:
            // "EditLIB_POSTE=message".
            lignes << NomControle(c) + QStringLiteral("=") + c.obligatoire;
        }
    }
    return lignes;
}

ColonneFenetre Colonne(const QString& champ, const QString& libelle, GenreControle genre, const QString& titreGrille)
{
    // The braces fill the first three fields in declaration order, so reordering ColonneFenetre
    // would affect each of these factories.
    ColonneFenetre c{champ, libelle, genre};
    c.titreGrille = titreGrille;
    return c;
}

ColonneFenetre ColonneCle(const QString& champ, const QString& libelle, const QString& titreGrille)
{
    ColonneFenetre c{champ, libelle, GenreControle::Entier};
    c.cle = true;
    c.titreGrille = titreGrille;
    c.minimum = 0;
    // The largest value of a signed 32-bit integer.
    c.maximum = 2147483647;
    return c;
}

ColonneFenetre ColonneTexte(const QString& champ, const QString& libelle, const QString& titreGrille,
                            const QString& obligatoire)
{
    ColonneFenetre c{champ, libelle, GenreControle::Texte};
    c.titreGrille = titreGrille;
    c.obligatoire = obligatoire;
    return c;
}

ColonneFenetre ColonneEntier(const QString& champ, const QString& libelle, int minimum, int maximum,
                             const QString& titreGrille, const QVariant& defaut)
{
    ColonneFenetre c{champ, libelle, GenreControle::Entier};
    c.minimum = minimum;
    c.maximum = maximum;
    c.titreGrille = titreGrille;
    c.defaut = defaut;
    return c;
}

ColonneFenetre ColonneCase(const QString& champ, const QString& libelle, int defaut)
{
    ColonneFenetre c{champ, libelle, GenreControle::Case};
    c.defaut = defaut;
    return c;
}

ColonneFenetre ColonneListe(const QString& champ, const QString& libelle, Recherche recherche,
                            const QString& obligatoire)
{
    ColonneFenetre c{champ, libelle, GenreControle::Liste};
    c.recherche = std::move(recherche);
    c.obligatoire = obligatoire;
    return c;
}

// With lue set, the column appears in selectSQL but not in insertSQL or modifySQL.
ColonneFenetre ColonneLue(const QString& champ, const QString& titreGrille)
{
    ColonneFenetre c{champ, QString(), GenreControle::Texte};
    c.lue = true;
    c.titreGrille = titreGrille;
    return c;
}

QString NomControle(const ColonneFenetre& colonne) { return QStringLiteral("Edit") + colonne.champ; }

// Names only the dependences with rows: counts 3, 0 and 1 give two parts joined by " et ", with
// the plural for 3 and the singular for 1.
QString TexteDependances(const DescriptionFenetre& description, const QList<int>& comptes)
{
    QStringList parties;
    // Stops at the shorter list, so a count without a dependence is ignored.
    for (int i = 0; i < comptes.size() && i < description.dependances.size(); ++i) {
        const Dependance& d = description.dependances.at(i);
        if (comptes.at(i) > 0) {
            parties << QStringLiteral("%1 %2").arg(comptes.at(i)).arg(comptes.at(i) == 1 ? d.singulier : d.pluriel);
        }
    }
    // Must precede takeLast(), which needs a non-empty list.
    if (parties.isEmpty()) {
        return {};
    }
    // The last part is set aside so that commas join the others: "a, b et c".
    QString liste = parties.takeLast();
    if (!parties.isEmpty()) {
        liste = parties.join(QStringLiteral(", ")) + QStringLiteral(" et ") + liste;
    }
    return QStringLiteral("Suppression impossible : %1 %2.").arg(liste, description.ceRecord);
}

}  // namespace velt::saisie
