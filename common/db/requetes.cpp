/*
 * Rebuilds a window's SELECT by cutting its text at the WHERE and ORDER BY keywords, and opens or
 * rereads datasets. The text functions search for the keywords without parsing the SQL and return
 * a new string; ConstruitRequete leaves the condition to RemplaceWhere and adds the sort last.
 * OuvreSiBesoin and RafraichitSiPerime act on the dataset they are given and keep no state of
 * their own.
 */
#include "requetes.h"

#include "db/dataset.h"
#include "db/erreur.h"

namespace velt::db {

namespace {

qsizetype position(const QString& texte, QStringView motCle, qsizetype depuis = 0)
{
    return texte.indexOf(motCle, depuis, Qt::CaseInsensitive);
}

// Start of the ORDER BY part, or the end of the statement.
qsizetype debutOrdre(const QString& requete)
{
    const qsizetype p = position(requete, u"ORDER BY ");
    return p < 0 ? requete.size() : p;
}

QString combine(const QString& base, const QString& sup)
{
    const QString b = base.trimmed();
    const QString s = sup.trimmed();
    if (!b.isEmpty() && !s.isEmpty()) {
        // Each side keeps its own meaning: "(a) or (b)" must not bind to the AND.
        return u'(' + b + QStringLiteral(") AND (") + s + u')';
    }
    return b.isEmpty() ? s : b;
}

}  // namespace

QString ExtraitWhere(const QString& requete)
{
    const qsizetype where = position(requete, u"WHERE ");
    const qsizetype ordre = position(requete, u"ORDER BY ");
    if (where < 0 || ordre < 0 || ordre < where) {
        return {};
    }
    // The 6 skips "WHERE " itself: "SELECT * FROM T WHERE A=1 ORDER BY B" gives A=1.
    return requete.mid(where + 6, ordre - where - 6).trimmed();
}

QString RemplaceWhere(const QString& requete, const QString& conditionSup, const QString& conditionBase)
{
    const qsizetype ordre = debutOrdre(requete);
    const QString avant = requete.left(ordre).trimmed();
    const QString suite = ordre < requete.size() ? u' ' + requete.mid(ordre).trimmed() : QString();
    // The old condition is not kept: what must survive has to come in as conditionBase. With base
    // A=1 and extra C=2, "SELECT * FROM T WHERE A=1 ORDER BY B" becomes "SELECT * FROM T WHERE
    // (A=1) AND (C=2) ORDER BY B".
    const qsizetype where = position(avant, u"WHERE ");
    if (where >= 0) {
        const QString condition = combine(conditionBase, conditionSup);
        const QString tete = avant.left(where).trimmed();
        if (condition.isEmpty()) {
            return tete + suite;
        }
        return tete + QStringLiteral(" WHERE ") + condition + suite;
    }
    if (conditionSup.trimmed().isEmpty()) {
        return requete;
    }
    return avant + QStringLiteral(" WHERE ") + conditionSup.trimmed() + suite;
}

QString ConstruitRequete(const QString& requete, const QString& conditionSup, const QString& ordre,
                         const QString& conditionBase)
{
    QString resultat = RemplaceWhere(requete.left(debutOrdre(requete)).trimmed(), conditionSup, conditionBase);
    const QString o = ordre.trimmed();
    if (!o.isEmpty()) {
        if (o.left(10).contains(QStringLiteral("ORDER BY"), Qt::CaseInsensitive)) {
            resultat += u' ' + o;
        } else {
            resultat += QStringLiteral(" ORDER BY ") + o;
        }
    }
    return resultat;
}

void OuvreSiBesoin(DataSet& dataset, bool avance, const std::function<void(const QString&)>& erreur)
{
    const QString nom = dataset.objectName();
    // Tested before Active(), so a parameterised dataset without master is reported even when it
    // is already open.
    if (dataset.sourceMaitre() == nullptr && dataset.aParametres()) {
        erreur(QStringLiteral("Erreur dans OuvreSiBesoin(%1) : appel de la fonction avec une requête paramètrée.")
                   .arg(nom));
        return;
    }
    if (dataset.Active()) {
        return;
    }
    try {
        dataset.Open();
        if (avance && dataset.RecordCount() <= 6) {
            dataset.litPlus();
        }
    } catch (const std::exception& e) {
        // ErreurBase carries its text as a QString in message(); other exceptions offer only
        // what(), read here as UTF-8.
        const auto* base = dynamic_cast<const ErreurBase*>(&e);
        erreur(QStringLiteral("Erreur dans OuvreSiBesoin(%1) : %2")
                   .arg(nom, base != nullptr ? base->message() : QString::fromUtf8(e.what())));
    }
}

void RafraichitSiPerime(DataSet& dataset, bool /*forcer*/)
{
    if (!dataset.Active() || dataset.State() != DataSet::Etat::Consultation || dataset.FieldCount() == 0) {
        return;
    }
    // Name and value are copied before Close(), since Locate needs them after the reopening. Field
    // 0 must identify the record for the return to land on the same one.
    const QString premier = dataset.Field(0).nom;
    const QVariant valeur = dataset.valeur(0);
    dataset.Close();
    dataset.Open();
    dataset.Locate(premier, valeur);
}

}  // namespace velt::db
