/*
 * Calls a stored procedure through a statement built from the catalogue: setStoredProcName reads
 * the declaration, fills the parameter list and composes a SELECT or an EXECUTE PROCEDURE. The
 * caller then sets the inputs, and ExecProc binds them, runs the statement and copies the first
 * row into the outputs of the same list. The name must therefore be set first; setting it again
 * drops the list, its values and the prepared statement. Lookups by name or position throw
 * ErreurBase when nothing matches.
 */
#include "procedure.h"

#include <algorithm>

namespace velt::db {

namespace {
// Quoted as an identifier of dialect 3: only needed when the name is not plain upper case.
QString identifiant(const QString& nom)
{
    // A single lower-case letter is enough to quote the whole name: Calcul comes back as "Calcul",
    // while SP_CALCUL_2 is returned as it stands.
    for (const QChar c : nom) {
        if (!(c.isUpper() || c.isDigit() || c == u'_' || c == u'$')) {
            return u'"' + QString(nom).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
        }
    }
    return nom;
}
}  // namespace

TIBStoredProc_::TIBStoredProc_(Transaction& transaction) : m_transaction(transaction) {}

TIBStoredProc_::~TIBStoredProc_() = default;

void TIBStoredProc_::setStoredProcName(const QString& nom)
{
    m_nom = nom.trimmed();
    m_params.clear();
    m_requete.reset();
    m_prepare = false;
    Requete catalogue(
        m_transaction,
        QStringLiteral("SELECT RDB$PARAMETER_NAME,  RDB$PARAMETER_TYPE FROM RDB$PROCEDURE_PARAMETERS "
                       "WHERE RDB$PROCEDURE_NAME = :NOM ORDER BY RDB$PARAMETER_TYPE desc,RDB$PARAMETER_NUMBER;"));
    // The name travels as a bound value: a name never becomes part of the SQL text.
    catalogue.parametre(QStringLiteral("NOM"), m_nom);
    catalogue.execute();
    QString arguments;
    int sorties = 0;
    while (catalogue.suivant()) {
        Param p;
        p.nom = catalogue.valeur(0).toString().trimmed();
        if (catalogue.valeur(1).toInt() != 0) {
            p.direction = Direction::Sortie;
            ++sorties;
        } else {
            // Inputs A then B give (:"A", :"B" before the parenthesis closed below; with no input
            // the text stays empty and the call has no parentheses.
            arguments += (arguments.isEmpty() ? QStringLiteral("(:") : QStringLiteral(", :")) + u'"' + p.nom + u'"';
        }
        m_params.push_back(p);
    }
    catalogue.ferme();
    if (!arguments.isEmpty()) {
        arguments += u')';
    }
    m_texte = (sorties > 0 ? QStringLiteral("SELECT * FROM ") : QStringLiteral("EXECUTE PROCEDURE ")) +
              identifiant(m_nom) + arguments + u';';
}

TIBStoredProc_::Param& TIBStoredProc_::param(const QString& nom)
{
    for (Param& p : m_params) {
        if (p.nom.compare(nom, Qt::CaseInsensitive) == 0) {
            return p;
        }
    }
    throw ErreurBase(0, 0, QStringLiteral("%1 : paramètre inconnu %2").arg(m_nom, nom));
}

TIBStoredProc_::Param& TIBStoredProc_::entree(int index)
{
    int i = 0;
    for (Param& p : m_params) {
        // The counter moves only on an input, since && stops before i++ for an output: with S1,
        // E1, E2 in the list, entree(1) is E2.
        if (p.direction == Direction::Entree && i++ == index) {
            return p;
        }
    }
    throw ErreurBase(0, 0, QStringLiteral("%1 : pas d'entrée %2").arg(m_nom).arg(index));
}

const TIBStoredProc_::Param& TIBStoredProc_::sortie(int index) const
{
    int i = 0;
    for (const Param& p : m_params) {
        if (p.direction == Direction::Sortie && i++ == index) {
            return p;
        }
    }
    throw ErreurBase(0, 0, QStringLiteral("%1 : pas de sortie %2").arg(m_nom).arg(index));
}

void TIBStoredProc_::fermeCurseur()
{
    if (m_requete) {
        m_requete->ferme();
    }
}

int TIBStoredProc_::nbEntrees() const
{
    return static_cast<int>(std::count_if(m_params.begin(), m_params.end(),
                                          [](const Param& p) { return p.direction == Direction::Entree; }));
}

int TIBStoredProc_::nbSorties() const { return static_cast<int>(m_params.size()) - nbEntrees(); }

void TIBStoredProc_::ExecProc(bool fermerApres)
{
    const bool dejaPrepare = m_prepare;
    if (!m_prepare) {
        m_requete = std::make_unique<Requete>(m_transaction, m_texte);
        m_prepare = true;
    }
    for (const QString& nom : m_requete->nomsParametres()) {
        m_requete->parametre(nom, param(nom).valeur);
    }
    m_requete->execute();
    const bool ligne = m_requete->suivant();
    for (Param& p : m_params) {
        if (p.direction != Direction::Sortie) {
            continue;
        }
        // An output missing from the result's columns keeps its previous value. One that is
        // present becomes an empty QVariant when no row came back, with its type and scale still
        // filled in.
        const int index = m_requete->indexChamp(p.nom);
        if (index >= 0) {
            p.type = m_requete->champ(index).type;
            p.echelle = m_requete->champ(index).echelle;
            p.valeur = ligne ? m_requete->valeur(index) : QVariant();
        }
    }
    if (fermerApres) {
        m_requete->ferme();
        // Only a statement prepared by this very call is dropped; one kept by an earlier
        // ExecProc(false) is closed but stays prepared.
        if (!dejaPrepare) {
            m_requete.reset();
            m_prepare = false;
        }
    }
}

}  // namespace velt::db
