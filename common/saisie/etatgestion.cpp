/*
 * Decides which buttons of the bar are shown and which are enabled. A constant table gives, for a
 * state and a button, where the action leads; BoutonsActifs starts from it, then applies the
 * dataset's position, the read-only flag and the visible keys. Nothing is stored here: the caller
 * passes the state and its context and gets a fresh set back. The texts and widget names of the
 * buttons are looked up here too.
 */
#include "saisie/etatgestion.h"

namespace velt::saisie {

namespace {

using enum Bouton;

// The bar's one table: for each state, the actions it offers and where each
// leads. Navigation rows are filtered afterwards by the dataset's position.
struct LigneEtat {
    TTypeEtat etat;
    Suite premier, precedent, suivant, dernier;
    Suite ajouter, supprimer, modifier, dupliquer;
    Suite valider, annuler, rafraichir, rechercher;
};

constexpr Suite N = Suite::Aucune;
constexpr Suite D = Suite::Deplacement;
// An action marked S is offered, but its next state depends on the dataset. For enabling a button,
// what counts is that the cell differs from N.
constexpr Suite S = Suite::Selon;

// clang-format off
constexpr LigneEtat kTable[] = {
    //  state                       first prev next last   add          delete modify       dup          valid annul refresh search
    {TTypeEtat::teGrise,            N,    N,   N,   N,     N,           N,     N,           N,           N,    N,    N,      N},
    {TTypeEtat::teVide,             N,    N,   N,   N,     Suite::Ajout, N,    N,           N,           N,    N,    S,      Suite::Vide},
    {TTypeEtat::teDeplacement,      D,    D,   D,   D,     Suite::Ajout, S,    Suite::Modif, Suite::Ajout, N,   N,    S,      D},
    {TTypeEtat::teModif,            N,    N,   N,   N,     N,           N,     N,           N,           D,    D,    N,      N},
    {TTypeEtat::teAjout,            N,    N,   N,   N,     N,           N,     N,           N,           D,    S,    N,      N},
    {TTypeEtat::teSuppression,      N,    N,   N,   N,     N,           N,     N,           N,           N,    N,    N,      N},
};
// clang-format on

const LigneEtat& ligne(TTypeEtat etat)
{
    // The row is found by its state and not by its index, so the order of the table is free except
    // for the first row.
    for (const LigneEtat& l : kTable) {
        if (l.etat == etat) {
            return l;
        }
    }
    // A state without a row gets the first one, teGrise, which offers no action. Keep that row
    // first.
    return kTable[0];
}

Suite colonne(const LigneEtat& l, Bouton b)
{
    switch (b) {
        case Premier:
            return l.premier;
        case Precedent:
            return l.precedent;
        case Suivant:
            return l.suivant;
        case Dernier:
            return l.dernier;
        case Ajouter:
            return l.ajouter;
        case Supprimer:
            return l.supprimer;
        case Modifier:
            return l.modifier;
        case Dupliquer:
            return l.dupliquer;
        case Valider:
            return l.valider;
        case Annuler:
            return l.annuler;
        case Rafraichir:
            return l.rafraichir;
        case Rechercher:
            return l.rechercher;
    }
    return Suite::Aucune;
}

// The visible key that shows each button.
TToucheVisible touche(Bouton b)
{
    // Some buttons share a key: the four arrows go together, and so do Valider and Annuler.
    // Showing or hiding tvFleches therefore acts on four buttons at once.
    switch (b) {
        case Premier:
        case Precedent:
        case Suivant:
        case Dernier:
            return TToucheVisible::tvFleches;
        case Ajouter:
            return TToucheVisible::tvAjout;
        case Supprimer:
            return TToucheVisible::tvSuppression;
        case Modifier:
            return TToucheVisible::tvModification;
        case Dupliquer:
            return TToucheVisible::tvDuplication;
        case Valider:
        case Annuler:
            return TToucheVisible::tvValideAnnule;
        case Rafraichir:
            return TToucheVisible::tvRaffraichir;
        case Rechercher:
            return TToucheVisible::tvRechercher;
    }
    return TToucheVisible::tvFleches;
}

bool ecrit(Bouton b)
{
    // Valider and Annuler count as writing, so a read-only bar disables them along with the
    // buttons that start a change.
    return b == Ajouter || b == Supprimer || b == Modifier || b == Dupliquer || b == Valider || b == Annuler;
}

bool navigation(Bouton b) { return b == Premier || b == Precedent || b == Suivant || b == Dernier; }

}  // namespace

Suite SuiteAction(TTypeEtat etat, Bouton action) { return colonne(ligne(etat), action); }

Boutons BoutonsVisibles(TTouchesVisibles touches)
{
    Boutons visibles;
    for (int i = 0; i < kNbBoutons; ++i) {
        const auto b = static_cast<Bouton>(i);
        if (touches.testFlag(touche(b))) {
            ajoute(visibles, b);
        }
    }
    return visibles;
}

// The table gives the first answer, and the tests below can withdraw it. For the arrows they
// replace it, because the table knows neither the position nor the choice to allow moves while
// editing.
Boutons BoutonsActifs(TTypeEtat etat, const ContexteBoutons& c)
{
    const bool edition = etat == TTypeEtat::teModif || etat == TTypeEtat::teAjout;
    Boutons actifs;
    for (int i = 0; i < kNbBoutons; ++i) {
        const auto b = static_cast<Bouton>(i);
        bool actif = SuiteAction(etat, b) != Suite::Aucune;
        if (navigation(b)) {
            // Moving while editing would post the record behind the user's back,
            // unless the window asked for it.
            const bool permis = edition ? !c.tousGriserSiModif : etat == TTypeEtat::teDeplacement;
            // On the first of three records debut is true and fin false, so Premier and Precedent
            // are off while Suivant and Dernier are on. With a single record both are true and the
            // four arrows are off.
            const bool cote = (b == Premier || b == Precedent) ? !c.debut : !c.fin;
            // This overwrites the table's answer: teModif has N for the arrows, yet they are
            // enabled when tousGriserSiModif is false.
            actif = permis && cote;
        }
        if (ecrit(b) && c.lectureSeule) {
            actif = false;
        }
        // A button whose key is absent is disabled too, so it cannot be triggered while hidden.
        // Valider and Annuler are exempt, which lets an edit be ended on a bar that does not show
        // them; the arrows are exempt as well.
        if (b != Valider && b != Annuler && !navigation(b) && !c.touches.testFlag(touche(b))) {
            actif = false;
        }
        if (actif) {
            ajoute(actifs, b);
        }
    }
    return actifs;
}

QString NomEtat(TTypeEtat etat)
{
    switch (etat) {
        case TTypeEtat::teGrise:
            return QStringLiteral("teGrise");
        case TTypeEtat::teVide:
            return QStringLiteral("teVide");
        case TTypeEtat::teDeplacement:
            return QStringLiteral("teDeplacement");
        case TTypeEtat::teModif:
            return QStringLiteral("teModif");
        case TTypeEtat::teAjout:
            return QStringLiteral("teAjout");
        case TTypeEtat::teSuppression:
            return QStringLiteral("teSuppression");
    }
    return {};
}

QString InfoBulle(Bouton b)
{
    switch (b) {
        case Premier:
            return QStringLiteral("Premier enregistrement");
        case Precedent:
            return QStringLiteral("Enregistrement précédent");
        case Suivant:
            return QStringLiteral("Enregistrement suivant");
        case Dernier:
            return QStringLiteral("Dernier enregistrement");
        case Ajouter:
            return QStringLiteral("Ajouter");
        case Supprimer:
            return QStringLiteral("Supprimer l'enregistrement");
        case Modifier:
            return QStringLiteral("Modifier l'enregistrement");
        case Dupliquer:
            return QStringLiteral("Dupliquer l'enregistrement");
        case Valider:
            return QStringLiteral("Valider les modifications");
        case Annuler:
            return QStringLiteral("Annuler les modifications");
        case Rafraichir:
            return QStringLiteral("Raffaichir l'écran");
        case Rechercher:
            return QStringLiteral("Faire une requête pour rechercher des enregistrement");
    }
    return {};
}

QString NomBouton(Bouton b)
{
    // The names are indexed by the value of Bouton, so both lists must keep the same order and
    // length.
    static const char* const noms[kNbBoutons] = {"BTNPREMIER", "BTNPRECEDENT", "BTNSUIVANT",    "BTNDERNIER",
                                                 "BTNAJOUTER", "BTNSUPPRIMER", "BTNMODIFIER",   "BTNDUPLIQUER",
                                                 "BTNVALIDER", "BTNANNULER",   "BTNRAFRAICHIR", "BTNRECHERCHER"};
    return QString::fromLatin1(noms[static_cast<int>(b)]);
}

}  // namespace velt::saisie
