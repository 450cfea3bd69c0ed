/*
 * Drives the planning model and compares dates, quantities, messages and undo results with values
 * worked out by hand. Each test gets a fresh board from SetUp, creates its orders in the waiting
 * list, line -1, places them with Planifie and reads the dates back from the order itself. The
 * engine's messages and questions are recorded by callbacks, and reponse is the answer it gets.
 * Some tests write m_debutOF or EtatOF directly to reach a state, and then call the sort or the
 * calculation themselves, because a plain field write triggers neither.
 */
#include "planningktr.h"

#include <gtest/gtest.h>

using namespace velt::planning;

namespace {

// An Instant counts days and its fraction is the time of day, so Monday 08:00 is kLundi + 8.0 / 24
// and kLundi + 4 is the Friday.
constexpr Instant kLundi = 46370;  // Monday 14 December 2026
constexpr double kHeure = 1.0 / 24;
constexpr double kMinute = 1.0 / 1440;

// A board of the plant: three lines open Monday to Friday 06:00-22:00, orders
// at 60 pieces a minute.
class Planche : public ::testing::Test {
protected:
    void SetUp() override
    {
        p.message = [this](const std::string& m) { messages.push_back(m); };
        // The answer is read when the question comes, so a test can change reponse between two
        // calls.
        p.question = [this](const std::string& q) {
            questions.push_back(q);
            return reponse;
        };
        for (int code : {1, 2, 3}) {
            p.AjouteLigne({code, "Ligne " + std::to_string(code)});
            // Days 2 to 6 are Monday to Friday, so day 1 is the Sunday. Friday's closing point
            // already keeps the line shut through Saturday, and this one keeps it shut until
            // Monday 06:00.
            p.AjoutePointHebdo(code, PointHebdo{1, 0, 0, 0, 0, 0});
            for (int jour = 2; jour <= 6; ++jour) {
                // A point holds until the next one: 100 opens the line at 06:00 and 0 closes it at
                // 22:00, which leaves 16 working hours a day.
                p.AjoutePointHebdo(code, PointHebdo{jour, 6 * kHeure, 100, 0, 0, 1});
                p.AjoutePointHebdo(code, PointHebdo{jour, 22 * kHeure, 0, 0, 0, 0});
            }
        }
        // The clock is a plain field set by hand, so the expected dates do not depend on the day
        // the tests run.
        p.Maintenant = kLundi;
        p.Aujourdhui = kLundi;
    }
    // Makes an order that is still waiting. The key is set by the test because links, parts and
    // the waiting order are checked against it. The cast relies on TPlanningKTR creating its own
    // order type in NouvelOF. At 60 pieces a minute, a quantity of 3600 lasts one hour.
    TUnOfKTR* of(const std::string& numero, double quantite, int cle)
    {
        auto* o = static_cast<TUnOfKTR*>(p.NouvelOF());
        o->NumeroOF = numero;
        o->CleOF = cle;
        o->m_quantite = quantite;
        o->CadenceOF = 60;
        o->TypeFrequenceOF = 1;
        return o;
    }

    TPlanningKTR p;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool reponse = true;
};

TEST_F(Planche, ANewOrderAndItsPlaceInTheModel)
{
    // Before it is placed an order carries marker values: a start of -1 and a latest date of
    // 999999, far beyond any date used here.
    TUnOF* o = p.NouvelOF();
    EXPECT_EQ(o->DebutOF(), -1.0);
    EXPECT_EQ(o->DateAuPlusTard, 999999.0);
    EXPECT_EQ(o->NumeroOF, "X");
    EXPECT_TRUE(o->Valide);
    EXPECT_EQ(o->CouleurCadreOF(), 0x1FFFFFFFU);
    EXPECT_EQ(o->CodeLigne, -1);
    EXPECT_EQ(p.Liste.NbOF(-1), 1);
    EXPECT_EQ(o->CodeInterne(), 1);

    // Copies on the lines that follow, wrapping past the last.
    o->NbLignesSupplementaires = 2;
    p.Planifie(o, 3, kLundi + 8 * kHeure);
    EXPECT_EQ(p.Liste.NbOF(1), 1);
    EXPECT_EQ(p.Liste.NbOF(2), 1);
    EXPECT_FALSE(p.Liste.OFIndex(1, 0)->IsOFReel());
    EXPECT_EQ(p.Liste.OFIndex(1, 0)->DebutOF(), o->DebutOF());
    p.Planifie(o, 1, kLundi + 8 * kHeure);
    EXPECT_EQ(p.Liste.NbOF(1), 1);
    EXPECT_TRUE(p.Liste.OFIndex(1, 0)->IsOFReel());
    EXPECT_EQ(p.Liste.NbOF(2), 1);
    EXPECT_EQ(p.Liste.NbOF(3), 1);
    EXPECT_EQ(p.Liste.NbTotal(), 3U);

    EXPECT_THROW(p.RetireLigne(42), std::invalid_argument);
    // EXPECT_THROW checks the type alone, so the call is made again to read the message, which
    // must quote the code asked for.
    try {
        p.RetireLigne(42);
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Ligne avec code \"42\" non trouvée");
    }
}

