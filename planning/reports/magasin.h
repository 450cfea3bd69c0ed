#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace velt::db {
class Connexion;
}

namespace velt::rapports {

// The report templates of the database (RB_ITEM), looked up by name, and
// their export to and import from a folder of "NAME.rtm" files.
class MagasinModeles {
public:
    explicit MagasinModeles(db::Connexion& connexion) : m_connexion(connexion) {}

    // The last non-empty template of that name; empty when there is none.
    QByteArray lit(const QString& nom);

    struct Bilan {
        int ecrits = 0;
        QStringList echecs;  // the files that could not be written or read
    };
    // Every template into the folder (created when missing).
    Bilan exporte(const QString& dossier);
    // Every "*.rtm" of the folder: a new name is inserted, a known one
    // updated, each file in a transaction of its own. `fichierLu` is told
    // each file's name.
    Bilan importe(const QString& dossier, const std::function<void(const QString&)>& fichierLu = {});

private:
    db::Connexion& m_connexion;
};

}  // namespace velt::rapports
