/*
 * Checks the rules behind the button bar, the grid, the edit boxes, the gauge and the error texts
 * by calling them directly, with no database or window. Tables of cases run through one loop where
 * a rule has many branches, and short sequences of calls serve where an object keeps state, as the
 * rights and the incremental search do. Times are passed in as plain numbers and database errors
 * are built by hand, so the results don't depend on a clock or a server. Expected texts are
 * compared exactly, so a change of wording has to be made here too.
 */
#include "db/erreur.h"
#include "saisie/droits.h"
#include "saisie/etatgestion.h"
#include "saisie/grille.h"
#include "saisie/regles.h"

#include <QSize>

#include <gtest/gtest.h>

using namespace velt;
using namespace velt::saisie;

namespace {

// Turns the set of enabled buttons into one character per button, its letter when enabled and a
// dot when not, so that a whole state reads as one string. The letters follow the numbering of the
// buttons: a button added to the enumeration needs a letter at the same place, or the loop would
// read past them, and every expected string grows by one.
QString boutons(const Boutons& b)
{
    static const char lettres[] = "FPSDAXMUVCRQ";  // first prev next last add del mod dup valid cancel refresh query
    QString texte;
    for (int i = 0; i < kNbBoutons; ++i) {
        texte += b.test(static_cast<std::size_t>(i)) ? QChar::fromLatin1(lettres[i]) : u'.';
    }
    return texte;
}

}  // namespace

// The bar's buttons for each state, as one table: what the window can do.
TEST(EtatGestion, EnabledButtonsFollowTheStateTable)
{
    struct Cas {
        TTypeEtat etat;
        bool debut, fin, lectureSeule, griser;
        TTouchesVisibles::Int touches;
        const char* attendu;
    };
    // With all eight low bits set the query button is offered on an empty list; with the default
    // keys it isn't, as the second and third cases show.
    const TTouchesVisibles::Int tout = 0xFF;
    const TTouchesVisibles::Int defaut = kTouchesParDefaut;
    // In browsing, debut closes first and previous, fin closes next and last, and read-only closes
    // the four editing buttons. While modifying, validate and cancel replace them, and the moves
    // stay enabled only if griser is false.
    const Cas cas[] = {
        {TTypeEtat::teGrise, false, false, false, true, tout, "............"},
        {TTypeEtat::teVide, true, true, false, true, tout, "....A.....RQ"},
        {TTypeEtat::teVide, true, true, false, true, defaut, "....A.....R."},
        {TTypeEtat::teDeplacement, true, false, false, true, defaut, "..SDAXMU..R."},
        {TTypeEtat::teDeplacement, false, true, false, true, defaut, "FP..AXMU..R."},
        {TTypeEtat::teDeplacement, false, false, true, true, defaut, "FPSD......R."},
        {TTypeEtat::teModif, false, false, false, true, defaut, "........VC.."},
        {TTypeEtat::teModif, false, false, false, false, defaut, "FPSD....VC.."},
        {TTypeEtat::teAjout, false, false, true, true, defaut, "............"},
        // Without the add key (no right to add), neither add nor duplicate.
        {TTypeEtat::teDeplacement, false, false, false, true,
         defaut & ~int(TToucheVisible::tvAjout) & ~int(TToucheVisible::tvDuplication), "FPSD.XM...R."},
    };
    for (const Cas& c : cas) {
        // A new context for each case, so that no setting carries over from the one before.
        ContexteBoutons contexte;
        contexte.debut = c.debut;
        contexte.fin = c.fin;
        contexte.lectureSeule = c.lectureSeule;
        contexte.tousGriserSiModif = c.griser;
        contexte.touches = TTouchesVisibles::fromInt(c.touches);
        EXPECT_EQ(boutons(BoutonsActifs(c.etat, contexte)), QString::fromLatin1(c.attendu))
            << NomEtat(c.etat).toStdString();
    }
}