TEST_F(Planche, OrderOfTheWaitingZoneAndOfALine)
{
    auto* a = of("B", 500, 3);
    auto* b = of("A", 500, 2);
    auto* c = of("A", 100, 1);
    c->NumeroOperation = 20;
    b->NumeroOperation = 10;
    // Mode 2 gives c, b, a, which is the order of the keys 1, 2, 3.
    p.Liste.setTriAttente(2);
    EXPECT_EQ(p.Liste.ListeAttente.ofs, (std::vector<TBaseOF*>{c, b, a}));
    // Mode 0 puts number A before B and, within the same number, operation 10 before 20, so b now
    // comes ahead of c although its key is higher.
    p.Liste.setTriAttente(0);
    EXPECT_EQ(p.Liste.ListeAttente.ofs, (std::vector<TBaseOF*>{b, c, a}));

    TOFOrdonne ligne;
    a->m_debutOF = b->m_debutOF = 10;
    a->SousLigne = 1;
    ligne.ofs = {a, b};
    ligne.trie();
    EXPECT_EQ(ligne.ofs, (std::vector<TBaseOF*>{b, a}));

    TUneLigneKTR soustraitant;
    soustraitant.NomLigne = "Sous-traitant";
    // The index is shown from 2 upwards; the first line of a name is displayed without it.
    soustraitant.IndiceLigne = 2;
    EXPECT_EQ(soustraitant.NomAffiche(), "Sous-traitant(2)");
    soustraitant.IndiceLigne = 1;
    EXPECT_EQ(soustraitant.NomAffiche(), "Sous-traitant");
}

