/*
 * Pins down the byte layout of the frames exchanged with the controllers and the text of the
 * commands sent to them, with no socket or clock involved. A TUnScenario is either loaded from raw
 * bytes with charge and read through its accessors, or filled by its setters and turned back into
 * bytes by octets. Several accessors read the same bytes, so the caller has to pick those that
 * suit the scenario. The remaining tests cover the functions that build commands, cut the pending
 * text into frames and recognise echoes.
 */
#include "commandes.h"
#include "trame.h"

#include <gtest/gtest.h>

using namespace velt::plc;

namespace {
QByteArray hex(const char* texte) { return QByteArray::fromHex(texte); }
}  // namespace

TEST(Trame, TopCycleFrameOf24Bytes)
{
    // The two literals are joined before decoding, so the split inside a byte is harmless: 15 + 33
    // digits make 24 bytes. Numbers are stored low byte first: D2040000 is 0x04D2, that is 1234.
    const QByteArray octets =
        hex("434403000200110"
            "0D2040000F4010000FA0000003C000000");
    ASSERT_EQ(octets.size(), 24);
    TUnScenario s;
    ASSERT_TRUE(s.charge(octets));
    EXPECT_EQ(s.genre(), GenreTrame::Scenario);
    EXPECT_EQ(s.Scenario(), 3);
    EXPECT_EQ(s.Ligne(), 2);
    EXPECT_EQ(s.Msg(), 17);
    EXPECT_EQ(s.NumeroOF(), 1234U);
    EXPECT_EQ(s.TopCycle_Qte(), 500U);
    EXPECT_EQ(s.TopCycle_NbCycle(), 250U);
    EXPECT_EQ(s.TopCycle_CadenceReel(), 60);
    EXPECT_EQ(s.TopCycle_CoeffCadence(), 0);

    // Built field by field, the server's own frame is the same 24 bytes.
    TUnScenario construit;
    construit.setScenario(3);
    construit.setLigne(2);
    construit.setMsg(17);
    construit.setNumeroOF(1234);
    construit.setTopCycle_Qte(500);
    construit.setTopCycle_NbCycle(250);
    construit.setTopCycle_CadenceReel(60);
    construit.setTopCycle_CoeffCadence(0);
    EXPECT_EQ(construit.octets(), octets);
}

TEST(Trame, ShortFrameReadsAsFarAsItGoes)
{
    TUnScenario s;
    s.charge(hex("43441D000100050007000000"));  // Rebut header only, OF 7
    EXPECT_EQ(s.Scenario(), 0x1D);
    EXPECT_EQ(s.NumeroOF(), 7U);
    // Fields beyond the 12 bytes received read as zero or empty.
    EXPECT_EQ(s.Rebut_Quantite(), 0U);
    EXPECT_EQ(s.DebutOF_CodeOFCodeBarre(), QString());
    EXPECT_EQ(s.DebutOF_DateHeureForcee(), 0.0);
    // Reusing the object must not leave the former frame behind: scenario 0x1D is gone once two
    // bytes are loaded.
    s.charge(hex("4344"));
    EXPECT_EQ(s.Scenario(), 0);
    // A null pointer is accepted with length zero.
    s.charge(nullptr, 0);
    EXPECT_EQ(s.genre(), GenreTrame::Autre);
}

TEST(Trame, LongFrameIsCutToTheBuffer)
{
    QByteArray long_(300, 'x');
    long_[0] = 'C';
    long_[1] = 'X';
    TUnScenario s;
    // False tells that bytes were lost, but the part that fits is kept and stays readable.
    EXPECT_FALSE(s.charge(long_));
    EXPECT_EQ(s.taille(), kTailleTrame);
    EXPECT_EQ(s.TexteLibre().size(), static_cast<qsizetype>(kTailleTrame - 4));
}