TEST(EtatGestion, ActionsLeadWhereTheTableSays)
{
    EXPECT_EQ(SuiteAction(TTypeEtat::teDeplacement, Bouton::Modifier), Suite::Modif);
    EXPECT_EQ(SuiteAction(TTypeEtat::teDeplacement, Bouton::Dupliquer), Suite::Ajout);
    EXPECT_EQ(SuiteAction(TTypeEtat::teVide, Bouton::Ajouter), Suite::Ajout);
    EXPECT_EQ(SuiteAction(TTypeEtat::teVide, Bouton::Supprimer), Suite::Aucune);
    // Cancelling an addition has no fixed outcome: it goes back to browsing, or to the empty state
    // when the list had no record before.
    EXPECT_EQ(SuiteAction(TTypeEtat::teAjout, Bouton::Annuler), Suite::Selon);
    EXPECT_EQ(SuiteAction(TTypeEtat::teModif, Bouton::Valider), Suite::Deplacement);
    EXPECT_EQ(SuiteAction(TTypeEtat::teModif, Bouton::Ajouter), Suite::Aucune);
    EXPECT_EQ(InfoBulle(Bouton::Rafraichir), QStringLiteral("Raffaichir l'écran"));
    EXPECT_EQ(NomBouton(Bouton::Rechercher), QStringLiteral("BTNRECHERCHER"));
}

TEST(Droits, FlagsAreNormalisedAndUnknownWindowsAskedOnce)
{
    TDroitsFenetres droits;
    int demandes = 0;
    // 33 is 32 + 1 and becomes 37 once bit 2 is added; 64 + 31 is 95 and leaves 31 modulo 64. The
    // function is the fallback for a window absent from the list.
    droits.ChargeDroits({{"FormAtelier", 33}, {"FormOFs", 64 + 31}}, [&](const QString&) {
        ++demandes;
        return 1;
    });
    // The name is looked up without regard to case: the rights were loaded as "FormAtelier".
    EXPECT_EQ(droits.DroitsFenetre("FORMATELIER"), 33 | 4);  // bit 5 implies bit 2
    EXPECT_EQ(droits.DroitsFenetre("FormOFs"), 31);          // modulo 64
    EXPECT_EQ(droits.DroitsFenetre("FormInconnue"), 1);
    EXPECT_EQ(droits.DroitsFenetre("FormInconnue"), 1);
    // Two requests for the same unknown window made one call: the first answer is kept.
    EXPECT_EQ(demandes, 1);
}

TEST(DispositionGrille, ColumnsRoundTripAndMalformedEntriesAreSkipped)
{
    QVector<ColonneDisposition> colonnes;
    for (int i = 0; i < 31; ++i) {
        // Covers both visibilities and widths from 0 to 930, all within three digits. The first
        // column gives identity 30, hidden, width 0, hence "I30=000;", and the second 29, visible,
        // width 31, hence "V29=031;".
        colonnes.append({30 - i, i % 3 != 0, i * 31});
    }
    const QString texte = EncodeColonnes(colonnes);
    // An entry takes 8 characters: a letter, two digits, "=", three digits and ";". 31 entries
    // make 248, and a 32nd would need 256, so it is left out whole rather than cut.
    EXPECT_EQ(texte.size(), 248);
    EXPECT_TRUE(texte.startsWith(QStringLiteral("I30=000;V29=031;")));
    const auto relu = DecodeColonnes(texte);
    ASSERT_EQ(relu.size(), 31);
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(relu[i].identite, colonnes[i].identite);
        EXPECT_EQ(relu[i].visible, colonnes[i].visible);
        EXPECT_EQ(relu[i].largeur, colonnes[i].largeur);
    }
    // A 32nd column does not fit the 250 characters.
    colonnes.append({31, true, 10});
    EXPECT_EQ(DecodeColonnes(EncodeColonnes(colonnes)).size(), 31);
    // Widths clamp; a bad width skips the entry, a bad shape stops the parse.
    EXPECT_EQ(EncodeColonnes({{1, true, 5000}}), QStringLiteral("V01=999;"));
    // The shape of the first entry is right but "1x0" is no number: it stays in the list with
    // width -1, and reading goes on to column 2.
    const auto trou = DecodeColonnes(QStringLiteral("V01=1x0;V02=050;"));
    ASSERT_EQ(trou.size(), 2);
    EXPECT_EQ(trou[0].largeur, -1);
    EXPECT_EQ(trou[1].identite, 2);
    // "V2" has one digit where two are expected, so the entries can no longer be lined up. Reading
    // stops there, and the correct V03 after it is lost too.
    EXPECT_EQ(DecodeColonnes(QStringLiteral("V01=100;V2=050;V03=010;")).size(), 1);
    EXPECT_EQ(DecodeColonnes(QStringLiteral("V01=100")).size(), 1);  // the last ";" may be missing
}