TEST_F(Planche, TheFourDatesFollowTheCalendarAndTheState)
{
    auto* o = of("OF1", 14400, 1);  // 4 hours at 60 a minute
    // Friday 20:00 leaves two hours before closing. The other two are worked on Monday from 06:00,
    // hence the end on kLundi + 7 at 08:00.
    p.Planifie(o, 1, kLundi + 4 + 20 * kHeure);
    // The tolerance of 1e-9 day is under a tenth of a millisecond: it absorbs rounding in sums of
    // day fractions without hiding a real shift.
    EXPECT_NEAR(o->DebutOF(), kLundi + 4 + 20 * kHeure, 1e-9);
    EXPECT_NEAR(o->FinProduction(), kLundi + 7 + 8 * kHeure, 1e-9);
    EXPECT_NEAR(o->FinOF(), o->FinProduction(), 1e-9);
    // The duration counts working time, so it stays at 4 hours although the weekend lies between
    // start and end.
    EXPECT_NEAR(o->DureeProduction(), 4 * kHeure, 1e-9);

    // Which dates each state may move: computed again from a later start.
    struct Cas {
        TEtatOF etat;
        bool debutBouge;
        bool productionBouge;
        bool finBouge;
    };
    // The further an order has got, the fewer of its dates may move: preparation fixes the start,
    // running also fixes the start of production, and a finished order keeps everything.
    const Cas cas[] = {{TEtatOF::eoPlannifie, true, true, true},
                       {TEtatOF::eoEnPreparation, false, true, true},
                       {TEtatOF::eoEnCours, false, false, true},
                       {TEtatOF::eoEnFinalisation, false, false, true},
                       {TEtatOF::eoTermine, false, false, false}};
    o->DureePreparation = kHeure;
    for (const Cas& k : cas) {
        o->EtatOF = k.etat;
        // All four dates are put back on each pass, otherwise a date moved for one state would
        // count as moved for the next.
        o->m_debutOF = kLundi + 8 * kHeure;
        o->m_debutProduction = kLundi + 8 * kHeure;
        o->m_finProduction = kLundi + 9 * kHeure;
        o->m_finOF = kLundi + 9 * kHeure;
        p.Maintenant = kLundi + 10 * kHeure;
        // The calculation is asked to start on Tuesday 08:00, later than every stored date, so a
        // date that is free to move cannot land on its old value by chance.
        p.CalculeOF(*p.Ligne(1), *o, true, kLundi + 1 + 8 * kHeure);
        // Exact comparison is right here: an untouched date still holds the very double assigned
        // above. The state number is printed because the loop would otherwise not say which case
        // failed.
        EXPECT_EQ(o->DebutOF() != kLundi + 8 * kHeure, k.debutBouge) << static_cast<int>(k.etat);
        EXPECT_EQ(o->DebutProduction() != kLundi + 8 * kHeure, k.productionBouge) << static_cast<int>(k.etat);
        EXPECT_EQ(o->FinOF() != kLundi + 9 * kHeure, k.finBouge) << static_cast<int>(k.etat);
    }
    // A running order plans what remains from its clocking.
    o->DureePreparation = 0;
    o->EtatOF = TEtatOF::eoEnCours;
    o->m_debutProduction = kLundi + 6 * kHeure;
    o->DatePointage = kLundi + 7 * kHeure;
    // 60 pieces are left, which is one minute of work. Counted from the clocking at 07:00 the end
    // is 07:01, whatever the production start at 06:00 or the start of 0 passed in.
    o->QtRealise = 14400 - 60;
    p.Maintenant = kLundi + 7 * kHeure;
    p.CalculeOF(*p.Ligne(1), *o, true, 0);
    EXPECT_NEAR(o->FinProduction(), kLundi + 7 * kHeure + kMinute, 1e-9);
    EXPECT_NEAR(o->DureeProduction(), 4 * kHeure, 1e-9);  // the whole quantity's
}

TEST_F(Planche, ChangeoversBetweenOrders)
{
    p.Ligne(1);
    // The line's time is stored in days while the family times below are plain minutes: 20 for
    // family 7 and 15 for family 8.
    static_cast<TUneLigneKTR*>(p.Ligne(1))->TempsPreparationLigne = 30 * kMinute;
    p.TempsPreparationFamille = {{7, 20}, {8, 15}};
    auto* a = of("A", 600, 1);
    auto* b = of("B", 600, 2);
    a->CodeOutil = 5;
    b->CodeOutil = 5;
    a->Composants = {{1, 10, 7, false}};
    // The third value of a component is its family. B shares family 7 with A and adds family 8, so
    // only the 15 minutes of family 8 are due while the tool stays the same.
    b->Composants = {{2, 11, 7, false}, {2, 12, 8, false}};
    const TUneLigne& l = *p.Ligne(1);
    EXPECT_NEAR(p.Preparation_(l, *b, a), 15 * kMinute, 1e-12);  // family 8 is new, same tool
    b->CodeOutil = 6;
    // The tool change costs the line's 30 minutes, which are added to the family time: 30 + 15 =
    // 45.
    EXPECT_NEAR(p.Preparation_(l, *b, a), 45 * kMinute, 1e-12);  // plus the tool change
    // Without a predecessor there is nothing to change over from, so the time is 0 and not the
    // full set of times.
    EXPECT_EQ(p.Preparation_(l, *b, nullptr), 0);
    a->Essai = true;
    // After a trial nothing is taken as already mounted, so both families are due as well as the
    // tool: 30 + 20 + 15 = 65.
    EXPECT_NEAR(p.Preparation_(l, *b, a), 65 * kMinute, 1e-12);  // a trial before counts as none
    b->Essai = true;
    // When the order itself is a trial too, no changeover is counted, although the tools still
    // differ.
    EXPECT_EQ(p.Preparation_(l, *b, a), 0);

    // Placed after A, B starts its changeover before its production.
    a->Essai = b->Essai = false;
    // A's 600 pieces take ten minutes, so it ends at 08:10 and B keeps its 09:00 start. The 45
    // minutes therefore lie inside B, between DebutOF and DebutProduction.
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, kLundi + 9 * kHeure);
    EXPECT_NEAR(b->DureePreparation, 45 * kMinute, 1e-12);
    EXPECT_NEAR(b->DebutProduction() - b->DebutOF(), 45 * kMinute, 1e-9);
}

