/*
 * Checks the link's byte formats in both directions: splitting bodies, rebuilding messages from
 * partial reads, record sizes and query rows. Most cases encode and decode again; a few compare
 * literal bytes, because a round trip alone would miss an error made alike on both sides.
 */
#include "enregistrements.h"
#include "messages.h"

#include <gtest/gtest.h>

using namespace velt::liaison;

namespace {

// Drains the buffer until suivant() stops giving whole messages. Incomplet and Mauvais both end
// the loop, so tests that must tell them apart call suivant() directly.
QList<Message> recoit(Tampon& tampon)
{
    QList<Message> messages;
    Message m;
    while (tampon.suivant(m) == Statut::Complet) {
        messages.append(m);
    }
    return messages;
}

TEST(Trames, NamesPayloadsAndSeparators)
{
    struct Cas {
        const char* corps;
        const char* nom;
        const char* charge;
    };
    // Covers both separators, a body with none, and a second "=" that must stay in the payload.
    const Cas cas[] = {{"SAUVE=OUI", "SAUVE", "OUI"}, {"ERREUR : pas d'atelier", "ERREUR", ": pas d'atelier"},
                       {"COUCOU", "COUCOU", ""},      {"INIT=-1", "INIT", "-1"},
                       {"INIT", "INIT", ""},          {"REQ=SELECT A=B FROM T", "REQ", "SELECT A=B FROM T"}};
    for (const Cas& c : cas) {
        const Message m = DecoupeCorps(c.corps);
        EXPECT_EQ(m.nom, c.nom) << c.corps;
        EXPECT_EQ(m.charge, c.charge) << c.corps;
    }
    // The explicit size is needed because the prefix holds a zero byte, where a plain C string
    // would end: 2 + 9 = 11.
    EXPECT_EQ(MessageTexte("SAUVE", "OUI"), QByteArray("\x09\x00SAUVE=OUI", 11));
    // The literal is split because "C" is a hexadecimal digit and would otherwise be taken into
    // the \x00 escape.
    EXPECT_EQ(MessageTexte("COUCOU"), QByteArray("\x06\x00"
                                                 "COUCOU",
                                                 8));
}

TEST(Trames, MergedAndSplitReadsDeliverWholeMessagesInOrder)
{
    Tampon tampon;
    tampon.ajoute(MessageTexte("INIT_ETATS") + MessageTexte("INIT", "12"));
    auto messages = recoit(tampon);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].nom, "INIT_ETATS");
    EXPECT_EQ(messages[1].charge, "12");

    // The body is 9 + 1 + 465 = 475 bytes, 477 with its prefix. The pieces are 1, 200 and 276
    // bytes, so the first cut falls inside the length itself.
    const QByteArray long_ = MessageEnregistrement("LST_POSTE", QByteArray(465, 'x'));
    tampon.ajoute(long_.left(1));
    EXPECT_TRUE(recoit(tampon).isEmpty());
    tampon.ajoute(long_.mid(1, 200));
    EXPECT_TRUE(recoit(tampon).isEmpty());
    tampon.ajoute(long_.mid(201) + MessageTexte("COUCOU"));
    messages = recoit(tampon);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].charge.size(), 465);
    EXPECT_EQ(messages[1].nom, "COUCOU");

    // Longer than a terminal may send, or empty: bad, the connection is dropped.
    Tampon terminal(4096);
    // The announced 65535 exceeds 4096, so the prefix alone is refused without waiting for a body.
    terminal.ajoute(QByteArray("\xff\xff", 2));
    Message m;
    EXPECT_EQ(terminal.suivant(m), Statut::Mauvais);
    Tampon vide;
    vide.ajoute(QByteArray("\x00\x00", 2));
    EXPECT_EQ(vide.suivant(m), Statut::Mauvais);
}

