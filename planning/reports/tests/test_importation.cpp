/*
 * Checks how fixed-column text files are read and how the result of their import is summed up,
 * without touching a database. The line builders put bytes at the exact positions that
 * DecoupeLigne cuts, so their widths and the expected entries must change together. Raw contents
 * go through lit, which counts the lines and then hands that count to a LecteurLignes, forward or
 * back. The last test feeds result codes to a BilanImport and compares the sentence it builds,
 * along with the flag that resume writes. Expected messages are exact French texts, line breaks
 * included.
 */
#include "importation.h"

#include <QBuffer>
#include <QDate>

#include <gtest/gtest.h>

using namespace velt::rapports;

namespace {

// A component line: A (16), space, B (32), space, C (2), space, D (20), space, 3 unread, then E.
QByteArray ligneComposant(int longueur)
{
    // Separators fall at indexes 16, 49, 52 and 73, the unread part covers 74 to 76 and E fills 77
    // to 81, so the full line has 82 characters. The tests overwrite bytes 49 and 81 by number and
    // depend on this count.
    QByteArray l = QByteArray("MP-0001").leftJustified(16, ' ') + ' ' +
                   QByteArray("Polypropylene blanc").leftJustified(32, ' ') + ' ' + "KG" + ' ' +
                   QByteArray("FAM1").leftJustified(20, ' ') + ' ' + "xyz" + "   42";
    // The last argument also lets a longer line be cut: a length of 76 drops E and the third
    // unread character.
    return l.leftJustified(longueur, ' ', true);
}

// An order line with its fields at their positions.
QByteArray ligneOF(const QByteArray& date1, const QByteArray& quantite)
{
    // The last date starts at position 166 and takes 8 characters, so 173 is the shortest length
    // that holds it: 166 + 8 - 1.
    QByteArray l(173, ' ');
    // Positions count from 1, byte indexes from 0. Replacing exactly v.size() bytes keeps the
    // length at 173, so no field shifts another.
    const auto place = [&](int position, const QByteArray& v) { l.replace(position - 1, v.size(), v); };
    place(1, date1);
    place(9, "OF0042");
    place(15, "15/03/24");
    place(23, "31/02/24");  // not on the calendar
    place(31, "0FL50-BLANC");
    place(101, quantite);
    place(158, "01/04/24");
    place(166, "xx/04/24");
    return l;
}

// Article in 16, a space, component in 16, a filler x, a space, then the quantity right-aligned in
// 11: 46 characters, where position 42 is the seventh of the quantity field.
QByteArray ligneFormule(const QByteArray& composant, const QByteArray& quantite)
{
    QByteArray l = QByteArray("0FL50-BLANC").leftJustified(16, ' ') + ' ' + composant.leftJustified(16, ' ') + "x" +
                   ' ' + quantite.rightJustified(11, ' ');
    return l;
}

// Reads a content to its end in one direction and pairs each line with its number in the file. The
// count comes first because a backward reader numbers from the last line down. When the count
// fails, the reader starts from 0 and the count's own message is dropped: erreur receives what the
// reader reported.
std::vector<std::pair<qint64, QByteArray>> lit(const QByteArray& contenu, LecteurLignes::Sens sens,
                                               QString* erreur = nullptr)
{
    QBuffer b;
    b.setData(contenu);
    b.open(QIODevice::ReadOnly);
    QString e;
    const auto n = CompteLignes(b, e);
    LecteurLignes l(b, sens, n.value_or(0));
    std::vector<std::pair<qint64, QByteArray>> lignes;
    QByteArray ligne;
    qint64 numero = 0;
    while (l.suivante(ligne, numero)) {
        lignes.emplace_back(numero, ligne);
    }
    if (erreur != nullptr) {
        *erreur = l.erreur();
    }
    return lignes;
}

}  // namespace

