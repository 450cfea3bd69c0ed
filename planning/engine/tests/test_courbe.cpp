// The load curve as a step function, on small known boards.
#include "courbe.h"
#include "planningktr.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velt::planning;

namespace {

// Instants are in days with the time as the fraction, so kLundi + 8 * kHeure is Monday 08:00.
constexpr Instant kLundi = 46370;  // Monday 14 December 2026
constexpr double kHeure = 1.0 / 24;

// A board of two lines, coded 1 and 2, on which orders are put at exact dates. Without calendars
// the lines are open all the time.
struct Planche {
    TPlanningKTR p;
    explicit Planche(bool calendrier = false)
    {
        for (int code : {1, 2}) {
            p.AjouteLigne({code, "L" + std::to_string(code)});
            if (calendrier) {
                // Open 6:00-22:00 Monday to Friday.
                p.AjoutePointHebdo(code, PointHebdo{1, 0, 0, 0, 0, 0});
                for (int jour = 2; jour <= 6; ++jour) {
                    p.AjoutePointHebdo(code, PointHebdo{jour, 6 * kHeure, 100, 0, 1, 1});
                    p.AjoutePointHebdo(code, PointHebdo{jour, 22 * kHeure, 0, 0, 0, 0});
                }
            }
        }
    }
    // Puts an order on the board with its dates as given, with no computed duration. The board
    // owns the order; the pointer returned is for changing it afterwards, as the trial test does.
    TUnOfKTR* of(int ligne, Instant debut, Instant fin, double coeff = 1, double personnes = 0,
                 const char* numero = "OF", const char* operation = "")
    {
        auto o = std::make_unique<TUnOfKTR>();
        o->NumeroOF = numero;
        o->CoeffCadence = coeff;
        o->NbPersonneTheo = personnes;
        o->OperationGPAO = operation;
        o->EtatOF = TEtatOF::eoPlannifie;
        // Production fills the whole order, so there is no preparation time to tell apart in the
        // curve.
        o->m_debutOF = o->m_debutProduction = debut;
        o->m_finOF = o->m_finProduction = fin;
        o->CodeLigne = ligne;
        auto* r = static_cast<TUnOfKTR*>(p.AjouteOF(std::move(o)));
        // The dates were set by hand, so the line is sorted again to keep its orders in sequence
        // whatever order the tests add them in.
        p.Liste.liste(ligne)->trie();
        return r;
    }
};

// The theoretical load of the step that holds `t`. Steps include their start and exclude their
// end, so an instant on a boundary belongs to the later one. -1 means that no step covers `t`,
// which a load of 0 must not hide.
double niveau(const std::vector<Palier>& paliers, Instant t)
{
    for (const Palier& p : paliers) {
        if (p.Debut <= t && t < p.Fin) {
            return p.ChargeTheo;
        }
    }
    return -1;
}

TEST(CourbeCharge, StaffOfAnOrderBetweenItsStartAndItsEnd)
{
    Planche pl;
    pl.of(1, kLundi + 8 * kHeure, kLundi + 16 * kHeure, 1, 3);
    CourbeCharge c;
    c.Type = TTypeCourbe::tcChargePersonnel;
    const auto paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 1);
    EXPECT_EQ(niveau(paliers, kLundi + 7.9 * kHeure), 0);
    EXPECT_EQ(niveau(paliers, kLundi + 8 * kHeure), 3);
    // The two offsets, about 9.5 s and 7.8 s, sit on either side of the 0.0001 day cut off the end
    // of the order.
    EXPECT_EQ(niveau(paliers, kLundi + 16 * kHeure - 0.00011), 3);
    EXPECT_EQ(niveau(paliers, kLundi + 16 * kHeure - 0.00009), 0);  // stops 8.64 s before its end
}

TEST(CourbeCharge, OverlappingOrdersOnTwoLinesAddUp)
{
    Planche pl;
    pl.of(1, kLundi + 8 * kHeure, kLundi + 14 * kHeure, 0.8);
    pl.of(2, kLundi + 12 * kHeure, kLundi + 18 * kHeure, 1.2);
    CourbeCharge c;
    const auto paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 1);
    // On the default curve an order weighs 24 times its rate coefficient: 0.8 gives 19.2, 1.2
    // gives 28.8, and both together 48 from 12:00 to 14:00.
    EXPECT_NEAR(niveau(paliers, kLundi + 10 * kHeure), 19.2, 1e-9);
    EXPECT_NEAR(niveau(paliers, kLundi + 13 * kHeure), 48, 1e-9);
    EXPECT_NEAR(niveau(paliers, kLundi + 16 * kHeure), 28.8, 1e-9);
    EXPECT_EQ(CourbeCharge::extremes(paliers).ChargeTheo, 48);
    // Without calendars every line is open all the time.
    EXPECT_EQ(paliers.front().NbMachineOuverte, 2);
    // Two open lines at 24 each.
    EXPECT_EQ(paliers.front().Potentiel, 48);
}

