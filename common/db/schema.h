#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velt::db {

class Connexion;

// One statement of a script, with the line it starts on (for error reports).
struct InstructionSql {
    QString texte;
    int ligne = 0;
};

// Splits a script as isql reads it: statements end with the current terminator,
// which "SET TERM x ;" changes (procedures and triggers are written between
// "SET TERM ^ ;" and "SET TERM ; ^"). Comments and quoted texts are respected.
std::vector<InstructionSql> DecoupeScript(const QString& script);

// Applies the ordered scripts of a folder to a database: creates the file when it
// does not exist, records each script applied in SP_VERSION_SCHEMA, and skips
// the scripts already recorded, so that running it again changes nothing.
class ApplicateurSchema {
public:
    using Journal = std::function<void(const QString&)>;

    explicit ApplicateurSchema(Journal journal = {});
    // Scripts "NNN_name.sql" of the folder, in name order; `demo` adds those of its
    // "demo" subfolder after them.
    static QStringList scripts(const QString& dossier, bool demo);

    // Returns false and leaves the message in erreur() on failure. A database this
    // call created is removed again when a script fails.
    bool applique(Connexion& connexion, const QString& emplacement, const QString& utilisateur,
                  const QString& motDePasse, const QStringList& fichiers);
    // Installs the report templates of a folder ("NAME.rtm") that the
    // database does not have yet: a template a site changed is kept.
    bool installeModeles(Connexion& connexion, const QString& dossier);
    QString erreur() const { return m_erreur; }
    int appliques() const { return m_appliques; }

private:
    Journal m_journal;
    QString m_erreur;
    int m_appliques = 0;
};

}  // namespace velt::db
