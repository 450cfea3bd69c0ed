#pragma once

#include "importation.h"

#include <QString>

#include <functional>

namespace velt::db {
class Connexion;
}

namespace velt::rapports {

// How an import ended.
struct IssueImport {
    enum class Fin {
        Faite,    // applied, or nothing to do (the file name is then kept)
        Annulee,  // the user declined: nothing written
        Refusee,  // a line or the file refused: nothing written; `message` says why
    };
    Fin fin = Fin::Refusee;
    QString message;  // the refusal, or what was said at the end
    int lignesAppliquees = 0;
};

// Runs a file through its procedure: the check pass from the last line to the
// first, the summary, then (when confirmed) the apply pass, all in a
// transaction of its own: a file is applied whole or not at all.
class Importateur {
public:
    Importateur(db::Connexion& connexion, GenreImport genre);

    // Asked with "Appliquer les modifications :\r\n" and the summary; false declines.
    std::function<bool(const QString&)> confirme;
    // Told when the import ends with nothing to apply ("Aucune donnée à modifier"...).
    std::function<void(const QString&)> informe;
    // Only the check pass (what would be done is told, nothing is asked nor written).
    bool verificationSeule = false;

    IssueImport importe(const QString& chemin);

private:
    db::Connexion& m_connexion;
    DefinitionImport m_definition;
};

}  // namespace velt::rapports