TEST(Trame, TextsStopAtZeroAndAtTheirWidth)
{
    TUnScenario s;
    s.setScenario(28);
    s.setDebutOF_CodeOFCodeBarre(QStringLiteral("OF1"));
    EXPECT_EQ(s.litTexte(12, 10), QStringLiteral("OF1       "));  // padded to exactly 10
    s.setDebutOF_NumeroOrdre(4);
    s.setDebutOF_DateHeureForcee(46368.5);
    EXPECT_EQ(s.DebutOF_NumeroOrdre(), 4);
    EXPECT_DOUBLE_EQ(s.DebutOF_DateHeureForcee(), 46368.5);
    TUnScenario z;
    // The text begins at byte 12, after the header, and ends at the first zero: 4F463132 gives
    // OF12.
    z.charge(hex("4344100000000000000000004F463132000000000000000000"));
    EXPECT_EQ(z.LotSF_CodeOFCodeBarre(), QStringLiteral("OF12"));
    // Same bytes, two readings.
    TUnScenario c;
    c.charge(
        hex("43440C000100010000000000"
            "0200"
            "0300"
            "0400"
            "0500"));
    EXPECT_EQ(c.Carton_NbCartonReel(), 2);
    // Low word first: 0300 then 0400 make 0x00040003. The field starts at byte 14, which is no
    // multiple of four.
    EXPECT_EQ(c.Carton_NbPieceTotal(), 0x00040003U);
    EXPECT_EQ(c.NbPersonne_NbPersonneDen(), 2);
}

TEST(Trame, FreeTextFrame)
{
    TUnScenario s;
    // The length is given because the data contains zeros: 4 bytes of header, 7 of text, a zero
    // and 4 more make 16.
    s.charge(
        QByteArray("CX\x05\x00"
                   "OF24001\0rest",
                   16));
    EXPECT_EQ(s.genre(), GenreTrame::TexteLibre);
    EXPECT_EQ(s.ValeurTexteLibre(), 5);
    EXPECT_EQ(s.TexteLibre(), QStringLiteral("OF24001"));
    s.setTexteLibre(9, QStringLiteral("I"));
    // Five bytes only: nothing of the longer text loaded before remains.
    EXPECT_EQ(s.octets(), QByteArray("CX\x09\x00I", 5));
}

TEST(Commandes, BuildersTable)
{
    struct Cas {
        QByteArray obtenu;
        const char* attendu;
    };
    // 70000 is 1 * 65536 + 4464, and the high word goes first, to the next register. A number of
    // persons is sent as a fraction, denominator in the high byte: 2.5 is 5/2, so 2 * 256 + 5 =
    // 517, and 0.333334 is taken as 1/3, so 769. Zero, negative or tiny values give 0.
    for (const Cas& c :
         {Cas{CommandeDoubleMot(2400, 70000), "MMW2401=1;MMW2400=4464"}, Cas{CommandeMot(3597, -1), "MMW3597=65535"},
          Cas{CommandePaireOctets(10, 2, 5), "MMW10=517"}, Cas{CommandeNbPersonne(11, 2.5), "MMW11=517"},
          Cas{CommandeNbPersonne(11, 1), "MMW11=257"}, Cas{CommandeNbPersonne(11, 0.333334), "MMW11=769"},
          Cas{CommandeNbPersonne(11, 0), "MMW11=0"}, Cas{CommandeNbPersonne(11, -2), "MMW11=0"},
          Cas{CommandeNbPersonne(11, 0.001), "MMW11=0"}, Cas{CommandeRegistre(7, 1), "MR7=1"},
          Cas{CommandeDoubleMotTerminal(5, 65536), "KEW6=1;KEW5=0"},
          Cas{Acquittement(3100, 17, 3), "MMW3597=17;MMW3598=3"},
          Cas{TramesAdresse(QHostAddress(QStringLiteral("10.0.0.5")), 2001, true),
              "MR2=10;MR3=0;MR4=0;MR5=5;MR6=2001;MR7=1"},
          Cas{TramesAdresse(QHostAddress(QStringLiteral("127.0.0.120")), 2001, false),
              "MR2=127;MR3=0;MR4=0;MR5=120;MR6=2001"}}) {
        EXPECT_EQ(c.obtenu, QByteArray(c.attendu));
    }
}

