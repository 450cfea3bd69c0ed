#pragma once

#include "planning.h"

#include <map>

namespace velt::planning {

enum class TTypeAtelier { taAtelier, taSsT };

// The plant's board: its changeovers, move window, drop checks, grouping,
// locking and precedence warning.
// What grouping an order with the one before it came to.
enum class ResultatGroupe {
    NonApplicable,  // a started order, or one in the waiting zone
    Groupe,
    DejaGroupe,        // it or the one before is grouped already
    SansPrecedent,     // first on its line
    OutilsDifferents,  // not made with the same tool
    PrecedentDemarre,  // the one before is in production
};

// Which part of a split order an order is: 0 the order itself (or a part
// whose tag does not read), 1 "A1", 2 "A2".
inline int RangPartie(const TUnOfKTR& of)
{
    return of.CleOF >= 0 ? 0 : of.OperationGPAO == "A1" ? 1 : of.OperationGPAO == "A2" ? 2 : 0;
}

class TPlanningKTR : public TPlanning {
public:
    TTypeAtelier TypeAtelier = TTypeAtelier::taAtelier;
    bool VerrouillerOFs15jours = false;
    int VerrouillerNbJour = 14;
    int VerrouillerNbJourMaxi = 0;
    Instant Aujourdhui = 0;
    // Preparation minutes of each component family.
    std::map<int, int> TempsPreparationFamille;
    // The frame of each kind of order (1 test, 2 rework, 3 dispute, 4 customer
    // return, 5 trial), read from the kinds' table at each opening.
    std::uint32_t CouleurCadreType[6] = {kCouleurAucune, kCouleurAucune, kCouleurAucune,
                                         kCouleurAucune, kCouleurAucune, kCouleurAucune};
    // A standard order not yet planned, once on a line: grey until it is written.
    static constexpr std::uint32_t kCouleurCadreNonPlanifie = 8421504;

    std::uint32_t CouleurCadre(const TUnOF& of, bool deplace) const override;

    std::unique_ptr<TUneLigne> creeLigne() const override { return std::make_unique<TUneLigneKTR>(); }
    std::unique_ptr<TUnOF> creeOF() const override { return std::make_unique<TUnOfKTR>(); }
    Duree Preparation_(const TUneLigne& ligne, TUnOF& of, TUnOF* precedent) const override;
    void avantPlacement(TBaseOF& of) override;
    void ajusteGroupe(TBaseOF& of, Instant& debut) override;

    // The move window: true when the order may move (message shown when asked).
    bool FenetreDeplacement(const TUnOF& of, Instant debut, bool avecMessage) const;
    bool AccepteLigne(const TUnOfKTR& of, const TUneLigneKTR& ligne) const;
    // On drop: refuses (message) or asks about a locked order in the way.
    bool VerifieDepot(TUnOfKTR& of, int codeLigne, Instant x);
    // 0 allowed, or the message code of the refusal (texts through OnMessageErreur).
    bool PeutCommencerDeplacement(TUnOfKTR& of);

    ResultatGroupe GroupeAvecPrecedent(TUnOfKTR& of);
    void Degroupe(TUnOfKTR& of);
    void BasculeVerrouillage(TUnOfKTR& of);
    // The order that must come before this one (its predecessor, or the
    // previous operation of the same order number) and the one after it.
    std::pair<TUnOfKTR*, TUnOfKTR*> PrecedentSuivant(TUnOfKTR& of);
    // The warning when an order is placed before the one that must precede it; empty when none.
    std::string AvertissementPrecedence(TUnOfKTR& of);

    // Split: an order of the board and its parts "A1" and "A2", orders of the
    // board only (negative keys) until the planning is validated.
    struct Parties {
        TUnOfKTR* a1 = nullptr;
        TUnOfKTR* a2 = nullptr;
    };
    Parties PartiesDe(const TUnOfKTR& of);
    // The order a part was split from (itself for an order).
    TUnOfKTR* OrigineDe(TUnOfKTR& of);
    // A key no order of the board has, below all of them and below every
    // key the database gives (whose opposites a saved part carries).
    static constexpr int kClesFictives = -1000000000;
    int CleFictiveLibre();
    // The order keeps `q1`; its parts take `q2` and `q3`, made after it on its
    // line when missing, taken off the board at 0. One undo group.
    void Scinde(TUnOfKTR& of, double q1, double q2, double q3);

    // Group compaction: the anchor and the orders of its line that are not
    // closed and overlap [debut, fin), in line order.
    struct PlageRetassage {
        int cleAncre = 0;
        int ligne = -1;
        Instant debut = 0;
        Instant fin = 0;
        bool active() const { return cleAncre != 0; }
        bool contient(const TBaseOF& of) const;
    };
    // The range a group starts with: the anchor's line and middle.
    static PlageRetassage DebutRetassage(const TUnOF& ancre);
    std::vector<TUnOfKTR*> GroupeRetassage(const PlageRetassage& plage);
    // Each order of the group but the anchor onto its predecessor, in line
    // order, as one undo group; how many moved.
    int RetasseGroupe(const PlageRetassage& plage);

    // Link: `texte` names the order to make before `of` ("inconnu": no change,
    // empty: no link). The refusal's message, empty when done.
    std::string Lie(TUnOfKTR& of, const std::string& texte);
    // The number the link field shows: the predecessor's, "inconnu" when it
    // is not on the board, empty without one.
    std::string TexteLien(const TUnOfKTR& of);

private:
    std::string texteMessage(TUnOF* of, int code, const std::string& texte) const;
    bool m_dansGroupement = false;
};

}  // namespace velt::planning