TEST(DispositionGrille, SortIsStoredAsColumnPlusOneOrItsComplement)
{
    int colonne = 0;
    bool croissant = true;
    // Adding one before applying the sign lets column 0 be stored in both directions, as 1 and -1,
    // and leaves 0 free to mean no sort. Column 4 descending gives -(4 + 1) = -5.
    EXPECT_EQ(EncodeTri(0, true), 1);
    EXPECT_EQ(EncodeTri(0, false), -1);
    EXPECT_EQ(EncodeTri(4, false), -5);
    ASSERT_TRUE(DecodeTri(-1, colonne, croissant));
    EXPECT_EQ(colonne, 0);
    EXPECT_FALSE(croissant);
    ASSERT_TRUE(DecodeTri(3, colonne, croissant));
    EXPECT_EQ(colonne, 2);
    EXPECT_TRUE(croissant);
    EXPECT_FALSE(DecodeTri(0, colonne, croissant));
}

TEST(TriGrille, TitlesAndExpressions)
{
    // A title identical to the field name was never really chosen and is shown in lower case.
    // "Ordre" differs from "ORDRE" by its case alone, which is enough to keep it. "(E)" takes the
    // currency sign passed in.
    EXPECT_EQ(TitreColonne("LIB_ATELIER", "LIB_ATELIER", "€"), QStringLiteral("lib_atelier"));
    EXPECT_EQ(TitreColonne("Ordre", "ORDRE", "€"), QStringLiteral("Ordre"));
    EXPECT_EQ(TitreColonne("Montant (E)", "E_MONTANT", "€"), QStringLiteral("Montant (€)"));

    struct Cas {
        OrigineChamp champ;
        const char* requete;
        const char* attendu;
    };
    // A column shown under its own name sorts by that name, and a renamed one by table and column.
    // A field without origin is searched for in the select list by its alias, and what stands
    // before the alias, less any AS, is the expression. The comma inside COALESCE(X, 0) doesn't
    // end an item. A name that isn't found is returned as it is.
    const Cas cas[] = {
        {{"LIB_ATELIER", "SP_ATELIER", "LIB_ATELIER"}, "SELECT * FROM SP_ATELIER", "LIB_ATELIER"},
        {{"NOM", "SP_ATELIER", "LIB_ATELIER"}, "SELECT LIB_ATELIER NOM FROM SP_ATELIER", "SP_ATELIER.LIB_ATELIER"},
        {{"TOTAL"}, "SELECT A, B*2 TOTAL, C FROM T", "B*2"},
        {{"TOTAL"}, "SELECT A,\r\n  QTE * PRIX AS TOTAL\nFROM T", "QTE * PRIX"},
        {{"PREMIER"}, "SELECT COALESCE(X, 0) PREMIER FROM T", "COALESCE(X, 0)"},
        {{"ABSENT"}, "SELECT A FROM T", "ABSENT"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ExpressionSqlChamp(c.champ, QString::fromLatin1(c.requete)), QString::fromLatin1(c.attendu))
            << c.requete;
    }
}

TEST(TriGrille, OrderByIsReplacedOrAddedAsALastLine)
{
    EXPECT_EQ(RemplaceOrderBy("SELECT A FROM T\nORDER BY A", "A DESC"),
              QStringLiteral("SELECT A FROM T\nORDER BY A DESC"));
    // All that follows the existing clause is replaced, both B and A here, while its keywords keep
    // their own case.
    EXPECT_EQ(RemplaceOrderBy("SELECT A FROM T order by B, A", "C"), QStringLiteral("SELECT A FROM T order by C"));
    // The statement already ends with a line break, and no second one is added before the new
    // clause.
    EXPECT_EQ(RemplaceOrderBy("SELECT A FROM T WHERE X = 1\n", "A"),
              QStringLiteral("SELECT A FROM T WHERE X = 1\nORDER BY A"));

    QString clause;
    DemandeTri d;
    EXPECT_EQ(FiltreColonneTri(d, {}, {}, clause), ResultatTri::Aucun);
    d.colonne = 1;
    d.expression = "LIB";
    d.croissant = false;
    EXPECT_EQ(FiltreColonneTri(
                  d, "P.C_ATELIER", [](const QString& tri) { return tri + "?"; }, clause),
              ResultatTri::Clause);
    // The parts come in a fixed order: the leading key, the chosen column with its direction, then
    // what the function returned.
    EXPECT_EQ(clause, QStringLiteral("ORDER BY P.C_ATELIER,LIB DESC,LIB DESC?"));
    // Master fields take the place of the leading key: "P" is absent from the clause and A,B comes
    // first.
    d.champsMaitre = {"A", "B"};
    FiltreColonneTri(d, "P", {}, clause);
    EXPECT_EQ(clause, QStringLiteral("ORDER BY A,B,LIB DESC"));
    d.calcule = true;
    EXPECT_EQ(FiltreColonneTri(d, {}, {}, clause), ResultatTri::ChampCalcule);
    // The clause still held the previous sort; a calculated field must empty it so that the caller
    // can't apply the old one.
    EXPECT_TRUE(clause.isEmpty());
}

