#include "infoligne.h"

#include <gtest/gtest.h>

using namespace velt::scenarios;

namespace {

TEST(BaseLigne, AddressesOfBothKinds)
{
    struct Cas {
        int ligne;
        int sousLigne;
        int usine;
    };
    const Cas cas[] = {{1, 0, 2000}, {2, 1, 3100}, {0, 0, 2000}, {0, 1, 2100}, {12, 0, 13000}};
    for (const Cas& c : cas) {
        EXPECT_EQ(BaseLigneUsine(c.ligne, c.sousLigne), c.usine) << c.ligne << "/" << c.sousLigne;
    }
    EXPECT_EQ(BaseLigneGenerique(2), 2000);

    TInfoLigneKTR ligne;
    ligne.PosteAutomate = 2;
    EXPECT_EQ(ligne.sousLigne()->base() + 497, 3597);
    EXPECT_EQ(ligne.sousLigne()->base() + 498, 3598);
    EXPECT_EQ(ligne.messageOF(), 18);
    EXPECT_EQ(ligne.sousLigne()->messageOF(), 19);
    EXPECT_EQ(ligne.messageNom(), 15);
}

void remplit(TInfoLigne& l, int graine)
{
    l.Atelier = graine;
    l.NPoste = 100 + graine;
    l.NumTerminal = 7;
    l.PosteAutomate = 3;
    l.PosteAuto = true;
    l.DernierMsg = 65535;
    l.EtatPoste = 4001;
    l.NomPoste = QStringLiteral("Presse n°%1 é€").arg(graine);
    l.CodeOF = 123456 + graine;
    l.NumeroOF = QStringLiteral("OF-%1").arg(graine);
    l.QteLancee = 1000;
    l.QteProduite = 500;
    l.NbPieceCarton = 30;
    l.DebutOF = 46000.25;
    l.NomArticle = QString(60, u'x');  // cut to 50 on the wire
    l.NbPersonneReel = 2.5;
    l.TimeOut = true;
    l.EquipeEnCours = 2;
    l.Rendement = 0.875;
    l.PosY = -5;
}

TEST(Enregistrement, RoundTripsAtTheirThreeSizes)
{
    TInfoLigne generique;
    remplit(generique, 1);
    const QByteArray octets = generique.serialise();
    ASSERT_EQ(octets.size(), 381);
    EXPECT_EQ(octets.mid(115, 4), QByteArray::fromHex("22000000"));  // 34 cartons launched
    TInfoLigne relue;
    relue.deserialise(octets);
    EXPECT_EQ(relue.serialise(), octets);
    EXPECT_EQ(relue.NomPoste, generique.NomPoste);
    EXPECT_EQ(relue.NomArticle.size(), 50);
    EXPECT_EQ(relue.DernierMsg, 65535);

    TInfoLigneKTR usine;
    remplit(usine, 2);
    usine.TauxSurCadence = 10;
    usine.EtatOF = -3;
    usine.NbBarquette = 65000;
    ASSERT_EQ(usine.serialise().size(), 465);
    EXPECT_EQ(usine.serialise()[10], 0);
    remplit(*usine.sousLigne(), 3);
    const QByteArray double_ = usine.serialise();
    ASSERT_EQ(double_.size(), 930);
    EXPECT_EQ(double_[10], 1);

    TInfoLigneKTR relueUsine;
    relueUsine.deserialise(double_);
    EXPECT_EQ(relueUsine.serialise(), double_);
    EXPECT_EQ(relueUsine.EtatOF, -3);
    EXPECT_EQ(relueUsine.NbBarquette, 65000);
    EXPECT_EQ(relueUsine.sousLigne()->CodeOF, 123459);
}

TEST(Enregistrement, AShortBufferKeepsTheRest)
{
    TInfoLigne source;
    remplit(source, 4);
    TInfoLigne cible;
    cible.Rendement = 9.5;
    cible.PosY = 77;
    cible.deserialise(source.serialise().left(100));
    EXPECT_EQ(cible.NPoste, 104);
    EXPECT_EQ(cible.Rebut, -1);  // offset 99: only 1 of its 4 bytes present
    EXPECT_EQ(cible.Rendement, 9.5);
    EXPECT_EQ(cible.PosY, 77);
    cible.deserialise(QByteArray());
    EXPECT_EQ(cible.NPoste, 104);
}

TEST(CategorieCadence, BoundaryBetweenUnderRateAndInRate)
{
    TInfoLigneKTR ligne;
    ligne.EtatPoste = 4000;
    // 200 pieces an hour expected, 10 % tolerated below: 2 cavities at 90
    // cycles an hour (180 pieces) are under rate, 181 pieces an hour are not.
    ligne.TauxSurCadence = 10;
    ligne.CadenceTheo = 200;
    ligne.NbEmprTheo = 2;
    ligne.NbEmprReel = 2;
    ligne.CadenceParCycle = 90;
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.5));
    EXPECT_EQ(ligne.CategorieCadence, TInfoLigneKTR::SousCadence);
    EXPECT_EQ(ligne.DernierEvtPoste, 46000.5);
    ligne.NbEmprReel = 1;
    ligne.CadenceParCycle = 181;
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.6));
    EXPECT_EQ(ligne.CategorieCadence, TInfoLigneKTR::EnCadence);
    // Two cavities at 100 cycles an hour are in rate; one of them blocked at
    // the same pace makes half the pieces, under rate.
    ligne.CadenceParCycle = 100;
    ligne.NbEmprReel = 2;
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.65));
    ligne.NbEmprReel = 1;
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.66));
    EXPECT_EQ(ligne.CategorieCadence, TInfoLigneKTR::SousCadence);
    ligne.CadenceParCycle = 181;
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.6));
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.7));  // no change, no new instant
    EXPECT_EQ(ligne.DernierEvtPoste, 46000.6);
    ligne.EtatPoste = 3000;
    ligne.CadenceParCycle = 1;
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.8));
}

}  // namespace
