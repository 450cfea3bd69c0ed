/*
 * Checks the line record that the server and its terminals exchange: the register addresses
 * derived from a line number, the bytes written and read back, and the rate category worked out
 * from the cavities and the pace. The record tests fill objects from a seed, serialise them, and
 * compare sizes, chosen bytes or a digest, then read the bytes back into a fresh object and
 * serialise again. A plain record takes 381 bytes and a factory one 465, or 930 when its sub-line
 * has an order too. No database, clock or socket is involved.
 */
#include "infoligne.h"

#include <QCryptographicHash>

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
    // Only the main line is given its number; the sub-line's base of 3100 shows that it follows
    // its parent.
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
    // The highest value of a 16-bit counter: read back as signed it would become -1.
    l.DernierMsg = 65535;
    l.EtatPoste = 4001;
    // The accent and the euro sign together check the text encoding: Latin-1, for one, has no euro
    // sign.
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
    // 1000 pieces at 30 to a carton make 33.3, rounded up to 34, which is 0x22 in the lowest of
    // four little-endian bytes.
    EXPECT_EQ(octets.mid(115, 4), QByteArray::fromHex("22000000"));  // 34 cartons launched
    TInfoLigne relue;
    relue.deserialise(octets);
    // Comparing bytes rather than objects allows for the article name, which loses ten characters
    // on the first write and cannot match its source.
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
    // Byte 10 tells the reader whether a second record follows: 0 while the sub-line has no order,
    // 1 once it is filled and the size doubles to 2 x 465.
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
    // A field is read only if all its bytes are there; the others keep the value the object had
    // before, whether a default (-1) or one set by the caller (9.5, 77).
    cible.deserialise(source.serialise().left(100));
    EXPECT_EQ(cible.NPoste, 104);
    EXPECT_EQ(cible.Rebut, -1);  // offset 99: only 1 of its 4 bytes present
    EXPECT_EQ(cible.Rendement, 9.5);
    EXPECT_EQ(cible.PosY, 77);
    cible.deserialise(QByteArray());
    EXPECT_EQ(cible.NPoste, 104);
}

// Every field a value of its own: the record's bytes, pinned, so that its
// layout can be rewritten without moving a byte.
void remplitTout(TInfoLigne& l, int graine)
{
    // Counting up from the seed gives neighbouring integers different values (1001, 1002, 1003 for
    // seed 1), so two fields swapped in the layout change the bytes.
    int n = graine * 1000;
    l.Atelier = ++n;
    l.NPoste = ++n;
    l.NumTerminal = ++n;
    l.PosteAutomate = ++n;
    l.DernierMsg = ++n;
    l.CodeOF = ++n;
    l.NumOFSurLigne = ++n;
    l.QteLancee = ++n;
    l.QteProduite = ++n;
    l.QteBonne = ++n;
    l.CadenceReel = ++n;
    l.CadenceTheo = ++n;
    l.NbEmprTheo = ++n;
    l.NbEmprReel = ++n;
    l.Rebut = ++n;
    l.RebutManuel = ++n;
    l.CartonReel = ++n;
    l.CartonInterm = ++n;
    l.NbPieceCarton = ++n;
    l.NbCycle = ++n;
    l.EquipeEnCours = ++n;
    l.NumMachineEcran = ++n;
    l.PosX = ++n;
    l.PosY = ++n;
    l.EtatPoste = static_cast<quint16>(4000 + graine);
    l.PosteAuto = true;
    l.TimeOut = graine % 2 == 0;
    l.CartonEquipeValide = true;
    l.NomPoste = QStringLiteral("Presse n°%1 é€").arg(graine);
    l.NumeroOF = QStringLiteral("OF-%1").arg(graine);
    l.RefArticle = QStringLiteral("0REF%1").arg(graine);
    l.NomArticle = QString(60, QChar(u'a' + graine));
    l.Client = QStringLiteral("Client %1").arg(graine);
    l.TexteOF4 = QStringLiteral("Moule %1").arg(graine);
    // The fractions used for instants and rates are sums of powers of two, exact in a double, so
    // no rounding can disturb the digest.
    l.DebutOF = 46000.25 + graine;
    l.DebutProduction = 46000.5 + graine;
    l.FinProduction = 46001.75 + graine;
    l.FinOF = 46002.125 + graine;
    l.ValeurOFA = 1.5 * graine;
    l.NbPersonneReel = 2.25 * graine;
    l.ValeurOFB = -3.5 * graine;
    l.ValeurOFC = 4.75 * graine;
    l.Rendement = 0.875 * graine;
}