TEST(RechercheGrille, KeysWithinThreeSecondsAddUpAndThePauseStartsAgain)
{
    RechercheIncrementale r;
    // The second argument is a time in milliseconds. The keys are 2000 apart, under the limit of
    // 3000, so they form one search. That search is due 1000 after the last key: 12999 is too
    // early and 13000 is not.
    EXPECT_TRUE(r.touche(u'b', 10000));
    EXPECT_TRUE(r.touche(u'r', 12000));
    EXPECT_EQ(r.texte(), QStringLiteral("br"));
    EXPECT_TRUE(r.declenche(12999).isEmpty());  // not one second after the last key yet
    EXPECT_EQ(r.declenche(13000), QStringLiteral("br"));
    EXPECT_TRUE(r.declenche(14000).isEmpty());  // done once

    EXPECT_TRUE(r.touche(u'a', 20000));
    EXPECT_TRUE(r.touche(u'l', 24000));  // four seconds later: a new search on that key alone
    EXPECT_EQ(r.texte(), QStringLiteral("l"));
    EXPECT_TRUE(r.touche(u'p', 24500));
    // Backspace within the delay takes back the "p" alone. Escape, just after, empties the text
    // and cancels the pending search; it returns false, unlike the keys that were taken.
    EXPECT_TRUE(r.touche(QChar(8), 25000));
    EXPECT_EQ(r.texte(), QStringLiteral("l"));
    EXPECT_FALSE(r.touche(QChar(27), 25100));
    EXPECT_TRUE(r.texte().isEmpty());
    EXPECT_FALSE(r.enAttente());
    EXPECT_FALSE(r.touche(QChar(8), 40000));  // Backspace after a pause empties
    // Ticks wrap like the system's.
    EXPECT_TRUE(r.touche(u'x', 0xFFFFFF00u));
    EXPECT_TRUE(r.touche(u'y', 0x00000100u));
    EXPECT_EQ(r.texte(), QStringLiteral("xy"));
}