TEST_F(Planche, OverlapsArePushedAndCompactionClosesGaps)
{
    auto* a = of("A", 7200, 1);  // 2 h
    auto* b = of("B", 3600, 2);  // 1 h
    auto* c = of("C", 3600, 3);
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, kLundi + 9 * kHeure);  // overlaps A: pushed to its end
    EXPECT_NEAR(b->DebutOF(), kLundi + 10 * kHeure, 1e-9);
    p.Planifie(c, 1, kLundi + 15 * kHeure);  // a gap is kept
    EXPECT_NEAR(c->DebutOF(), kLundi + 15 * kHeure, 1e-9);
    // Compaction removes the gap that placing had kept: A runs 08:00-10:00, B 10:00-11:00, and C
    // is pulled from 15:00 to 11:00.
    p.RetasseLigne(1, false);
    EXPECT_NEAR(c->DebutOF(), kLundi + 11 * kHeure, 1e-9);

    // A started order never moves; the unstarted one after it goes behind.
    auto* d = of("D", 3600, 4);
    p.Planifie(d, 2, kLundi + 8 * kHeure);
    auto* e = of("E", 3600, 5);
    p.Planifie(e, 2, kLundi + 12 * kHeure);
    d->EtatOF = TEtatOF::eoEnCours;
    // The start is written straight into the order to create an overlap with D, which runs
    // 08:00-09:00. The line must then be sorted before it is resolved, as the list does not know
    // that a start has changed.
    e->m_debutOF = kLundi + 8.5 * kHeure;
    p.Liste.liste(2)->trie();
    p.ResoutLigne(*p.Ligne(2), false);
    EXPECT_NEAR(d->DebutOF(), kLundi + 8 * kHeure, 1e-9);
    // E gives way and goes to 09:00, the end of D, instead of D being shifted.
    EXPECT_NEAR(e->DebutOF(), kLundi + 9 * kHeure, 1e-9);
}

TEST_F(Planche, ARefusedMoveChangesNothingAndUndoRestoresTheDates)
{
    auto* a = of("A", 7200, 1);
    auto* b = of("B", 3600, 2);
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, kLundi + 10 * kHeure);
    // The line codes are turned into doubles so that one vector comparison covers dates and lines
    // together.
    const auto photo = [&] {
        return std::vector<double>{a->DebutOF(),
                                   a->FinOF(),
                                   b->DebutOF(),
                                   b->FinOF(),
                                   static_cast<double>(a->CodeLigne),
                                   static_cast<double>(b->CodeLigne)};
    };
    const auto avant = photo();

    // The handler vetoes the move through its reference argument. Planifie must then report Refuse
    // and leave both orders exactly as they were, hence the comparison without tolerance.
    p.OnAvantPlanificationOF = [](TUnOF&, bool& peut) { peut = false; };
    EXPECT_EQ(p.Planifie(b, 2, kLundi + 1), ResultatPlanif::Refuse);
    EXPECT_EQ(photo(), avant);
    // The veto is removed, or the moves that follow would be refused as well.
    p.OnAvantPlanificationOF = nullptr;

    // Dropping A at the end pushes nothing back but moves both: one action, one undo.
    p.Planifie(a, 1, kLundi + 14 * kHeure);
    EXPECT_NE(photo(), avant);
    EXPECT_NE(p.Journal.Description(p).find("OF \"A\" : repositionné sur ligne \"Ligne 1\""), std::string::npos);
    // Called without an argument, the undo asks for confirmation first; reponse is true, so it
    // goes ahead, and the question count proves that it asked once for the whole group.
    ASSERT_TRUE(p.AnnuleDernierGroupe());
    EXPECT_EQ(questions.size(), 1U);
    const auto apres = photo();
    for (std::size_t i = 0; i < avant.size(); ++i) {
        EXPECT_NEAR(apres[i], avant[i], 1e-9) << i;
    }

    // To another line and back.
    p.Planifie(b, 3, kLundi + 1 + 8 * kHeure);
    EXPECT_NE(p.Journal.Description(p).find("déplacé de ligne \"Ligne 1\" => ligne \"Ligne 3\""), std::string::npos);
    // With false the undo is run without relying on a confirmation. It must restore the line as
    // well as the start, avant[2] being B's.
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    EXPECT_EQ(b->CodeLigne, 1);
    EXPECT_NEAR(b->DebutOF(), avant[2], 1e-9);
}