TEST(CourbeCharge, TrialsAndOperation95CountOnlyOnTheStaffCurve)
{
    Planche pl;
    TUnOfKTR* essai = pl.of(1, kLundi + 8 * kHeure, kLundi + 10 * kHeure, 1, 2, "ESS001");
    essai->Essai = true;
    pl.of(2, kLundi + 8 * kHeure, kLundi + 10 * kHeure, 1, 1, "OF2", "95");
    CourbeCharge machine;
    // Neither order counts here, although both run at 09:00 with a coefficient of 1 and would
    // otherwise give 48.
    EXPECT_EQ(niveau(machine.paliers(pl.p, {1, 2}, kLundi, kLundi + 1), kLundi + 9 * kHeure), 0);
    CourbeCharge personnel;
    personnel.Type = TTypeCourbe::tcChargePersonnel;
    // The trial's 2 people and the 1 of operation 95.
    EXPECT_EQ(niveau(personnel.paliers(pl.p, {1, 2}, kLundi, kLundi + 1), kLundi + 9 * kHeure), 3);
}

TEST(CourbeCharge, ClosedCalendarsCountZeroWhenAskedAndThePotentialFollowsThem)
{
    Planche pl(true);
    pl.of(1, kLundi + 20 * kHeure, kLundi + 24 * kHeure);  // runs past the 22:00 closing
    CourbeCharge c;
    auto paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 2);
    // By default the load follows the order's dates alone, so it still counts at 23:00 when the
    // line is closed.
    EXPECT_EQ(niveau(paliers, kLundi + 23 * kHeure), 24);
    c.CalendrierAZero = true;
    paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 2);
    // The option clears only the closed hours; at 21:00 the same order keeps its full 24.
    EXPECT_EQ(niveau(paliers, kLundi + 21 * kHeure), 24);
    EXPECT_EQ(niveau(paliers, kLundi + 23 * kHeure), 0);
    // After the last order the steps go on with the calendars: Tuesday opens both lines.
    bool mardi = false;
    for (const Palier& p : paliers) {
        // Looks for the step holding Tuesday 07:00, an hour after the opening. If no step reached
        // that far, mardi would stay false and the test would fail.
        if (p.Debut <= kLundi + 1 + 7 * kHeure && kLundi + 1 + 7 * kHeure < p.Fin) {
            mardi = p.NbMachineOuverte == 2 && p.Potentiel == 48;
        }
    }
    EXPECT_TRUE(mardi);
}

TEST(CourbeCharge, ScaleAndGrid)
{
    // A nearly empty curve still gets a scale of 1.
    EXPECT_EQ(CourbeCharge::hautEchelle(0.4), 1);
    EXPECT_EQ(CourbeCharge::pasGrille(1), 1);
    // A step of 4 draws nine grid lines under 37, where 3 would draw twelve.
    EXPECT_EQ(CourbeCharge::pasGrille(37), 4);
    EXPECT_EQ(CourbeCharge::pasGrille(9.5), 1);
}

TEST(CourbeCharge, TeamShiftOfAnInstant)
{
    // Entries on Monday only, at 6:00, 14:00 and 22:00.
    const std::vector<EquipeSemaine> equipes = {{2, 6 * kHeure, 1}, {2, 14 * kHeure, 2}, {2, 22 * kHeure, 3}};
    const Instant dimanche = kLundi - 1;
    // Sunday 10:00: before the week's first entry, the previous Monday's 22:00 shift.
    auto [a, b] = EquipeContenant(equipes, dimanche + 10 * kHeure);
    EXPECT_NEAR(a, kLundi - 7 + 22 * kHeure, 1e-9);
    EXPECT_NEAR(b, kLundi + 6 * kHeure, 1e-9);
    // Saturday 10:00: the same week's Monday 22:00 shift, to the next Monday 6:00.
    std::tie(a, b) = EquipeContenant(equipes, kLundi + 5 + 10 * kHeure);
    EXPECT_NEAR(a, kLundi + 22 * kHeure, 1e-9);
    EXPECT_NEAR(b, kLundi + 7 + 6 * kHeure, 1e-9);
    std::tie(a, b) = EquipeContenant(equipes, kLundi + 15 * kHeure);
    EXPECT_NEAR(a, kLundi + 14 * kHeure, 1e-9);
    EXPECT_NEAR(b, kLundi + 22 * kHeure, 1e-9);
    // Without entries there is no shift to find, and the start comes back as 0.
    EXPECT_EQ(EquipeContenant({}, kLundi).first, 0);
}

