/*
 * Turns a template and a print request into pages on a printer or PDF writer, and feeds the report
 * its rows from the database. RapportPrepare reads the template and settles its queries, then
 * appliqueRecherches() adds the search conditions and returns the parameters they need. DonneesSql
 * takes that model and those parameters, opens the main query when first needed and hands out its
 * rows one by one. ImprimePages draws the finished pages in turn.
 */
#include "impressionrapport.h"

#include "core/dates.h"
#include "db/firebird.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <QRegularExpression>

namespace velt::rapports {

// A null field gives an invalid QVariant whatever its type. Only trailing spaces are cut from a
// text: "AB  " gives "AB", while leading spaces stay.
QVariant ValeurRapport(const db::Requete& requete, int index)
{
    if (requete.estNul(index)) {
        return {};
    }
    const QVariant v = requete.valeur(index);
    switch (requete.champ(index).type) {
        case db::TypeSql::Date:
            return QDateTime(depuisDate(v.toDouble()), QTime(0, 0));
        case db::TypeSql::Horodatage:
            return depuisDateTime(v.toDouble());
        case db::TypeSql::Heure:
            // A time of day on the days' origin, so that FormatDate writes it.
            return depuisDateTime(v.toDouble());
        case db::TypeSql::Texte: {
            QString t = v.toString();
            while (t.endsWith(u' ')) {
                t.chop(1);
            }
            return t;
        }
        default:
            return v;
    }
}

// The model is held by reference and its SQL is read when the query opens, whereas the parameters
// are copied here: the search conditions must be in place before this object is made. The
// connection and the model must outlive it.
DonneesSql::DonneesSql(db::Connexion& connexion, const ModeleRapport& modele,
                       const QHash<QString, QVariant>& parametres)
    : m_connexion(connexion), m_modele(modele), m_parametres(parametres)
{
}

DonneesSql::~DonneesSql() = default;

// Does its work once. The test of m_fin matters after the last row, when m_principale is null
// again: without it a later call would run the query a second time.
void DonneesSql::ouvre()
{
    if (m_principale || m_fin) {
        return;
    }
    const VueDonnees* v = m_modele.vuePrincipale();
    if (v == nullptr || v->sql.trimmed().isEmpty()) {
        throw ErreurRapport(QStringLiteral("Le modèle n'a pas de requête principale"));
    }
    m_transaction = std::make_unique<db::Transaction>(m_connexion, db::Transaction::Acces::Lecture,
                                                      db::Transaction::Verrou::SansAttente);
    m_principale = std::make_unique<db::Requete>(*m_transaction, v->sql);
    for (auto p = m_parametres.cbegin(); p != m_parametres.cend(); ++p) {
        m_principale->parametre(p.key(), p.value());
    }
    m_principale->execute();
    // Kept in upper case because the layout looks fields up by their upper-case names; the list
    // outlives the cursor.
    for (int i = 0; i < m_principale->nbChamps(); ++i) {
        m_champs << m_principale->champ(i).nom.toUpper();
    }
}

QStringList DonneesSql::champsPrincipaux()
{
    ouvre();
    return m_champs;
}

bool DonneesSql::lignePrincipale(QVariantList& ligne)
{
    ouvre();
    if (m_fin) {
        return false;
    }
    if (!m_principale->suivant()) {
        // The last row read: the cursor and its transaction go at once, so that a
        // preview left open holds nothing of the database.
        m_fin = true;
        // The query was made on the transaction, so it goes before the transaction is committed
        // and released.
        m_principale.reset();
        m_transaction->valide();
        m_transaction.reset();
        return false;
    }
    ligne.clear();
    ligne.reserve(m_principale->nbChamps());
    for (int i = 0; i < m_principale->nbChamps(); ++i) {
        ligne.append(ValeurRapport(*m_principale, i));
    }
    return true;
}

// A view is read at its first use, then served from m_vues under its upper-case name. The rows sit
// behind a unique_ptr, so the reference returned stays good while other views are added.
const TableLignes& DonneesSql::vue(const QString& nom)
{
    const QString cle = nom.toUpper();
    auto deja = m_vues.find(cle);
    if (deja != m_vues.end()) {
        return *deja->second;
    }
    const VueDonnees* v = nullptr;
    for (const VueDonnees& x : m_modele.vues) {
        if (x.nom.compare(nom, Qt::CaseInsensitive) == 0) {
            v = &x;
        }
    }
    if (v == nullptr) {
        throw ErreurRapport(QStringLiteral("Vue de données inconnue : %1").arg(nom));
    }
    // The main query's parameters are not bound here: a secondary view's SQL must stand on its
    // own.
    TableLignes t = LitTable(m_connexion, v->sql, true);
    for (QString& c : t.champs) {
        c = c.toUpper();
    }
    return *m_vues.emplace(cle, std::make_unique<TableLignes>(std::move(t))).first->second;
}

// colonnes holds the query's indexes of the fields kept, so that names, types and values stay
// aligned: if garde refuses the second of three fields, colonnes is 0 and 2 and each row has two
// values. Without avecLignes the query is executed but no row is fetched.
TableLignes LitTable(db::Connexion& connexion, const QString& sql, bool avecLignes,
                     const std::function<bool(db::TypeSql)>& garde, QList<db::TypeSql>* types)
{
    TableLignes t;
    db::Transaction tr(connexion, db::Transaction::Acces::Lecture, db::Transaction::Verrou::SansAttente);
    db::Requete r(tr, sql);
    r.execute();
    QList<int> colonnes;
    for (int i = 0; i < r.nbChamps(); ++i) {
        if (garde && !garde(r.champ(i).type)) {
            continue;
        }
        colonnes << i;
        t.champs << r.champ(i).nom;
        if (types != nullptr) {
            *types << r.champ(i).type;
        }
    }
    while (avecLignes && r.suivant()) {
        QVariantList l;
        l.reserve(colonnes.size());
        for (int i : std::as_const(colonnes)) {
            l.append(ValeurRapport(r, i));
        }
        t.lignes.append(l);
    }
    r.ferme();
    tr.valide();
    return t;
}

namespace {

// Where the statement's own keywords start: outside parentheses and quoted
// texts (a sub-query's WHERE is its own).
struct Clauses {
    qsizetype where = -1;
    qsizetype ordre = -1;
    bool regroupe = false;  // GROUP BY, HAVING, UNION, ROWS, PLAN: a condition cannot simply be added
};

// Reads the statement once, character by character. Within quotes nothing counts until the same
// quote returns; a doubled quote closes and reopens the text, which comes to the same. In "WHERE A
// IN (SELECT B FROM T WHERE C=1)" only the first WHERE is at depth zero and is kept.
Clauses clausesDe(const QString& sql)
{
    Clauses c;
    int profondeur = 0;
    QChar guillemet;
    // Matches a whole word in any case: a letter, digit or underscore on either side refuses it,
    // so ORDERS is not ORDER.
    const auto motA = [&](qsizetype i, QStringView mot) {
        if (i > 0 && (sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == u'_')) {
            return false;
        }
        if (sql.mid(i, mot.size()).compare(mot, Qt::CaseInsensitive) != 0) {
            return false;
        }
        const qsizetype fin = i + mot.size();
        return fin >= sql.size() || !(sql.at(fin).isLetterOrNumber() || sql.at(fin) == u'_');
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar x = sql.at(i);
        if (!guillemet.isNull()) {
            if (x == guillemet) {
                guillemet = QChar();
            }
            continue;
        }
        if (x == u'\'' || x == u'"') {
            guillemet = x;
        } else if (x == u'(') {
            ++profondeur;
        } else if (x == u')') {
            --profondeur;
        } else if (profondeur == 0) {
            if (motA(i, u"WHERE") && c.where < 0) {
                c.where = i;
            } else if (motA(i, u"ORDER")) {
                const QString suite = sql.mid(i + 5, 20).trimmed();
                if (suite.startsWith(QStringLiteral("BY"), Qt::CaseInsensitive)) {
                    c.ordre = i;
                }
            } else if (motA(i, u"GROUP") || motA(i, u"HAVING") || motA(i, u"UNION") || motA(i, u"ROWS") ||
                       motA(i, u"PLAN")) {
                c.regroupe = true;
            }
        }
    }
    return c;
}

}  // namespace

// An existing WHERE is put in parentheses, or its OR would let rows past the new condition:
// "SELECT A FROM T WHERE X=1 OR Y=2 ORDER BY A" with "Z=3" becomes "SELECT A FROM T WHERE (X=1 OR
// Y=2) AND (Z=3) ORDER BY A". A blank condition leaves the query unchanged.
QString AjouteCondition(const QString& sql, const QString& condition)
{
    if (condition.trimmed().isEmpty()) {
        return sql;
    }
    const Clauses c = clausesDe(sql);
    const qsizetype fin = c.ordre >= 0 ? c.ordre : sql.size();
    const QString tete = sql.left(fin).trimmed();
    const QString suite = fin < sql.size() ? u' ' + sql.mid(fin).trimmed() : QString();
    if (c.regroupe) {
        // A grouped or united statement is filtered as a whole; its order
        // then names the columns without their tables' aliases.
        static const QRegularExpression alias(QStringLiteral("\\b[A-Za-z_][A-Za-z0-9_]*\\."));
        QString ordre = suite;
        ordre.remove(alias);
        return QStringLiteral("SELECT * FROM (") + tete + QStringLiteral(") Q WHERE ") + condition + ordre;
    }
    if (c.where < 0 || c.where >= fin) {
        return tete + QStringLiteral(" WHERE ") + condition + suite;
    }
    const QString existante = tete.mid(c.where + 5).trimmed();
    return tete.left(c.where).trimmed() + QStringLiteral(" WHERE (") + existante + QStringLiteral(") AND (") +
           condition + u')' + suite;
}

// Without a rewriter the bytes come back untouched. With one, it sees lines without their ends,
// and the text is joined again with LF alone even where it had CR LF.
QByteArray ReecritModele(const QByteArray& modele, const std::function<void(QStringList&)>& reecrit)
{
    if (!reecrit) {
        return modele;
    }
    QStringList lignes = QString::fromUtf8(modele).split(u'\n');
    for (QString& l : lignes) {
        if (l.endsWith(u'\r')) {
            l.chop(1);
        }
    }
    reecrit(lignes);
    return lignes.join(u'\n').toUtf8();
}

// The template is rewritten before it is parsed, so the rewriter can change whatever LitModele
// reads. A replacement SQL wins over the condition, which is then ignored.
RapportPrepare::RapportPrepare(const QByteArray& modele, const DemandeRapport& demande)
{
    m_modele = LitModele(QString::fromUtf8(ReecritModele(modele, demande.reecrit)));
    if (m_modele.vues.empty()) {
        throw ErreurRapport(QStringLiteral("Le modèle n'a pas de vue de données"));
    }
    VueDonnees& principale = m_modele.vues.front();
    if (!demande.sql.trimmed().isEmpty()) {
        principale.sql = demande.sql;
    } else if (!demande.condition.trimmed().isEmpty()) {
        principale.sql = AjouteCondition(principale.sql, demande.condition);
    }
    if (demande.secondaires.size() > 6) {
        throw ErreurRapport(QStringLiteral("Six requêtes secondaires au plus"));
    }
    for (const auto& [nom, sql] : demande.secondaires) {
        VueDonnees* v = m_modele.vue(nom);
        if (v == nullptr) {
            throw ErreurRapport(QStringLiteral("Vue de données inconnue : %1").arg(nom));
        }
        v->sql = sql;
    }
    for (const ChampRecherche& c : m_modele.recherches) {
        if (!demande.champRecherche.isEmpty() && c.champ.compare(demande.champRecherche, Qt::CaseInsensitive) == 0) {
            m_donnee = Recherche{c, demande.valeurRecherche.toString()};
        } else {
            m_aDemander.push_back(Recherche{c, {}});
        }
    }
}

// Call it once, after the user's values are typed in: it changes the main query in place, and a
// second call would add the conditions again. A blank field gives neither condition nor parameter.
QHash<QString, QVariant> RapportPrepare::appliqueRecherches()
{
    QHash<QString, QVariant> valeurs;
    QStringList conditions;
    std::vector<Recherche> toutes = m_aDemander;
    if (m_donnee) {
        toutes.insert(toutes.begin(), *m_donnee);
    }
    for (const Recherche& r : toutes) {
        if (r.valeur.trimmed().isEmpty()) {
            continue;
        }
        // Numbered by the values bound so far: after a blank first field, "12" and "AB" become
        // RECHERCHE0 and RECHERCHE1, with no gap or duplicate.
        const QString nom = QStringLiteral("RECHERCHE%1").arg(valeurs.size());
        QVariant v = r.valeur.trimmed();
        if (r.champ.operateur == u"like") {
            QString t = v.toString();
            // A text without wildcards is searched as a beginning: "AB" becomes "AB%", while "%AB"
            // or "A_B" is kept as typed.
            if (!t.contains(u'%') && !t.contains(u'_')) {
                t += u'%';
            }
            v = t;
            // A text compared as typed, whatever its case.
            conditions << QStringLiteral("UPPER(%1) LIKE UPPER(:%2)").arg(r.champ.champ, nom);
        } else {
            conditions << QStringLiteral("%1 %2 :%3").arg(r.champ.champ, r.champ.operateur, nom);
        }
        valeurs.insert(nom, v);
    }
    if (!conditions.isEmpty()) {
        VueDonnees& principale = m_modele.vues.front();
        principale.sql = AjouteCondition(principale.sql, conditions.join(QStringLiteral(" AND ")));
    }
    return valeurs;
}

// annule is asked once a page is laid out but before it is drawn, so the page in hand when the
// user stops is not counted. The painter opens the device at the first page only: a report stopped
// before that leaves the output untouched.
int ImprimePages(MiseEnPage& mise, QPagedPaintDevice& sortie, const std::function<bool()>& annule)
{
    QPainter p;
    PageRapport page;
    int n = 0;
    while (mise.pageSuivante(page)) {
        if (annule && annule()) {
            break;
        }
        if (n == 0) {
            if (!p.begin(&sortie)) {
                throw ErreurRapport(QStringLiteral("Impossible d'écrire sur l'imprimante"));
            }
        } else if (!sortie.newPage()) {
            throw ErreurRapport(QStringLiteral("Impossible d'ajouter une page"));
        }
        const QRectF cible(QPointF(0, 0), QSizeF(sortie.width(), sortie.height()));
        DessinePage(p, page, mise.taillePage(), cible);
        ++n;
    }
    if (p.isActive()) {
        p.end();
    }
    return n;
}

}  // namespace velt::rapports