TEST_F(Planche, TheJournalDescriptionShowsFifteenMoves)
{
    // All twenty moves are recorded between debutGroupe and finGroupe, so that they form a single
    // group and the limit on its description applies.
    p.Journal.debutGroupe();
    for (int i = 0; i < 20; ++i) {
        p.Journal.enregistre(1, -1, -1, 0);
    }
    p.Journal.finGroupe();
    const std::string d = p.Journal.Description(p);
    // Each move described contains four quotation marks, so 60 of them mean that 15 moves are
    // listed; the ellipsis stands for the other five.
    EXPECT_EQ(std::count(d.begin(), d.end(), '"'), 15 * 4);
    EXPECT_TRUE(d.ends_with("\n\r...\n\r"));
    TMemoPositions vide;
    EXPECT_EQ(vide.Description(p), "pas de déplacement");
}

TEST_F(Planche, DropChecksAndTheMoveWindow)
{
    auto* a = of("A", 3600, 1);
    auto* b = of("B", 3600, 2);
    p.Planifie(a, 1, kLundi + 12 * kHeure);
    a->EtatOF = TEtatOF::eoEnCours;
    // A started order is an absolute barrier: the drop at 08:00 is refused with a message,
    // although B would need only one of the four hours before A.
    EXPECT_FALSE(p.VerifieDepot(*b, 1, kLundi + 8 * kHeure));
    EXPECT_EQ(messages.back(),
              "Impossible de plannifier un OF avant un OF vérrouillé (en cours)\r\nRemarque : OF verrouillé = A");
    a->EtatOF = TEtatOF::eoPlannifie;
    a->VerrouillageManuel = true;
    // The answer is set to no before the drop that fits, so that drop would fail if the engine
    // asked anything.
    reponse = false;
    EXPECT_TRUE(p.VerifieDepot(*b, 1, kLundi + 8 * kHeure));  // fits in the 4 free hours
    // Five hours cannot fit between 08:00 and 12:00. Against a manual lock this leads to a
    // question and not to an outright refusal, and the planner's answer decides.
    b->setDureeProduction(5 * kHeure);
    EXPECT_FALSE(p.VerifieDepot(*b, 1, kLundi + 8 * kHeure));  // does not: asked, and refused
    ASSERT_EQ(questions.size(), 1U);

    p.VerrouillerOFs15jours = true;
    p.VerrouillerNbJour = 14;
    messages.clear();
    // B was never placed by Planifie, so its flag and start are set by hand to make it look like a
    // planned order.
    b->Planifie = true;
    // Ten days from now is inside the 14-day window and the move is refused; 20 days, below, is
    // outside it and the move is allowed.
    b->m_debutOF = kLundi + 10;
    EXPECT_FALSE(p.PeutCommencerDeplacement(*b));
    EXPECT_EQ(messages.back(), "Déplacement impossible : cet OF doit débuter dans moins de 14 jours");
    b->m_debutOF = kLundi + 20;
    EXPECT_TRUE(p.PeutCommencerDeplacement(*b));
    // A starts today, so it is inside the window too, yet the message is that of the manual lock:
    // the lock takes priority.
    EXPECT_FALSE(p.PeutCommencerDeplacement(*a));
    EXPECT_EQ(messages.back(), "Plannification interdite : cet OF a été verrouillé");
}