TEST(Importation, LinesEndWithCrLfCrOrLfReadForwardAndBackAlike)
{
    // Lines whose CR LF falls across a 64 KiB block, reading forward, then back.
    QByteArray lignes16;
    // 16 lines of 4002 bytes make 64032, and the 1503 c's end at 65535. The CR is then the last
    // byte of the first 65536 and its LF opens the next block; taken separately, the pair would
    // count as two endings.
    for (int i = 0; i < 16; ++i) {
        lignes16 += QByteArray(4000, 'b') + "\r\n";
    }
    const QByteArray avantBord = lignes16 + QByteArray(1503, 'c') + "\r\nC\r\n";
    // Seen from the end, the last 65536 of these 65538 bytes start at offset 2, on the LF whose CR
    // follows X. Changing a length here moves the pair off the block's edge.
    const QByteArray arriereBord = "X\r\n" + lignes16 + QByteArray(1503, 'c');
    std::vector<QByteArray> seize(16, QByteArray(4000, 'b'));
    std::vector<QByteArray> attenduAvant = seize;
    attenduAvant.push_back(QByteArray(1503, 'c'));
    attenduAvant.push_back("C");
    std::vector<QByteArray> attenduArriere{"X"};
    attenduArriere.insert(attenduArriere.end(), seize.begin(), seize.end());
    attenduArriere.push_back(QByteArray(1503, 'c'));
    // An ending closes a line without opening another: A then LF is one line, and LF alone is one
    // empty line. LF then CR is two endings, hence the empty line between A and B in the last
    // short case.
    const struct {
        QByteArray contenu;
        std::vector<QByteArray> lignes;
    } cas[] = {
        {"", {}},
        {"A", {"A"}},
        {"A\n", {"A"}},
        {"A\r\n", {"A"}},
        {"A\rB", {"A", "B"}},
        {"\n", {""}},
        {"\n\n", {"", ""}},
        {"\r\n\r\nA", {"", "", "A"}},
        {"A\r\n\r\nB\r\n", {"A", "", "B"}},
        {"A\n\rB\r\rC", {"A", "", "B", "", "C"}},
        {avantBord, attenduAvant},
        {arriereBord, attenduArriere},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.contenu.left(20).toStdString());
        const auto avant = lit(c.contenu, LecteurLignes::Sens::Avant);
        const auto arriere = lit(c.contenu, LecteurLignes::Sens::Arriere);
        // The sizes must match before the loop, which uses the same i on the three lists.
        ASSERT_EQ(avant.size(), c.lignes.size());
        ASSERT_EQ(arriere.size(), c.lignes.size());
        for (std::size_t i = 0; i < c.lignes.size(); ++i) {
            EXPECT_EQ(avant[i].first, static_cast<qint64>(i + 1));
            EXPECT_EQ(avant[i].second, c.lignes[i]);
            // From the last to the first, each with its number in the file.
            const auto& a = arriere[c.lignes.size() - 1 - i];
            EXPECT_EQ(a.first, static_cast<qint64>(i + 1));
            EXPECT_EQ(a.second, c.lignes[i]);
        }
    }
}

TEST(Importation, BinaryAndEndlessLinesAreRefusedWithTheirLine)
{
    QString e;
    // The explicit length of 19 keeps the bytes after the NUL, where a plain C string would stop.
    lit(QByteArray("ligne 1\r\nli\0gne 2\r\n", 19), LecteurLignes::Sens::Avant, &e);
    EXPECT_EQ(e, QStringLiteral("La ligne n°2 est incorrecte : le fichier n'est pas un fichier texte"));
    // UTF-16 text: every other byte is NUL; the count says it first, on line 1.
    QBuffer u;
    u.setData(
        QByteArray("\xff\xfe"
                   "A\0B\0\r\0\n\0",
                   10));
    u.open(QIODevice::ReadOnly);
    EXPECT_FALSE(CompteLignes(u, e).has_value());
    EXPECT_EQ(e, QStringLiteral("La ligne n°1 est incorrecte : le fichier n'est pas un fichier texte"));
    // A line of 100,000 characters is no line of these files.
    lit("court\n" + QByteArray(100000, 'x') + "\nfin", LecteurLignes::Sens::Avant, &e);
    EXPECT_EQ(e, QStringLiteral("La ligne n°2 est trop longue"));
    // No ending follows the long line, so the limit must also hold for a last line that the end of
    // the file closes.
    lit("court\n" + QByteArray(kLongueurMaxLigne + 10, 'x'), LecteurLignes::Sens::Avant, &e);
    EXPECT_EQ(e, QStringLiteral("La ligne n°2 est trop longue"));
    // Reading back starts from the count, which says it first.
    QBuffer b;
    b.setData("court\n" + QByteArray(kLongueurMaxLigne + 10, 'x'));
    b.open(QIODevice::ReadOnly);
    EXPECT_FALSE(CompteLignes(b, e).has_value());
    EXPECT_EQ(e, QStringLiteral("La ligne n°2 est trop longue"));
}

