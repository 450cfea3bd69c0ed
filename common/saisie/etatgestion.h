#pragma once

#include <QFlags>
#include <QString>

#include <bitset>

namespace velt::saisie {

// The navigator's states, in the order the data windows know them.
enum class TTypeEtat { teGrise, teVide, teDeplacement, teModif, teAjout, teSuppression };
enum class TTypeAppliquer { taCancel, taDelete, taPost };
enum class TErreur { teAucune, tePost, teEdit, teDelete, teAutreCas };
enum class TDerniereAction { daBouton, daAucune, daAuto };

// The twelve buttons of the bar, left to right.
enum class Bouton {
    Premier,
    Precedent,
    Suivant,
    Dernier,
    Ajouter,
    Supprimer,
    Modifier,
    Dupliquer,
    Valider,
    Annuler,
    Rafraichir,
    Rechercher,
};
constexpr int kNbBoutons = 12;
using Boutons = std::bitset<kNbBoutons>;
inline bool contient(const Boutons& ensemble, Bouton b) { return ensemble.test(static_cast<std::size_t>(b)); }
inline void ajoute(Boutons& ensemble, Bouton b) { ensemble.set(static_cast<std::size_t>(b)); }

enum class TToucheVisible {
    tvFleches = 1,
    tvAjout = 2,
    tvModification = 4,
    tvSuppression = 8,
    tvDuplication = 16,
    tvValideAnnule = 32,
    tvRaffraichir = 64,
    tvRechercher = 128,
};
Q_DECLARE_FLAGS(TTouchesVisibles, TToucheVisible)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTouchesVisibles)
constexpr TTouchesVisibles::Int kTouchesParDefaut = 0x7F;  // all but the search

enum class TActionPossible { apAjout = 1, apModification = 2, apSuppression = 4 };
Q_DECLARE_FLAGS(TActionsPossibles, TActionPossible)
Q_DECLARE_OPERATORS_FOR_FLAGS(TActionsPossibles)

// What the buttons' enabling depends on besides the state.
struct ContexteBoutons {
    TTouchesVisibles touches = TTouchesVisibles::fromInt(kTouchesParDefaut);
    bool lectureSeule = false;
    bool tousGriserSiModif = true;
    bool debut = true;  // the dataset is at its first record
    bool fin = true;    // the dataset is at its last record
};

// The buttons a state enables, from the one table of the bar.
Boutons BoutonsActifs(TTypeEtat etat, const ContexteBoutons& contexte);
// The buttons shown at all (the visible keys).
Boutons BoutonsVisibles(TTouchesVisibles touches);

// Where an action leads from a state: the next state, or none when the action
// is not available there. `Selon` means the dataset decides (empty or not).
enum class Suite { Aucune, Vide, Deplacement, Modif, Ajout, Selon };
Suite SuiteAction(TTypeEtat etat, Bouton action);

QString NomEtat(TTypeEtat etat);
QString InfoBulle(Bouton b);
// The bar's widget names: the search button is the one the windows look for.
QString NomBouton(Bouton b);

}  // namespace velt::saisie