TEST_F(Planche, GroupingAndPrecedence)
{
    auto* a = of("A", 3600, 1);
    auto* b = of("B", 3600, 2);
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, kLundi + 10 * kHeure);
    a->CodeOutil = 1;
    b->CodeOutil = 2;
    // Tools are compared before anything is grouped, and the refusal is told apart from an order
    // that is already grouped.
    EXPECT_EQ(p.GroupeAvecPrecedent(*b), ResultatGroupe::OutilsDifferents);
    b->CodeOutil = 1;
    EXPECT_EQ(p.GroupeAvecPrecedent(*b), ResultatGroupe::Groupe);
    EXPECT_EQ(b->SousLigne, 1);
    EXPECT_NEAR(b->DebutProduction(), a->DebutProduction(), 1e-9);
    EXPECT_EQ(p.GroupeAvecPrecedent(*b), ResultatGroupe::DejaGroupe);
    // Ungrouping B must also clear the link held by A, otherwise A would still point to a group
    // that no longer exists.
    p.Degroupe(*b);
    EXPECT_EQ(a->CleOFGroupe, 0);

    auto* op10 = of("OF9", 3600, 10);
    auto* op20 = of("OF9", 3600, 20);
    op10->OperationGPAO = "10";
    op20->OperationGPAO = "20";
    // Operation 20 is put at 08:00 while operation 10 of the same order runs 09:00-10:00 on
    // another line, so the sequence is broken across lines.
    p.Planifie(op20, 2, kLundi + 8 * kHeure);
    p.Planifie(op10, 3, kLundi + 9 * kHeure);
    const std::string avertissement = p.AvertissementPrecedence(*op20);
    // Searching from the end with position 0 tests the beginning of the text only. The whole
    // warning is printed on failure.
    EXPECT_EQ(avertissement.rfind("L'OF OF9 doit être fabriqué avant l'OF OF9\r\n", 0), 0U) << avertissement;
    // The end quoted is that of operation 10: 3600 pieces from 09:00 give 10:00.
    EXPECT_NE(avertissement.find("FIN prévue le 14/12/2026 10:00 sur Ligne 3"), std::string::npos) << avertissement;
}

}  // namespace

namespace {

// The quantities of an order and of its parts, 0 for a part not on the board.
std::vector<double> quantites(TPlanningKTR& p, TUnOfKTR& o)
{
    const auto parties = p.PartiesDe(o);
    return {o.m_quantite, parties.a1 != nullptr ? parties.a1->m_quantite : 0,
            parties.a2 != nullptr ? parties.a2->m_quantite : 0};
}

}  // namespace