TEST(Importation, ComponentAndFinishedProductLines)
{
    // 76 characters are just enough for the four entries A to D; 75 are refused below.
    const LigneImport ok = DecoupeLigne(GenreImport::Composants, ligneComposant(76), 1);
    ASSERT_EQ(ok.etat, LigneImport::Etat::Entrees) << ok.erreur.toStdString();
    ASSERT_EQ(ok.entrees.size(), 4);
    EXPECT_EQ(ok.entrees[0].toString(), QStringLiteral("MP-0001         "));  // with its padding
    EXPECT_EQ(ok.entrees[2].toString(), QStringLiteral("KG"));
    EXPECT_EQ(ok.entrees[3].toString().size(), 20);

    const LigneImport court = DecoupeLigne(GenreImport::Composants, ligneComposant(75), 3);
    EXPECT_EQ(court.erreur, QStringLiteral("La ligne n°3 est incorrecte : longueur attendu=76, réelle=75\r\n\r\n"
                                           "Importation impossible"));
    // Index 49 separates B from C. A letter there means shifted columns, so the line is refused,
    // not cut askew.
    QByteArray sansEspace = ligneComposant(76);
    sansEspace[49] = 'x';
    EXPECT_EQ(DecoupeLigne(GenreImport::Composants, sansEspace, 4).erreur,
              QStringLiteral("La ligne n°4 est incorrecte : séparateur introuvable"));

    // Field E only on a line longer than 80 characters.
    const LigneImport quatreVingts = DecoupeLigne(GenreImport::ProduitsFinis, ligneComposant(80), 1);
    ASSERT_EQ(quatreVingts.entrees.size(), 5);
    EXPECT_TRUE(quatreVingts.entrees[4].isNull());
    const LigneImport quatreVingtDeux = DecoupeLigne(GenreImport::ProduitsFinis, ligneComposant(82), 1);
    ASSERT_EQ(quatreVingtDeux.entrees.size(), 5);
    EXPECT_EQ(quatreVingtDeux.entrees[4].toInt(), 42);
    QByteArray mauvais = ligneComposant(82);
    // Only the last of E's five characters changes, and the message quotes the field with its
    // leading spaces.
    mauvais[81] = 'z';
    EXPECT_EQ(DecoupeLigne(GenreImport::ProduitsFinis, mauvais, 9).erreur,
              QStringLiteral("La ligne n°9 est incorrecte : '   4z' n'est pas une valeur entière correcte"));
}

