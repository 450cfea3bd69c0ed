/*
 * Holds the data of a manufacturing order and the common interface through which the board handles
 * an order or its copy on another line. Dates, quantity and durations live in TUnOF; TUnOFVirtuel
 * forwards reads and writes of them to the real order, so a change made through a copy shows on
 * every line. Line codes and the internal code sit in the base and belong to each object
 * separately. TListeOF, as a friend, sets the internal code and the copy count.
 */
#pragma once

#include "calendrier.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velt::planning {

// The numeric order carries meaning: the tests in TUnOF compare values, with 2 and above as
// started and 5 and above as finished. A state inserted in the middle would shift those limits and
// the text table.
enum class TEtatOF : std::uint8_t {
    eoPasPlannifie = 0,
    eoPlannifie = 1,
    eoEnPreparation = 2,
    eoEnCours = 3,
    eoEnFinalisation = 4,
    eoTermine = 5,
    eoTermineSupprime = 6,
};
// From the database column: a negative or unknown value reads as not planned.
TEtatOF EtatDepuisCode(int code);
// Expects one of the seven declared values, since the state is used directly as an index.
const char* TexteEtat(TEtatOF etat);

// Lower than any start from day 0 on, so an order that never got a start sorts ahead of the
// others.
constexpr Instant kJamaisPlace = -1.0;
// Far beyond usual dates, so a comparison with the latest date needs no special case for "none".
constexpr Instant kPasDeLimite = 999999.0;

class TUnOF;

// Everything drawn on a line: an order, or its copy on a following line.
class TBaseOF {
public:
    virtual ~TBaseOF() = default;

    int CodeInterne() const { return m_codeInterne; }
    // Tells the real order from a copy; the list uses it to decide what to place and what to
    // destroy along with the original.
    virtual bool IsOFReel() const = 0;
    // The list the object is in: -1 for the waiting zone. TListeOF::Place keeps it in step with
    // the lists, and setting it by hand would make the list look in the wrong place.
    int CodeLigne = -1;
    int PlanifLigne = -1;

    // The order itself, or for a copy the order behind it, so callers can reach the order's own
    // fields without a cast.
    virtual TUnOF* OFReel() = 0;
    virtual void setQuantite(double v) = 0;
    virtual void setDebutOF(Instant v) = 0;
    virtual void setDebutProduction(Instant v) = 0;
    virtual void setFinProduction(Instant v) = 0;
    virtual void setFinOF(Instant v) = 0;
    virtual void setDureeProduction(Duree v) = 0;
    virtual double Quantite() const = 0;
    virtual Instant DebutOF() const = 0;
    virtual Instant DebutProduction() const = 0;
    virtual Instant FinProduction() const = 0;
    virtual Instant FinOF() const = 0;
    virtual Duree DureeProduction() const = 0;
    virtual std::uint32_t CouleurCadreOF() const = 0;
    // TUnOFVirtuel does not forward this one, so a copy answers no colour even if its order's
    // class overrides it.
    virtual std::uint32_t CouleurCadreOFClos() const { return kCouleurAucune; }

private:
    friend class TListeOF;
    // Given by TListeOF from a counter, to copies as well; 0 until then.
    int m_codeInterne = 0;
};

// One manufacturing order.
class TUnOF : public TBaseOF {
public:
    int CleOF = 0;
    std::string NumeroOF = "X";
    int NumeroOperation = 0;
    // The stored quantity; Quantite() may return more in a derived class.
    double m_quantite = 0;
    Instant m_debutOF = kJamaisPlace;
    Instant m_debutProduction = 0;
    Instant m_finProduction = 0;
    Instant m_finOF = 0;
    Instant DateAuPlusTot = 0;
    Instant DateAuPlusTard = kPasDeLimite;
    TEtatOF EtatOF = TEtatOF::eoPasPlannifie;
    int CodeProduit = 0;
    std::string IDProduit;
    std::string RefProduit;
    std::string RefClient;
    std::string LibClient;
    bool Valide = true;
    bool Planifie = false;
    Duree DureePreparation = 0;
    Duree DureeDemontage = 0;
    // Stored, not computed on reading: a change of quantity or rate does not update it by itself.
    Duree m_dureeProduction = 0;
    std::uint32_t m_couleurCadre = kCouleurAucune;
    Instant DatePointage = 0;
    double QtRealise = 0;
    std::uint32_t Couleur1 = 0x00FFFFFF;
    std::uint32_t Couleur2 = 0x00FFFFFF;
    // A rate of 0 makes DureeQuantite return its tiny fallback duration.
    double CadenceOF = 0;
    std::uint8_t TypeFrequenceOF = 0;
    // How many following lines also show the order. Place creates the copies, so a new value takes
    // effect at the next real placement.
    std::uint8_t NbLignesSupplementaires = 0;
    // Decides the order between equal starts on a line; the highest one sets the line's number of
    // sub-lines.
    int SousLigne = 0;

    bool IsOFReel() const override { return true; }
    TUnOF* OFReel() override { return this; }
    void setQuantite(double v) override { m_quantite = v; }
    void setDebutOF(Instant v) override { m_debutOF = v; }
    void setDebutProduction(Instant v) override { m_debutProduction = v; }
    void setFinProduction(Instant v) override { m_finProduction = v; }
    void setFinOF(Instant v) override { m_finOF = v; }
    void setDureeProduction(Duree v) override { m_dureeProduction = v; }
    double Quantite() const override { return m_quantite; }
    Instant DebutOF() const override { return m_debutOF; }
    Instant DebutProduction() const override { return m_debutProduction; }
    Instant FinProduction() const override { return m_finProduction; }
    Instant FinOF() const override { return m_finOF; }
    Duree DureeProduction() const override { return m_dureeProduction; }
    std::uint32_t CouleurCadreOF() const override { return m_couleurCadre; }

