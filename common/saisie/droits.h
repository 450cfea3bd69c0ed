#pragma once

#include <QHash>
#include <QString>

#include <functional>

namespace velt::db {
class Connexion;
}

namespace velt::saisie {

class TDBGestion2;

// The bits of a window's rights for a user.
enum class Droit : int {
    Ouvrir = 1,
    Ajouter = 2,
    Modifier = 4,
    Supprimer = 8,
    Imprimer = 16,
    ModifierSeul = 32,  // modify alone: implies Modifier
};
inline bool aDroit(int droits, Droit d) { return (droits & static_cast<int>(d)) != 0; }

// The rights of the connected user, window by window, as the data module reads
// them at start. A window missing from the table is asked of the callback once.
class TDroitsFenetres {
public:
    using RappelInconnue = std::function<int(const QString& fenetre)>;

    // Reads every (window, flags) row of the query (the rights view by default).
    void ChargeDroits(db::Connexion& connexion, const RappelInconnue& rappel,
                      const QString& requete = QStringLiteral("SELECT FENETRE, DROITS FROM SP_DROITS_FENETRES"));
    void ChargeDroits(const QList<QPair<QString, int>>& lignes, const RappelInconnue& rappel);
    // The window's flags, modulo 64, bit 5 adding bit 2.
    int DroitsFenetre(const QString& fenetre);
    // Applies the rights to the bar (nothing while it edits) and returns the open
    // right; `impression` is told whether the window's print buttons may be used.
    bool AppliqueDroits(const QString& fenetre, TDBGestion2* gestion, const std::function<void(bool)>& impression);

    static int Normalise(int droits);

private:
    QHash<QString, int> m_droits;
    RappelInconnue m_rappel;
};

}  // namespace velt::saisie