TEST(Importation, OrderLinesDatesAndQuantity)
{
    // A date that is not on the calendar gives a null entry and an unreadable quantity gives -1;
    // neither refuses the line. 29/02 passes for 24, a leap year, and not for 23. Leading zeros
    // and spaces are accepted, a space between digits is not.
    const struct {
        QByteArray date1;
        QByteArray quantite;
        QVariant attenduDate;
        int attenduQuantite;
    } cas[] = {
        {"01/02/09", "  1200", QDate(2009, 2, 1), 1200},
        {"00/02/09", "  1200", QVariant(), 1200},
        {"01/00/09", "000012", QVariant(), 12},
        {"ab/02/09", "12    ", QVariant(), -1},  // left-aligned: trailing spaces make it invalid
        {"29/02/24", "      ", QDate(2024, 2, 29), -1},
        {"29/02/23", " 12 34", QVariant(), -1},
    };
    for (const auto& c : cas) {
        const LigneImport l = DecoupeLigne(GenreImport::OFs, ligneOF(c.date1, c.quantite), 1);
        ASSERT_EQ(l.etat, LigneImport::Etat::Entrees);
        // There are 13 entries whatever the faults in the fields, so the fixed indexes below hold:
        // 3 is position 23, 8 is position 101, 12 is position 166.
        ASSERT_EQ(l.entrees.size(), 13);
        EXPECT_EQ(l.entrees[0], c.attenduDate) << c.date1.toStdString();
        EXPECT_EQ(l.entrees[8].toInt(), c.attenduQuantite) << c.quantite.toStdString();
        EXPECT_EQ(l.entrees[1].toString(), QStringLiteral("OF0042"));
        EXPECT_EQ(l.entrees[2], QVariant(QDate(2024, 3, 15)));
        EXPECT_TRUE(l.entrees[3].isNull());  // 31 February
        EXPECT_EQ(l.entrees[11], QVariant(QDate(2024, 4, 1)));
        EXPECT_TRUE(l.entrees[12].isNull());
        EXPECT_EQ(l.numero, QStringLiteral("OF0042"));
    }
    // One character short cuts into the last date. Unlike a bad date, a bad length is an error.
    EXPECT_EQ(DecoupeLigne(GenreImport::OFs, ligneOF("01/02/09", "1").left(172), 7).etat, LigneImport::Etat::Erreur);
}

TEST(Importation, FormulaLines)
{
    // Comma and point both serve as decimal sign. The fourth entry tells the kinds apart: 1 for
    // FormulePF, 0 for FormuleSF.
    const LigneImport virgule = DecoupeLigne(GenreImport::FormulePF, ligneFormule("PP-BLANC", "1,5"), 1);
    const LigneImport point = DecoupeLigne(GenreImport::FormuleSF, ligneFormule("PP-BLANC", "1.5"), 2);
    ASSERT_EQ(virgule.etat, LigneImport::Etat::Entrees) << virgule.erreur.toStdString();
    ASSERT_EQ(point.etat, LigneImport::Etat::Entrees) << point.erreur.toStdString();
    EXPECT_EQ(virgule.entrees, (QVariantList{QStringLiteral("0FL50-BLANC"), QStringLiteral("PP-BLANC"), 1.5, 1}));
    EXPECT_EQ(point.entrees.value(2).toDouble(), 1.5);
    EXPECT_EQ(point.entrees.value(3).toInt(), 0);
    EXPECT_EQ(DecoupeLigne(GenreImport::FormulePF, ligneFormule("", "1,5"), 3).etat, LigneImport::Etat::Ignoree);
    // Position 42 is a space, a comma or a point.
    EXPECT_EQ(DecoupeLigne(GenreImport::FormulePF, ligneFormule("PP-BLANC", "1234567"), 4).erreur,
              QStringLiteral("La ligne n°4 est incorrecte : séparateur introuvable"));
    // Right-aligned, 1,5a starts at position 43 and leaves a space on 42, so the line gets as far
    // as the number. The 1234567 above starts at 40 and puts its 3 on 42.
    EXPECT_EQ(DecoupeLigne(GenreImport::FormulePF, ligneFormule("PP-BLANC", "1,5a"), 5).erreur,
              QStringLiteral("La ligne n°5 est incorrecte : '1,5a' n'est pas une valeur à virgule flottante correcte"));
    EXPECT_EQ(DecoupeLigne(GenreImport::FormulePF, QByteArray(), 6).etat, LigneImport::Etat::Ignoree);
    // Qt's own conversion from text to double accepts these words, so refusing them takes a
    // separate check.
    for (const char* q : {"nan", "inf", "-inf"}) {
        EXPECT_EQ(DecoupeLigne(GenreImport::FormulePF, ligneFormule("PP-BLANC", q), 7).etat, LigneImport::Etat::Erreur)
            << q;
    }
}