TEST(Commandes, DisplayTexts)
{
    EXPECT_EQ(TrameAffichage(3, QStringLiteral("Arrêt moteur;2"), false), QByteArray("!3m3=ARRET MOTEUR 2"));
    // With true, case and accents stay, as Latin-1 bytes, but the semicolon is still replaced.
    EXPECT_EQ(TrameAffichage(3, QStringLiteral("Arrêt moteur;2"), true), QByteArray("!3m3=Arr\xEAt moteur 2"));
    EXPECT_EQ(PrepareTexteAfficheur(QStringLiteral("çàÿüî-ÖÉ_x"), false), QStringLiteral("CAYUI OE X"));
    EXPECT_EQ(PrepareTexteAfficheur(QStringLiteral("un texte bien trop long pour l'afficheur"), false).size(), 20);
    // Centred on 20 characters: (20 - 5) / 2 gives 7 spaces in front, and none are added behind.
    EXPECT_EQ(MiseEnPageAfficheur(QStringLiteral("OF 12"), false), QStringLiteral("       OF 12"));
    EXPECT_EQ(MiseEnPageAfficheur(QString(25, u'x'), false).size(), 20);
    EXPECT_EQ(MiseEnPageAfficheur(QStringLiteral("OF 12"), true), QStringLiteral("OF 12"));
}

TEST(Commandes, PendingTextIsCutAtTheLastSeparator)
{
    QByteArray enAttente(300, 'a');
    // The cut leaves 239 characters before the separator and 60 after it, the separator itself
    // being dropped.
    enAttente[239] = ';';  // position 240, 1-based
    const QByteArray attendusAvant = enAttente.left(239);
    const QByteArray attendusApres = enAttente.mid(240);
    const Decoupe d = PrendTrame(enAttente);
    EXPECT_TRUE(d.envoyer);
    EXPECT_EQ(d.trame, attendusAvant);
    EXPECT_EQ(enAttente, attendusApres);
    // No separator within 250 characters: taken whole, not sent at once.
    QByteArray sansSeparateur(300, 'b');
    const Decoupe e = PrendTrame(sansSeparateur);
    EXPECT_FALSE(e.envoyer);
    EXPECT_EQ(e.trame.size(), 300);
    EXPECT_TRUE(sansSeparateur.isEmpty());
    // The pending text never grows past 5000 characters.
    QByteArray plein;
    // A thousand commands of at least nine characters go well beyond the limit, so the later ones
    // have to be refused.
    for (int i = 0; i < 1000; ++i) {
        AjouteCommande(plein, CommandeMot(2400, i));
    }
    EXPECT_LE(plein.size(), kTailleMaxEnAttente);
    // ...and never by cutting a command in the middle.
    for (const QByteArray& commande : plein.split(';')) {
        EXPECT_TRUE(commande.startsWith("MMW2400=")) << commande.constData();
    }
    // n separators mean n + 1 commands numbered from 0, so the last must carry n: the first ones
    // were kept without a gap.
    EXPECT_TRUE(plein.endsWith(";MMW2400=" + QByteArray::number(plein.count(';'))));
}

TEST(Echo, PrefixOverTheAwaitedLength)
{
    const QByteArray attendu("MMW3597=17;MMW3598=3");
    EXPECT_TRUE(EstEcho(attendu, attendu));
    EXPECT_TRUE(EstEcho(attendu + "\r\nOK", attendu));
    EXPECT_FALSE(EstEcho(attendu.left(attendu.size() - 1), attendu));
    EXPECT_FALSE(EstEcho(QByteArray("MMW3597=18;MMW3598=3"), attendu));
    // With nothing awaited no datagram is an echo, although every text begins with an empty one.
    EXPECT_FALSE(EstEcho(attendu, QByteArray()));
}
