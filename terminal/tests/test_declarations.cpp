// What an operator may declare, the checks made before anything is sent, and
// the bytes the server receives.
#include "declarationsterminal.h"
#include "infoligne.h"

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::terminal;

namespace {

// A fixed present, passed to the check as an argument, so the expected texts hold whatever day the
// tests run. Three days before it is the 11/12/2026 10:00 quoted in the refusals below.
const QDateTime kMaintenant(QDate(2026, 12, 14), QTime(10, 0));

TEST(DeclarationDate, PastNotBeforeTheLastEventNorAWeekOld)
{
    // TDateTime counts days, with 0 standing for "no event recorded on this line" in the cases
    // below.
    const TDateTime dernier = versDateTime(kMaintenant.addDays(-3));
    struct Cas {
        QDateTime choisie;
        TDateTime dernierEvt;
        QString refus;
    };
    const QString passe = "La date/heure sélectionnée doit être dans le passé";
    const QString semaine = "La date/heure sélectionnée ne peut pas être plus de 7 jours dans le passé";
    const QString avantEvt =
        "La date/heure sélectionnée ne peut pas être antérieur au 11/12/2026 10:00, date du dernier évenement "
        "mémorisé sur ce poste";
    // The order of the checks shows in the pairs: eight days back gives the week refusal without
    // an event, but the event refusal when one is known. The present moment itself is refused, as
    // the date must lie strictly in the past. In the cases with 40.0 / 86400, forty seconds
    // written in days, the event falls at 10:00:40 and a choice of 10:00:00 passes because the
    // comparison ignores the seconds, while 09:59 is refused.
    const Cas cas[] = {
        {kMaintenant.addSecs(-60), dernier, {}},
        {kMaintenant, dernier, passe},
        {kMaintenant.addSecs(3600), 0, passe},
        {kMaintenant.addDays(-8), 0, semaine},
        {kMaintenant.addDays(-6), 0, {}},
        {kMaintenant.addDays(-6), dernier, avantEvt},  // six days ago but before the last event
        {kMaintenant.addDays(-8), dernier, avantEvt},
        // The picker's minute of the last event (10:00:40) is allowed.
        {kMaintenant.addDays(-3), dernier + 40.0 / 86400, {}},
        {kMaintenant.addDays(-3).addSecs(-60), dernier + 40.0 / 86400,
         "La date/heure sélectionnée ne peut pas être antérieur au 11/12/2026 10:00, date du dernier évenement "
         "mémorisé sur ce poste"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(VerifieDateDeclaration(c.choisie, kMaintenant, c.dernierEvt), c.refus)
            << c.choisie.toString().toStdString();
    }
    EXPECT_EQ(TexteAuPlusTot(dernier), "(au plus tot : 11/12/2026 10:00)");
    // Without an event there is no earliest date to announce, so the hint stays empty.
    EXPECT_EQ(TexteAuPlusTot(0), "");
}

TEST(DeclarationEtat, StatesOfferedFromTheLineAndItsOF)
{
    // The full list of codes handed to the filter; the expected results keep its order. The
    // thousands digit is the family of a state.
    const QList<int> codes{1000, 1002, 2000, 3000, 3001, 4000, 4001, 5000, 6000, 6001, 7000, 8000};
    struct Cas {
        int etatPoste, etatOF;
        QList<int> permis;
    };
    // Without an OF (second value 0) the line's state alone decides; with one, both count. For a
    // line in 4000, an OF in state 3 is offered 5000 and the same line with an OF in state 2 is
    // not. The line's own state need not be in the list: 3010 is absent from it and still selects
    // families 3 and 4.
    const Cas cas[] = {
        {3010, 0, {3000, 3001, 4000, 4001}},        // families 3 and 4 only
        {2000, 0, {1000, 1002, 2000, 6000, 6001}},  // no OF
        {4000, 0, {4000, 4001, 5000, 7000}},
        {6001, 0, {1000, 1002, 2000, 6000, 6001}},
        {1000, 2, {1000, 3000, 3001}},  // closed line, OF in preparation
        {1000, 3, {1000, 4000, 4001}},
        {1002, 4, {1002, 5000}},
        {4000, 3, {1002, 4000, 4001, 5000, 6000, 6001, 7000}},  // running OF
        {3000, 2, {1002, 3000, 3001, 4000, 4001, 6000, 6001, 7000}},
        {4000, 2, {1002, 4000, 4001, 6000, 6001, 7000}},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(EtatsPermis(codes, c.etatPoste, c.etatOF), c.permis) << c.etatPoste << " / OF " << c.etatOF;
    }
}

TEST(DeclarationEtat, ButtonsFollowTheLinesOFAndState)
{
    scenarios::TInfoLigne l;
    // A code of -1 means no OF on the line. The flags are compared as one value, so a button
    // enabled by mistake fails the test just like a missing one.
    l.CodeOF = -1;
    l.EtatPoste = 2000;
    EXPECT_EQ(BoutonsPermis(l), (BoutonsModif{false, true, false, false, false, true}));
    l.CodeOF = 7;
    l.EtatPoste = 3001;
    EXPECT_EQ(BoutonsPermis(l), (BoutonsModif{true, true, false, false, true, true}));
    l.EtatPoste = 4000;
    EXPECT_EQ(BoutonsPermis(l), (BoutonsModif{true, false, true, true, true, true}));
    // A stopped line that still has its OF offers the same buttons as one in production.
    l.EtatPoste = 6001;
    EXPECT_EQ(BoutonsPermis(l), (BoutonsModif{true, false, true, true, true, true}));
}

TEST(DeclarationSaisie, NumbersAsOperatorsTypeThem)
{
    // Blanks are accepted both around the number and between groups of digits.
    EXPECT_EQ(LitEntier("1 234"), 1234);
    EXPECT_EQ(LitEntier(" -50 "), -50);
    EXPECT_EQ(LitEntier("+7"), 7);
    // The last entry would fit in 64 bits and is still refused: the reader has a limit of its own,
    // well under the type's.
    for (const char* mauvais : {"", "abc", "12a", "1.5", "--3", "9999999999999999"}) {
        EXPECT_FALSE(LitEntier(QString::fromUtf8(mauvais))) << mauvais;
    }
    EXPECT_DOUBLE_EQ(*LitDecimal("2,5"), 2.5);
    EXPECT_DOUBLE_EQ(*LitDecimal("3"), 3.0);
    EXPECT_DOUBLE_EQ(*LitDecimal(".5"), 0.5);
    EXPECT_FALSE(LitDecimal("2,5,1"));
    EXPECT_FALSE(LitDecimal("deux"));

    struct Cas {
        qint64 ajout, total;
        ControleAjout attendu;
    };
    // The second value is the total after the addition, so 110 is 100 + 10. The order of the
    // checks matters for -150: it is a removal, but the total of -50 makes it an error rather than
    // a mere question about removing pieces.
    const Cas cas[] = {
        {10, 110, ControleAjout::Ok},
        {0, 100, ControleAjout::AjoutNul},
        {-150, -50, ControleAjout::TotalNegatif},
        {-20, 80, ControleAjout::Suppression},
        {kTotalMax, kTotalMax + 100, ControleAjout::TropGrand},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ControleTotal(c.ajout, c.total), c.attendu) << c.ajout << " " << c.total;
    }
}

TEST(DeclarationPersonnes, TenthsOrWholePeopleInOneByte)
{
    struct Cas {
        double nombre;
        std::optional<CodePersonnes> code;
    };
    // The first byte is the divisor, the second the count: 2.5 becomes 25 over 10, and 3 stays 3
    // over 1. A second decimal is dropped, so 2.55 also gives 25. The byte's limit of 255 applies
    // after scaling: 25.5 still fits as 255 tenths, 25.6 would need 256 and has no code.
    const Cas cas[] = {
        {2.5, CodePersonnes{10, 25}}, {3, CodePersonnes{1, 3}},     {2.55, CodePersonnes{10, 25}},
        {0, CodePersonnes{1, 0}},     {255, CodePersonnes{1, 255}}, {25.5, CodePersonnes{10, 255}},
        {256, std::nullopt},          {25.6, std::nullopt},         {-1, std::nullopt},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(CodeNombrePersonnes(c.nombre), c.code) << c.nombre;
    }
}

TEST(DeclarationBloc, EachDeclarationWritesItsFieldsAndKeepsTheOthers)
{
    // One block serves all the declarations in turn, and each message is loaded back into it.
    // Whatever a preparation forgets to clear would therefore show up in the checks of the next
    // one.
    plc::TUnScenario s;
    const TDateTime date = versDateTime(QDateTime(QDate(2026, 12, 13), QTime(22, 30)));
    PrepareDebutOF(s, "OF26004", 20, declaration::EnPreparation, date);
    liaison::ScenarioManuel m = MessageDeclaration(s, 101, 0);
    ASSERT_EQ(m.Trame.size(), 200);
    ASSERT_EQ(m.encode().size(), liaison::ScenarioManuel::kTaille);
    EXPECT_EQ(m.NPoste, 101);
    s.charge(m.Trame);
    EXPECT_EQ(s.Scenario(), 28);
    EXPECT_EQ(s.Ligne(), 101);
    EXPECT_EQ(s.DebutOF_CodeOFCodeBarre(), "OF26004   ");
    // The raw bytes are checked beside the accessor, since both ends must agree on the offsets:
    // ten characters from 12, padded with blanks, then words at 22 and 24 and the date at 26.
    EXPECT_EQ(m.Trame.mid(12, 10), QByteArray("OF26004   "));
    EXPECT_EQ(s.litMot(22), 20);  // the operation chosen
    EXPECT_EQ(s.litMot(24), 3000);
    EXPECT_DOUBLE_EQ(s.litDate(26), date);

    PrepareQuantite(s, 70000, 69990, 0);
    m = MessageDeclaration(s, 101, 42);
    s.charge(m.Trame);
    EXPECT_EQ(s.Scenario(), 12);
    EXPECT_EQ(s.NumeroOF(), 42U);
    EXPECT_EQ(s.litMot(12), 0);
    // 70000 is above 65535, so it would not survive in a single 16-bit word.
    EXPECT_EQ(s.litDoubleMot(14), 70000U);
    // The total the operator saw goes along: the server adds the difference.
    EXPECT_EQ(s.Carton_BaseDeclaree(), 69990U);
    // Marks the base as given. Here the difference to add is 70000 - 69990 = 10.
    EXPECT_EQ(s.Carton_BaseConnue(), 1);
    EXPECT_EQ(s.litDate(26), 0.0);

    PrepareRebut(s, 321, date);
    s.charge(MessageDeclaration(s, 101, 42).Trame);
    EXPECT_EQ(s.Scenario(), 6);
    EXPECT_EQ(s.litDoubleMot(12), 321U);
    // This word held one half of the 70000 above (65536 + 4464), so zero proves that the earlier
    // quantity was wiped.
    EXPECT_EQ(s.litMot(16), 0);
    EXPECT_EQ(s.litMot(18), 0);

    // People have no date: the scrap's date must not come along.
    PreparePersonnes(s, {10, 25});
    s.charge(MessageDeclaration(s, 101, 42).Trame);
    EXPECT_EQ(s.Scenario(), 13);
    EXPECT_EQ(s.litOctet(12), 10);
    EXPECT_EQ(s.litOctet(13), 25);
    EXPECT_EQ(s.litDate(26), 0.0);

    PrepareEtatMachine(s, 6001, date);
    s.charge(MessageDeclaration(s, 101, 42).Trame);
    EXPECT_EQ(s.Scenario(), 4);
    EXPECT_EQ(s.EvtPoste_Evt(), 6001);
    // An end of OF right after a start: no quantity, cycles or cartons of its own.
    PrepareDebutOF(s, "OF26004", 0, declaration::EnProduction, 0);
    PrepareFinOF(s, date);
    s.charge(MessageDeclaration(s, 101, 42).Trame);
    EXPECT_EQ(s.Scenario(), 29);
    EXPECT_EQ(s.FinOF_QteReel(), 0U);
    EXPECT_EQ(s.FinOF_NbCycle(), 0U);
    EXPECT_EQ(s.FinOF_NbCartonReel(), 0);
    EXPECT_EQ(s.FinOF_NumeroOrdre(), 0);
    EXPECT_DOUBLE_EQ(s.FinOF_DateHeureForcee(), date);
}

TEST(DeclarationInfo, TheLineSummary)
{
    scenarios::TInfoLigne l;
    l.NomPoste = "Presse 1";
    EXPECT_EQ(TexteInfo(l, "Sans OF").quantite, "");  // no OF: no -1 figures
    l.CodeOF = 7;
    l.RefArticle = "0FL50";
    // Produced and good differ by the scrap; the cartons are the database's
    // count (closed and started), whatever the pieces divided by a carton give.
    l.QteProduite = 1290;
    l.QteLancee = 5000;
    l.QteBonne = 1234;
    l.NbPieceCarton = 100;
    l.CartonReel = 10;
    l.CartonInterm = 2;
    l.Rebut = 56;
    // Worked figures: 10 closed and 2 started cartons make 12, 1234 leaves 34 pieces beyond twelve
    // hundreds, 5000 / 100 gives 50 cartons to make, and 5000 - 1234 leaves 3766.
    TexteInfoMachine t = TexteInfo(l, "Production");
    EXPECT_EQ(t.libelleQuantite, "Quantité bonne");
    EXPECT_EQ(t.quantite, "1 234 / 5 000");
    EXPECT_EQ(t.cartonsFaits, "12 (+ 34 non emballé)");
    EXPECT_EQ(t.cartonsAFaire, "50");
    EXPECT_EQ(t.reste, "3 766");
    l.QteLancee = 5050;
    // With no carton size there is nothing to divide by: the target becomes a question mark and
    // the loose pieces vanish, while the 9 + 2 counted cartons are still shown.
    l.NbPieceCarton = 0;
    l.CartonReel = 9;
    t = TexteInfo(l, "Production");
    EXPECT_EQ(t.cartonsFaits, "11");
    EXPECT_EQ(t.cartonsAFaire, "?");
    // This article reference switches the summary from pieces to kilograms.
    l.RefArticle = "GRANULE";
    t = TexteInfo(l, "Production");
    EXPECT_FALSE(t.pieces);
    EXPECT_EQ(t.libelleQuantite, "Kgs fabriqués");
    EXPECT_EQ(TexteOFSuivant("OF26004", "0FL50", 25000), "OF26004  / 0FL50 / 25 000");
}

}  // namespace
