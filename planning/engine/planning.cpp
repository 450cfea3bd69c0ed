/*
 * Keeps a production board: lines with their calendars, the orders placed on them and the dates
 * that follow. Planifie moves an order, refreshes the changeover times around it through
 * RecalculeTemps, then has ResoutLigne walk the line while CalculeOF sets the dates order by
 * order. The journal gathers moves in groups, and AnnuleDernierGroupe takes the last one back,
 * running Planifie with m_annulationEnCours set. Line codes are the key shared by m_lignes and
 * Liste, so a line is added to or removed from both together. A negative line code takes an order
 * off the lines.
 */
#include "planning.h"

#include <algorithm>
#include <stdexcept>

namespace velt::planning {

TPlanning::TPlanning() = default;
TPlanning::~TPlanning() = default;

// ---------------------------------------------------------------- lines

TUneLigne& TPlanning::AjouteLigne(const DescriptionLigne& description)
{
    // A code already on the board is updated in place and keeps its index and calendar; the
    // position counts for a new line alone.
    const int code = description.code;
    const int position = description.position;
    TUneLigne* ligne = Ligne(code);
    if (ligne == nullptr) {
        auto nouvelle = creeLigne();
        ligne = nouvelle.get();
        // A position outside 0 to NbLignes() - 1 appends: with 3 lines, 1 inserts before the
        // second, while 3 or -1 adds at the end. The raw pointer taken above stays valid, because
        // the vector moves the owning pointers and not the lines.
        if (position < 0 || position >= NbLignes()) {
            m_lignes.push_back(std::move(nouvelle));
        } else {
            m_lignes.insert(m_lignes.begin() + position, std::move(nouvelle));
        }
        Liste.ajouteListe(code, position);
        // The board's handler is looked up when the calendar reports, so one set or replaced later
        // is still reached. Capturing this relies on the board not being copyable.
        ligne->Calendrier.message = [this](const std::string& texte) {
            if (message) {
                message(texte);
            }
        };
    }
    ligne->CodePoste = code;
    ligne->NomLigne = description.nom;
    ligne->Calendrier.NomLigne = description.nom;
    ligne->TypeFrequence = static_cast<std::uint8_t>(description.frequence);
    ligne->Cadence = description.cadence;
    // TypeCadence is copied here, not followed: a later change reaches the line when AjouteLigne
    // runs again for its code.
    ligne->CadenceSurOF = TypeCadence == 1;
    ligne->IndiceLigne = 0;
    // Position counts from 1, and an insertion shifts the lines behind it, hence the renumbering
    // of the whole board.
    for (int i = 0; i < NbLignes(); ++i) {
        m_lignes[static_cast<std::size_t>(i)]->Position = i + 1;
    }
    return *ligne;
}

// Throws on an unknown code, where the lookups return null or -1. The line is destroyed, so
// pointers and references to it must not be used afterwards.
void TPlanning::RetireLigne(int code)
{
    const int index = IndexLigne(code);
    if (index < 0) {
        throw std::invalid_argument("Ligne avec code \"" + std::to_string(code) + "\" non trouvée");
    }
    m_lignes.erase(m_lignes.begin() + index);
    Liste.retireListe(code);
}

TUneLigne* TPlanning::Ligne(int code) const
{
    const int index = IndexLigne(code);
    return index < 0 ? nullptr : m_lignes[static_cast<std::size_t>(index)].get();
}

TUneLigne* TPlanning::LigneIndex(int index) const
{
    return index < 0 || index >= NbLignes() ? nullptr : m_lignes[static_cast<std::size_t>(index)].get();
}

int TPlanning::CodeLigne(int index) const
{
    const TUneLigne* ligne = LigneIndex(index);
    return ligne != nullptr ? ligne->CodePoste : -1;
}

// Linear search in board order; the first match wins, and Ligne turns the -1 into a null pointer.
int TPlanning::IndexLigne(int code) const
{
    for (int i = 0; i < NbLignes(); ++i) {
        if (m_lignes[static_cast<std::size_t>(i)]->CodePoste == code) {
            return i;
        }
    }
    return -1;
}

std::string TPlanning::NomLigne(int code) const
{
    const TUneLigne* ligne = Ligne(code);
    return ligne != nullptr ? ligne->NomAffiche() : std::string();
}

// An unknown code is ignored silently.
void TPlanning::AjoutePointHebdo(int code, const PointHebdo& point, int index)
{
    if (TUneLigne* ligne = Ligne(code)) {
        ligne->Calendrier.ajoutePointHebdo(point, index);
    }
}

void TPlanning::AjoutePeriodeSpeciale(int code, const PeriodeSpeciale& periode)
{
    if (TUneLigne* ligne = Ligne(code)) {
        ligne->Calendrier.ajoutePeriodeSpeciale(periode);
    }
}

// -1 tells an unknown line from a known one that has 0 points.
int TPlanning::NbPointsHebdo(int code) const
{
    const TUneLigne* ligne = Ligne(code);
    return ligne != nullptr ? static_cast<int>(ligne->Calendrier.PeriodesHebdo().size()) : -1;
}

int TPlanning::AjouteLigneSupplementaire(int code)
{
    const TUneLigne* source = Ligne(code);
    if (source == nullptr) {
        return -1;
    }
    int nouveau = 10000;
    int indice = 0;
    int derniere = 0;
    for (int i = 0; i < NbLignes(); ++i) {
        const TUneLigne& l = *m_lignes[static_cast<std::size_t>(i)];
        nouveau = std::max(nouveau, l.CodePoste + 1);
        if (l.NomLigne == source->NomLigne) {
            // An IndiceLigne of 0 counts as 1, so the first copy of a line gets 2 and the next one
            // 3.
            indice = std::max(indice, std::max(l.IndiceLigne, 1));
            derniere = i;
        }
    }
    const std::string nom = source->NomLigne;
    const TCalendrier calendrier = source->Calendrier;
    const double cadence = source->Cadence;
    const int frequence = source->TypeFrequence;
    // DescriptionLigne has no room for the extra fields of a TUneLigneKTR, so they are held here
    // and set one by one below. For a source of another type this stays null and that step is
    // skipped.
    std::unique_ptr<TUneLigne> copieAttributs;
    if (const auto* ktr = dynamic_cast<const TUneLigneKTR*>(source)) {
        copieAttributs = std::make_unique<TUneLigneKTR>(*ktr);
    }
    // Goes right behind the last line of the same name: with names A, B, A, C, derniere is 2 and
    // the copy lands at index 3, before C. If the namesake closes the board, the index equals
    // NbLignes() and AjouteLigne appends.
    TUneLigne& ligne = AjouteLigne({nouveau, nom, derniere + 1, frequence, cadence});
    if (auto* ktr = dynamic_cast<TUneLigneKTR*>(&ligne); ktr != nullptr && copieAttributs) {
        const auto& attributs = static_cast<const TUneLigneKTR&>(*copieAttributs);
        ktr->SousTraitance = attributs.SousTraitance;
        ktr->CodePosteReel = attributs.CodePosteReel;
        ktr->TempsPreparationLigne = attributs.TempsPreparationLigne;
        ktr->Groupes = attributs.Groupes;
        ktr->PosteTri = attributs.PosteTri;
        ktr->CodeAtelier = attributs.CodeAtelier;
        ktr->CoeffCadenceLigne = attributs.CoeffCadenceLigne;
    }
    // The new line's own message handler is held across the calendar assignment, so it survives
    // whatever the copied calendar carries.
    auto message = ligne.Calendrier.message;
    ligne.Calendrier = calendrier;
    ligne.Calendrier.message = message;
    // Must come after AjouteLigne, which resets the index to 0.
    ligne.IndiceLigne = indice + 1;
    return nouveau;
}

TUnOF* TPlanning::NouvelOF() { return AjouteOF(creeOF()); }

// Ownership passes to Liste; the returned pointer just gives access to the order.
TUnOF* TPlanning::AjouteOF(std::unique_ptr<TUnOF> of) { return static_cast<TUnOF*>(Liste.Ajoute(std::move(of))); }

// Sorts real orders ahead of the others. A null pointer counts as not real, and two such entries
// compare as equal, which keeps the ordering strict.
bool TPlanning::compareAttente(TBaseOF* a, TBaseOF* b) const
{
    const bool reelA = a != nullptr && a->IsOFReel();
    const bool reelB = b != nullptr && b->IsOFReel();
    if (reelA != reelB) {
        return reelA;
    }
    if (!reelA) {
        return false;
    }
    const TUnOF& x = *a->OFReel();
    const TUnOF& y = *b->OFReel();
    // With sort 2, quantity 20 comes before 50. Equal values, and other sort numbers, fall through
    // to NumeroOF, NumeroOperation and at last CleOF.
    switch (Liste.TriAttente()) {
        case 1:
            if (x.RefProduit != y.RefProduit) {
                return x.RefProduit < y.RefProduit;
            }
            break;
        case 2:
            if (x.Quantite() != y.Quantite()) {
                return x.Quantite() < y.Quantite();
            }
            break;
        default:
            break;
    }
    if (x.NumeroOF != y.NumeroOF) {
        return x.NumeroOF < y.NumeroOF;
    }
    if (x.NumeroOperation != y.NumeroOperation) {
        return x.NumeroOperation < y.NumeroOperation;
    }
    return x.CleOF < y.CleOF;
}

// ---------------------------------------------------------------- durations

Duree TPlanning::DureeProduction(const TUneLigne& ligne, const TUnOF& of, double quantite) const
{
    // The quantity is separate from the order so that CalculeOF can ask for the remaining part as
    // well as the whole.
    return ligne.DureeProduction(of, quantite);
}

// No changeover by default; a derived board supplies its own. The preceding order is null for the
// first one on a line.
Duree TPlanning::Preparation_(const TUneLigne& /*ligne*/, TUnOF& /*of*/, TUnOF* /*precedent*/) const { return 0; }

// ---------------------------------------------------------------- dates

void TPlanning::CalculeOF(TUneLigne& ligne, TBaseOF& of, bool caler, Instant debut)
{
    // Returns before the line code is written, so a frozen board leaves the order wholly
    // untouched.
    if (PlanningFige) {
        return;
    }
    of.CodeLigne = ligne.CodePoste;
    // Takes the start by reference and may change it, so it has to run before any date is derived
    // from it.
    ajusteGroupe(of, debut);
    TUnOF& r = *of.OFReel();
    TCalendrier& calendrier = ligne.Calendrier;
    const bool snap = caler && !Preparation;
    // With Preparation set, durations are added as plain time; otherwise the line's calendar works
    // out the date.
    const auto cale = [&](Duree d, Instant t) { return Preparation ? t + d : calendrier.CalculDate(d, t); };
    // The further the state, the fewer dates move: below 2 the start is set, below 3 the
    // production start, below 4 the ends. State 4 gets a new order end alone, and higher states
    // keep all their dates.
    const int etat = r.etat();
    if (etat < 2) {
        of.setDebutOF(snap ? cale(0, debut) : debut);
    }
    if (etat < 3) {
        Instant debutProduction = cale(r.DureePreparation, of.DebutOF());
        // In state 2 production cannot start before DatePointage, even if the preparation would
        // end earlier.
        if (etat == 2 && debutProduction < r.DatePointage) {
            debutProduction = r.DatePointage;
        }
        of.setDebutProduction(debutProduction);
    }
    if (etat < 4) {
        const Duree totale = DureeProduction(ligne, r, r.Quantite());
        // Once there is a DatePointage at or after the production start, the end is counted from
        // it for what is left: 100 ordered and 40 done gives the duration of 60. If more was made
        // than ordered, the rest is 0 and not negative.
        if ((etat == 2 || etat == 3) && r.DatePointage >= of.DebutProduction() && r.DatePointage > 0) {
            const Duree reste = DureeProduction(ligne, r, std::max(0.0, r.Quantite() - r.QtRealise));
            of.setFinProduction(cale(reste, r.DatePointage));
        } else {
            of.setFinProduction(cale(totale, of.DebutProduction()));
        }
        // Stores the duration of the whole quantity, also when the end was worked out from the
        // remainder.
        of.setDureeProduction(totale);
        // An order that follows the present cannot end in the past: an end of 10 with Maintenant
        // at 12 moves to 12, and the dismantling is added after that.
        if (r.SuitMaintenant() && Maintenant > of.FinProduction()) {
            of.setFinProduction(cale(0, Maintenant));
        }
        Instant fin = cale(r.DureeDemontage, of.FinProduction());
        if (r.SuitMaintenant() && Maintenant > fin) {
            fin = cale(0, Maintenant);
        }
        of.setFinOF(fin);
    } else if (etat == 4) {
        // The production end is kept here, and the dismantling is added as plain time without the
        // calendar.
        of.setFinOF(std::max(of.FinProduction() + r.DureeDemontage, Maintenant));
    }
    if (Trace.actif()) {
        trace(Format("Calcul fin OF = %f", of.FinOF()));
    }
}

// Refreshes the changeover durations of one order from its present neighbours, so Liste must
// already hold the new order of the line. The ends are not updated here; that is left to
// CalculeOF.
RecalculTemps TPlanning::RecalculeTemps(TUneLigne& ligne, TBaseOF& of, PartieRecalcul partie)
{
    TUnOF& r = *of.OFReel();
    const Duree preparationAvant = r.DureePreparation;
    const Duree demontageAvant = r.DureeDemontage;
    TOFOrdonne* liste = Liste.liste(ligne.CodePoste);
    const bool plusieurs = liste != nullptr && liste->ofs.size() > 1;
    if (plusieurs) {
        if (r.etat() < 2 && partie != PartieRecalcul::Demontage) {
            TBaseOF* avant = Liste.Precedent(&of);
            r.DureePreparation = Preparation_(ligne, r, avant != nullptr ? avant->OFReel() : nullptr);
            // The production start stays fixed and the order's start moves back from it:
            // production at 100 with a preparation of 5 starts at 95 in plain time.
            of.setDebutOF(Preparation ? of.DebutProduction() - r.DureePreparation
                                      : ligne.Calendrier.CalculDate(-r.DureePreparation, of.DebutProduction()));
        }
        if (r.etat() <= 3 && partie != PartieRecalcul::Preparation) {
            TBaseOF* apres = Liste.Suivant(&of);
            r.DureeDemontage = Demontage(ligne, r, apres != nullptr ? apres->OFReel() : nullptr);
        }
    } else {
        // Alone on its line, an order has no neighbour to change over from or to, so both
        // durations drop to 0 whichever part was asked for.
        if (r.etat() < 2) {
            r.DureePreparation = 0;
            of.setDebutOF(of.DebutProduction());
        }
        if (r.etat() < 4) {
            r.DureeDemontage = 0;
        }
    }
    // Two comparisons, one per field of RecalculTemps: a preparation going from 30 to 20 sets the
    // first, an unchanged dismantling leaves the second false.
    return {r.DureePreparation<preparationAvant, r.DureeDemontage> demontageAvant};
}

// To be called after CalculeOF with the start read before it; an unchanged start leaves no journal
// entry.
void TPlanning::enregistre(TBaseOF& of, int ligneAvant, Instant debutAvant)
{
    if (Journal.Actif && of.DebutOF() != debutAvant) {
        Journal.enregistre(of.CodeInterne(), ligneAvant, of.CodeLigne, debutAvant);
        if (Trace.actif())
            trace(Format("Déplacement1 : OF=%s : début %f => %f", of.OFReel()->NumeroOF.c_str(), debutAvant,
                         of.DebutOF()));
    }
}

// Walks the line from its first order, with f as the moment the line is free again. Without
// retasser gaps stay and overlaps are pushed later; with it gaps are closed too. Returns true when
// at least one order was set onto f that way, and false for an empty or unknown line.
bool TPlanning::ResoutLigne(TUneLigne& ligne, bool retasser)
{
    TOFOrdonne* liste = Liste.liste(ligne.CodePoste);
    if (liste == nullptr || liste->ofs.empty()) {
        return false;
    }
    // The list may be re-sorted by the placements below: walk a copy of its order.
    const std::vector<TBaseOF*> ordre = liste->ofs;
    bool retasse = false;
    TBaseOF& premier = *ordre.front();
    const Instant debutPremier = premier.DebutOF();
    TUnOF& r = *premier.OFReel();
    if (r.etat() < 2) {
        r.DureePreparation = Preparation_(ligne, r, nullptr);
    }
    // Starting from the production start less the fresh preparation keeps production where it was
    // when the changeover length changes.
    CalculeOF(ligne, premier, true, premier.DebutProduction() - r.DureePreparation);
    enregistre(premier, ligne.CodePoste, debutPremier);
    Instant f = premier.FinOF();
    for (std::size_t i = 1; i < ordre.size(); ++i) {
        TBaseOF& g = *ordre[i];
        TUnOF& rg = *g.OFReel();
        if (rg.etat() < 2) {
            rg.DureePreparation = Preparation_(ligne, rg, ordre[i - 1]->OFReel());
        }
        // Nothing is set onto a moment already past, even if the previous order ended long ago.
        f = std::max(f, Maintenant);
        const Instant avant = g.DebutOF();
        // Keeps the later of both ends, so a short order with a SousLigne does not bring f back.
        if (rg.SousLigne >= 1) {
            CalculeOF(ligne, g, true, f);
            f = std::max(f, g.FinOF());
        } else if (!rg.Retassable() || (!retasser && g.DebutOF() >= f)) {
            CalculeOF(ligne, g, true, g.DebutOF());
            enregistre(g, ligne.CodePoste, avant);
            f = g.FinOF();
        } else {
            CalculeOF(ligne, g, true, f);
            enregistre(g, ligne.CodePoste, avant);
            f = g.FinOF();
            retasse = true;
        }
    }
    if (!Preparation) {
        liste->trie();
    }
    return retasse;
}

// Moves an order to a line, or off the lines when the code is negative. During an undo it skips
// the events, the journal group and the solving of the target line, which AnnuleDernierGroupe
// handles itself.
ResultatPlanif TPlanning::Planifie(TBaseOF* of, int codeLigne, Instant debut)
{
    if (of == nullptr) {
        return ResultatPlanif::SansOF;
    }
    TUnOF& r = *of->OFReel();
    const bool annulation = m_annulationEnCours;
    if (!annulation) {
        Journal.debutGroupe();
        trace("-Début mémorisation plannif");
        // The flag keeps a handler that plans another order from being called again for that inner
        // move. A refusal comes before any change to the order, so closing the group is enough.
        if (OnAvantPlanificationOF && !m_dansAvantPlanif) {
            bool peut = true;
            m_dansAvantPlanif = true;
            OnAvantPlanificationOF(r, peut);
            m_dansAvantPlanif = false;
            if (!peut) {
                Journal.finGroupe();
                return ResultatPlanif::Refuse;
            }
        }
    }
    if (codeLigne < 0) {
        r.EtatOF = TEtatOF::eoPasPlannifie;
    } else if (r.EtatOF == TEtatOF::eoPasPlannifie) {
        r.EtatOF = TEtatOF::eoPlannifie;
    }
    // The old line, start and neighbours must be read before Liste.Place, after which Precedent
    // and Suivant answer for the new place.
    const int ancienne = of->CodeLigne;
    const Instant ancienDebut = of->DebutOF();
    TBaseOF* avant = ancienne >= 0 ? Liste.Precedent(of) : nullptr;
    TBaseOF* apres = ancienne >= 0 ? Liste.Suivant(of) : nullptr;
    if (r.etat() < 2) {
        of->setDebutOF(debut);
    }
    if (r.etat() < 3) {
        of->setDebutProduction(of->DebutOF());
    }
    Liste.Place(of, codeLigne);
    if (Journal.Actif) {
        Journal.enregistre(of->CodeInterne(), ancienne, codeLigne, ancienDebut);
        if (ancienne == codeLigne) {
            trace(Format("Déplacement : OF=%s : début %f => %f", r.NumeroOF.c_str(), ancienDebut, of->DebutOF()));
        } else {
            trace(Format("Déplacement : OF=%s : ligne %d, début %f => ligne %d, début %f", r.NumeroOF.c_str(), ancienne,
                         ancienDebut, codeLigne, of->DebutOF()));
        }
    }
    // The old neighbours now touch each other, so one's dismantling and the other's preparation
    // are computed again. The old line is solved here only if the order left it; otherwise the
    // solving below covers it.
    if (TUneLigne* q = Ligne(ancienne)) {
        if (avant != nullptr) {
            RecalculeTemps(*q, *avant, PartieRecalcul::Demontage);
        }
        if (apres != nullptr) {
            RecalculeTemps(*q, *apres, PartieRecalcul::Preparation);
        }
        if (ancienne != codeLigne && (avant != nullptr || apres != nullptr)) {
            ResoutLigne(*q, false);
        }
    }
    if (codeLigne < 0) {
        of->setDebutOF(0);
        of->setDebutProduction(0);
        of->setFinProduction(0);
        of->setFinOF(0);
    } else if (TUneLigne* n = Ligne(codeLigne)) {
        TBaseOF* nouvelAvant = Liste.Precedent(of);
        // The requested moment becomes the start of production, with the preparation before it:
        // 100 with a preparation of 10 starts the order at 90 if the calendar is open throughout.
        if (r.etat() < 2) {
            r.DureePreparation = Preparation_(*n, r, nouvelAvant != nullptr ? nouvelAvant->OFReel() : nullptr);
            of->setDebutOF(n->Calendrier.CalculDate(-r.DureePreparation, debut));
            of->setDebutProduction(debut);
        }
        if (nouvelAvant != nullptr) {
            RecalculeTemps(*n, *nouvelAvant, PartieRecalcul::Demontage);
        }
        RecalculeTemps(*n, *of, PartieRecalcul::Toutes);
        if (TBaseOF* nouvelApres = Liste.Suivant(of)) {
            RecalculeTemps(*n, *nouvelApres, PartieRecalcul::Preparation);
        }
        if (!annulation) {
            CalculeOF(*n, *of, true, of->DebutOF());
            ResoutLigne(*n, false);
        }
    }
    ModifPlanning = !Simulation;  // what-if moves are never unsaved work
    if (!annulation) {
        if ((ancienne >= 0 || codeLigne >= 0) && OnPlanif) {
            OnPlanif();
        }
        ActionPlanif action = ActionPlanif::apRien;
        if (codeLigne < 0) {
            if (OnDeplanificationOF) {
                OnDeplanificationOF(r, ancienne, action);
            }
        } else if (OnPlanificationOF && !m_dansPlanif) {
            m_dansPlanif = true;
            OnPlanificationOF(r, ancienne, action);
            m_dansPlanif = false;
        }
        // A handler can ask through its action argument for the line to be solved once more, for
        // instance after changing the order it was given.
        if (action == ActionPlanif::apRecalculOF && codeLigne >= 0) {
            ResoutLigne(*Ligne(codeLigne), false);
        }
        Journal.finGroupe();
        trace("-Fin mémorisation plannif");
    }
    return ResultatPlanif::Planifie;
}

void TPlanning::retasseLignes(const std::vector<TUneLigne*>& lignes, bool depuisMaintenant)
{
    // Opens a group only when none is active, so a caller's open group takes in these moves and
    // they are undone together.
    const bool ouvrir = !Journal.Actif;
    if (ouvrir) {
        Journal.debutGroupe();
    }
    trace("-Début mémorisation plannif (retassage)");
    for (TUneLigne* ligne : lignes) {
        TOFOrdonne* liste = Liste.liste(ligne->CodePoste);
        if (liste == nullptr || liste->ofs.empty()) {
            continue;
        }
        TBaseOF& premier = *liste->ofs.front();
        // ResoutLigne derives the first order's start from its production start, so both are set:
        // Maintenant at 100 and a preparation of 10 give production at 110 and a start of 100.
        if (depuisMaintenant && premier.OFReel()->Retassable() && Maintenant > 0) {
            premier.setDebutProduction(Maintenant + premier.OFReel()->DureePreparation);
            premier.setDebutOF(Maintenant);
        }
        const std::size_t avant = Journal.entrees().size();
        ResoutLigne(*ligne, true);
        // A longer journal shows that something moved; with the journal inactive there is no such
        // sign, and the planning is marked as changed.
        if (Journal.entrees().size() != avant || !Journal.Actif) {
            ModifPlanning = !Simulation;
        }
    }
    if (ouvrir) {
        Journal.finGroupe();
    }
    trace("-Fin mémorisation plannif (retassage)");
}

void TPlanning::Retasse(bool depuisMaintenant)
{
    std::vector<TUneLigne*> lignes;
    for (const auto& l : m_lignes) {
        lignes.push_back(l.get());
    }
    retasseLignes(lignes, depuisMaintenant);
}

void TPlanning::RetasseLigne(int code, bool depuisMaintenant)
{
    if (TUneLigne* ligne = Ligne(code)) {
        retasseLignes({ligne}, depuisMaintenant);
    }
}

// Sets one order against the end of those before it, or onto Maintenant if it is first and starts
// later. ResoutLigne is not called, so the orders behind it stay where they are. Returns false
// when there is nowhere to move it.
bool TPlanning::RetasseSurPrecedent(TUnOF& of)
{
    TUneLigne* ligne = Ligne(of.CodeLigne);
    if (ligne == nullptr || !of.Retassable()) {
        return false;
    }
    const Instant avant = of.DebutOF();
    TOFOrdonne* liste = Liste.liste(of.CodeLigne);
    const int index = liste->index(&of);
    Instant cible = -1;
    if (index > 0) {
        TBaseOF* precedent = liste->ofs[static_cast<std::size_t>(index - 1)];
        cible = precedent->FinOF();
        // Behind started orders: the latest end among them.
        for (int i = index - 1; i >= 0 && liste->ofs[static_cast<std::size_t>(i)]->OFReel()->EnCours(); --i) {
            // If the two started orders just before end at 55 and 40, the target is 55, although
            // the nearer one ends at 40.
            cible = std::max(cible, liste->ofs[static_cast<std::size_t>(i)]->FinOF());
        }
    } else if (of.DebutOF() > Maintenant) {
        cible = Maintenant;
    }
    if (cible < 0) {
        return false;
    }
    Journal.debutGroupe();
    CalculeOF(*ligne, of, true, cible);
    Journal.enregistre(of.CodeInterne(), of.CodeLigne, of.CodeLigne, avant);
    Journal.finGroupe();
    liste->trie();
    ModifPlanning = !Simulation;
    return true;
}

// Returns false when the journal is empty or the user declines. Without a question handler the
// undo goes ahead unasked.
bool TPlanning::AnnuleDernierGroupe(bool demander)
{
    if (Journal.vide()) {
        return false;
    }
    const int groupe = Journal.entrees().back().Groupe;
    if (demander && question &&
        !question("Dernier déplacement :\n\r" + Journal.Description(*this) +
                  "\n\r\n\rAnnuler les dernières modifications (" + std::to_string(groupe) + ") ?")) {
        return false;
    }
    // Makes Planifie put orders back without opening a group or raising events.
    m_annulationEnCours = true;
    TMemoPositions::Entree entree;
    std::vector<int> lignes;
    // Notes a line once however many entries touch it, so that it is solved a single time after
    // all entries are back.
    const auto touchee = [&lignes](int code) {
        if (code > 0 && std::find(lignes.begin(), lignes.end(), code) == lignes.end()) {
            lignes.push_back(code);
        }
    };
    while (Journal.Depile(groupe, entree)) {
        if (entree.genre == TMemoPositions::Genre::Suppression) {
            // The journal entry owned the removed order; ownership goes back to Liste before its
            // dates are computed.
            TBaseOF* of = Liste.Rattache(std::move(entree.retire));
            if (TUneLigne* ligne = Ligne(of->CodeLigne)) {
                CalculeOF(*ligne, *of, true, entree.DebutAvant);
                touchee(ligne->CodePoste);
            }
            continue;
        }
        TBaseOF* of = Liste.ParCode(entree.CodeInterne);
        if (of == nullptr) {
            continue;
        }
        switch (entree.genre) {
            case TMemoPositions::Genre::Quantite:
                of->OFReel()->setQuantite(entree.QuantiteAvant);
                if (TUneLigne* ligne = Ligne(of->CodeLigne)) {
                    CalculeOF(*ligne, *of, true, of->DebutOF());
                    touchee(ligne->CodePoste);
                }
                break;
            case TMemoPositions::Genre::Creation:
                // The line is noted first, since the order should not be read once Liste.Retire
                // has taken it off.
                touchee(of->CodeLigne);
                Liste.Retire(of);
                break;
            default:
                Planifie(of, entree.LigneAvant, entree.DebutAvant);
                if (TUneLigne* ligne = Ligne(entree.LigneAvant)) {
                    // Planifie treats its date as the start of production and puts the preparation
                    // before it. Computing again from DebutAvant brings the start itself back: 100
                    // with a preparation of 10 would otherwise end up at 90.
                    CalculeOF(*ligne, *of, true, entree.DebutAvant);
                }
                touchee(entree.LigneAvant);
                touchee(entree.LigneApres);
                break;
        }
    }
    for (int code : lignes) {
        if (TUneLigne* ligne = Ligne(code)) {
            ResoutLigne(*ligne, false);
        }
    }
    // Cleared before OnPlanif, so a handler that plans an order gets the normal path with its
    // group and events.
    m_annulationEnCours = false;
    Journal.JetteGroupe(groupe);
    Liste.trieAttente();
    if (OnPlanif) {
        OnPlanif();
    }
    return true;
}

}  // namespace velt::planning