void remplitTout(TInfoLigneKTR& l, int graine)
{
    // The cast picks the base overload; without it this function would call itself without end.
    remplitTout(static_cast<TInfoLigne&>(l), graine);
    int n = graine * 2000;
    l.DessinMachine = ++n;
    l.NbPieceBarquette = ++n;
    l.NbCartonsLitigieux = ++n;
    l.ComptageAuto = ++n;
    l.TauxSurCadence = ++n;
    l.NumEntreeES = ++n;
    l.CadenceParCycle = ++n;
    l.CartonInitial = ++n;
    l.EtatPosteDecoration = ++n;
    l.NbPiecesLitigieuses = ++n;
    l.NbRebutControle = ++n;
    l.NbPieceMontee = ++n;
    l.CodeOFReel = ++n;
    l.ValeurOFD = ++n;
    l.CadenceBrute = ++n;
    l.CoeffCadence = ++n;
    l.NbBarquette = static_cast<quint16>(300 + graine);
    l.AutoControleAutorise = true;
    l.Masque = graine % 2 == 1;
    l.AutoControleActif = true;
    l.OFLancement = true;
    l.DernierEvtPoste = 46003.0625 + graine;
    l.TauxRebut = 1.25 * graine;
    l.EtatOF = static_cast<qint16>(graine);
    l.ChargeMachine = static_cast<qint16>(-graine);
}

QByteArray empreinte(const QByteArray& octets)
{
    // The first 16 hexadecimal digits keep 64 bits of the digest, enough to notice a changed byte
    // while staying readable in the table.
    return QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex().left(16);
}

TEST(Enregistrement, TheBytesOfKnownRecordsStayTheSame)
{
    TInfoLigne generique;
    remplitTout(generique, 1);
    TInfoLigneKTR usine;
    remplitTout(usine, 2);
    // A sub-line whose order code is 0 is not written, which keeps this record at 465 bytes.
    usine.sousLigne()->CodeOF = 0;
    TInfoLigneKTR double_;
    remplitTout(double_, 3);
    remplitTout(*double_.sousLigne(), 4);
    struct Cas {
        const char* nom;
        QByteArray octets;
        int taille;
        const char* attendu;
    };
    // A right size with a wrong digest means that a field moved or changed its encoding inside the
    // record.
    const Cas cas[] = {
        {"générique", generique.serialise(), 381, "6ae549b097cb797f"},
        {"usine", usine.serialise(), 465, "8ab58d8d899de097"},
        {"usine et sous-ligne", double_.serialise(), 930, "b857aadb034dbbb1"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(c.octets.size(), c.taille) << c.nom;
        EXPECT_EQ(empreinte(c.octets).toStdString(), c.attendu) << c.nom;
    }
    // What is read back writes the same bytes.
    TInfoLigneKTR relu;
    relu.deserialise(double_.serialise());
    EXPECT_EQ(relu.serialise(), double_.serialise());
    TInfoLigne reluGenerique;
    reluGenerique.deserialise(generique.serialise());
    EXPECT_EQ(reluGenerique.serialise(), generique.serialise());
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
    // The method returns true only when the category changes, and then stores the instant it was
    // given.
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
    // 2 x 100 = 200 pieces is above the limit of 180, so nothing changes; with one cavity the 100
    // pieces fall below it. The real cavity count decides, as the theoretical one stays at 2.
    ligne.NbEmprReel = 2;
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.65));
    ligne.NbEmprReel = 1;
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.66));
    EXPECT_EQ(ligne.CategorieCadence, TInfoLigneKTR::SousCadence);
    ligne.CadenceParCycle = 181;
    // The instant is stored as given, even though it is earlier than the 46000.66 of the previous
    // change.
    EXPECT_TRUE(ligne.metAJourCategorieCadence(46000.6));
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.7));  // no change, no new instant
    EXPECT_EQ(ligne.DernierEvtPoste, 46000.6);
    // In state 3000 the pace is not judged: one cycle an hour would be far under rate in state
    // 4000.
    ligne.EtatPoste = 3000;
    ligne.CadenceParCycle = 1;
    EXPECT_FALSE(ligne.metAJourCategorieCadence(46000.8));
}

}  // namespace