TEST(Enregistrements, SizesAndRoundTrips)
{
    InfoDemarrage info{1, 3, 12, 3, QStringLiteral("KTR")};
    ASSERT_EQ(info.encode().size(), 47);
    EXPECT_EQ(InfoDemarrage::decode(info.encode()).NomSociete, "KTR");
    EXPECT_EQ(InfoDemarrage::decode(info.encode()).NbLignes, 12);

    EtatPosteLien etat{4001, 4, 1, QStringLiteral("Production dégradée"), 0x2FFFAD};
    ASSERT_EQ(etat.encode().size(), 41);
    const EtatPosteLien relu = EtatPosteLien::decode(etat.encode());
    EXPECT_EQ(relu.Libelle, etat.Libelle);
    EXPECT_EQ(relu.Couleur, 0x2FFFAD);
    // The label starts at offset 6 and "é" is its character 12; one byte of 0xE9 there rules out
    // UTF-8.
    EXPECT_EQ(static_cast<unsigned char>(etat.encode()[6 + 12]), 0xE9);  // é in Windows-1252

    AtelierLien atelier{12, QString(60, u'a'), 5};
    ASSERT_EQ(atelier.encode().size(), 59);
    // Of 60 characters, 50 fit the 51-byte field, whose last byte stays zero.
    EXPECT_EQ(AtelierLien::decode(atelier.encode()).Libelle.size(), 50);

    Constantes c;
    c.CouleurCadenceSup = 255;
    c.BandePourcent = 2.5;
    ASSERT_EQ(c.encode().size(), 41);
    EXPECT_EQ(Constantes::decode(c.encode()).BandePourcent, 2.5);

    ScenarioManuel s{101, QByteArray("CD\x03\x00", 4), 7};
    ASSERT_EQ(s.encode().size(), 205);
    const ScenarioManuel rs = ScenarioManuel::decode(s.encode());
    EXPECT_EQ(rs.NPoste, 101);
    // Four bytes went in, yet the full 200 come back, padded with zeros.
    EXPECT_EQ(rs.Trame.size(), 200);
    EXPECT_EQ(rs.Extra, 7);
    // A short payload is completed with zeros, never with what memory held.
    const ScenarioManuel court = ScenarioManuel::decode(QByteArray("\x65\x00", 2));
    // 0x65 is 101: the two bytes present are the low half of NPoste and the added zeros complete
    // it.
    EXPECT_EQ(court.NPoste, 101);
    EXPECT_EQ(court.Trame, QByteArray(200, '\0'));
}

TEST(Requetes, HeaderRowsAndNulls)
{
    const QVector<ChampRequete> champs = {{TypeChamp::Chaine, 30, "NOM"}, {TypeChamp::Entier, 0, "N"},
                                          {TypeChamp::Reel, 0, "X"},      {TypeChamp::DateHeure, 0, "QUAND"},
                                          {TypeChamp::Court, 0, "PETIT"}, {TypeChamp::Booleen, 0, "OK"}};
    QVector<ChampRequete> relus;
    ASSERT_TRUE(DecodeEntete(EncodeEntete(champs), relus));
    ASSERT_EQ(relus.size(), 6);
    EXPECT_EQ(relus[3].nom, "QUAND");
    EXPECT_EQ(relus[0].taille, 30);

    // Each value already has the type DecodeLigne produces, so the lists can be compared directly.
    // The negative Court checks the sign, and the date is a plain number of days whose .25 means
    // 06:00.
    const QVariantList valeurs = {QStringLiteral("Été"), 42, 1.5, 46370.25, -3, true};
    QVariantList lus;
    ASSERT_TRUE(DecodeLigne(EncodeLigne(champs, valeurs), champs, lus));
    EXPECT_EQ(lus, valeurs);

    const QByteArray nulle = EncodeLigne({champs[0]}, {QVariant()});
    EXPECT_EQ(nulle, QByteArray("\x01\x00\x00", 3));  // M = 1, then 0
    ASSERT_TRUE(DecodeLigne(nulle, {champs[0]}, lus));
    EXPECT_TRUE(lus[0].isNull());
    // The length announces 9 bytes after the prefix but only one follows: 2 + 9 exceeds 3, so the
    // row is refused.
    EXPECT_FALSE(DecodeLigne(QByteArray("\x09\x00\x01", 3), {champs[0]}, lus));
    EXPECT_EQ(EncodeFin(3), QByteArray("\x03\x00", 2));
}

}  // namespace