TEST(CourbeCharge, ExportPerShiftAndPerStep)
{
    Planche pl;
    pl.of(1, kLundi + 8 * kHeure, kLundi + 12 * kHeure, 0.5);
    CourbeCharge c;
    const auto paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 1);
    const std::vector<EquipeSemaine> equipes = {{2, 6 * kHeure, 1}, {2, 14 * kHeure, 2}, {2, 22 * kHeure, 3}};
    const auto lignes = ExportParEquipe(c, paliers, equipes, kLundi, kLundi + 1);
    // Stops here if rows are missing, since the failure text further down reads rows 1 and 2.
    ASSERT_GE(lignes.size(), 3u);
    EXPECT_EQ(lignes[0], "Date équipe;Heure début équipe;Heure fin équipe;Charge mini;Charge maxi");
    // Whether one of the rows holds `texte` (at its start when `auDebut`).
    const auto contient = [](const std::vector<std::string>& rangs, const std::string& texte, bool auDebut) {
        return std::any_of(rangs.begin(), rangs.end(), [&](const std::string& l) {
            return auDebut ? l.rfind(texte, 0) == 0 : l.find(texte) != std::string::npos;
        });
    };
    // The load is 0.5 * 24 = 12. The minimum is 12 as well, although nothing runs from 06:00 to
    // 08:00: idle time does not pull it down to 0.
    EXPECT_TRUE(contient(lignes, "14/12/2026;06:00:00;14:00:00;12,00;12,00", true)) << lignes[1] << " | " << lignes[2];
    // With no shifts the export changes form: other headings, and one row for each step of the
    // curve.
    const auto parPalier = ExportParEquipe(c, paliers, {}, kLundi, kLundi + 1);
    EXPECT_EQ(parPalier[0], "Date début;Heure début;Date fin;Heure fin;Nb personne théo;Machine ouverte");
    EXPECT_EQ(parPalier.size(), paliers.size() + 1);
    // The order's step, which stops 8.64 s before its end, its load in the general format.
    EXPECT_TRUE(contient(parPalier, "14/12/2026;08:00:00;14/12/2026;11:59:51;12;", true))
        << parPalier[1] << " | " << parPalier[2];
    pl.of(2, kLundi + 8 * kHeure, kLundi + 12 * kHeure, 0.3);  // 7.2 more: a decimal comma
    const auto virgule = ExportParEquipe(c, c.paliers(pl.p, {1, 2}, kLundi, kLundi + 1), {}, kLundi, kLundi + 1);
    // 12 + 7.2 gives 19.2. The load is not at the start of its row, so the text is looked for
    // anywhere in it.
    EXPECT_TRUE(contient(virgule, ";19,2;", false)) << virgule[1] << " | " << virgule[2];
}

TEST(CourbeCharge, ADraggedOrderCountsWhereTheMouseHoldsIt)
{
    Planche pl;
    TUnOfKTR* of = pl.of(1, kLundi + 8 * kHeure, kLundi + 10 * kHeure);
    CourbeCharge c;
    DeplacementCourbe d{of, 2, kLundi + 12 * kHeure, kLundi + 14 * kHeure};
    const auto paliers = c.paliers(pl.p, {1, 2}, kLundi, kLundi + 1, d);
    // The place the order was taken from must be empty, or it would count twice during the drag.
    EXPECT_EQ(niveau(paliers, kLundi + 9 * kHeure), 0);
    EXPECT_EQ(niveau(paliers, kLundi + 13 * kHeure), 24);
}

TEST(CourbeCharge, AnEmptyBoardIsOneZeroStep)
{
    TPlanningKTR p;
    CourbeCharge c;
    const auto paliers = c.paliers(p, {}, kLundi, kLundi + 1);
    ASSERT_EQ(paliers.size(), 1u);
    EXPECT_EQ(paliers[0].ChargeTheo, 0);
    // The single step reaches the end of the window, so the curve has no gap even without lines or
    // orders.
    EXPECT_EQ(paliers[0].Fin, kLundi + 1);
}

}  // namespace
