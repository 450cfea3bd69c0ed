#pragma once

#include "core/dates.h"
#include "firebird.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace velt::db {

// The component through which the programs call the database's stored procedures:
// the caller names the procedure, sets its inputs by name and reads its outputs
// by name. The call statement is built from the procedure's declaration in the
// catalogue, so that a procedure with outputs runs as a selectable procedure.
class TIBStoredProc_ {
public:
    enum class Direction { Entree, Sortie };
    struct Param {
        QString nom;
        Direction direction = Direction::Entree;
        TypeSql type = TypeSql::Null;
        int echelle = 0;
        QVariant valeur;
        // Dates come out as days (TDateTime): this is the way to a QDateTime.
        QDateTime dateHeure() const { return DateHeureDe(valeur); }
    };

    explicit TIBStoredProc_(Transaction& transaction);
    ~TIBStoredProc_();

    // Reads the parameters from the catalogue and builds the statement.
    void setStoredProcName(const QString& nom);
    QString StoredProcName() const { return m_nom; }
    QString texteInstruction() const { return m_texte; }

    std::vector<Param>& Params() { return m_params; }
    Param& param(const QString& nom);
    // Input by position among the inputs (declaration order).
    Param& entree(int index);
    // Output by position among the outputs (declaration order).
    const Param& sortie(int index) const;
    QVariant valeur(const QString& nom) { return param(nom).valeur; }
    void setValeur(const QString& nom, const QVariant& valeur) { param(nom).valeur = valeur; }

    // Runs the procedure and fills the outputs from the first row. Without
    // `fermerApres` the statement stays prepared for the next call; close its
    // cursor (fermeCurseur) before the transaction ends.
    void ExecProc(bool fermerApres = true);
    void fermeCurseur();
    int nbEntrees() const;
    int nbSorties() const;

private:
    Transaction& m_transaction;
    QString m_nom;
    QString m_texte;
    std::vector<Param> m_params;
    std::unique_ptr<Requete> m_requete;
    bool m_prepare = false;
};

}  // namespace velt::db