TEST(SaisieNumerique, KeysAreFilteredByTheBoxesRules)
{
    // The text, the caret and the selection describe the box before the key. The selected part
    // counts as already removed, since the key would replace it.
    struct Cas {
        TypeBoite type;
        const char* texte;
        int curseur;
        int selDebut, selLongueur;
        char touche;
        char attendu;  // 0: refused
    };
    // A sign is accepted only where it would start the text. A point becomes the separator, here a
    // comma, unless one remains outside the selection: in "1,5" with ",5" selected it is allowed.
    // After ":" the DBReel box takes two digits, so "12:3" still accepts one and "12:30" does not.
    // A blank is refused by DBReel and accepted by Reel.
    const Cas cas[] = {
        {TypeBoite::Entier, "12", 2, 2, 0, '-', 0},  // "-" after a digit
        {TypeBoite::Entier, "12", 0, 0, 0, '-', '-'},
        {TypeBoite::Entier, "12", 1, 1, 0, 'a', 0},
        {TypeBoite::Entier, "12", 1, 1, 0, '5', '5'},
        {TypeBoite::Entier, "12", 2, 2, 0, '\b', '\b'},
        {TypeBoite::DBEntier, "12", 2, 0, 2, '+', '+'},  // the whole text selected: the sign starts it
        {TypeBoite::DBEntier, "12", 1, 1, 0, '.', 0},
        {TypeBoite::Reel, "1,5", 3, 3, 0, ',', 0},   // a second separator
        {TypeBoite::Reel, "15", 2, 2, 0, '.', ','},  // "." becomes the separator
        {TypeBoite::Reel, "15", 1, 1, 0, '+', 0},
        {TypeBoite::Reel, "15", 0, 0, 0, '-', '-'},
        {TypeBoite::DBReel, "1,5", 3, 3, 0, '.', 0},
        {TypeBoite::DBReel, "1,5", 1, 1, 2, '.', ','},  // the selection holds the first one
        {TypeBoite::DBReel, "1,5", 3, 3, 0, '-', 0},
        {TypeBoite::DBReel, "12:30", 5, 5, 0, '1', 0},  // more than two after ":"
        {TypeBoite::DBReel, "12:3", 4, 4, 0, '1', '1'},
        {TypeBoite::DBReel, "12", 2, 2, 0, ' ', 0},
        {TypeBoite::Reel, "12", 2, 2, 0, ' ', ' '},
    };
    for (const Cas& c : cas) {
        TexteSaisi s{QString::fromLatin1(c.texte), c.curseur, c.selDebut, c.selLongueur};
        const QChar r = FiltreTouche(c.type, s, QChar::fromLatin1(c.touche), u',');
        EXPECT_EQ(r, c.attendu == 0 ? QChar() : QChar::fromLatin1(c.attendu))
            << int(c.type) << " " << c.texte << " " << c.touche;
    }
}

TEST(SaisieNumerique, ValuesReadAndWritten)
{
    EXPECT_DOUBLE_EQ(LitReel(QString::fromUtf8("1 234,5"), u','), 1234.5);
    EXPECT_DOUBLE_EQ(LitReel(QString::fromUtf8("1\u00a0234,5"), u','), 1234.5);
    EXPECT_DOUBLE_EQ(LitReel("abc", u','), 0.0);
    // The sign that isn't the separator is taken as grouping and dropped: the comma here, the
    // point in the next line.
    EXPECT_DOUBLE_EQ(LitReel("1,234.50", u'.'), 1234.5);
    EXPECT_DOUBLE_EQ(LitReel("1.234,50", u','), 1234.5);
    EXPECT_EQ(LitEntier(" 12 345 "), 12345);
    // A text that converts only in part gives 0, not the 12 it begins with.
    EXPECT_EQ(LitEntier("12a"), 0);
    EXPECT_EQ(FormateReel(1234567.891, "#,##0.00", u',', u' '), QStringLiteral("1 234 567,89"));
    // Rounding to two decimals leaves zero, and the minus sign must go with it: "-0,00" would be
    // wrong.
    EXPECT_EQ(FormateReel(-0.001, "#,##0.00", u',', u' '), QStringLiteral("0,00"));
    EXPECT_EQ(FormateReel(-12.5, "0.0", u',', u' '), QStringLiteral("-12,5"));
    EXPECT_EQ(FormateReel(7, "0", u',', u' '), QStringLiteral("7"));
}

TEST(ChampsObligatoires, LinesAndMessages)
{
    // The text is split at "="; a line without one takes the standard message, which names the
    // control, and a blank line gives no entry.
    const auto champs = LitChampsObligatoires({"EditNom=Le nom est obligatoire.", "EditCode", " "});
    ASSERT_EQ(champs.size(), 2);
    EXPECT_EQ(MessageObligatoire(champs[0]), QStringLiteral("Le nom est obligatoire."));
    EXPECT_EQ(MessageObligatoire(champs[1]), QStringLiteral("Champ obligatoire non défini (EditCode)"));
}