    int etat() const { return static_cast<int>(EtatOF); }
    virtual bool SuitMaintenant() const { return true; }
    virtual bool Termine() const { return etat() > 4; }
    // Same test as EnCours here, but kept apart because TUnOfKTR adds a manual lock to this one
    // only.
    virtual bool Verrouille() const { return etat() > 1; }
    virtual bool EnCours() const { return etat() > 1; }
    // True for states 0 and 1 only; a manual lock does not change the answer.
    virtual bool Retassable() const { return etat() < 2; }
    virtual void setDatePointage(Instant v) { DatePointage = v; }
    // The sum of the three stored durations, not the span from DebutOF to FinOF: 0.25 + 1 + 0.25
    // gives 1.5 days.
    Duree Longueur() const { return DureePreparation + m_dureeProduction + DureeDemontage; }

private:
    friend class TListeOF;
    // Zero makes the list skip its search for copies, so the count must never read 0 while copies
    // exist.
    int m_nbCopies = 0;  // copies on following lines, kept by the list
};

// The plant's order: what its durations, changeovers and checks need.
class TUnOfKTR : public TUnOF {
public:
    // A frame colour forced for this order (none: the rules of its kind).
    std::uint32_t CouleurCadreForcee = kCouleurAucune;
    struct Composant {
        int CleOF = 0;
        int CodeArticle = 0;
        int CodeFamille = 0;
        bool Lien = false;
    };
    int CodeOutil = 0;
    int CodeOutilLie = 0;
    // This and the theoretical count correct the duration of a started order only when both are
    // positive.
    int NbEmpreintesReel = 0;
    int NbEmpreintesTheo = 0;
    std::uint8_t TypeOF = 0;
    bool VerrouillageManuel = false;
    int RebutManuel = 0;
    int RebutControle = 0;
    // Multiplies the rate and divides a trial's length; zero or less is taken as 1.
    double CoeffCadence = 1.0;
    // A trial lasts DureeEssai minutes, five at least, before the coefficient, and ignores the
    // quantity.
    bool Essai = false;
    int DureeEssai = 0;
    // Written by TUneLigneKTR::DureeProduction as the rate times the coefficient, rounded; trials
    // leave it untouched.
    int CadencePlanif = 0;
    int CleOFGroupe = 0;
    int CleOFReel = 0;
    int CleOFPere = 0;
    // The database's key: a part of a split order carries its opposite on the
    // board, and has none until the validation writes it.
    int CleBase = 0;
    int CodeGroupe = 0;
    std::string OperationGPAO;
    std::vector<Composant> Composants;
    // What the board shows and the order windows read, as the database gives it.
    std::string LibArticle;
    std::string RefOutil;
    std::string RefVraiOutil;
    std::string LibEtatOutil;
    std::string LibelleOperation;
    std::string LibOutil;
    std::string Observation;
    std::string Profil;
    std::string LibGroupe;
    int CodeAtelier = 0;
    int AtelierForce = 0;
    int CodeGestionnaire = 0;
    int IndiceLigne = 0;
    int CleOFLie = 0;
    int NbBarquette = 0;
    int NbCarton = 0;
    int NbPieceBarquette = 0;
    int NbPieceCarton = 0;
    double NbPersonneTheo = 0;
    double NbPersonneTME = 0;
    int PosteDecoration = 0;
    int PosteTSP = 0;
    int PosteTSP2 = 0;
    bool MultiOF = false;
    bool OFFictif = false;
    bool OFLancement = false;
    bool OutilChoisi = false;
    Instant DernierDeplacement = 0;
    int LigneChargee = -1;  // the line the order was read on

    // Reads back more than setQuantite stored: 100 with a RebutControle of 5 gives 105. To save a
    // quantity and restore it later, take m_quantite.
    double Quantite() const override { return m_quantite + RebutControle; }
    // The manual lock adds to the lock by state and cannot lift it.
    bool Verrouille() const override { return TUnOF::Verrouille() || VerrouillageManuel; }
};

// An order's copy on a following line: every value is the real order's.
class TUnOFVirtuel : public TBaseOF {
public:
    // The pointer must not be null: the forwarding methods use it without a test.
    explicit TUnOFVirtuel(TUnOF* reel) : m_reel(reel) {}
    bool IsOFReel() const override { return false; }
    TUnOF* OFReel() override { return m_reel; }
    // Writing through a copy changes the real order, and so what its other copies show.
    void setQuantite(double v) override { m_reel->setQuantite(v); }
    void setDebutOF(Instant v) override { m_reel->setDebutOF(v); }
    void setDebutProduction(Instant v) override { m_reel->setDebutProduction(v); }
    void setFinProduction(Instant v) override { m_reel->setFinProduction(v); }
    void setFinOF(Instant v) override { m_reel->setFinOF(v); }
    void setDureeProduction(Duree v) override { m_reel->setDureeProduction(v); }
    double Quantite() const override { return m_reel->Quantite(); }
    Instant DebutOF() const override { return m_reel->DebutOF(); }
    Instant DebutProduction() const override { return m_reel->DebutProduction(); }
    Instant FinProduction() const override { return m_reel->FinProduction(); }
    Instant FinOF() const override { return m_reel->FinOF(); }
    Duree DureeProduction() const override { return m_reel->DureeProduction(); }
    std::uint32_t CouleurCadreOF() const override { return m_reel->CouleurCadreOF(); }

private:
    // Not owned. The list destroys the copies before it lets go of the order, so that this never
    // outlives its target.
    TUnOF* m_reel;
};

}  // namespace velt::planning