// Result codes depend on the kind. For parts, 1 is new, 2 is modified and 0 is no change. For
// orders 0, 1, 2 and 57 count as new, while negative codes give the reason of a refusal. For
// formulas, -1 is an unknown article and -2 an unknown component.
TEST(Importation, SummariesSayTheirCountsWithThePartsNouns)
{
    const auto resume = [](BilanImport& b, bool& fait) { return b.resume(fait); };
    bool fait = false;
    LigneImport l;
    BilanImport deux(GenreImport::Composants);
    deux.enregistre(1, l);
    deux.enregistre(1, l);
    EXPECT_FALSE(deux.enregistre(0, l));
    EXPECT_EQ(resume(deux, fait), QStringLiteral("   . 2 nouveau composant\r\n   . 0 composant modifié"));
    EXPECT_FALSE(fait);
    BilanImport trois(GenreImport::ProduitsFinis);
    for (int r : {1, 1, 1, 2, 2, 2}) {
        trois.enregistre(r, l);
    }
    EXPECT_EQ(resume(trois, fait), QStringLiteral("   . 3 nouveaux produits finis\r\n   . 3 produits finis modifiés"));
    BilanImport rien(GenreImport::Composants);
    EXPECT_EQ(resume(rien, fait), QStringLiteral("Aucune donnée à modifier"));
    // fait is true when the summary leaves nothing to confirm, as here and when every order is
    // refused.
    EXPECT_TRUE(fait);

    BilanImport ofs(GenreImport::OFs);
    const auto ligne = [](const char* numero) {
        LigneImport x;
        x.numero = QString::fromLatin1(numero);
        return x;
    };
    EXPECT_FALSE(ofs.enregistre(-4, ligne("OF0001")));
    EXPECT_FALSE(ofs.enregistre(-3, ligne("OF0002")));
    EXPECT_TRUE(ofs.enregistre(57, ligne("OF0003")));
    EXPECT_TRUE(ofs.enregistre(0, ligne("OF0004")));
    // Refusals come first, one line for each reason, then the question. The order without quantity
    // is named, the existing one is just counted.
    EXPECT_EQ(resume(ofs, fait), QStringLiteral("  . 1 OF avec une quantité nulle : OF0001\r\n  . 1 OF existant\r\n\r\n"
                                                "2 nouveaux OFs peuvent être créés. Les créer ?"));
    BilanImport seuls(GenreImport::OFs);
    seuls.enregistre(1, ligne("OF0005"));
    seuls.enregistre(2, ligne("OF0006"));
    EXPECT_EQ(resume(seuls, fait), QStringLiteral("Créer les 2 nouveaux OFs"));
    BilanImport un(GenreImport::OFs);
    un.enregistre(1, ligne("OF0005"));
    EXPECT_EQ(resume(un, fait), QStringLiteral("Créer le nouvel OF ?"));

    // Every order on an unknown article: said, and done. A list stops after 101 characters.
    BilanImport inconnus(GenreImport::OFs);
    for (int i = 0; i < 30; ++i) {
        inconnus.enregistre(-1, ligne(QStringLiteral("OF%1").arg(i, 4, 10, QChar(u'0')).toLatin1().constData()));
    }
    const QString t = resume(inconnus, fait);
    EXPECT_TRUE(fait);
    EXPECT_TRUE(
        t.startsWith(QStringLiteral("Impossible d'importer les OFs :\r\n  . 30 OFs sur un article inexistant : "
                                    "OF0000, OF0001, ")));
    // Twelve numbers with their separators take 94 characters; OF0012, the thirteenth, brings the
    // list to 102 and ends it. The other 17 show only in the count of 30.
    EXPECT_TRUE(t.endsWith(QStringLiteral("OF0012, ...")));

    BilanImport formules(GenreImport::FormulePF);
    LigneImport f;
    f.article = QStringLiteral("ART1");
    f.composant = QStringLiteral("MP1");
    formules.enregistre(-1, f);
    formules.enregistre(-1, f);  // a reference listed once, its lines counted
    formules.enregistre(-2, f);
    formules.enregistre(1, f);
    EXPECT_EQ(
        resume(formules, fait),
        QStringLiteral("  . 2 ligne avec un article inconnu : ART1\r\n  . 1 ligne avec un composant inconnu : MP1\r\n"
                       "  . 1 nouvelle ligne de formule"));
    // fait was still true from the orders above, so resume has to write false itself.
    EXPECT_FALSE(fait);
}
