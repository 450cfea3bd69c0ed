/*
 * Builds the SQL text of the reports as selects from stored procedures, without running it.
 * ConstruitRapportDates turns the dates, group, machine and reference choice into argument lists
 * and has appel join them into a call; ConstruitBilanOF does the like for one order, with three
 * procedures. Values are written into the text itself, so dates and typed texts must pass through
 * DateSQL and TexteSQL first.
 */
#include "requetesrapports.h"

#include <QStringList>

namespace velt::rapports {

// MM is the month; lowercase mm would give minutes. 1 March 2024 becomes '2024/03/01'.
QString DateSQL(const QDate& date) { return u'\'' + date.toString(QStringLiteral("yyyy/MM/dd")) + u'\''; }

// The text l'OF becomes 'l''OF'. The copy is needed because replace changes the string in place.
QString TexteSQL(const QString& texte)
{
    QString t = texte;
    return u'\'' + t.replace(u'\'', QStringLiteral("''")) + u'\'';
}

namespace {

// null goes unquoted, as the SQL keyword and not a text.
QString valeur(const std::optional<int>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// start, end, group, machine
QStringList communs(const ParametresRapportDates& p)
{
    return {DateSQL(p.debut), DateSQL(p.fin), valeur(p.groupe), valeur(p.poste)};
}

// The article's or material's pair: (null, null), (key, null) or (null, 'prefix').
QStringList reference(const ParametresRapportDates& p)
{
    // Un without a key yields (null, null), the same as Tous.
    switch (p.choix) {
        case ChoixReference::Un:
            return {valeur(p.reference), QStringLiteral("null")};
        case ChoixReference::Prefixe:
            return {QStringLiteral("null"), TexteSQL(p.prefixe)};
        case ChoixReference::Tous:
            break;
    }
    return {QStringLiteral("null"), QStringLiteral("null")};
}

// Arguments are joined as they stand and passed by position, so they must be SQL already and in
// the procedure's order.
QString appel(const QString& procedure, const QStringList& arguments)
{
    return QStringLiteral("select * from ") + procedure + u'(' + arguments.join(u',') + u')';
}

}  // namespace

RequeteRapport ConstruitRapportDates(GenreRapportDates genre, const ParametresRapportDates& p)
{
    RequeteRapport r;
    const QStringList c = communs(p);
    switch (genre) {
        case GenreRapportDates::BilanEtats:
            r.nom = QStringLiteral("Bilan etats");
            r.sql = appel(QStringLiteral("SP_RAPPORT_ETAT_MACHINE"), c) + QStringLiteral(" order by c_etat_poste");
            r.vue = QStringLiteral("SP_BILAN");
            // Seven arguments, as for BilanProduction: the four common ones, the reference pair,
            // here null, and a last number that differs between the two reports. The leading
            // spaces mean nothing to SQL.
            r.secondaire =
                appel(QStringLiteral("SP_RAPPORT_BILAN_PROD_RECAP"),
                      c + QStringList{QStringLiteral(" null"), QStringLiteral(" null"), QStringLiteral(" 0")});
            break;
        case GenreRapportDates::OFsTermines:
            r.nom = QStringLiteral("OFs termines");
            r.sql = appel(QStringLiteral("SP_RAPPORT_OFS_TERMINES"), c) + QStringLiteral(" order by lib_poste, dhd_of");
            break;
        case GenreRapportDates::BilanProduction:
            r.nom = QStringLiteral("Bilan production");
            r.sql = appel(QStringLiteral("SP_RAPPORT_BILAN_PROD"), c + reference(p)) +
                    QStringLiteral(" order by lib_poste, dhd_of");
            r.vue = QStringLiteral("SP_BILAN");
            r.secondaire = appel(QStringLiteral("SP_RAPPORT_BILAN_PROD_RECAP"),
                                 c + reference(p) + QStringList{QStringLiteral(" 1")});
            break;
        case GenreRapportDates::ListeEvenements:
            r.nom = QStringLiteral("Liste evenements");
            r.sql = appel(QStringLiteral("SP_RAPPORT_EVENEMENTS"), c) +
                    QStringLiteral(" order by lib_poste, dhd_evt_poste");
            break;
        case GenreRapportDates::BilanMatiere:
            r.nom = QStringLiteral("Bilan matiere");
            r.sql = appel(QStringLiteral("SP_RAPPORT_BILAN_MATIERE"), c + reference(p)) +
                    QStringLiteral(" order by ref_matiere, dhd_of");
            break;
    }
    return r;
}

// One argument list, such as ('A12', -1), serves all three queries, and the braces fill
// RequetesBilanOF by position.
RequetesBilanOF ConstruitBilanOF(const QString& numero, int operation)
{
    const QString arguments = u'(' + TexteSQL(numero) + QStringLiteral(", ") + QString::number(operation) + u')';
    return {QStringLiteral("select * from SP_RAPPORT_BILAN_OF") + arguments,
            QStringLiteral("select * from SP_RAPPORT_BILAN_OF_EVT_POSTE") + arguments,
            QStringLiteral("select * from SP_RAPPORT_BILAN_OF_COMP") + arguments};
}

}  // namespace velt::rapports
