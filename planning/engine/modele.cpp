/*
 * Turns quantities into production durations, keeps the board's orders in one list per line plus a
 * waiting zone, and journals moves for undo. m_tous owns the orders and their copies; the line
 * lists hold raw pointers into it, so an object must leave its list before it is destroyed. Ajoute
 * numbers an order and passes it to Rattache, which uses Place to put it in a list and rebuild its
 * copies. The journal finds orders by that internal number, which Detache and Rattache leave
 * unchanged.
 */
#include "modele.h"

#include "planning.h"

#include <algorithm>
#include <cmath>

namespace velt::planning {

namespace {
// Rate units per day, indexed by the frequency code: seconds, minutes, hours, days.
constexpr double kFacteurs[] = {86400, 1440, 24, 1};
// Five minutes, in days.
constexpr Duree kDureeMinimale = 5.0 / 1440.0;
}  // namespace

// The range test comes before the cast because the result later indexes the text table, which has
// entries for 0 to 6 only.
TEtatOF EtatDepuisCode(int code) { return code < 0 || code > 6 ? TEtatOF::eoPasPlannifie : static_cast<TEtatOF>(code); }

const char* TexteEtat(TEtatOF etat)
{
    // Must stay in the order of TEtatOF, one text per value; the last two states share the same
    // text.
    static const char* const textes[] = {"pas plannifié",   "plannifié", "en préparation", "en production",
                                         "en finalisation", "terminé",   "terminé"};
    return textes[static_cast<int>(etat)];
}

// Divides the quantity by what the rate yields in a day: 600 at 10 per minute (u = 1) is 600 / (10
// × 1440), about 0.0417 day or one hour. A negative quantity or a zero rate gives the tiny
// kDureeDegeneree instead of a division by zero, while a zero quantity at a normal rate gives 0.
Duree DureeQuantite(double q, double c, int u)
{
    if (q < 0 || c == 0) {
        return kDureeDegeneree;
    }
    return q / (c * kFacteurs[std::clamp(u, 0, 3)]);
}

// The index shows from 2 on: "X" with index 2 reads "X(2)", with 0 or 1 just "X".
std::string TUneLigne::NomAffiche() const
{
    return IndiceLigne > 1 ? NomLigne + "(" + std::to_string(IndiceLigne) + ")" : NomLigne;
}

// CadenceSurOF decides whose rate and unit count, the order's or the line's; the two are taken
// together, never mixed.
Duree TUneLigne::DureeProduction(const TUnOF& of, double quantite) const
{
    if (CadenceSurOF) {
        return DureeQuantite(quantite, of.CadenceOF, of.TypeFrequenceOF);
    }
    return DureeQuantite(quantite, Cadence, TypeFrequence);
}

// For a TUnOfKTR the rate always comes from the order, whatever CadenceSurOF says; other orders
// fall back on the base rule. Trials are settled first and skip the quantity, the stored rate and
// the corrections below.
Duree TUneLigneKTR::DureeProduction(const TUnOF& of, double quantite) const
{
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    if (ktr == nullptr) {
        return TUneLigne::DureeProduction(of, quantite);
    }
    // A zero or negative coefficient counts as 1, which also keeps the division for trials valid.
    const double coefficient = ktr->CoeffCadence > 0 ? ktr->CoeffCadence : 1.0;
    if (ktr->Essai) {
        // DureeEssai is in minutes and the coefficient shortens it: 30 minutes at 1.5 takes 20.
        return (ktr->DureeEssai > 5 ? ktr->DureeEssai / 1440.0 : kDureeMinimale) / coefficient;
    }
    const double cadence = ktr->CadenceOF * coefficient;
    // A side effect on the order in spite of the const reference: computing a duration also stores
    // the rounded effective rate. The duration itself uses the unrounded one.
    const_cast<TUnOfKTR*>(ktr)->CadencePlanif = static_cast<int>(std::lround(cadence));
    Duree duree = DureeQuantite(quantite, cadence, ktr->TypeFrequenceOF);
    // Once the state is past planned, the real count replaces the theoretical one: 4 theoretical
    // and 3 real stretch the duration by 4/3. Both must be positive, and the cast keeps the ratio
    // from being an integer division.
    if (ktr->EnCours() && ktr->NbEmpreintesReel > 0 && ktr->NbEmpreintesTheo > 0 &&
        ktr->NbEmpreintesReel != ktr->NbEmpreintesTheo) {
        duree *= static_cast<double>(ktr->NbEmpreintesTheo) / ktr->NbEmpreintesReel;
    }
    // The five-minute floor applies only before the order starts; a started one keeps its computed
    // length, however short.
    if (!ktr->EnCours() && duree <= kDureeMinimale) {
        duree = kDureeMinimale;
    }
    return duree;
}

// ---------------------------------------------------------------- per-line lists

void TOFOrdonne::trie()
{
    // Null entries go first, then the earliest start, then the lower SousLigne for equal starts.
    // Two nulls compare as equal, as a strict ordering requires.
    const auto avant = [](TBaseOF* a, TBaseOF* b) {
        if (a == nullptr || b == nullptr) {
            return a == nullptr && b != nullptr;
        }
        if (a->DebutOF() != b->DebutOF()) {
            return a->DebutOF() < b->DebutOF();
        }
        return a->OFReel()->SousLigne < b->OFReel()->SousLigne;
    };
    // Most calls find the line already in order: checking is linear, sorting is not.
    if (!std::is_sorted(ofs.begin(), ofs.end(), avant)) {
        std::stable_sort(ofs.begin(), ofs.end(), avant);
    }
}

// Compares addresses, so an order and its copy are different entries; -1 when absent.
int TOFOrdonne::index(const TBaseOF* of) const
{
    const auto trouve = std::find(ofs.begin(), ofs.end(), of);
    return trouve == ofs.end() ? -1 : static_cast<int>(trouve - ofs.begin());
}

// Gives the order a new internal code, replacing any it had. To bring back a detached order under
// its old code, use Rattache.
TBaseOF* TListeOF::Ajoute(std::unique_ptr<TBaseOF> of)
{
    of->m_codeInterne = CompteurCode++;
    if (of->IsOFReel()) {
        of->OFReel()->m_nbCopies = 0;  // a copy of another order brings its count along
    }
    return Rattache(std::move(of));
}

// Takes the order out of its list but leaves its CodeLigne as it was, so Rattache can put it back
// on the same line. Its copies are destroyed, not returned. Null if the board does not own it.
std::unique_ptr<TBaseOF> TListeOF::Detache(TBaseOF* of)
{
    if (of->IsOFReel()) {
        retireCopies(of->OFReel());
    }
    quitteListe(of);
    const auto it = std::find_if(m_tous.begin(), m_tous.end(), [&](const auto& p) { return p.get() == of; });
    if (it == m_tous.end()) {
        return nullptr;
    }
    std::unique_ptr<TBaseOF> detache = std::move(*it);
    m_tous.erase(it);
    return detache;
}

TBaseOF* TListeOF::Rattache(std::unique_ptr<TBaseOF> of)
{
    TBaseOF* brut = of.get();
    m_tous.push_back(std::move(of));
    // A copy is only stored here; Place creates copies and lists them itself.
    if (brut->IsOFReel()) {
        EnMiseAJour = true;
        // Read before the next line overwrites it, since it is the destination.
        const int ligne = brut->CodeLigne;
        brut->CodeLigne = -2;  // forces the placement
        Place(brut, ligne);
        EnMiseAJour = false;
    }
    return brut;
}

// Null for an unknown code, including negative ones other than -1, so callers test the result.
TOFOrdonne* TListeOF::liste(int codeLigne)
{
    if (codeLigne == -1) {
        return &ListeAttente;
    }
    for (const auto& l : m_listes) {
        if (l->CodeLigne == codeLigne) {
            return l.get();
        }
    }
    return nullptr;
}

// A negative position, or one at or past the end, appends.
void TListeOF::ajouteListe(int codeLigne, int position)
{
    auto l = std::make_unique<TOFOrdonne>();
    l->CodeLigne = codeLigne;
    if (position < 0 || position >= static_cast<int>(m_listes.size())) {
        m_listes.push_back(std::move(l));
    } else {
        m_listes.insert(m_listes.begin() + position, std::move(l));
    }
}

// Only the list goes: its orders remain in m_tous with their CodeLigne.
void TListeOF::retireListe(int codeLigne)
{
    std::erase_if(m_listes, [&](const auto& l) { return l->CodeLigne == codeLigne; });
}

void TListeOF::quitteListe(TBaseOF* of)
{
    // The waiting zone is searched whatever CodeLigne says; erasing an absent pointer does
    // nothing.
    for (TOFOrdonne* l : {liste(of->CodeLigne), &ListeAttente}) {
        if (l != nullptr) {
            std::erase(l->ofs, of);
        }
    }
}

// Destroys the copies of an order, each leaving its line list first so that no list keeps a dead
// pointer. The zero count spares a scan of the whole board for orders without copies.
void TListeOF::retireCopies(TUnOF* reel)
{
    if (reel->m_nbCopies == 0) {
        return;
    }
    reel->m_nbCopies = 0;
    for (auto it = m_tous.begin(); it != m_tous.end();) {
        TBaseOF* of = it->get();
        if (!of->IsOFReel() && of->OFReel() == reel) {
            quitteListe(of);
            it = m_tous.erase(it);
        } else {
            ++it;
        }
    }
}

// Moves an order between lists, keeping CodeLigne, PlanifLigne, Planifie and the copies in step.
// The planning is told through avantPlacement before anything changes, even when the line stays
// the same.
void TListeOF::Place(TBaseOF* of, int codeLigne)
{
    TUnOF* reel = of->OFReel();
    const bool change = of->CodeLigne != codeLigne || EnMiseAJour;
    m_planning.avantPlacement(*of);
    if (!change) {
        // Same line: the start may have changed, so only the order within the list is renewed and
        // the copies stay.
        if (TOFOrdonne* l = liste(codeLigne < 0 ? -1 : codeLigne)) {
            l->trie();
        }
        return;
    }
    // Both removals rely on the old CodeLigne and must come before it is overwritten.
    retireCopies(reel);
    quitteListe(of);
    if (codeLigne < 0) {
        of->CodeLigne = -1;
        of->PlanifLigne = -1;
        reel->Planifie = false;
        ListeAttente.ofs.push_back(of);
        trieAttente();
        return;
    }
    of->CodeLigne = codeLigne;
    of->PlanifLigne = codeLigne;
    reel->Planifie = true;
    TOFOrdonne* l = liste(codeLigne);
    // A line without a list still leaves the order marked as planned on it, but listed nowhere and
    // without copies.
    if (l == nullptr) {
        return;
    }
    l->ofs.push_back(of);
    // During preparation the order is just appended; the lines receiving copies are sorted all the
    // same.
    if (!m_planning.Preparation) {
        l->trie();
    }
    // Copies on the following lines, wrapping past the last one.
    const int position = m_planning.IndexLigne(codeLigne);
    // With 4 lines, an order at position 3 and two extra lines, the copies go to positions 0 and
    // 1.
    for (int k = 1; k <= reel->NbLignesSupplementaires && m_planning.NbLignes() > 0; ++k) {
        const int code = m_planning.CodeLigne((position + k) % m_planning.NbLignes());
        auto copie = std::make_unique<TUnOFVirtuel>(reel);
        copie->m_codeInterne = CompteurCode++;
        copie->CodeLigne = code;
        copie->PlanifLigne = code;
        if (TOFOrdonne* suivante = liste(code)) {
            suivante->ofs.push_back(copie.get());
            suivante->trie();
        }
        m_tous.push_back(std::move(copie));
        ++reel->m_nbCopies;
    }
}

void TListeOF::Retire(TBaseOF* of)
{
    if (of->IsOFReel()) {
        retireCopies(of->OFReel());
    }
    quitteListe(of);
    std::erase_if(m_tous, [&](const auto& p) { return p.get() == of; });
}

void TListeOF::setTriAttente(int tri)
{
    if (tri != m_triAttente) {
        m_triAttente = tri;
        trieAttente();
    }
}

void TListeOF::trieAttente()
{
    // A negative sort mode keeps the waiting zone in its present order, new arrivals last.
    if (m_triAttente < 0) {
        return;
    }
    std::stable_sort(ListeAttente.ofs.begin(), ListeAttente.ofs.end(),
                     [&](TBaseOF* a, TBaseOF* b) { return m_planning.compareAttente(a, b); });
}

int TListeOF::NbOF(int codeLigne)
{
    TOFOrdonne* l = liste(codeLigne);
    return l != nullptr ? static_cast<int>(l->ofs.size()) : 0;
}

// Null outside the list, which lets Suivant ask for one past the last order without a test of its
// own.
TBaseOF* TListeOF::OFIndex(int codeLigne, int index)
{
    TOFOrdonne* l = liste(codeLigne);
    if (l == nullptr || index < 0 || index >= static_cast<int>(l->ofs.size())) {
        return nullptr;
    }
    return l->ofs[static_cast<std::size_t>(index)];
}

int TListeOF::IndexOF(const TBaseOF* of)
{
    TOFOrdonne* l = liste(of->CodeLigne);
    return l != nullptr ? l->index(of) : -1;
}

TBaseOF* TListeOF::Precedent(const TBaseOF* of)
{
    const int i = IndexOF(of);
    return i > 0 ? OFIndex(of->CodeLigne, i - 1) : nullptr;
}

TBaseOF* TListeOF::Suivant(const TBaseOF* of)
{
    const int i = IndexOF(of);
    return i >= 0 ? OFIndex(of->CodeLigne, i + 1) : nullptr;
}

Instant TListeOF::DebutLigne(int codeLigne)
{
    TOFOrdonne* l = liste(codeLigne);
    if (l == nullptr || l->ofs.empty()) {
        return -1.0;
    }
    Instant debut = l->ofs.front()->DebutOF();
    // Scans the whole list because it may be unsorted, for example during preparation.
    for (TBaseOF* of : l->ofs) {
        debut = std::min(debut, of->DebutOF());
    }
    return debut;
}

Instant TListeOF::FinLigne(int codeLigne)
{
    TOFOrdonne* l = liste(codeLigne);
    if (l == nullptr || l->ofs.empty()) {
        return -1.0;
    }
    Instant fin = -1.0;
    for (TBaseOF* of : l->ofs) {
        fin = std::max(fin, of->FinOF());
    }
    return fin;
}

// The highest SousLigne plus one: 0 for an empty or unknown line, 3 when the highest is 2.
int TListeOF::NbSousLignes(int codeLigne)
{
    TOFOrdonne* l = liste(codeLigne);
    int plus = -1;
    if (l != nullptr) {
        for (TBaseOF* of : l->ofs) {
            plus = std::max(plus, of->OFReel()->SousLigne);
        }
    }
    return plus + 1;
}

// A copy may match first, but it leads to the same real order.
TUnOF* TListeOF::ParCle(int cle)
{
    for (const auto& of : m_tous) {
        if (of->OFReel()->CleOF == cle) {
            return of->OFReel();
        }
    }
    return nullptr;
}

TUnOF* TListeOF::ParNumero(const std::string& numero)
{
    for (const auto& of : m_tous) {
        if (of->IsOFReel() && of->OFReel()->NumeroOF == numero) {
            return of->OFReel();
        }
    }
    return nullptr;
}

TBaseOF* TListeOF::ParCode(int code)
{
    for (const auto& of : m_tous) {
        if (of->CodeInterne() == code) {
            return of.get();
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- undo journal

void TMemoPositions::debutGroupe()
{
    if (m_profondeur++ == 0) {
        ++Groupe;
        Actif = true;
    }
}

void TMemoPositions::finGroupe()
{
    // A call without a matching debutGroupe is ignored, so the depth cannot go below zero.
    if (m_profondeur > 0 && --m_profondeur == 0) {
        Actif = false;
    }
}

void TMemoPositions::enregistre(int codeInterne, int avant, int apres, Instant debutAvant)
{
    if (Actif) {
        m_entrees.push_back({codeInterne, avant, apres, debutAvant, Groupe});
    }
}

void TMemoPositions::enregistreQuantite(int codeInterne, double avant)
{
    if (Actif) {
        Entree e{codeInterne, -1, -1, 0, Groupe};
        e.genre = Genre::Quantite;
        e.QuantiteAvant = avant;
        m_entrees.push_back(std::move(e));
    }
}

void TMemoPositions::enregistreCreation(int codeInterne)
{
    if (Actif) {
        Entree e{codeInterne, -1, -1, 0, Groupe};
        e.genre = Genre::Creation;
        m_entrees.push_back(std::move(e));
    }
}

// Takes ownership: the order lives in the entry until it is popped or dropped. When the journal is
// not active, it is destroyed on return. The code and line are read before the pointer is moved.
void TMemoPositions::enregistreSuppression(std::unique_ptr<TBaseOF> of, Instant debutAvant)
{
    if (Actif && of != nullptr) {
        Entree e{of->CodeInterne(), of->CodeLigne, -1, debutAvant, Groupe};
        e.genre = Genre::Suppression;
        e.retire = std::move(of);
        m_entrees.push_back(std::move(e));
    }
}

// Describes the last recorded group, newest entry first, and stops after 15 entries with an
// ellipsis.
std::string TMemoPositions::Description(TPlanning& planning) const
{
    if (m_entrees.empty()) {
        return "pas de déplacement";
    }
    const int groupe = m_entrees.back().Groupe;
    const auto lieu = [&](int code) {
        return code < 0 ? std::string("\"zone attente\"") : "ligne \"" + planning.NomLigne(code) + "\"";
    };
    std::string texte;
    int ecrites = 0;
    for (auto it = m_entrees.rbegin(); it != m_entrees.rend() && it->Groupe == groupe; ++it) {
        if (ecrites == 15) {
            texte += "\n\r...\n\r";
            break;
        }
        // A removed order is no longer on the board, so it is read from the entry; one that cannot
        // be found shows as "?".
        TBaseOF* of = it->retire != nullptr ? it->retire.get() : planning.Liste.ParCode(it->CodeInterne);
        std::string numero = of != nullptr ? of->OFReel()->NumeroOF : "?";
        if (const auto* ktr = of != nullptr ? dynamic_cast<const TUnOfKTR*>(of->OFReel()) : nullptr;
            ktr != nullptr && ktr->CleOF < 0 && !ktr->OperationGPAO.empty()) {
            numero += " " + ktr->OperationGPAO;
        }
        if (!texte.empty()) {
            texte += "\n\r";
        }
        if (it->genre == Genre::Quantite) {
            texte += "OF \"" + numero + "\" : quantité modifiée";
        } else if (it->genre == Genre::Creation) {
            texte += "OF \"" + numero + "\" : créé par la scission";
        } else if (it->genre == Genre::Suppression) {
            texte += "OF \"" + numero + "\" : retiré par la scission";
        } else if (it->LigneAvant == it->LigneApres) {
            texte += "OF \"" + numero + "\" : repositionné sur " + lieu(it->LigneApres);
        } else {
            texte += "OF \"" + numero + "\" : déplacé de " + lieu(it->LigneAvant) + " => " + lieu(it->LigneApres);
        }
        ++ecrites;
    }
    return texte;
}

// Hands over the newest entry of the group, with any removed order it owns, so repeated calls undo
// in reverse order until false.
bool TMemoPositions::Depile(int groupe, Entree& entree)
{
    for (auto it = m_entrees.rbegin(); it != m_entrees.rend(); ++it) {
        if (it->Groupe == groupe) {
            entree = std::move(*it);
            // A reverse iterator's base is one element further on, hence the step before
            // converting.
            m_entrees.erase(std::next(it).base());
            return true;
        }
    }
    return false;
}

// Forgets a group without undoing it; removed orders held by its entries are destroyed.
void TMemoPositions::JetteGroupe(int groupe)
{
    std::erase_if(m_entrees, [&](const Entree& e) { return e.Groupe == groupe; });
    // Stepping back lets the next group reuse the number of the latest one.
    if (Groupe > 0) {
        --Groupe;
    }
}

}  // namespace velt::planning
