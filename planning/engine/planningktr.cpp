/*
 * Adds plant rules to the planning engine: changeover times, pairs of orders run side by side,
 * move and drop checks, splitting into parts, precedence warnings and closing gaps. The engine's
 * hooks read the pair's keys and dates, so grouping must set CleOFGroupe and SousLigne before it
 * calls Planifie. Splitting and closing gaps each put their changes in one Journal group, so that
 * they undo together. ModifPlanning is shared by the editing methods to record that the board was
 * changed, and checks report a refusal by return value, with message or question used when set.
 */
#include "planningktr.h"

#include <algorithm>
#include <set>

namespace velt::planning {

namespace {

// Goes through OFReel, so a list entry that stands for another order yields that order; null when
// there is none or it is of another type.
TUnOfKTR* ktr(TBaseOF* of) { return of != nullptr ? dynamic_cast<TUnOfKTR*>(of->OFReel()) : nullptr; }

std::string date(Instant t)
{
    // Day, month, year and time of a day count: the warning shows it to planners.
    const long long jours = static_cast<long long>(t);
    // Day 25569 of this count is 1 January 1970. For t = 25569.5, z is 719468, era 4, yoe 369 and
    // doy 306, which prints as 01/01/1970 12:00.
    long long z = jours - 25569 + 719468;  // days since 0000-03-01 through the Unix epoch
    // Integer division rounds toward zero, so a negative z is shifted first to land in the era
    // below it.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, which puts the leap day at the end of the year. Values 10 and 11
    // are January and February, and these belong to the next calendar year, hence the 1 added to
    // y.
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp + (mp < 10 ? 3 : -9);
    const long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    const int minutes = static_cast<int>((t - static_cast<double>(jours)) * 1440 + 0.5);
    return Format("%02lld/%02lld/%04lld %02d:%02d", d, m, y, minutes / 60, minutes % 60);
}

}  // namespace

// Sums one time per component family that the previous order did not have, plus the line's own
// time when the tool changes. The result is in days. Without a previous order there is nothing to
// change over from, so it is 0.
Duree TPlanningKTR::Preparation_(const TUneLigne& ligne, TUnOF& of, TUnOF* precedent) const
{
    const auto* x = dynamic_cast<const TUnOfKTR*>(&of);
    if (TypeAtelier == TTypeAtelier::taSsT || precedent == nullptr || x == nullptr || x->Essai) {
        return 0;
    }
    TUnOF* p = precedent;
    // GroupeAvecPrecedent gives SousLigne 1 to the second order of a pair. Its direct predecessor
    // is the partner it runs beside, so the comparison goes one order further back.
    if (x->SousLigne >= 1) {
        // Grouped with the order before it: the changeover is that order's.
        TBaseOF* avant = const_cast<TPlanningKTR*>(this)->Liste.Precedent(p);
        p = avant != nullptr ? avant->OFReel() : nullptr;
        if (p == nullptr) {
            return 0;
        }
    }
    const auto* pk = dynamic_cast<const TUnOfKTR*>(p);
    // A previous order with Essai set counts as unknown: every family of this order is then new,
    // and the line's time is added too.
    if (pk != nullptr && pk->Essai) {
        pk = nullptr;
    }
    std::set<int> familles;
    if (pk != nullptr) {
        for (const auto& c : pk->Composants) {
            familles.insert(c.CodeFamille);
        }
    }
    int minutes = 0;
    std::set<int> comptees;
    for (const auto& c : x->Composants) {
        // The insert succeeds once per family, so repeated components are not counted twice. With
        // families 1 and 2 before and 2, 3, 3 now, only family 3 counts, once; at 30 minutes it
        // gives 30 / 1440 = 0.0208 days. A family without an entry adds nothing.
        if (familles.count(c.CodeFamille) == 0 && comptees.insert(c.CodeFamille).second) {
            const auto t = TempsPreparationFamille.find(c.CodeFamille);
            minutes += t != TempsPreparationFamille.end() ? t->second : 0;
        }
    }
    Duree duree = minutes / 1440.0;
    if (pk == nullptr || pk->CodeOutil != x->CodeOutil) {
        if (const auto* l = dynamic_cast<const TUneLigneKTR*>(&ligne)) {
            duree += l->TempsPreparationLigne;
        }
    }
    return duree;
}

// Carries the first order of a pair's dates over to its partner, so that moving the first takes
// the second along. It does nothing for the second order, which follows through ajusteGroupe, nor
// while GroupeAvecPrecedent is placing the pair.
void TPlanningKTR::avantPlacement(TBaseOF& of)
{
    TUnOfKTR* x = ktr(&of);
    if (x == nullptr || x->SousLigne != 0 || x->CodeLigne < 0 || x->CleOFGroupe == 0 || m_dansGroupement) {
        return;
    }
    if (TUnOF* partenaire = Liste.ParCle(x->CleOFGroupe)) {
        partenaire->setDebutOF(x->DebutOF());
        partenaire->setDebutProduction(x->DebutProduction());
    }
}

// Puts the second order of a pair on its partner's dates, provided the partner is on a line. How
// much is copied depends on etat: below 3 the production start follows, below 2 the order's start
// does too.
void TPlanningKTR::ajusteGroupe(TBaseOF& of, Instant& debut)
{
    TUnOfKTR* x = ktr(&of);
    if (x == nullptr || x->SousLigne < 1 || x->CleOFGroupe == 0) {
        return;
    }
    TUnOF* g = Liste.ParCle(x->CleOFGroupe);
    if (g == nullptr || g->CodeLigne < 0) {
        return;
    }
    if (x->etat() < 3) {
        of.setDebutProduction(g->DebutProduction());
    }
    if (x->etat() < 2) {
        // The start is counted back with the partner's changeover, not this order's own. With
        // production at 100.5 and a partner's changeover of 0.25, both begin at 100.25.
        of.setDebutOF(of.DebutProduction() - g->DureePreparation);
    }
    // Handed back even when no date was copied, so the caller computes from the start the order
    // really holds.
    debut = of.DebutOF();
}

// The handler receives the text by reference and may rewrite it for the given code; the caller
// shows whatever comes back.
std::string TPlanningKTR::texteMessage(TUnOF* of, int code, const std::string& texte) const
{
    std::string resultat = texte;
    if (OnMessageErreur) {
        OnMessageErreur(of, code, resultat);
    }
    return resultat;
}

// Tells whether a start lies in the days open to moves; a `debut` of 0 means the order's present
// start. Both limits are themselves allowed: with Aujourdhui at 1000 and VerrouillerNbJour at 15,
// 1014.9 is refused and 1015 accepted. A simulation has no limits.
bool TPlanningKTR::FenetreDeplacement(const TUnOF& of, Instant debut, bool avecMessage) const
{
    if (Simulation) {
        return true;
    }
    const Instant depart = debut > 0 ? debut : of.DebutOF();
    std::string refus;
    // An order without a start has 0 here, which must not count as too early.
    if (VerrouillerOFs15jours && depart > 0 && depart < Aujourdhui + VerrouillerNbJour) {
        refus = "Déplacement impossible : cet OF doit débuter dans moins de " + std::to_string(VerrouillerNbJour) +
                " jours";
    } else if (VerrouillerNbJourMaxi > 0 && depart > Aujourdhui + VerrouillerNbJourMaxi) {
        refus = "Déplacement impossible : cet OF doit débuter dans plus de " + std::to_string(VerrouillerNbJourMaxi) +
                " jours";
    }
    if (!refus.empty() && avecMessage && message) {
        message(refus);
    }
    return refus.empty();
}

bool TPlanningKTR::AccepteLigne(const TUnOfKTR& of, const TUneLigneKTR& ligne) const
{
    bool accepte = false;
    if (of.Essai) {
        accepte = !ligne.PosteTri;
    } else if (TypeAtelier == TTypeAtelier::taSsT) {
        accepte = true;
    } else {
        // Orders of type 3 go only to lines with PosteTri, and other types only to lines without
        // it. A CodeGroupe of 0 or less leaves the line free; otherwise the line must list that
        // group.
        accepte = ligne.PosteTri == (of.TypeOF == 3) &&
                  (of.CodeGroupe <= 0 ||
                   std::find(ligne.Groupes.begin(), ligne.Groupes.end(), of.CodeGroupe) != ligne.Groupes.end());
    }
    // Tests the order's present start, as no target date is known here, and stays silent because
    // this only answers whether a line would do.
    return accepte && FenetreDeplacement(of, 0, false);
}

// Looks at what starts after the drop point x on the line. An order in progress there refuses the
// drop outright; the first locked one leads to a question if the dropped order does not fit before
// it. With nothing in the way the drop is accepted.
bool TPlanningKTR::VerifieDepot(TUnOfKTR& of, int codeLigne, Instant x)
{
    TOFOrdonne* liste = Liste.liste(codeLigne);
    TUneLigne* ligne = Ligne(codeLigne);
    if (liste == nullptr || ligne == nullptr) {
        return true;
    }
    for (TBaseOF* autre : liste->ofs) {
        TUnOF* r = autre->OFReel();
        if (r == &of || autre->DebutOF() <= x) {
            continue;
        }
        if (r->EnCours()) {
            if (message) {
                message(
                    "Impossible de plannifier un OF avant un OF vérrouillé (en cours)\r\nRemarque : OF verrouillé = " +
                    r->NumeroOF);
            }
            return false;
        }
        if (!r->Verrouille()) {
            continue;
        }
        // The free working time before the locked order, less what the others take there.
        Duree libre = ligne->Calendrier.TempsTravail(x, autre->DebutOF());
        for (TBaseOF* pris : liste->ofs) {
            if (pris == autre || pris->OFReel() == &of || pris->FinOF() <= x || pris->DebutOF() >= autre->DebutOF()) {
                continue;
            }
            // Each order is clipped to the span between x and the locked start before its working
            // time is taken off. With x at 10, the lock at 12 and another order from 11 to 11.5, a
            // calendar open all day leaves 1.5 days.
            libre -=
                ligne->Calendrier.TempsTravail(std::max(x, pris->DebutOF()), std::min(pris->FinOF(), autre->DebutOF()));
        }
        // Orders that overlap each other are subtracted separately, which can take the sum below
        // zero.
        libre = std::max<Duree>(0, libre);
        if (of.DureeProduction() + of.DureeDemontage > libre && question) {
            return question("Vous essayer de plannifier un OF avant un OF verrouillé (\"" + r->NumeroOF +
                            "\"), et l'OF verrouillé va être déplacé dans le futur. Plannifier quand même cet OF ?");
        }
        return true;
    }
    return true;
}

// Runs the checks in order and stops at the first refusal, so the planner sees one reason. The
// code given with each text lets OnMessageErreur tell them apart.
bool TPlanningKTR::PeutCommencerDeplacement(TUnOfKTR& of)
{
    const auto refuse = [&](int code, const std::string& texte) {
        if (message) {
            message(texteMessage(&of, code, texte));
        }
        return false;
    };
    if (LectureSeule && !Simulation) {
        return refuse(0, "Plannification interdite : en lecture seule");
    }
    if (of.VerrouillageManuel) {
        return refuse(3, "Plannification interdite : cet OF a été verrouillé");
    }
    // The qualified call runs the base class's test whatever TUnOfKTR defines, as the manual lock
    // has just been answered with its own code and text.
    if (of.TUnOF::Verrouille()) {
        return refuse(1, "Plannification interdite : cet OF est verrouillé");
    }
    // Permission is asked for the first change only: once ModifPlanning is true, later moves skip
    // the handler. With no handler set, the move is allowed.
    if (!ModifPlanning && !Simulation) {
        bool peut = true;
        if (OnTestPeutCommencerPlanif) {
            OnTestPeutCommencerPlanif(peut);
        }
        if (!peut) {
            return false;
        }
        ModifPlanning = true;
    }
    if (of.Planifie && !FenetreDeplacement(of, 0, true)) {
        return false;
    }
    if (of.TypeOF == 3 && of.CadenceOF <= 0) {
        return refuse(4, "Plannification impossible : OF non validé par le responsable (cadence null)");
    }
    return true;
}

// Makes this order run beside the one before it on the line, and otherwise says why it cannot.
// Nothing is changed until all the tests have passed.
ResultatGroupe TPlanningKTR::GroupeAvecPrecedent(TUnOfKTR& of)
{
    if (!of.Retassable() || of.CodeLigne < 0) {
        return ResultatGroupe::NonApplicable;
    }
    TUnOfKTR* precedent = ktr(Liste.Precedent(&of));
    if (of.CleOFGroupe != 0 || (precedent != nullptr && precedent->CleOFGroupe != 0)) {
        return ResultatGroupe::DejaGroupe;
    }
    if (precedent == nullptr) {
        return ResultatGroupe::SansPrecedent;
    }
    // The tools agree when they are the same, when both orders share a linked tool, or when the
    // previous order's linked tool is this order's tool. A CodeOutilLie of 0 means no link, so two
    // zeros do not match.
    const bool memeOutil = precedent->CodeOutil == of.CodeOutil ||
                           (of.CodeOutilLie != 0 && of.CodeOutilLie == precedent->CodeOutilLie) ||
                           (precedent->CodeOutilLie != 0 && precedent->CodeOutilLie == of.CodeOutil);
    if (!memeOutil) {
        return ResultatGroupe::OutilsDifferents;
    }
    if (precedent->EnCours()) {
        return ResultatGroupe::PrecedentDemarre;
    }
    // Each order holds the other's key, and SousLigne marks which one follows. This must stand
    // before Planifie, because ajusteGroupe and Preparation_ read it to compute the dates.
    of.SousLigne = 1;
    of.CleOFGroupe = precedent->CleOF;
    precedent->CleOFGroupe = of.CleOF;
    // The handlers are set aside so that this placement is neither refused nor announced as a
    // planner's move. A return added before they are put back would leave the board without them.
    auto avant = OnAvantPlanificationOF;
    auto apres = OnPlanificationOF;
    OnAvantPlanificationOF = nullptr;
    OnPlanificationOF = nullptr;
    m_dansGroupement = true;
    Planifie(&of, precedent->CodeLigne, precedent->DebutOF());
    m_dansGroupement = false;
    OnAvantPlanificationOF = avant;
    OnPlanificationOF = apres;
    return ResultatGroupe::Groupe;
}

// Clears both sides of the pair and leaves the dates alone. The partner is looked up first, since
// its key is lost once this order is cleared.
void TPlanningKTR::Degroupe(TUnOfKTR& of)
{
    if (TUnOfKTR* partenaire = ktr(Liste.ParCle(of.CleOFGroupe))) {
        partenaire->CleOFGroupe = 0;
        partenaire->SousLigne = 0;
    }
    of.CleOFGroupe = 0;
    of.SousLigne = 0;
}

// Picks the frame in order of weight: the forced colour, then the one for the order's type, then
// the order's own.
std::uint32_t TPlanningKTR::CouleurCadre(const TUnOF& of, bool deplace) const
{
    const auto* ktr = dynamic_cast<const TUnOfKTR*>(&of);
    if (ktr == nullptr) {
        return TPlanning::CouleurCadre(of, deplace);
    }
    if (ktr->CouleurCadreForcee != kCouleurAucune) {
        return ktr->CouleurCadreForcee;
    }
    std::uint32_t couleur = kCouleurAucune;
    if (ktr->TypeOF == 0) {
        couleur = of.etat() == 0 && !deplace ? kCouleurCadreNonPlanifie : kCouleurAucune;
    } else if (ktr->TypeOF <= 5) {
        // A kind's frame while the order keeps its due date; past it, the late frame says more.
        const bool enRetard =
            of.DateAuPlusTard > 0 && of.DateAuPlusTard < kPasDeLimite && of.FinOF() > of.DateAuPlusTard;
        couleur = enRetard ? kCouleurAucune : CouleurCadreType[ktr->TypeOF];
    }
    return couleur != kCouleurAucune ? couleur : of.CouleurCadreOF();
}

void TPlanningKTR::BasculeVerrouillage(TUnOfKTR& of)
{
    if (of.CodeLigne >= 0) {
        of.VerrouillageManuel = !of.VerrouillageManuel;
        ModifPlanning = !Simulation;
    }
}

// Finds the orders to be made just before and just after this one, either of which may be null. A
// link through CleOFPere sets the one before; without it, the nearest lower OperationGPAO under
// the same number does. Among operations 10, 20 and 30, order 20 gets 10 and 30.
std::pair<TUnOfKTR*, TUnOfKTR*> TPlanningKTR::PrecedentSuivant(TUnOfKTR& of)
{
    TUnOfKTR* avant = ktr(Liste.ParCle(of.CleOFPere));
    TUnOfKTR* apres = nullptr;
    for (std::size_t i = 0; i < Liste.NbTotal(); ++i) {
        TUnOfKTR* autre = ktr(Liste.Total(i));
        if (autre == nullptr || !autre->IsOFReel() || autre == &of) {
            continue;
        }
        // A CleOFPere of 0 means no link, so an order whose own key is 0 must not match it.
        if (apres == nullptr && autre->CleOFPere == of.CleOF && of.CleOF != 0) {
            apres = autre;
        }
        if (autre->NumeroOF != of.NumeroOF || autre->CleOF == of.CleOF) {
            continue;
        }
        // The parts of a split order are made side by side, in no order.
        const auto origine = [](const TUnOfKTR& o) { return o.CleOF > 0 ? o.CleOF : o.CleOFReel; };
        // A part has a negative key and names its original in CleOFReel. Order 12 and its parts
        // all give 12 here, so none is placed before another.
        if ((of.CleOF < 0 || autre->CleOF < 0) && origine(*autre) == origine(of)) {
            continue;
        }
        if (of.CleOFPere == 0 && autre->OperationGPAO < of.OperationGPAO &&
            (avant == nullptr || autre->OperationGPAO > avant->OperationGPAO)) {
            avant = autre;
        }
        if (autre->OperationGPAO > of.OperationGPAO &&
            (apres == nullptr || autre->OperationGPAO < apres->OperationGPAO)) {
            apres = autre;
        }
    }
    return {avant, apres};
}

// Returns an empty text when the sequence holds. The order before is checked first, and the one
// after only if that check found nothing.
std::string TPlanningKTR::AvertissementPrecedence(TUnOfKTR& of)
{
    auto [avant, apres] = PrecedentSuivant(of);
    const auto verifie = [&](TUnOfKTR* a, TUnOfKTR* b) -> std::string {
        if (a == nullptr || b == nullptr) {
            return {};
        }
        if (a->CodeLigne <= 0 && b->CodeLigne <= 0) {
            return {};
        }
        // Starting exactly when the earlier order's production ends is accepted. If just one of
        // the two is on a line, this test fails and the warning names the other as not planned.
        if (a->CodeLigne >= 0 && b->CodeLigne >= 0 && b->DebutOF() >= a->FinProduction()) {
            return {};
        }
        std::string texte = "L'OF " + a->NumeroOF + " doit être fabriqué avant l'OF " + b->NumeroOF + "\r\n";
        texte += "  OF " + a->NumeroOF +
                 (a->CodeLigne >= 0 ? " : FIN prévue le " + date(a->FinProduction()) + " sur " + NomLigne(a->CodeLigne)
                                    : std::string(" : non planifié"));
        texte += "\r\n  OF " + b->NumeroOF +
                 (b->CodeLigne >= 0 ? " : DEBUT prévu le " + date(b->DebutOF()) + " sur " + NomLigne(b->CodeLigne)
                                    : std::string(" : non planifié"));
        return texte;
    };
    std::string texte = verifie(avant, &of);
    if (texte.empty()) {
        texte = verifie(&of, apres);
    }
    return texte;
}

// Finds the parts by their negative key, their CleOFReel and their tag. Called on a part, it
// returns nothing; OrigineDe leads back to the order that has them.
TPlanningKTR::Parties TPlanningKTR::PartiesDe(const TUnOfKTR& of)
{
    Parties p;
    if (of.CleOF <= 0) {
        return p;
    }
    for (std::size_t i = 0; i < Liste.NbTotal(); ++i) {
        TUnOfKTR* autre = ktr(Liste.Total(i));
        if (autre == nullptr || !autre->IsOFReel() || autre->CleOF >= 0 || autre->CleOFReel != of.CleOF) {
            continue;
        }
        if (autre->OperationGPAO == "A1") {
            p.a1 = autre;
        } else if (autre->OperationGPAO == "A2") {
            p.a2 = autre;
        }
    }
    return p;
}

TUnOfKTR* TPlanningKTR::OrigineDe(TUnOfKTR& of) { return of.CleOF > 0 ? &of : ktr(Liste.ParCle(of.CleOFReel)); }

// One below the lowest key in use. The first part made gets kClesFictives - 1, and the next
// kClesFictives - 2, but only if the first is already in Liste when this is called again.
int TPlanningKTR::CleFictiveLibre()
{
    // Below a range of their own: a part read from the database carries the
    // opposite of its database key, which a part made here must never take.
    int cle = kClesFictives;
    for (std::size_t i = 0; i < Liste.NbTotal(); ++i) {
        cle = std::min(cle, Liste.Total(i)->OFReel()->CleOF);
    }
    return cle - 1;
}

// Leaves q1 on the order and puts q2 and q3 on parts A1 and A2. Splitting 100 into 60, 30 and 10
// creates both parts; calling again with 70, 30 and 0 sets the order to 70, keeps A1 as it is and
// removes A2.
void TPlanningKTR::Scinde(TUnOfKTR& of, double q1, double q2, double q3)
{
    Journal.debutGroupe();
    TUneLigne* ligne = Ligne(of.CodeLigne);
    // The quantity's entry comes after the move's, so that undoing gives the
    // quantity back before the order is placed again.
    std::vector<int> lignes;
    const auto changeQuantite = [&](TUnOfKTR& o, double q) {
        const double avant = o.m_quantite;
        const Instant debut = o.DebutOF();
        o.setQuantite(q);
        if (TUneLigne* sienne = Ligne(o.CodeLigne)) {
            // Computed from the old start, so a new quantity moves the end and not the beginning.
            CalculeOF(*sienne, o, true, debut);
            Journal.enregistre(o.CodeInterne(), o.CodeLigne, o.CodeLigne, debut);
            lignes.push_back(sienne->CodePoste);
        }
        Journal.enregistreQuantite(o.CodeInterne(), avant);
    };
    if (of.m_quantite != q1) {
        changeQuantite(of, q1);
    }
    const Parties parties = PartiesDe(of);
    Instant debut = of.DebutOF();
    const auto partie = [&](TUnOfKTR* existante, const char* tag, double q) {
        if (q <= 0) {
            if (existante != nullptr) {
                // The start and the line are read before Detache takes the order out of the list.
                // The journal receives the detached order, which undoing needs to put it back.
                const Instant avant = existante->DebutOF();
                lignes.push_back(existante->CodeLigne);
                Journal.enregistreSuppression(Liste.Detache(existante), avant);
            }
            return;
        }
        if (existante != nullptr) {
            if (existante->m_quantite != q) {
                changeQuantite(*existante, q);
            }
            debut = existante->DebutOF();
            return;
        }
        // The copy keeps what describes the product, then drops what belongs to the original
        // alone: keys, group, manual lock, and recorded output. It joins the list unplaced, and is
        // put on a line only if the original has one.
        auto copie = std::make_unique<TUnOfKTR>(of);
        copie->CleOF = CleFictiveLibre();
        copie->CleOFReel = of.CleOF;
        copie->CleBase = 0;
        copie->OperationGPAO = tag;
        copie->OFFictif = true;
        copie->VerrouillageManuel = false;
        copie->CleOFGroupe = 0;
        copie->RebutControle = 0;
        copie->QtRealise = 0;
        copie->DatePointage = 0;
        copie->SousLigne = 0;
        copie->EtatOF = TEtatOF::eoPasPlannifie;
        copie->m_quantite = q;
        copie->CodeLigne = -1;
        copie->m_debutOF = 0;
        TBaseOF* nouvelle = Liste.Ajoute(std::move(copie));
        Journal.enregistreCreation(nouvelle->CodeInterne());
        if (ligne != nullptr) {
            // Just under a second, enough that a new part starts strictly after the original or
            // the part before it. The overlap this leaves is settled by ResoutLigne below.
            debut += 0.00001;
            nouvelle->OFReel()->EtatOF = TEtatOF::eoPlannifie;
            Liste.Place(nouvelle, ligne->CodePoste);
            CalculeOF(*ligne, *nouvelle, true, debut);
            // Line -1 and start 0 record that the part was nowhere before. This follows the
            // creation entry, so undoing backwards takes it off the line before removing it.
            Journal.enregistre(nouvelle->CodeInterne(), -1, ligne->CodePoste, 0);
            lignes.push_back(ligne->CodePoste);
        }
    };
    partie(parties.a1, "A1", q2);
    // Without a second part there is no third.
    partie(parties.a2, "A2", q2 > 0 ? q3 : 0);
    // A line touched by several changes is resolved once. Its list is sorted beforehand because
    // starts have changed.
    std::sort(lignes.begin(), lignes.end());
    lignes.erase(std::unique(lignes.begin(), lignes.end()), lignes.end());
    for (int code : lignes) {
        if (TUneLigne* l = Ligne(code)) {
            if (TOFOrdonne* liste = Liste.liste(code)) {
                liste->trie();
            }
            ResoutLigne(*l, false);
        }
    }
    Journal.finGroupe();
    ModifPlanning = !Simulation;
    Liste.trieAttente();
    if (OnPlanif) {
        OnPlanif();
    }
}

// The anchor belongs whatever its state. Others need an etat below 5 and a real overlap: for a
// range from 10 to 12, an order ending at 10 is out and one ending at 10.1 is in.
bool TPlanningKTR::PlageRetassage::contient(const TBaseOF& of) const
{
    if (!active() || of.CodeLigne != ligne) {
        return false;
    }
    const TUnOF& r = *const_cast<TBaseOF&>(of).OFReel();
    return r.CleOF == cleAncre || (r.etat() < 5 && of.FinOF() > debut && of.DebutOF() < fin);
}

TPlanningKTR::PlageRetassage TPlanningKTR::DebutRetassage(const TUnOF& ancre)
{
    // The range starts with no length, in the middle of the anchor: an order from 10 to 14 gives
    // 12 to 12. Neighbours that merely touch the anchor are therefore outside.
    const Instant milieu = ancre.DebutOF() + (ancre.FinOF() - ancre.DebutOF()) / 2;
    return {ancre.CleOF, ancre.CodeLigne, milieu, milieu};
}

std::vector<TUnOfKTR*> TPlanningKTR::GroupeRetassage(const PlageRetassage& plage)
{
    std::vector<TUnOfKTR*> groupe;
    if (TOFOrdonne* liste = plage.active() ? Liste.liste(plage.ligne) : nullptr) {
        for (TBaseOF* of : liste->ofs) {
            if (of->IsOFReel() && plage.contient(*of)) {
                groupe.push_back(ktr(of));
            }
        }
    }
    return groupe;
}

int TPlanningKTR::RetasseGroupe(const PlageRetassage& plage)
{
    int deplaces = 0;
    Journal.debutGroupe();
    // The group is collected before anything moves, so shifting orders cannot change who belongs
    // to it. They are taken in list order, so each closes up on a predecessor that has already
    // moved, while the anchor stays put.
    for (TUnOfKTR* of : GroupeRetassage(plage)) {
        if (of->CleOF != plage.cleAncre && RetasseSurPrecedent(*of)) {
            ++deplaces;
        }
    }
    Journal.finGroupe();
    if (deplaces > 0 && OnPlanif) {
        OnPlanif();
    }
    return deplaces;
}

// Sets or clears the order this one must wait for, from a typed number. An empty result means
// success; otherwise it is the text to show.
std::string TPlanningKTR::Lie(TUnOfKTR& of, const std::string& texte)
{
    // TexteLien shows this word for a link whose order is not on the board. Getting it back
    // unchanged must keep the link.
    if (texte == "inconnu") {
        return {};
    }
    if (texte.empty()) {
        if (of.CleOFPere != 0) {
            of.CleOFPere = 0;
            ModifPlanning = !Simulation;
        }
        return {};
    }
    // The order itself first, a part of a split order only when no order of
    // that number is on the board.
    TUnOfKTR* pere = nullptr;
    for (std::size_t i = 0; i < Liste.NbTotal(); ++i) {
        TUnOfKTR* autre = ktr(Liste.Total(i));
        if (autre != nullptr && autre->IsOFReel() && autre->NumeroOF == texte &&
            (pere == nullptr || (pere->CleOF < 0 && autre->CleOF > 0))) {
            pere = autre;
        }
    }
    if (pere == nullptr) {
        return "L'OF spécifié n'existe pas";
    }
    if (pere == &of) {
        return "L'OF ne peut pas être lié à lui même";
    }
    // A chain that comes back to this order would ask each to wait for the other.
    int etapes = 0;
    // Follows the links up from the chosen order. If A waits for B and B for C, linking C to A
    // reaches B, whose link is C, and is refused. The step limit ends the walk should the links
    // already form a loop that leaves this order out.
    for (const TUnOfKTR* o = pere; o != nullptr && etapes <= static_cast<int>(Liste.NbTotal());
         o = o->CleOFPere != 0 ? ktr(Liste.ParCle(o->CleOFPere)) : nullptr, ++etapes) {
        if (o->CleOFPere == of.CleOF) {
            return "L'OF " + pere->NumeroOF + " doit déjà être fabriqué après l'OF " + of.NumeroOF +
                   " : ils ne peuvent pas s'attendre l'un l'autre";
        }
    }
    if (of.CleOFPere != pere->CleOF) {
        of.CleOFPere = pere->CleOF;
        ModifPlanning = !Simulation;
    }
    return {};
}

// The text that Lie accepts back: empty without a link, otherwise the number of the order waited
// for.
std::string TPlanningKTR::TexteLien(const TUnOfKTR& of)
{
    if (of.CleOFPere == 0) {
        return {};
    }
    const TUnOF* pere = Liste.ParCle(of.CleOFPere);
    return pere != nullptr ? pere->NumeroOF : std::string("inconnu");
}

}  // namespace velt::planning