// A split makes the parts after the order on its line, with keys of their own
// below every key, copies of the order but for the quantity and the lock.
TEST_F(Planche, ASplitMakesThePartsAfterTheOrderAndUndoGivesItBackExactly)
{
    TUnOfKTR* a = of("A", 6000, 10);  // 100 minutes
    a->VerrouillageManuel = true;
    a->CodeOutil = 7;
    TUnOfKTR* b = of("B", 600, 11);
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, a->FinOF());
    const Instant finB = b->FinOF();
    // The flag is cleared after the setup moves, so that finding it set afterwards proves the
    // split itself marks the planning as changed.
    p.ModifPlanning = false;

    p.Scinde(*a, 3000, 2000, 1000);
    EXPECT_TRUE(p.ModifPlanning);
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{3000, 2000, 1000}));
    const auto parties = p.PartiesDe(*a);
    ASSERT_NE(parties.a1, nullptr);
    ASSERT_NE(parties.a2, nullptr);
    // New keys go downwards from below zero, so they cannot collide with the positive keys of real
    // orders; CleOFReel keeps the way back to the original.
    EXPECT_LT(parties.a1->CleOF, 0);
    EXPECT_LT(parties.a2->CleOF, parties.a1->CleOF);
    EXPECT_EQ(parties.a1->CleOFReel, 10);
    EXPECT_EQ(parties.a1->NumeroOF, "A");
    EXPECT_EQ(parties.a1->CodeOutil, 7);
    EXPECT_FALSE(parties.a1->VerrouillageManuel);
    EXPECT_EQ(p.OrigineDe(*parties.a2), a);
    // A, A1, A2 then B on line 1, one after the other, the whole taking as long as before.
    const TOFOrdonne& ligne = *p.Liste.liste(1);
    ASSERT_EQ(ligne.ofs.size(), 4U);
    EXPECT_EQ(ligne.ofs[0], a);
    EXPECT_EQ(ligne.ofs[1], parties.a1);
    EXPECT_EQ(ligne.ofs[2], parties.a2);
    EXPECT_EQ(ligne.ofs[3], b);
    // 3000 of the 6000 pieces stay with A, so its 100 minutes become 50, and the parts behind it
    // take the remaining 50.
    EXPECT_NEAR(a->FinProduction() - a->DebutProduction(), 50 * kMinute, 1e-9);
    EXPECT_GE(parties.a1->DebutOF(), a->FinOF() - 1e-9);
    EXPECT_GE(b->DebutOF(), parties.a2->FinOF() - 1e-9);
    // A part is no order to split again, and the parts of one order need no order between them.
    EXPECT_EQ(p.PartiesDe(*parties.a1).a1, nullptr);
    p.Planifie(parties.a2, 2, kLundi + 8 * kHeure);
    // The part now starts at the same time as A under the same order number, which must not raise
    // the warning about operations.
    EXPECT_EQ(p.AvertissementPrecedence(*parties.a2), "");

    // Undo, group by group: the move to line 2, then the split as a whole.
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{6000, 0, 0}));
    EXPECT_EQ(p.Liste.NbTotal(), 2U);
    EXPECT_NEAR(a->FinProduction() - a->DebutProduction(), 100 * kMinute, 1e-9);
    EXPECT_NEAR(b->FinOF(), finB, 1e-9);
}

// Splitting again changes the parts in place; a part whose quantity becomes 0
// leaves the board, and without a second part there is no third. Undoing
// brings a removed part back as it was.
TEST_F(Planche, ResplittingChangesRemovesAndUndoBringsPartsBack)
{
    TUnOfKTR* a = of("A", 10, 10);
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Scinde(*a, 3, 3, 4);
    // The key is kept, not the pointer, because this part leaves the board below and is looked up
    // again after the undo.
    const int cleA2 = p.PartiesDe(*a).a2->CleOF;
    p.Scinde(*a, 5, 5, 0);
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{5, 5, 0}));
    // The second quantity is 0, so the third is ignored even though it is 4: the result is 6, 0, 0
    // and a single order on the board.
    p.Scinde(*a, 6, 0, 4);  // a third part alone is no split
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{6, 0, 0}));
    EXPECT_EQ(p.Liste.NbTotal(), 1U);
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{5, 5, 0}));
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    EXPECT_EQ(quantites(p, *a), (std::vector<double>{3, 3, 4}));
    // The part that was removed comes back under its former key and on its former line, so
    // references made by key still hold.
    EXPECT_EQ(p.PartiesDe(*a).a2->CleOF, cleA2);
    EXPECT_EQ(p.PartiesDe(*a).a2->CodeLigne, 1);
    // A waiting order's parts wait with it.
    TUnOfKTR* w = of("W", 10, 20);
    p.Scinde(*w, 5, 5, 0);
    EXPECT_EQ(p.PartiesDe(*w).a1->CodeLigne, -1);
    EXPECT_EQ(p.PartiesDe(*w).a1->etat(), 0);
}