TEST(Jauge, CellsAndRamp)
{
    const CellulesJauge c = CalculeCellules(150, 16, 10, 4, false);
    // Ten cells share the 146 pixels inside the 2-pixel frame: 14.6 each, cut to 14.
    EXPECT_EQ(c.nombre, 10);
    EXPECT_EQ(c.largeur, 14);
    EXPECT_EQ(c.peintes, 4);
    const CellulesJauge k = CalculeCellules(150, 16, 10, 5, true);
    EXPECT_EQ(k.nombre, 9);
    // Position 5 of 10 over 9 cells gives 4.5, and half a cell isn't painted.
    EXPECT_EQ(k.peintes, 4);
    EXPECT_EQ(k.ecart, 2);
    EXPECT_EQ(CalculeCellules(150, 16, 0, 99, false).peintes, 1);  // Max at least 1, position clamped
    EXPECT_EQ(CouleurRampe(QColor(0, 0, 255), QColor(255, 0, 0), 0, 10), QColor(0, 0, 255));
    EXPECT_EQ(CouleurRampe(QColor(0, 0, 255), QColor(255, 0, 0), 9, 10), QColor(255, 0, 0));
    // The ramp divides by n - 1, so that the last cell has exactly the end colour. Cell 4 of 10 is
    // at 4/9: red is 255 × 4/9 = 113.3, blue 255 × 5/9 = 141.7, both cut down.
    EXPECT_EQ(CouleurRampe(QColor(0, 0, 255), QColor(255, 0, 0), 4, 10), QColor(113, 0, 141));
}

TEST(Jauge, AFullGaugeEndsInsideItsFrameWhateverItsSize)
{
    for (const bool carreau : {false, true}) {
        for (const QSize taille : {QSize(150, 16), QSize(151, 16), QSize(97, 12), QSize(40, 40)}) {
            for (const int max : {1, 7, 20}) {
                const CellulesJauge c = CalculeCellules(taille.width(), taille.height(), max, max, carreau);
                // Stops before the next line, which would ask for cell -1 if nothing were painted.
                // Cells count from 0, so the last painted one is peintes - 1.
                ASSERT_GT(c.peintes, 0);
                const auto [x, largeur] = PlaceCellule(c, c.peintes - 1);
                EXPECT_LE(x + largeur, taille.width() - 2)
                    << (carreau ? "carreau " : "") << taille.width() << "x" << taille.height() << " max " << max;
                EXPECT_GT(largeur, 0);
            }
        }
    }
}

TEST(ErreursBase, DatabaseMessagesBecomeTheUsersWords)
{
    // An empty title means the field is unknown, and its name is then left as the database wrote
    // it.
    const auto titre = [](const QString& nom) { return nom == "C_ATELIER" ? QStringLiteral("Code") : QString(); };
    const db::ErreurBase cle(db::codes::kViolationCleUnique, -803,
                             "violation of PRIMARY or UNIQUE KEY constraint \"INTEG_4\" on table \"SP_ATELIER\"\n"
                             "Problematic key value is (\"C_ATELIER\" = 1)",
                             {db::codes::kViolationCleUnique});
    // The full message stacks the kind line, the translated error with the key value under its
    // title, and the retry question, which is part of the text even for a duplicate.
    EXPECT_EQ(MessageErreurGestion(TErreur::tePost, cle, titre),
              QStringLiteral("L'enregistrement à échoué.\r\nErreur renvoyée par la base de donnée :\n\rTentative "
                             "d'insertion d'un enregistrement en double (clé primaire)\n\rValeur en cause : Code = "
                             "1\n\r\n\rVoulez-vous rééssayer ?"));
    const db::ErreurBase index(db::codes::kViolationIndexUnique, -803, "attempt to store duplicate value",
                               {db::codes::kViolationIndexUnique});
    // This error carries no key value, so the line "Valeur en cause" is left out, and its code
    // gives "(index)" instead of "(clé primaire)".
    EXPECT_EQ(TexteErreurBase(index, titre),
              QStringLiteral("Tentative d'insertion d'un enregistrement en double (index)"));
    const db::ErreurBase etrangere(335544466, -530,
                                   "violation of FOREIGN KEY constraint \"FK_POSTE_ATELIER\" on table \"SP_POSTE\"\n"
                                   "Foreign key references are present for the record\n"
                                   "Problematic key value is (\"C_ATELIER\" = 2)",
                                   {335544466});
    // The table and the key value are picked out of the database's English message; the constraint
    // name is not shown to the user.
    EXPECT_EQ(TexteErreurBase(etrangere, titre),
              QStringLiteral("L'enregistrement est encore utilisé (table SP_POSTE).\n\rValeur en cause : Code = 2"));
    EXPECT_EQ(LigneTypeErreur(TErreur::teDelete), QStringLiteral("La suppression a échoué."));
    EXPECT_EQ(LigneTypeErreur(TErreur::teAutreCas), QStringLiteral("Erreur durant l'accès à la base de donnée."));
}
