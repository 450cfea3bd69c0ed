#pragma once

#include "modele.h"
#include "trace.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velt::planning {

enum class ActionPlanif { apRien, apRecalculOF };

// Which of an order's surrounding times to compute again from its neighbours.
enum class PartieRecalcul { Preparation, Demontage, Toutes };

// What computing them again changed.
struct RecalculTemps {
    bool preparationRaccourcie = false;  // the changeover before it got shorter
    bool demontageAllonge = false;       // the dismantling after it got longer
};

// A line as the board adds it.
struct DescriptionLigne {
    int code = 0;
    std::string nom;
    int position = -1;  // index among the lines; -1 at the end
    int frequence = 3;  // the unit of its rate
    double cadence = 1.0;
};

// What planning an order came to.
enum class ResultatPlanif { Planifie, Refuse, SansOF };

// The planning board without its window: lines with calendars, the orders, their
// dates, the moves with their checks, events and undo journal.
class TPlanning {
public:
    TPlanning();
    virtual ~TPlanning();
    TPlanning(const TPlanning&) = delete;
    TPlanning& operator=(const TPlanning&) = delete;

    Instant Maintenant = 0;
    bool Preparation = false;
    bool PlanningFige = false;
    bool Simulation = false;
    bool LectureSeule = false;
    bool ModifPlanning = false;
    int TypeCadence = 0;  // 1: durations use the order's rate

    TListeOF Liste{*this};
    TMemoPositions Journal;
    TraceDebug Trace;

    // Events; each may be left empty.
    std::function<void(TUnOF&, bool&)> OnAvantPlanificationOF;
    std::function<void(TUnOF&, int, ActionPlanif&)> OnPlanificationOF;
    std::function<void(TUnOF&, int, ActionPlanif&)> OnDeplanificationOF;
    std::function<void(bool&)> OnTestPeutCommencerPlanif;
    std::function<void()> OnPlanif;
    std::function<void(TUnOF*, int, std::string&)> OnMessageErreur;
    // What the window shows and asks.
    std::function<void(const std::string&)> message;
    std::function<bool(const std::string&)> question;

    // Lines.
    TUneLigne& AjouteLigne(const DescriptionLigne& description);
    void RetireLigne(int code);
    TUneLigne* Ligne(int code) const;
    TUneLigne* LigneIndex(int index) const;
    int CodeLigne(int index) const;
    int IndexLigne(int code) const;
    int NbLignes() const { return static_cast<int>(m_lignes.size()); }
    std::string NomLigne(int code) const;
    // A line's weekly point (at `index` in its list; -1 at the end) and special period.
    void AjoutePointHebdo(int code, const PointHebdo& point, int index = -1);
    void AjoutePeriodeSpeciale(int code, const PeriodeSpeciale& periode);
    int NbPointsHebdo(int code) const;
    int AjouteLigneSupplementaire(int code);

    // Orders.
    TUnOF* NouvelOF();
    TUnOF* AjouteOF(std::unique_ptr<TUnOF> of);

    // Durations.
    virtual Duree DureeProduction(const TUneLigne& ligne, const TUnOF& of, double quantite) const;
    virtual Duree Preparation_(const TUneLigne& ligne, TUnOF& of, TUnOF* precedent) const;
    virtual Duree Demontage(const TUneLigne& /*ligne*/, TUnOF& /*of*/, TUnOF* /*suivant*/) const { return 0; }

    // Dates.
    void CalculeOF(TUneLigne& ligne, TBaseOF& of, bool caler, Instant debut);
    RecalculTemps RecalculeTemps(TUneLigne& ligne, TBaseOF& of, PartieRecalcul partie);
    bool ResoutLigne(TUneLigne& ligne, bool retasser);
    // Refused: OnAvantPlanificationOF said no.
    ResultatPlanif Planifie(TBaseOF* of, int codeLigne, Instant debut);
    void Retasse(bool depuisMaintenant);
    void RetasseLigne(int code, bool depuisMaintenant);
    bool RetasseSurPrecedent(TUnOF& of);
    bool AnnuleDernierGroupe(bool demander = true);

    // Board hooks of the model.
    virtual std::unique_ptr<TUneLigne> creeLigne() const { return std::make_unique<TUneLigne>(); }
    virtual std::unique_ptr<TUnOF> creeOF() const { return std::make_unique<TUnOF>(); }
    virtual void avantPlacement(TBaseOF& /*of*/) {}
    // Before an order's dates are computed: the plant keeps a grouped order on its partner's dates.
    virtual void ajusteGroupe(TBaseOF& /*of*/, Instant& /*debut*/) {}
    bool compareAttente(TBaseOF* a, TBaseOF* b) const;
    // The frame of an order's bar before the board's own rules (early, late,
    // the board's colour): none when the order has no colour of its own.
    // `deplace`: the bar the mouse drags.
    virtual std::uint32_t CouleurCadre(const TUnOF& of, bool /*deplace*/) const { return of.CouleurCadreOF(); }

protected:
    void trace(const std::string& ligne) const { Trace.ecrit(ligne); }
    void enregistre(TBaseOF& of, int ligneAvant, Instant debutAvant);
    void retasseLignes(const std::vector<TUneLigne*>& lignes, bool depuisMaintenant);

    std::vector<std::unique_ptr<TUneLigne>> m_lignes;
    bool m_annulationEnCours = false;
    bool m_dansAvantPlanif = false;
    bool m_dansPlanif = false;
    bool m_groupeOuvert = false;
};

}  // namespace velt::planning