TEST_F(Planche, LinksAreCheckedAndNeverMakeACycle)
{
    TUnOfKTR* a = of("A", 60, 10);
    TUnOfKTR* b = of("B", 60, 11);
    TUnOfKTR* c = of("C", 60, 12);
    // A is split first, so that two orders carry the number A and the link by number has to choose
    // between them.
    p.Scinde(*a, 30, 30, 0);
    struct Cas {
        TUnOfKTR* of;
        std::string texte;
        std::string message;
        int pere;
    };
    // The rows run in order on the same orders, and each depends on the links left by those before
    // it. An empty message means accepted, and pere is the link expected after the call, so a
    // refused row repeats the old value.
    const Cas cas[] = {
        {b, "A", "", 10},  // the order, not its part of the same number
        {b, "inconnu", "", 10},
        {b, "B", "L'OF ne peut pas être lié à lui même", 10},
        {b, "Z", "L'OF spécifié n'existe pas", 10},
        {c, "B", "", 11},
        {a, "C", "L'OF C doit déjà être fabriqué après l'OF A : ils ne peuvent pas s'attendre l'un l'autre", 0},
        {a, "B", "L'OF B doit déjà être fabriqué après l'OF A : ils ne peuvent pas s'attendre l'un l'autre", 0},
        {b, "", "", 0},
        {a, "C", "", 12},
    };
    // The second row enters the text shown for a link whose order is unknown; it is accepted and
    // keeps the existing link. C waits for B and B for A, so A may wait for neither. Once B's link
    // is cleared the chain is broken, and A may wait for C.
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.of->NumeroOF + " <- " + k.texte);
        EXPECT_EQ(p.Lie(*k.of, k.texte), k.message);
        EXPECT_EQ(k.of->CleOFPere, k.pere);
    }
    EXPECT_EQ(p.TexteLien(*a), "C");
    EXPECT_EQ(p.TexteLien(*b), "");
    // No order has key 999, so the text falls back to the word that Lie accepts as "leave the link
    // alone".
    c->CleOFPere = 999;
    EXPECT_EQ(p.TexteLien(*c), "inconnu");
}

// A group for compaction: the anchor and the orders of its line the range
// overlaps; each but the anchor goes onto its predecessor, in line order, and
// one undo takes the whole group back.
TEST_F(Planche, AGroupIsCompactedOntoItsAnchorAsOneUndo)
{
    auto* a = of("A", 7200, 1);  // 08:00-10:00
    auto* b = of("B", 3600, 2);  // 12:00-13:00
    auto* c = of("C", 3600, 3);  // 15:00-16:00
    auto* d = of("D", 3600, 4);  // 19:00-20:00, outside the range
    p.Planifie(a, 1, kLundi + 8 * kHeure);
    p.Planifie(b, 1, kLundi + 12 * kHeure);
    p.Planifie(c, 1, kLundi + 15 * kHeure);
    p.Planifie(d, 1, kLundi + 19 * kHeure);
    TPlanningKTR::PlageRetassage plage = TPlanningKTR::DebutRetassage(*a);
    EXPECT_NEAR(plage.debut, kLundi + 9 * kHeure, 1e-9);  // the anchor's middle
    // The range just begun covers nothing but the anchor, so releasing without dragging compacts
    // no order.
    EXPECT_EQ(p.GroupeRetassage(plage), (std::vector<TUnOfKTR*>{a}));
    // The range ends in the middle of C, and touching an order is enough to include it; D, which
    // starts at 19:00, stays out.
    plage.fin = kLundi + 15.5 * kHeure;
    EXPECT_EQ(p.GroupeRetassage(plage), (std::vector<TUnOfKTR*>{a, b, c}));
    const std::size_t groupes = p.Journal.entrees().empty() ? 0 : static_cast<std::size_t>(p.Journal.Groupe);
    // The result counts the orders pulled up, B and C, and not the anchor. B goes to A's end at
    // 10:00, and C to B's new end at 11:00, so they must be handled in line order.
    EXPECT_EQ(p.RetasseGroupe(plage), 2);
    EXPECT_NEAR(b->DebutOF(), kLundi + 10 * kHeure, 1e-9);
    EXPECT_NEAR(c->DebutOF(), kLundi + 11 * kHeure, 1e-9);
    EXPECT_NEAR(d->DebutOF(), kLundi + 19 * kHeure, 1e-9);
    // The group number rises by one and not by two, which is why the single undo below brings back
    // both orders.
    EXPECT_EQ(static_cast<std::size_t>(p.Journal.Groupe), groupes + 1);
    ASSERT_TRUE(p.AnnuleDernierGroupe(false));
    EXPECT_NEAR(b->DebutOF(), kLundi + 12 * kHeure, 1e-9);
    EXPECT_NEAR(c->DebutOF(), kLundi + 15 * kHeure, 1e-9);
}
