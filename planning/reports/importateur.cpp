/*
 * Takes a fixed-width file through a stored procedure twice inside one write transaction. The
 * first pass runs from the last line to the first with flag 1 and fills a summary; the second runs
 * from the first line to the last with flag 0. A bit per line number carries the verdicts of the
 * first pass to the second, so both readers must number lines alike. Every return before the
 * commit leaves the transaction to roll back as its object goes out of scope. Size and
 * modification time are compared before the second pass and again before the commit.
 */
#include "importateur.h"

#include "core/dates.h"
#include "db/erreur.h"
#include "db/firebird.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <vector>

namespace velt::rapports {

namespace {

// The loop includes `entrees` itself, which adds one marker for the leading flag: 4 inputs give
// five markers.
QString appel(const DefinitionImport& d, int entrees)
{
    QStringList marques;
    for (int i = 0; i <= entrees; ++i) {
        marques << QStringLiteral("?");
    }
    return QStringLiteral("EXECUTE PROCEDURE %1(%2)").arg(d.procedure, marques.join(QStringLiteral(", ")));
}

// Must match the number of entries DecoupeLigne puts in `entrees` for the kind, since execute
// binds by that list's size while the statement has a fixed number of markers.
int nbEntrees(GenreImport genre)
{
    switch (genre) {
        case GenreImport::Composants:
            return 4;
        case GenreImport::ProduitsFinis:
            return 5;
        case GenreImport::OFs:
            return 13;
        case GenreImport::FormulePF:
        case GenreImport::FormuleSF:
            return 4;
    }
    return 0;
}

// One line through the procedure: its result.
int execute(db::Requete& r, int drapeau, const LigneImport& l)
{
    // The flag is 1 on the check pass and 0 on the apply pass; the line's inputs follow from index
    // 1.
    r.parametre(0, drapeau);
    for (int i = 0; i < l.entrees.size(); ++i) {
        const QVariant& v = l.entrees.at(i);
        // A date that could not be read is an invalid QVariant, not a QDate, so it skips the
        // conversion and is bound as it is.
        r.parametre(i + 1, v.typeId() == QMetaType::QDate ? QVariant(versDate(v.toDate())) : v);
    }
    r.execute();
    return r.valeur(0).toInt();
}

const QString kErreur = QStringLiteral("Erreur pendant l'importation :\r\n");

}  // namespace

// The definition is dereferenced unchecked: `genre` must be one of the five kinds
// DefinitionImportDe knows.
Importateur::Importateur(db::Connexion& connexion, GenreImport genre)
    : m_connexion(connexion), m_definition(*DefinitionImportDe(static_cast<int>(genre)))
{
}

IssueImport Importateur::importe(const QString& chemin)
{
    // Starts as Refusee with no line applied, so a refusal has just its message to fill in.
    IssueImport issue;
    QFile fichier(chemin);
    if (!fichier.exists()) {
        issue.message = QStringLiteral("Fichier introuvable");
        return issue;
    }
    if (!fichier.open(QIODevice::ReadOnly)) {
        issue.message = kErreur + fichier.errorString();
        return issue;
    }
    QString faute;
    // This first read also refuses overlong lines, NUL bytes and too many lines before a
    // transaction is opened.
    const auto nombre = CompteLignes(fichier, faute);
    if (!nombre) {
        issue.message = kErreur + faute;
        return issue;
    }
    if (*nombre == 0) {
        issue.message = QStringLiteral("Le fichier est vide");
        return issue;
    }
    // The file is read three times: it must be the same file each time.
    const QFileInfo lu(chemin);
    const qint64 taille = lu.size();
    const QDateTime modifie = lu.lastModified();
    const auto inchange = [&] {
        QFileInfo maintenant(chemin);
        maintenant.refresh();
        return maintenant.size() == taille && maintenant.lastModified() == modifie;
    };
    const QString change = QStringLiteral("Le fichier a changé pendant l'importation : rien n'a été importé");
    const GenreImport genre = m_definition.genre;
    // The lines the check pass drops, by number: one bit a line whatever its length.
    std::vector<bool> retiree(static_cast<std::size_t>(*nombre) + 1, false);
    // Lives outside the try so that the handler can name the line; 0 means no line was reached.
    qint64 numeroCourant = 0;
    try {
        // A row another station holds is a refusal said at once, not a wait behind an hourglass.
        db::Transaction t(m_connexion, db::Transaction::Acces::Ecriture, db::Transaction::Verrou::SansAttente);
        db::Requete r(t, appel(m_definition, nbEntrees(genre)));
        BilanImport bilan(genre);
        LecteurLignes arriere(fichier, LecteurLignes::Sens::Arriere, *nombre);
        QByteArray octets;
        qint64 numero = 0;
        while (arriere.suivante(octets, numero)) {
            // A number out of range means the line count has changed since the first read; it
            // would also index outside `retiree`.
            if (numero < 1 || numero > *nombre) {
                issue.message = change;
                return issue;
            }
            numeroCourant = numero;
            const LigneImport l = DecoupeLigne(genre, octets, static_cast<int>(numero));
            if (l.etat == LigneImport::Etat::Erreur) {
                issue.message = l.erreur;
                return issue;
            }
            if (l.etat == LigneImport::Etat::Ignoree) {
                retiree[static_cast<std::size_t>(numero)] = true;
                continue;
            }
            // A line enregistre answers false for is left out of the apply pass, such as a
            // component whose result is 0.
            retiree[static_cast<std::size_t>(numero)] = !bilan.enregistre(execute(r, 1, l), l);
        }
        // suivante returns false both at the end and on a failure; without this test a partial
        // check would pass for a whole one.
        if (!arriere.erreur().isEmpty()) {
            issue.message = kErreur + arriere.erreur();
            return issue;
        }
        bool rienAFaire = false;
        const QString resume = bilan.resume(rienAFaire);
        if (rienAFaire || verificationSeule) {
            if (informe) {
                informe(resume);
            }
            issue.fin = IssueImport::Fin::Faite;
            issue.message = resume;
            return issue;  // the check pass wrote nothing: rolled back with the transaction
        }
        // With no `confirme` set, the import ends as declined.
        if (!confirme || !confirme(QStringLiteral("Appliquer les modifications :\r\n") + resume)) {
            issue.fin = IssueImport::Fin::Annulee;
            return issue;
        }
        // Time may have passed while `confirme` waited for an answer, and the bits in `retiree`
        // hold only for the file that was checked.
        if (!inchange()) {
            issue.message = change;
            return issue;
        }
        BilanImport applique(genre);
        LecteurLignes avant(fichier, LecteurLignes::Sens::Avant);
        while (avant.suivante(octets, numero)) {
            if (numero < 1 || numero > *nombre) {
                issue.message = change;
                return issue;
            }
            if (retiree[static_cast<std::size_t>(numero)]) {
                continue;
            }
            numeroCourant = numero;
            const LigneImport l = DecoupeLigne(genre, octets, static_cast<int>(numero));
            if (l.etat == LigneImport::Etat::Erreur) {
                // The file changed under the import: nothing of it is kept.
                issue.message = l.erreur;
                return issue;
            }
            const int resultat = execute(r, 0, l);
            if (genre == GenreImport::OFs && resultat < 0) {
                // Checked as an order to make, refused once applied (the number twice in
                // the file): the file is not what the summary said, nothing of it stays.
                issue.message = QStringLiteral(
                                    "La ligne n°%1 : l'OF %2 n'a pas pu être créé (résultat %3), rien "
                                    "n'a été importé")
                                    .arg(numero)
                                    .arg(l.numero.trimmed())
                                    .arg(resultat);
                return issue;
            }
            applique.enregistre(resultat, l);
            ++issue.lignesAppliquees;
        }
        if (!avant.erreur().isEmpty()) {
            issue.message = kErreur + avant.erreur();
            return issue;
        }
        // Last look before the commit: a change made during the apply pass still discards
        // everything.
        if (!inchange()) {
            issue.message = change;
            issue.lignesAppliquees = 0;
            return issue;
        }
        // The request was opened on the transaction, so it is released before the commit.
        r.libere();
        t.valide();
        issue.fin = IssueImport::Fin::Faite;
        return issue;
    } catch (const db::ErreurBase& e) {
        // The transaction goes back with its object: the lines applied before are undone.
        issue.lignesAppliquees = 0;
        issue.message = kErreur +
                        (numeroCourant > 0 ? QStringLiteral("La ligne n°%1 : ").arg(numeroCourant) : QString()) +
                        e.message();
        return issue;
    }
}

}  // namespace velt::rapports
