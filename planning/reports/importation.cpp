/*
 * Turns lines of fixed-width Windows-1252 text into procedure inputs, and procedure results into a
 * French summary. CompteLignes walks the file forward, and its count gives a backward
 * LecteurLignes its starting number. The bytes of a line then go to DecoupeLigne, which yields
 * inputs, a skip or a refusal. BilanImport takes the procedure's result together with that cut
 * line, says whether the line is worth applying, and finally words the totals. Columns are cut on
 * bytes before decoding, so field positions do not depend on the characters they hold.
 */
#include "importation.h"

#include "core/win1252.h"

#include <QDate>
#include <QIODevice>

#include <cmath>

namespace velt::rapports {

// The last value is the shortest line accepted, in bytes. For orders, the final date starts at 166
// and takes 8 bytes, hence 173; for formulas, the quantity starts at 36 and takes 11, hence 46.
// Both formula kinds share one procedure, and the last input formule adds tells them apart.
std::optional<DefinitionImport> DefinitionImportDe(int genre)
{
    switch (genre) {
        case 0:
            return DefinitionImport{GenreImport::Composants, QStringLiteral("COMPOSANTS"),
                                    QStringLiteral("SP_IMPORTATION_MATIERE"), 76};
        case 1:
            return DefinitionImport{GenreImport::ProduitsFinis, QStringLiteral("PRODUITS-FINIS"),
                                    QStringLiteral("SP_IMPORTATION_ARTICLE"), 76};
        case 2:
            return DefinitionImport{GenreImport::OFs, QStringLiteral("OFS"), QStringLiteral("SP_IMPORTATION_OF"), 173};
        case 3:
            return DefinitionImport{GenreImport::FormulePF, QStringLiteral("FORMULE PRODUITS-FINIS"),
                                    QStringLiteral("SP_IMPORTATION_FORMULE"), 46};
        case 4:
            return DefinitionImport{GenreImport::FormuleSF, QStringLiteral("FORMULE SEMI-FINIS"),
                                    QStringLiteral("SP_IMPORTATION_FORMULE"), 46};
        default:
            return std::nullopt;
    }
}

// --- One line -------------------------------------------------------------------

namespace {

QString prefixe(int numero) { return QStringLiteral("La ligne n°%1 est incorrecte : ").arg(numero); }

// Positions count from 1, as the files' descriptions do.
QByteArrayView champ(QByteArrayView ligne, int debut, int largeur)
{
    // A field cut off by the end of the line comes back shorter, and one that starts beyond it
    // comes back empty. In an 81-byte line, position 78 with width 5 gives d = 77 and the 4 bytes
    // left. `debut` must be at least 1.
    const qsizetype d = debut - 1;
    if (d >= ligne.size()) {
        return {};
    }
    return ligne.sliced(d, std::min<qsizetype>(largeur, ligne.size() - d));
}

// Padding spaces are kept; callers that need the bare text trim it themselves.
QString texte(QByteArrayView ligne, int debut, int largeur)
{
    const QByteArrayView c = champ(ligne, debut, largeur);
    return depuisWin1252(c.data(), c.size());
}

// A position past the end of the line is no space, so a missing separator reads as a wrong one.
bool espace(QByteArrayView ligne, int position) { return position <= ligne.size() && ligne[position - 1] == ' '; }

// A decimal integer as the files write it: spaces before it, none after.
std::optional<int> entier(QByteArrayView c)
{
    qsizetype i = 0;
    while (i < c.size() && c[i] == ' ') {
        ++i;
    }
    const QByteArrayView reste = c.sliced(i);
    // A field of spaces alone is no number. Ten characters, sign included, hold any int of up to
    // nine digits with its sign; a longer value such as 2147483648 gets past this test but fails
    // in toInt.
    if (reste.isEmpty() || reste.size() > 10) {
        return std::nullopt;
    }
    bool ok = false;
    const int v = QByteArray(reste.data(), reste.size()).toInt(&ok);
    // toInt takes a sign and nothing else the digits do not.
    for (qsizetype k = 0; k < reste.size(); ++k) {
        // Refuses a trailing space whatever toInt makes of it: "12 " is no number here, while "
        // 12" gives 12.
        const char x = reste[k];
        if (!(x >= '0' && x <= '9') && !(k == 0 && (x == '-' || x == '+'))) {
            return std::nullopt;
        }
    }
    return ok ? std::optional<int>(v) : std::nullopt;
}

// DD/MM/YY, the year 2000 plus YY; null when a part is no number, the day or
// the month 0, or the date not on the calendar.
QVariant date(QByteArrayView ligne, int debut)
{
    // "05/03/24" gives 5 March 2024: the parts are taken at offsets 0, 3 and 6, and the characters
    // between them are stepped over without being compared.
    const QByteArrayView c = champ(ligne, debut, 8);
    if (c.size() < 8) {
        return {};
    }
    const auto jour = entier(c.sliced(0, 2));
    const auto mois = entier(c.sliced(3, 2));
    const auto annee = entier(c.sliced(6, 2));
    // entier accepts a sign, so a part such as "-1" has to be refused here.
    if (!jour || !mois || !annee || *jour <= 0 || *mois <= 0 || *annee < 0) {
        return {};
    }
    const QDate d(2000 + *annee, *mois, *jour);
    return d.isValid() ? QVariant(d) : QVariant();
}

QString conversionEntier(QByteArrayView c)
{
    return QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(depuisWin1252(c.data(), c.size()));
}

LigneImport erreur(const QString& message)
{
    LigneImport l;
    l.etat = LigneImport::Etat::Erreur;
    l.erreur = message;
    return l;
}

LigneImport composantOuArticle(GenreImport genre, QByteArrayView ligne, int numero)
{
    // These positions lie just after the four text fields, which span 1-16, 18-49, 51-52 and
    // 54-73. A letter there means the columns have shifted, so the line is refused before anything
    // is cut.
    for (int p : {17, 50, 53, 74}) {
        if (!espace(ligne, p)) {
            return erreur(prefixe(numero) + QStringLiteral("séparateur introuvable"));
        }
    }
    LigneImport l;
    l.entrees = {texte(ligne, 1, 16), texte(ligne, 18, 32), texte(ligne, 51, 2), texte(ligne, 54, 20)};
    // Trimmed for display, while the matching input keeps its padding.
    l.numero = texte(ligne, 1, 16).trimmed();
    if (genre == GenreImport::ProduitsFinis) {
        // The integer at 78-82 is optional and is looked at from 81 bytes up. Once it is looked at
        // it must be a number: spaces alone refuse the line.
        if (ligne.size() > 80) {
            const QByteArrayView e = champ(ligne, 78, 5);
            const auto v = entier(e);
            if (!v) {
                return erreur(prefixe(numero) + conversionEntier(e));
            }
            l.entrees.append(*v);
        } else {
            // A null keeps the inputs at five, the number nbEntrees announces to the statement.
            l.entrees.append(QVariant());
        }
    }
    return l;
}

// Does not refuse a line by itself: an unreadable quantity becomes -1 and an unreadable date null,
// and both go to the procedure, whose result decides. The order of the list is the order of the
// procedure's parameters after the flag.
LigneImport of(QByteArrayView ligne)
{
    LigneImport l;
    const auto quantite = entier(champ(ligne, 101, 6));
    l.entrees = {date(ligne, 1),        texte(ligne, 9, 6),    date(ligne, 15),       date(ligne, 23),
                 texte(ligne, 31, 16),  texte(ligne, 47, 32),  texte(ligne, 79, 2),   texte(ligne, 81, 20),
                 quantite.value_or(-1), texte(ligne, 113, 13), texte(ligne, 126, 32), date(ligne, 158),
                 date(ligne, 166)};
    l.numero = texte(ligne, 9, 6);
    return l;
}

LigneImport formule(GenreImport genre, QByteArrayView ligne, int numero)
{
    // Position 42 is where the decimal mark falls inside the quantity at 36-46; a whole number may
    // leave a space there.
    const char p42 = ligne.size() >= 42 ? ligne[41] : '\0';
    if (!espace(ligne, 17) || !espace(ligne, 35) || (p42 != ' ' && p42 != ',' && p42 != '.')) {
        return erreur(prefixe(numero) + QStringLiteral("séparateur introuvable"));
    }
    LigneImport l;
    l.article = texte(ligne, 1, 16).trimmed();
    l.composant = texte(ligne, 18, 16).trimmed();
    // Tested after the separators, so a misaligned line is refused rather than skipped. A skipped
    // line does not reach the procedure.
    if (l.composant.isEmpty()) {
        l.etat = LigneImport::Etat::Ignoree;
        return l;
    }
    const QByteArrayView q = champ(ligne, 36, 11);
    QString t = depuisWin1252(q.data(), q.size()).trimmed();
    t.replace(u',', u'.');
    bool ok = false;
    const double quantite = t.toDouble(&ok);
    if (!ok || t.isEmpty() || !std::isfinite(quantite)) {
        // Built from the raw field again, so the message shows the comma as the file has it.
        return erreur(prefixe(numero) + QStringLiteral("'%1' n'est pas une valeur à virgule flottante correcte")
                                            .arg(depuisWin1252(q.data(), q.size()).trimmed()));
    }
    // The last input is 1 for a finished-product formula and 0 for a semi-finished one.
    l.entrees = {l.article, l.composant, quantite, genre == GenreImport::FormulePF ? 1 : 0};
    return l;
}

}  // namespace

// Needs a `genre` that DefinitionImportDe knows, as its answer is used unchecked. `numero` serves
// the messages alone and has no effect on the cut.
LigneImport DecoupeLigne(GenreImport genre, QByteArrayView ligne, int numero)
{
    // Comes before the length test, which would otherwise refuse the whole file for one blank
    // line. A line made of spaces is not empty and must still have the full length.
    if (ligne.isEmpty()) {
        LigneImport l;
        l.etat = LigneImport::Etat::Ignoree;
        return l;
    }
    const auto d = DefinitionImportDe(static_cast<int>(genre));
    if (ligne.size() < d->longueurMinimum) {
        return erreur(prefixe(numero) + QStringLiteral("longueur attendu=%1, réelle=%2\r\n\r\nImportation impossible")
                                            .arg(d->longueurMinimum)
                                            .arg(ligne.size()));
    }
    switch (genre) {
        case GenreImport::Composants:
        case GenreImport::ProduitsFinis:
            return composantOuArticle(genre, ligne, numero);
        case GenreImport::OFs:
            return of(ligne);
        case GenreImport::FormulePF:
        case GenreImport::FormuleSF:
            return formule(genre, ligne, numero);
    }
    return erreur(QStringLiteral("???"));
}

// --- Reading a file -------------------------------------------------------------------

namespace {

// Bytes asked for in one read: 65536. A line may span several blocks.
constexpr qint64 kBloc = 1 << 16;

QString texteFautif(qint64 numero)
{
    return QStringLiteral("La ligne n°%1 est incorrecte : le fichier n'est pas un fichier texte").arg(numero);
}

}  // namespace

// The device is borrowed and must outlive the reader. Going backward, `nbLignes` must be the
// file's true line count: the number starts one above it because arriere decrements before a line
// is handed out, so a 3-line file begins with 3. Going forward, blocks follow the device's own
// position, so nothing else may move it between two calls.
LecteurLignes::LecteurLignes(QIODevice& fichier, Sens sens, qint64 nbLignes)
    : m_fichier(fichier), m_sens(sens), m_numero(sens == Sens::Arriere ? nbLignes + 1 : 0)
{
    if (sens == Sens::Arriere) {
        m_fin = m_fichier.size();
        // An empty buffer placed at the end of the file; arriere grows it toward the start.
        m_debutTampon = m_fin;
    } else {
        m_fichier.seek(0);
    }
}

LecteurLignes::~LecteurLignes() = default;

bool LecteurLignes::lit(qint64 position, qint64 taille, QByteArray& octets)
{
    if (!m_fichier.seek(position)) {
        m_erreur = m_fichier.errorString();
        return false;
    }
    octets = m_fichier.read(taille);
    // The range asked for lies within the size taken at construction, so a short read is a failure
    // and not an end of file.
    if (octets.size() != taille) {
        m_erreur = QStringLiteral("Lecture du fichier impossible : %1").arg(m_fichier.errorString());
        return false;
    }
    return true;
}

// Returns false at the end and on any failure alike; the caller must look at erreur() to know
// which. Both are final: later calls return false without reading. `numero` is written only when a
// line is handed out.
bool LecteurLignes::suivante(QByteArray& ligne, qint64& numero)
{
    if (m_fini || !m_erreur.isEmpty()) {
        return false;
    }
    const bool lue = m_sens == Sens::Avant ? avant(ligne) : arriere(ligne);
    if (!lue) {
        m_fini = true;
        return false;
    }
    // m_numero already stands on this line, in both directions, so the message names the right
    // one.
    if (ligne.contains('\0')) {
        m_erreur = texteFautif(m_numero);
        return false;
    }
    numero = m_numero;
    return true;
}

bool LecteurLignes::avant(QByteArray& ligne)
{
    ligne.clear();
    // Tells an unfinished last line from nothing at all: "a\nb" has two lines, "a\n" has one and
    // "a\n\n" has two.
    bool entamee = false;
    for (;;) {
        if (m_position >= m_tampon.size()) {
            m_tampon = m_fichier.read(kBloc);
            m_position = 0;
            if (m_tampon.isEmpty() && !m_fichier.atEnd()) {
                // A read that fails is no end of file: what follows was never seen.
                m_erreur = QStringLiteral("Lecture du fichier impossible : %1").arg(m_fichier.errorString());
                return false;
            }
            if (m_tampon.isEmpty()) {
                // A last line needs no end; after an end, the file's end opens no line.
                if (entamee) {
                    ++m_numero;
                    return true;
                }
                return false;
            }
        }
        const char* d = m_tampon.constData() + m_position;
        const qsizetype reste = m_tampon.size() - m_position;
        qsizetype i = 0;
        // A lone CR ends a line as an LF does.
        while (i < reste && d[i] != '\n' && d[i] != '\r') {
            ++i;
        }
        ligne.append(d, i);
        entamee = entamee || i > 0;
        // Tested after each piece, so a file without line ends stops here instead of growing in
        // memory to its full size. The line is not counted yet, hence the + 1.
        if (ligne.size() > kLongueurMaxLigne) {
            m_erreur = QStringLiteral("La ligne n°%1 est trop longue").arg(m_numero + 1);
            return false;
        }
        m_position += i;
        if (i == reste) {
            continue;  // the line goes on in the next block
        }
        const char fin = d[i];
        ++m_position;
        if (fin == '\r') {
            // CR LF is one end, even across two blocks.
            if (m_position >= m_tampon.size()) {
                m_tampon = m_fichier.read(kBloc);
                m_position = 0;
            }
            if (m_position < m_tampon.size() && m_tampon.at(m_position) == '\n') {
                ++m_position;
            }
        }
        ++m_numero;
        return true;
    }
}

bool LecteurLignes::arriere(QByteArray& ligne)
{
    if (m_premiereVide) {
        // The file starts with an end: its first line is empty.
        m_premiereVide = false;
        ligne.clear();
        --m_numero;
        return true;
    }
    // m_fin is the end of what is still to be handed out; at 0 the whole file has been given.
    if (m_fin <= 0) {
        return false;
    }
    // The buffer holds the file's bytes [m_debutTampon, m_fin).
    const auto charge = [&](qint64 avant) {
        // Takes up to `avant` bytes just before the buffer, fewer near the start of the file: with
        // m_debutTampon at 100, a request for 65536 reads bytes 0 to 99.
        const qint64 debut = std::max<qint64>(0, m_debutTampon - avant);
        QByteArray bloc;
        if (!lit(debut, m_debutTampon - debut, bloc)) {
            return false;
        }
        m_tampon.prepend(bloc);
        m_debutTampon = debut;
        return true;
    };
    if (m_debut) {
        // One end at the end of the file ends its last line; it opens no empty one.
        m_debut = false;
        if (!charge(std::min<qint64>(kBloc, m_fin))) {
            return false;
        }
        // Noted before the chops below, which remove the evidence.
        const bool finale = m_tampon.endsWith('\n') || m_tampon.endsWith('\r');
        // m_fin follows each chop so that the buffer still ends where it says. With "a\r\n" it
        // goes from 3 to 2 to 1, and "a" is left to hand out. A second end before this one would
        // stay and give an empty line, as it does going forward.
        if (m_tampon.endsWith('\n')) {
            m_tampon.chop(1);
            --m_fin;
            if (m_tampon.isEmpty() && m_debutTampon > 0 && !charge(std::min<qint64>(kBloc, m_debutTampon))) {
                return false;
            }
            if (m_tampon.endsWith('\r')) {
                m_tampon.chop(1);
                --m_fin;
            }
        } else if (m_tampon.endsWith('\r')) {
            m_tampon.chop(1);
            --m_fin;
        }
        if (m_fin <= 0) {
            // Nothing but an end: one empty line.
            if (finale) {
                ligne.clear();
                --m_numero;
                return true;
            }
            return false;
        }
    }
    for (;;) {
        qsizetype i = m_tampon.size() - 1;
        while (i >= 0 && m_tampon.at(i) != '\n' && m_tampon.at(i) != '\r') {
            --i;
        }
        // No line end in the buffer and more file before it: the line starts further back. The
        // length is tested before loading, so an endless line cannot pull in the whole file.
        if (i < 0 && m_debutTampon > 0) {
            if (m_tampon.size() > kLongueurMaxLigne) {
                m_erreur = QStringLiteral("La ligne n°%1 est trop longue").arg(m_numero - 1);
                return false;
            }
            if (!charge(std::min<qint64>(kBloc, m_debutTampon))) {
                return false;
            }
            continue;
        }
        // Without this look, a CR LF split between two blocks would count as two ends, and the
        // numbers would no longer agree with the forward reading.
        if (i == 0 && m_tampon.at(0) == '\n' && m_debutTampon > 0) {
            // An LF at the buffer's start may close a CR LF: one byte more to see.
            if (!charge(1)) {
                return false;
            }
            continue;
        }
        // With i at -1 this is the whole buffer: the first line of the file, which has no end
        // before it.
        ligne = m_tampon.mid(i + 1);
        if (ligne.size() > kLongueurMaxLigne) {
            m_erreur = QStringLiteral("La ligne n°%1 est trop longue").arg(m_numero - 1);
            return false;
        }
        --m_numero;
        if (i < 0) {
            m_tampon.clear();
            m_fin = 0;
            return true;
        }
        // Drops the end that separates this line from the one before, CR LF as one. For "a\r\nb",
        // i is 2 and "b" is handed out, then the buffer is cut to "a" with m_fin at 1.
        qsizetype debutFin = i;
        if (m_tampon.at(i) == '\n' && i > 0 && m_tampon.at(i - 1) == '\r') {
            debutFin = i - 1;
        }
        m_tampon.truncate(debutFin);
        m_fin = m_debutTampon + debutFin;
        m_premiereVide = m_fin == 0;
        return true;
    }
}

// Reads the whole file through the forward reader, so its faults show up here as well. Gives 0 for
// an empty file, and nullopt with `erreur` filled on a failure or beyond kLignesMax; `erreur` is
// left alone otherwise.
std::optional<qint64> CompteLignes(QIODevice& fichier, QString& erreur)
{
    LecteurLignes l(fichier, LecteurLignes::Sens::Avant);
    QByteArray ligne;
    qint64 numero = 0;
    qint64 n = 0;
    while (l.suivante(ligne, numero)) {
        n = numero;
        if (n > kLignesMax) {
            erreur = QStringLiteral("Le fichier a plus de %1 lignes").arg(kLignesMax);
            return std::nullopt;
        }
    }
    if (!l.erreur().isEmpty()) {
        erreur = l.erreur();
        return std::nullopt;
    }
    return n;
}

// --- Summaries ----------------------------------------------------------------------

namespace {

QString compte(int n, bool singulier, const char* un, const char* plusieurs)
{
    return QString::number(n) + u' ' + QString::fromUtf8(singulier ? un : plusieurs);
}
// Orders: singular for 0 and 1; the other files: up to 2.
QString compteOF(int n, const char* un, const char* plusieurs) { return compte(n, n <= 1, un, plusieurs); }
QString compteAutre(int n, const char* un, const char* plusieurs) { return compte(n, n <= 2, un, plusieurs); }

}  // namespace

void BilanImport::ajouteListe(QString& liste, const QString& texte, int limite, bool distinct)
{
    if (distinct && liste.contains(texte)) {
        return;
    }
    // The limit is tested before adding, so the list may run past it by one entry. With
    // 6-character order numbers and a limit of 101, twelve entries make 94 characters, a
    // thirteenth brings it to 102, and the next one adds the ellipsis instead.
    if (liste.size() < limite) {
        liste += (liste.isEmpty() ? QString() : QStringLiteral(", ")) + texte;
    } else if (!liste.endsWith(QStringLiteral(", ..."))) {
        liste += QStringLiteral(", ...");
    }
}

// Counts one result and returns whether the apply pass should run the line again. Call it once per
// line: the totals and lists only grow.
bool BilanImport::enregistre(int resultat, const LigneImport& ligne)
{
    switch (m_genre) {
        case GenreImport::Composants:
        case GenreImport::ProduitsFinis:
            // 1 counts as new and 2 as modified; any other non-zero result is kept for the apply
            // pass but appears in neither total.
            if (resultat == 0) {
                return false;
            }
            m_nouveaux += resultat == 1 ? 1 : 0;
            m_modifies += resultat == 2 ? 1 : 0;
            return true;
        case GenreImport::OFs:
            // Negative results are refusals, and the line is left out. Three of them list the
            // order number; -3 is merely counted. A number that is refused twice is listed twice.
            switch (resultat) {
                case -4:
                    ++m_nuls;
                    ajouteListe(m_listeNuls, ligne.numero, 101, false);
                    return false;
                case -3:
                    ++m_existants;
                    return false;
                case -2:
                    ++m_sansGamme;
                    ajouteListe(m_listeSansGamme, ligne.numero, 101, false);
                    return false;
                case -1:
                    ++m_sansArticle;
                    ajouteListe(m_listeSansArticle, ligne.numero, 101, false);
                    return false;
                default:
                    if (resultat >= 0) {
                        ++m_creables;
                        return true;
                    }
                    return false;
            }
        case GenreImport::FormulePF:
        case GenreImport::FormuleSF:
            switch (resultat) {
                case 0:
                    return false;
                case 1:
                    ++m_nouveaux;
                    return true;
                case 2:
                    ++m_modifies;
                    return true;
                // Unlike refused orders, lines with an unknown article or component return true,
                // so the apply pass sends them to the procedure again.
                case -1:
                    ++m_articlesInconnus;
                    ajouteListe(m_listeArticles, ligne.article, 141, true);
                    return true;
                case -2:
                    ++m_composantsInconnus;
                    ajouteListe(m_listeComposants, ligne.composant, 141, true);
                    return true;
                default:
                    return true;
            }
    }
    return false;
}

// Sets `rienAFaire` on every path; when it is true, Importateur ends without asking for
// confirmation.
QString BilanImport::resume(bool& rienAFaire) const
{
    QStringList lignes;
    switch (m_genre) {
        case GenreImport::Composants:
        case GenreImport::ProduitsFinis: {
            if (m_nouveaux == 0 && m_modifies == 0) {
                rienAFaire = true;
                return QStringLiteral("Aucune donnée à modifier");
            }
            const bool composants = m_genre == GenreImport::Composants;
            rienAFaire = false;
            return QStringLiteral("   . ") +
                   (composants ? compteAutre(m_nouveaux, "nouveau composant", "nouveaux composants")
                               : compteAutre(m_nouveaux, "nouveau produit fini", "nouveaux produits finis")) +
                   QStringLiteral("\r\n   . ") +
                   (composants ? compteAutre(m_modifies, "composant modifié", "composants modifiés")
                               : compteAutre(m_modifies, "produit fini modifié", "produits finis modifiés"));
        }
        case GenreImport::OFs: {
            if (m_nuls > 0) {
                lignes << QStringLiteral("  . ") +
                              compteOF(m_nuls, "OF avec une quantité nulle", "OFs avec une quantité nulle") +
                              QStringLiteral(" : ") + m_listeNuls;
            }
            if (m_sansGamme > 0) {
                lignes << QStringLiteral("  . ") +
                              compteOF(m_sansGamme, "OF avec une gamme non définie", "OFs avec une gamme non définie") +
                              QStringLiteral(" : ") + m_listeSansGamme;
            }
            if (m_sansArticle > 0) {
                lignes << QStringLiteral("  . ") +
                              compteOF(m_sansArticle, "OF sur un article inexistant", "OFs sur un article inexistant") +
                              QStringLiteral(" : ") + m_listeSansArticle;
            }
            if (m_existants > 0) {
                lignes << QStringLiteral("  . ") + compteOF(m_existants, "OF existant", "OFs existants");
            }
            const QString texte = lignes.join(QStringLiteral("\r\n"));
            // Refusals alone leave nothing to do, and the text then says why. It is empty when no
            // line was counted, for instance when the file holds blank lines only.
            if (m_creables == 0) {
                rienAFaire = true;
                return texte.isEmpty() ? QStringLiteral("Aucune donnée à modifier")
                                       : QStringLiteral("Impossible d'importer les OFs :\r\n") + texte;
            }
            rienAFaire = false;
            // Refused orders do not block the others: their list comes first and the question
            // covers the ones that can be made.
            if (!texte.isEmpty()) {
                return texte + QStringLiteral("\r\n\r\n") +
                       (m_creables == 1 ? QStringLiteral("Un seul OF peut être créé. Le créer ?")
                                        : QString::number(m_creables) +
                                              QStringLiteral(" nouveaux OFs peuvent être créés. Les créer ?"));
            }
            return m_creables == 1
                       ? QStringLiteral("Créer le nouvel OF ?")
                       : QStringLiteral("Créer les ") + QString::number(m_creables) + QStringLiteral(" nouveaux OFs");
        }
        case GenreImport::FormulePF:
        case GenreImport::FormuleSF: {
            if (m_articlesInconnus > 0) {
                lignes << QStringLiteral("  . ") +
                              compteAutre(m_articlesInconnus, "ligne avec un article inconnu",
                                          "lignes avec un article inconnu") +
                              QStringLiteral(" : ") + m_listeArticles;
            }
            if (m_composantsInconnus > 0) {
                lignes << QStringLiteral("  . ") +
                              compteAutre(m_composantsInconnus, "ligne avec un composant inconnu",
                                          "lignes avec un composant inconnu") +
                              QStringLiteral(" : ") + m_listeComposants;
            }
            if (m_nouveaux > 0) {
                lignes << QStringLiteral("  . ") +
                              compteAutre(m_nouveaux, "nouvelle ligne de formule", "nouvelles lignes de formule");
            }
            if (m_modifies > 0) {
                lignes << QStringLiteral("  . ") + compteAutre(m_modifies, "ligne modifiée", "lignes modifiées");
            }
            const QString texte = lignes.join(QStringLiteral("\r\n"));
            // Unknown articles or components do not count as work: three such lines and nothing
            // new or modified give the "Impossible" text.
            if (m_nouveaux == 0 && m_modifies == 0) {
                rienAFaire = true;
                return texte.isEmpty() ? QStringLiteral("Aucune donnée à modifier")
                                       : QStringLiteral("Impossible d'importer les formules :\r\n") + texte;
            }
            rienAFaire = false;
            return texte;
        }
    }
    // For a kind outside the switch, nothing to do is the answer that applies nothing.
    rienAFaire = true;
    return {};
}

}  // namespace velt::rapports
