/*
 * Reads a formula of a report template into a tree, then computes it as often as needed. The text
 * is cut into tokens by decoupe, Lecteur builds the Noeud tree by recursive descent, and evalue
 * walks that tree, asking a Contexte for fields and for functions not in the built-in table.
 * Aggregates work apart from the walk: an Accumulateur is fed through ajoute, and the tree reads
 * only its current result, so values must be added before the expression is evaluated. Null
 * generally spreads through arithmetic, and errors in the formula are thrown as ErreurExpression.
 */
#include "expression.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <functional>

namespace velt::rapports {

// --- Values -----------------------------------------------------------------

namespace {

bool estTexte(const QVariant& v) { return v.typeId() == QMetaType::QString; }
bool estDate(const QVariant& v) { return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate; }
// Booleans count as integers here, so adding them gives a whole number. Code that must show them
// as words has to test for Bool first.
bool estEntier(const QVariant& v)
{
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::Bool:
            return true;
        default:
            return false;
    }
}
bool estNombre(const QVariant& v) { return estEntier(v) || v.typeId() == QMetaType::Double; }

QDateTime enDateHeure(const QVariant& v)
{
    // A plain date becomes its first instant, so dates and date-times can be compared and
    // subtracted together.
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

// Text is accepted with a comma or a point, so "12,5" gives 12.5, while empty text or text with
// other characters throws. A null that is not text gives 0, so callers for whom null matters test
// it beforehand.
double enNombre(const QVariant& v)
{
    if (estTexte(v)) {
        QString t = v.toString().trimmed();
        t.replace(u',', u'.');
        bool ok = false;
        const double d = t.toDouble(&ok);
        if (!ok) {
            throw ErreurExpression(QStringLiteral("'%1' n'est pas un nombre").arg(v.toString()));
        }
        return d;
    }
    if (estDate(v)) {
        throw ErreurExpression(QStringLiteral("Une date n'est pas un nombre"));
    }
    return v.toDouble();
}

qint64 enEntier(const QVariant& v)
{
    const double d = enNombre(v);
    // The limit lies just under the largest qint64, about 9.22e18, so the rounding below cannot
    // overflow. Infinities and NaN are refused too.
    if (!std::isfinite(d) || std::abs(d) > 9.0e18) {
        throw ErreurExpression(QStringLiteral("Nombre hors limites"));
    }
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<qint64>(std::llround(d));
}

// Days between two instants, with the time of day.
double ecartJours(const QDateTime& a, const QDateTime& b) { return static_cast<double>(b.msecsTo(a)) / 86400000.0; }

}  // namespace

// Takes one value into the running result. A count goes up for every call, null or not, while the
// other kinds skip nulls, so an average divides by the number of values present: 10, null and 20
// give 15.
void Accumulateur::ajoute(const QVariant& valeur)
{
    if (genre == GenreAgregat::Compte) {
        ++nombre;
        return;
    }
    if (valeur.isNull() || !valeur.isValid()) {
        return;
    }
    ++nombre;
    if (genre == GenreAgregat::Somme || genre == GenreAgregat::Moyenne) {
        somme += enNombre(valeur);
        // One value that is not an integer type makes the whole sum a real number until the next
        // reset.
        entier = entier && estEntier(valeur);
        return;
    }
    // Two dates compare as instants. If either side is text, both compare as text in the order of
    // the locale; otherwise they compare as numbers.
    const auto avant = [](const QVariant& a, const QVariant& b) {
        if (estDate(a) && estDate(b)) {
            return enDateHeure(a) < enDateHeure(b);
        }
        if (estTexte(a) || estTexte(b)) {
            return QString::localeAwareCompare(EnTexte(a), EnTexte(b)) < 0;
        }
        return enNombre(a) < enNombre(b);
    };
    // The comparison is strict, so among equal values the first one met is kept, here and for the
    // maximum.
    if (!minimum.isValid() || avant(valeur, minimum)) {
        minimum = valeur;
    }
    if (!maximum.isValid() || avant(maximum, valeur)) {
        maximum = valeur;
    }
}

// Starts a new run of values. The kind is left alone, since it belongs to the formula and not to
// the rows.
void Accumulateur::remet()
{
    somme = 0;
    entier = true;
    nombre = 0;
    minimum = QVariant();
    maximum = QVariant();
}

QVariant Accumulateur::valeur() const
{
    switch (genre) {
        case GenreAgregat::Compte:
            return nombre;
        case GenreAgregat::Somme:
            // Below 9.0e15 a double still holds each whole number exactly, so the sum can go back
            // to an integer. A sum of nothing is therefore the integer 0.
            if (entier && std::abs(somme) < 9.0e15) {
                return static_cast<qint64>(std::llround(somme));
            }
            return somme;
        case GenreAgregat::Moyenne:
            // No value gives null, not zero, and avoids a division by zero.
            return nombre == 0 ? QVariant() : QVariant(somme / static_cast<double>(nombre));
        case GenreAgregat::Minimum:
            return minimum;
        case GenreAgregat::Maximum:
            return maximum;
    }
    return {};
}

QString FormatNombre(double valeur, int decimales)
{
    static const QLocale francais(QLocale::French, QLocale::France);
    // Decimals are kept between 0 and 10. With one decimal, 1234.5 gives "1 234,5", the space
    // being a no-break one.
    QString t = francais.toString(valeur, 'f', std::clamp(decimales, 0, 10));
    // The narrow no-break space of the locale is not in every printer font.
    t.replace(QChar(0x202F), QChar(0x00A0));
    return t;
}

// The text form used for joining, for text comparisons and by the text functions. Null gives an
// empty text, dates are written day first, and a time of midnight is left out.
QString EnTexte(const QVariant& valeur)
{
    if (!valeur.isValid() || valeur.isNull()) {
        return {};
    }
    // Must come before the integer test, which accepts booleans and would print 1 or 0.
    if (valeur.typeId() == QMetaType::Bool) {
        return valeur.toBool() ? QStringLiteral("Vrai") : QStringLiteral("Faux");
    }
    if (estEntier(valeur)) {
        return QString::number(valeur.toLongLong());
    }
    if (valeur.typeId() == QMetaType::Double) {
        const double d = valeur.toDouble();
        // A real with no fraction prints as an integer, so 6.0 gives "6".
        if (std::floor(d) == d && std::abs(d) < 1e15) {
            return QString::number(static_cast<qint64>(d));
        }
        // Six decimals, then the zeros at the end go: 0.25 is "0.250000", then "0.25", then
        // "0,25".
        QString t = QString::number(d, 'f', 6);
        while (t.endsWith(u'0')) {
            t.chop(1);
        }
        return t.replace(u'.', u',');
    }
    if (valeur.typeId() == QMetaType::QDate) {
        return valeur.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    }
    if (valeur.typeId() == QMetaType::QDateTime) {
        const QDateTime d = valeur.toDateTime();
        return d.time() == QTime(0, 0) ? d.toString(QStringLiteral("dd/MM/yyyy"))
                                       : d.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    return valeur.toString();
}

bool EstVrai(const QVariant& valeur)
{
    if (!valeur.isValid() || valeur.isNull()) {
        return false;
    }
    if (estTexte(valeur)) {
        // Text is true as soon as it is not empty, so the text '0' is true while the number 0 is
        // false.
        return !valeur.toString().isEmpty();
    }
    if (estDate(valeur)) {
        return true;
    }
    return enNombre(valeur) != 0.0;
}

// --- The tree ---------------------------------------------------------------

enum class GenreNoeud { Constante, Nom, Appel, Moins, Non, Binaire, Agregat };
// Minus appears both here and in GenreNoeud: here it subtracts two operands, there it is the sign
// before one.
enum class Operateur { Plus, Moins, Fois, Divise, Div, Mod, Egal, Different, Inf, InfEgal, Sup, SupEgal, Et, Ou };

// One node of the tree; genre tells which other fields count. Operands and arguments are in
// enfants in written order: one for Moins and Non, two for Binaire. A node left at its defaults is
// the null constant, which the reader relies on for NUL.
struct Noeud {
    GenreNoeud genre = GenreNoeud::Constante;
    QVariant constante;
    QString vue;  // Nom: the view of VUE.CHAMP
    QString nom;  // Nom: the field; Appel: the function in capitals
    Operateur operateur = Operateur::Plus;
    std::vector<std::unique_ptr<Noeud>> enfants;
    // Not owned: the object belongs to the list of aggregates that the reader fills.
    AppelAgregat* agregat = nullptr;
};

namespace {

// --- Reading ------------------------------------------------------------------

enum class GenreJeton { Fin, Nombre, Texte, Nom, Symbole };

// Names, numbers and symbols keep their spelling in texte; a quoted text has only valeur. The
// position counts from 1 and serves the error messages.
struct Jeton {
    GenreJeton genre = GenreJeton::Fin;
    QString texte;
    QVariant valeur;
    int position = 0;
};

bool debutNom(QChar c) { return c.isLetter() || c == u'_'; }
bool suiteNom(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Cuts the whole text before any reading starts, so an unexpected character or an open quote is
// reported ahead of errors of grammar.
std::vector<Jeton> decoupe(const QString& t)
{
    std::vector<Jeton> jetons;
    qsizetype i = 0;
    const qsizetype n = t.size();
    while (i < n) {
        const QChar c = t.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Jeton j;
        j.position = static_cast<int>(i) + 1;
        if (c.isDigit()) {
            qsizetype k = i;
            while (k < n && t.at(k).isDigit()) {
                ++k;
            }
            bool reel = false;
            // The point belongs to the number only if a digit follows: "1.5" is one token, whereas
            // "1.x" gives 1, a point and a name. A comma never does, since it separates arguments.
            if (k + 1 < n && t.at(k) == u'.' && t.at(k + 1).isDigit()) {
                reel = true;
                ++k;
                while (k < n && t.at(k).isDigit()) {
                    ++k;
                }
            }
            j.genre = GenreJeton::Nombre;
            j.texte = t.mid(i, k - i);
            bool ok = false;
            const qint64 entier = j.texte.toLongLong(&ok);
            // A whole number too long for qint64 falls back to a double.
            j.valeur = (!reel && ok) ? QVariant(entier) : QVariant(j.texte.toDouble());
            i = k;
        } else if (c == u'\'') {
            QString s;
            qsizetype k = i + 1;
            bool ferme = false;
            while (k < n) {
                if (t.at(k) == u'\'') {
                    // A doubled quote stands for one quote inside the text: 'l''an' reads as l'an.
                    if (k + 1 < n && t.at(k + 1) == u'\'') {
                        s += u'\'';
                        k += 2;
                        continue;
                    }
                    ferme = true;
                    ++k;
                    break;
                }
                s += t.at(k++);
            }
            if (!ferme) {
                throw ErreurExpression(QStringLiteral("Texte non terminé (colonne %1)").arg(j.position));
            }
            j.genre = GenreJeton::Texte;
            j.valeur = s;
            i = k;
        } else if (debutNom(c)) {
            qsizetype k = i;
            while (k < n && suiteNom(t.at(k))) {
                ++k;
            }
            j.genre = GenreJeton::Nom;
            j.texte = t.mid(i, k - i);
            i = k;
        } else {
            static const QStringList doubles = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">=")};
            const QString deux = t.mid(i, 2);
            j.genre = GenreJeton::Symbole;
            // Pairs are tried first, or "<=" would be cut into "<" and "=".
            if (doubles.contains(deux)) {
                j.texte = deux;
                i += 2;
            } else if (QStringLiteral("+-*/()=<>,.").contains(c)) {
                j.texte = c;
                ++i;
            } else {
                throw ErreurExpression(QStringLiteral("Caractère inattendu '%1' (colonne %2)").arg(c).arg(j.position));
            }
        }
        jetons.push_back(std::move(j));
    }
    // The end marker is always last. No rule steps past it, so courant() has a token to return
    // even after the last word.
    Jeton fin;
    fin.position = static_cast<int>(n) + 1;
    jetons.push_back(fin);
    return jetons;
}

const QHash<QString, GenreAgregat>& agregatsConnus()
{
    static const QHash<QString, GenreAgregat> t = {
        {QStringLiteral("SOMME"), GenreAgregat::Somme},     {QStringLiteral("COMPTE"), GenreAgregat::Compte},
        {QStringLiteral("MOYENNE"), GenreAgregat::Moyenne}, {QStringLiteral("MINIMUM"), GenreAgregat::Minimum},
        {QStringLiteral("MAXIMUM"), GenreAgregat::Maximum},
    };
    return t;
}

// Nesting deeper than this is no report's and would only exhaust the stack.
constexpr int kProfondeurMax = 200;
constexpr int kNoeudsMax = 5000;

// Has one method per level of priority, each calling the next tighter one: ou, et, non,
// comparaison, somme, produit, unaire, primaire. Each leaves m_i on the first token it did not
// use. In 2 + 3 * 4, somme reads 2, then produit takes 3 * 4 whole, so the result is 14.
class Lecteur {
public:
    Lecteur(const QString& texte, std::vector<std::unique_ptr<AppelAgregat>>& agregats)
        : m_jetons(decoupe(texte)), m_agregats(agregats)
    {
    }

    std::unique_ptr<Noeud> lit()
    {
        auto n = ou();
        // A complete expression may still be followed by something, as in "1 2"; without this test
        // the rest would be silently ignored.
        if (courant().genre != GenreJeton::Fin) {
            throw ErreurExpression(QStringLiteral("'%1' inattendu (colonne %2)")
                                       .arg(courant().texte.isEmpty() ? courant().valeur.toString() : courant().texte)
                                       .arg(courant().position));
        }
        return n;
    }

private:
    const Jeton& courant() const { return m_jetons.at(m_i); }
    bool motCle(std::initializer_list<const char*> mots) const
    {
        if (courant().genre != GenreJeton::Nom) {
            return false;
        }
        // Operator words match in either case and are plain names to the tokenizer, so they have
        // meaning only where a rule looks for them.
        for (const char* m : mots) {
            if (courant().texte.compare(QLatin1String(m), Qt::CaseInsensitive) == 0) {
                return true;
            }
        }
        return false;
    }
    bool symbole(const char* s) const
    {
        return courant().genre == GenreJeton::Symbole && courant().texte == QLatin1String(s);
    }
    void attend(const char* s)
    {
        if (!symbole(s)) {
            throw ErreurExpression(
                QStringLiteral("'%1' attendu (colonne %2)").arg(QLatin1String(s)).arg(courant().position));
        }
        ++m_i;
    }
    // Holds one level of nesting while it lives and gives it back on each way out of the rule.
    struct Garde {
        explicit Garde(int& p) : profondeur(p)
        {
            if (++profondeur > kProfondeurMax) {
                throw ErreurExpression(QStringLiteral("Expression trop imbriquée"));
            }
        }
        ~Garde() { --profondeur; }
        int& profondeur;
    };

    std::unique_ptr<Noeud> binaire(Operateur op, std::unique_ptr<Noeud> a, std::unique_ptr<Noeud> b)
    {
        // A chain of operators nests its tree as deep as it is long: bounded
        // like the parentheses, or computing it would exhaust the stack.
        if (++m_noeuds > kNoeudsMax) {
            throw ErreurExpression(QStringLiteral("Expression trop longue"));
        }
        auto n = std::make_unique<Noeud>();
        n->genre = GenreNoeud::Binaire;
        n->operateur = op;
        n->enfants.push_back(std::move(a));
        n->enfants.push_back(std::move(b));
        return n;
    }

    std::unique_ptr<Noeud> ou()
    {
        auto a = et();
        while (motCle({"ou", "or"})) {
            ++m_i;
            // The tree so far becomes the left operand, so chains group from the left. The loops
            // in et, somme and produit do the same.
            a = binaire(Operateur::Ou, std::move(a), et());
        }
        return a;
    }
    std::unique_ptr<Noeud> et()
    {
        auto a = non();
        while (motCle({"et", "and"})) {
            ++m_i;
            a = binaire(Operateur::Et, std::move(a), non());
        }
        return a;
    }
    std::unique_ptr<Noeud> non()
    {
        // Negation is looser than comparison: "non a = b" means non (a = b). Calling itself allows
        // "non non a".
        if (motCle({"non", "not"})) {
            Garde g(m_profondeur);
            ++m_i;
            auto n = std::make_unique<Noeud>();
            n->genre = GenreNoeud::Non;
            n->enfants.push_back(non());
            return n;
        }
        return comparaison();
    }
    std::unique_ptr<Noeud> comparaison()
    {
        auto a = somme();
        static const QList<QPair<QString, Operateur>> ops = {
            {QStringLiteral("="), Operateur::Egal}, {QStringLiteral("<>"), Operateur::Different},
            {QStringLiteral("<"), Operateur::Inf},  {QStringLiteral("<="), Operateur::InfEgal},
            {QStringLiteral(">"), Operateur::Sup},  {QStringLiteral(">="), Operateur::SupEgal},
        };
        for (const auto& [s, op] : ops) {
            if (courant().genre == GenreJeton::Symbole && courant().texte == s) {
                ++m_i;
                // Takes one comparison at most. In "1 < 2 < 3" the second "<" is left over and the
                // caller reports it as unexpected.
                return binaire(op, std::move(a), somme());
            }
        }
        return a;
    }
    std::unique_ptr<Noeud> somme()
    {
        auto a = produit();
        while (symbole("+") || symbole("-")) {
            // The sign must be noted before m_i moves on. Grouping from the left matters here: 10
            // - 4 - 3 is (10 - 4) - 3, so 3 and not 9.
            const Operateur op = symbole("+") ? Operateur::Plus : Operateur::Moins;
            ++m_i;
            a = binaire(op, std::move(a), produit());
        }
        return a;
    }
    std::unique_ptr<Noeud> produit()
    {
        auto a = unaire();
        for (;;) {
            Operateur op;
            if (symbole("*")) {
                op = Operateur::Fois;
            } else if (symbole("/")) {
                op = Operateur::Divise;
            } else if (motCle({"div"})) {
                op = Operateur::Div;
            } else if (motCle({"mod"})) {
                op = Operateur::Mod;
            } else {
                return a;
            }
            ++m_i;
            a = binaire(op, std::move(a), unaire());
        }
    }
    std::unique_ptr<Noeud> unaire()
    {
        // The sign binds tighter than "*": -2 * 3 is read as (-2) * 3.
        if (symbole("-")) {
            Garde g(m_profondeur);
            ++m_i;
            auto n = std::make_unique<Noeud>();
            n->genre = GenreNoeud::Moins;
            n->enfants.push_back(unaire());
            return n;
        }
        if (symbole("+")) {
            ++m_i;
            // A leading plus adds no node, so it neither changes nor checks the type of its
            // operand.
            return unaire();
        }
        return primaire();
    }
    std::unique_ptr<Noeud> primaire()
    {
        // Held while parentheses and function arguments are read inside it, so both count as
        // nesting. A number within 199 parentheses passes; with 200 it is refused.
        Garde g(m_profondeur);
        const Jeton j = courant();
        auto n = std::make_unique<Noeud>();
        switch (j.genre) {
            case GenreJeton::Nombre:
            case GenreJeton::Texte:
                ++m_i;
                n->constante = j.valeur;
                return n;
            case GenreJeton::Nom:
                ++m_i;
                return nom(j);
            case GenreJeton::Symbole:
                if (j.texte == u'(') {
                    ++m_i;
                    // Back to the loosest level, which is how parentheses override the priorities.
                    // They leave no node of their own.
                    auto dedans = ou();
                    attend(")");
                    return dedans;
                }
                break;
            case GenreJeton::Fin:
                throw ErreurExpression(QStringLiteral("Expression incomplète"));
        }
        throw ErreurExpression(QStringLiteral("'%1' inattendu (colonne %2)").arg(j.texte).arg(j.position));
    }
    // Called with the name already passed. Constants are tried first, then a function if a
    // parenthesis follows, else a field, alone or as VUE.CHAMP. The constant words therefore
    // cannot name a field without a view.
    std::unique_ptr<Noeud> nom(const Jeton& j)
    {
        auto n = std::make_unique<Noeud>();
        const QString haut = j.texte.toUpper();
        if (haut == u"VRAI" || haut == u"TRUE" || haut == u"FAUX" || haut == u"FALSE") {
            n->constante = (haut == u"VRAI" || haut == u"TRUE");
            return n;
        }
        if (haut == u"NUL" || haut == u"NULL") {
            // The default node is a constant with no value, which is null.
            return n;
        }
        if (symbole("(")) {
            ++m_i;
            n->genre = GenreNoeud::Appel;
            // Function names are stored in capitals, so their case does not matter. Field names
            // below keep the case in which they were written.
            n->nom = haut;
            if (!symbole(")")) {
                n->enfants.push_back(ou());
                while (symbole(",")) {
                    ++m_i;
                    n->enfants.push_back(ou());
                }
            }
            attend(")");
            const auto a = agregatsConnus().constFind(haut);
            if (a != agregatsConnus().cend()) {
                // COMPTE takes no argument, the other aggregates exactly one. The parentheses are
                // required even for COMPTE, which without them would be read as a field.
                if (*a == GenreAgregat::Compte ? !n->enfants.empty() : n->enfants.size() != 1) {
                    throw ErreurExpression(QStringLiteral("%1 : nombre d'arguments incorrect").arg(j.texte));
                }
                n->genre = GenreNoeud::Agregat;
                auto appel = std::make_unique<AppelAgregat>();
                appel->genre = *a;
                // The argument remains a child of the node, and this pointer only borrows it.
                // Evaluating the tree does not compute it; evalueArgument does.
                appel->argument = n->enfants.empty() ? nullptr : n->enfants.front().get();
                appel->accumulateur = std::make_shared<Accumulateur>();
                appel->accumulateur->genre = *a;
                n->agregat = appel.get();
                // Added after its argument has been read, so in SOMME(MOYENNE(x)) the inner
                // aggregate comes first in the list.
                m_agregats.push_back(std::move(appel));
            }
            return n;
        }
        n->genre = GenreNoeud::Nom;
        n->nom = j.texte;
        if (symbole(".")) {
            ++m_i;
            if (courant().genre != GenreJeton::Nom) {
                throw ErreurExpression(QStringLiteral("Nom de champ attendu après '%1.'").arg(j.texte));
            }
            n->vue = j.texte;
            n->nom = courant().texte;
            ++m_i;
        }
        return n;
    }

    std::vector<Jeton> m_jetons;
    std::size_t m_i = 0;
    int m_profondeur = 0;
    int m_noeuds = 0;
    std::vector<std::unique_ptr<AppelAgregat>>& m_agregats;
};

// --- Computing ------------------------------------------------------------------

QVariant evalue(const Noeud& n, Contexte& c);

bool egaux(const QVariant& a, const QVariant& b)
{
    const bool nulA = !a.isValid() || a.isNull();
    const bool nulB = !b.isValid() || b.isNull();
    if (nulA || nulB) {
        // Two nulls are equal and a null equals nothing else, so "champ = NUL" works as a test,
        // unlike in SQL.
        return nulA && nulB;
    }
    if (estDate(a) && estDate(b)) {
        return enDateHeure(a) == enDateHeure(b);
    }
    if (estNombre(a) && estNombre(b)) {
        // As numbers, the integer 2 equals the real 2.0.
        return enNombre(a) == enNombre(b);
    }
    // Other mixes compare by their text: '2' equals the number 2, but '2,0' does not.
    return EnTexte(a) == EnTexte(b);
}

int compare(const QVariant& a, const QVariant& b)
{
    if (estDate(a) && estDate(b)) {
        const QDateTime x = enDateHeure(a);
        const QDateTime y = enDateHeure(b);
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    if (estTexte(a) || estTexte(b)) {
        // One text is enough to compare both as text, by character codes: 10 is less than '9',
        // since "1" comes before "9". Only the sign of the result counts.
        return QString::compare(EnTexte(a), EnTexte(b), Qt::CaseSensitive);
    }
    const double x = enNombre(a);
    const double y = enNombre(b);
    return x < y ? -1 : (y < x ? 1 : 0);
}

QVariant arithmetique(Operateur op, const QVariant& a, const QVariant& b)
{
    const bool nulA = !a.isValid() || a.isNull();
    const bool nulB = !b.isValid() || b.isNull();
    // Comes before the null test, so joining a null to a text keeps the text instead of giving
    // null.
    if (op == Operateur::Plus && (estTexte(a) || estTexte(b))) {
        return EnTexte(a) + EnTexte(b);
    }
    if (nulA || nulB) {
        return {};
    }
    if (estDate(a) || estDate(b)) {
        if (op == Operateur::Moins && estDate(a) && estDate(b)) {
            // The result is in days with a fraction: from 1 March 06:00 to 2 March 18:00 is 36
            // hours, so 1.5.
            return ecartJours(enDateHeure(a), enDateHeure(b));
        }
        if ((op == Operateur::Plus || op == Operateur::Moins) && estDate(a) && estNombre(b)) {
            // A number beside a date counts days: adding 0.25 moves it on by 21600000 ms, six
            // hours. A number minus a date has no meaning and throws below.
            const double jours = enNombre(b) * (op == Operateur::Plus ? 1 : -1);
            return enDateHeure(a).addMSecs(std::llround(jours * 86400000.0));
        }
        if (op == Operateur::Plus && estNombre(a) && estDate(b)) {
            return enDateHeure(b).addMSecs(std::llround(enNombre(a) * 86400000.0));
        }
        throw ErreurExpression(QStringLiteral("Opération impossible sur une date"));
    }
    // Two integers give an integer. A number held as text is no integer here, so '3' * 2 is
    // computed as a real.
    const bool entiers = estEntier(a) && estEntier(b);
    switch (op) {
        case Operateur::Plus:
            return entiers ? QVariant(enEntier(a) + enEntier(b)) : QVariant(enNombre(a) + enNombre(b));
        case Operateur::Moins:
            return entiers ? QVariant(enEntier(a) - enEntier(b)) : QVariant(enNombre(a) - enNombre(b));
        case Operateur::Fois:
            return entiers ? QVariant(enEntier(a) * enEntier(b)) : QVariant(enNombre(a) * enNombre(b));
        case Operateur::Divise: {
            const double d = enNombre(b);
            // A rate over nothing made is no rate: blank, not an error that stops the report.
            return d == 0.0 ? QVariant() : QVariant(enNombre(a) / d);
        }
        case Operateur::Div:
        case Operateur::Mod: {
            // Both sides are rounded before dividing: 7.6 div 2 is 8 / 2, so 4. The quotient is
            // cut toward zero and the remainder takes the sign of the left side: -7 div 2 is -3
            // and -7 mod 2 is -1.
            const qint64 d = enEntier(b);
            if (d == 0) {
                return {};
            }
            return op == Operateur::Div ? enEntier(a) / d : enEntier(a) % d;
        }
        default:
            return {};
    }
}

QVariant binaire(const Noeud& n, Contexte& c)
{
    if (n.operateur == Operateur::Et) {
        // The right side is computed only if the left is true, and for Ou only if it is false, so
        // an error on the right may never appear.
        return EstVrai(evalue(*n.enfants[0], c)) && EstVrai(evalue(*n.enfants[1], c));
    }
    if (n.operateur == Operateur::Ou) {
        return EstVrai(evalue(*n.enfants[0], c)) || EstVrai(evalue(*n.enfants[1], c));
    }
    const QVariant a = evalue(*n.enfants[0], c);
    const QVariant b = evalue(*n.enfants[1], c);
    switch (n.operateur) {
        case Operateur::Egal:
            return egaux(a, b);
        case Operateur::Different:
            return !egaux(a, b);
        case Operateur::Inf:
        case Operateur::InfEgal:
        case Operateur::Sup:
        case Operateur::SupEgal: {
            if (!a.isValid() || a.isNull() || !b.isValid() || b.isNull()) {
                // An ordering with a null is false whichever way it points, so "a < b" and "a >=
                // b" can both be false.
                return false;
            }
            const int r = compare(a, b);
            switch (n.operateur) {
                case Operateur::Inf:
                    return r < 0;
                case Operateur::InfEgal:
                    return r <= 0;
                case Operateur::Sup:
                    return r > 0;
                default:
                    return r >= 0;
            }
        }
        default:
            return arithmetique(n.operateur, a, b);
    }
}

void nbArguments(const QString& nom, const QVariantList& a, int minimum, int maximum)
{
    if (a.size() < minimum || a.size() > maximum) {
        throw ErreurExpression(QStringLiteral("%1 : nombre d'arguments incorrect").arg(nom));
    }
}

QString formatDate(const QVariant& format, const QVariant& date)
{
    if (!date.isValid() || date.isNull()) {
        return {};
    }
    if (!estDate(date)) {
        throw ErreurExpression(QStringLiteral("FormatDate : '%1' n'est pas une date").arg(EnTexte(date)));
    }
    static const QLocale francais(QLocale::French, QLocale::France);
    return francais.toString(enDateHeure(date), format.toString());
}

// Minutes as "12 h 05"; a negative duration keeps its sign.
QString duree(double minutes)
{
    // Rounded to whole minutes without the sign, so the division and remainder work on a positive
    // number: -90 gives 1 and 30, shown as "-1 h 30".
    const qint64 total = std::llround(std::abs(minutes));
    return QStringLiteral("%1%2 h %3")
        .arg(minutes < 0 && total > 0 ? QStringLiteral("-") : QString())
        .arg(total / 60)
        .arg(total % 60, 2, 10, QChar(u'0'));
}

// Gives no value when the name is not in the table, which lets the caller try the context. A known
// function always gives a value, possibly a null one.
std::optional<QVariant> fonctionConnue(const QString& nom, const QVariantList& a)
{
    using Fonction = std::function<QVariant(const QVariantList&)>;
    struct Definition {
        int minimum;
        int maximum;
        Fonction f;
    };
    // Built at the first call, with keys in capitals to match the names stored by the reader. The
    // two numbers are the least and most arguments; they are checked before the call, so the
    // functions index v without testing. ETLOGIQUE and OULOGIQUE work on bits: with 6 and 3 they
    // give 2 and 7.
    static const QHash<QString, Definition> table = {
        {QStringLiteral("ETLOGIQUE"), {2, 2, [](const QVariantList& v) { return enEntier(v[0]) & enEntier(v[1]); }}},
        {QStringLiteral("OULOGIQUE"), {2, 2, [](const QVariantList& v) { return enEntier(v[0]) | enEntier(v[1]); }}},
        {QStringLiteral("FORMATDATE"), {2, 2, [](const QVariantList& v) { return formatDate(v[0], v[1]); }}},
        {QStringLiteral("FORMATNOMBRE"),
         {1, 2,
          [](const QVariantList& v) {
              if (v[0].isNull() || !v[0].isValid()) {
                  return QString();
              }
              return FormatNombre(enNombre(v[0]), v.size() > 1 ? static_cast<int>(enEntier(v[1])) : 0);
          }}},
        {QStringLiteral("DUREE"),
         {1, 1, [](const QVariantList& v) { return v[0].isNull() ? QString() : duree(enNombre(v[0])); }}},
        {QStringLiteral("TEXTE"), {1, 1, [](const QVariantList& v) { return EnTexte(v[0]); }}},
        {QStringLiteral("NOMBRE"),
         {1, 1, [](const QVariantList& v) { return v[0].isNull() ? QVariant() : QVariant(enNombre(v[0])); }}},
        {QStringLiteral("LONGUEUR"), {1, 1, [](const QVariantList& v) { return EnTexte(v[0]).size(); }}},
        {QStringLiteral("MAJUSCULES"), {1, 1, [](const QVariantList& v) { return EnTexte(v[0]).toUpper(); }}},
        {QStringLiteral("SUPPRESPACES"), {1, 1, [](const QVariantList& v) { return EnTexte(v[0]).trimmed(); }}},
        {QStringLiteral("COPIE"),
         {2, 3,
          [](const QVariantList& v) {
              const QString s = EnTexte(v[0]);
              // Positions start at 1 and lower ones are raised to 1. COPIE('ABCDE', 2, 3) calls
              // mid(1, 3) and gives "BCD". Without a length, the rest of the text is taken.
              const qint64 debut = std::max<qint64>(1, enEntier(v[1]));
              const qint64 longueur = v.size() > 2 ? std::max<qint64>(0, enEntier(v[2])) : s.size();
              return s.mid(debut - 1, longueur);
          }}},
        {QStringLiteral("ARRONDI"),
         {1, 2,
          [](const QVariantList& v) {
              if (v[0].isNull()) {
                  return QVariant();
              }
              // A negative number of decimals rounds to tens or hundreds: for 1234 and -2, p is
              // 0.01, 12.34 rounds to 12 and the result is 1200.
              const double p = std::pow(10.0, v.size() > 1 ? static_cast<double>(enEntier(v[1])) : 0.0);
              return QVariant(std::round(enNombre(v[0]) * p) / p);
          }}},
        {QStringLiteral("ABS"),
         {1, 1,
          [](const QVariantList& v) {
              if (v[0].isNull()) {
                  return QVariant();
              }
              // An integer stays an integer instead of becoming a real.
              return estEntier(v[0]) ? QVariant(std::abs(enEntier(v[0]))) : QVariant(std::abs(enNombre(v[0])));
          }}},
        {QStringLiteral("VIDE"), {1, 1, [](const QVariantList& v) { return EnTexte(v[0]).trimmed().isEmpty(); }}},
        {QStringLiteral("AUJOURDHUI"), {0, 0, [](const QVariantList&) { return QDateTime(QDate::currentDate(), {}); }}},
        {QStringLiteral("MAINTENANT"), {0, 0, [](const QVariantList&) { return QDateTime::currentDateTime(); }}},
    };
    const auto d = table.constFind(nom);
    if (d == table.cend()) {
        return std::nullopt;
    }
    nbArguments(nom, a, d->minimum, d->maximum);
    return d->f(a);
}

QVariant appel(const Noeud& n, Contexte& c)
{
    if (n.nom == u"SI") {
        if (n.enfants.size() != 3) {
            throw ErreurExpression(QStringLiteral("Si : nombre d'arguments incorrect"));
        }
        // Computes only the branch chosen, so the other may hold something that would fail. That
        // is why Si is handled here and not in the table, whose functions receive values already
        // computed.
        return EstVrai(evalue(*n.enfants[0], c)) ? evalue(*n.enfants[1], c) : evalue(*n.enfants[2], c);
    }
    // The element of TextWidth and its kind is named, not computed.
    QString element;
    QVariantList arguments;
    for (std::size_t i = 0; i < n.enfants.size(); ++i) {
        const Noeud& e = *n.enfants[i];
        // Only a bare first name is taken this way. A name with a view, or any other expression,
        // is computed as usual.
        if (i == 0 && e.genre == GenreNoeud::Nom && e.vue.isEmpty() &&
            (n.nom == u"TEXTWIDTH" || n.nom == u"TEXTHEIGHT" || n.nom == u"TEXTHEIGHT2")) {
            element = e.nom;
            // An empty value keeps the place, so the arguments after it keep their index.
            arguments.append(QVariant());
            continue;
        }
        arguments.append(evalue(e, c));
    }
    // The built-in functions come first, so a context cannot replace one of them.
    if (auto r = fonctionConnue(n.nom, arguments)) {
        return *r;
    }
    if (auto r = c.fonction(n.nom, element, arguments)) {
        return *r;
    }
    throw ErreurExpression(QStringLiteral("Fonction inconnue : %1").arg(n.nom));
}

QVariant evalue(const Noeud& n, Contexte& c)
{
    switch (n.genre) {
        case GenreNoeud::Constante:
            return n.constante;
        case GenreNoeud::Nom: {
            // No answer means the field does not exist and is an error; a field that exists but is
            // empty comes back as a null value.
            auto v = c.champ(n.vue, n.nom);
            if (!v) {
                throw ErreurExpression(
                    QStringLiteral("Champ inconnu : %1").arg(n.vue.isEmpty() ? n.nom : n.vue + u'.' + n.nom));
            }
            return *v;
        }
        case GenreNoeud::Appel:
            return appel(n, c);
        case GenreNoeud::Agregat:
            // Reads what has been gathered so far and changes nothing, so it can be read several
            // times between two calls of ajoute.
            return n.agregat->accumulateur->valeur();
        case GenreNoeud::Moins: {
            const QVariant v = evalue(*n.enfants[0], c);
            if (!v.isValid() || v.isNull()) {
                return {};
            }
            return estEntier(v) ? QVariant(-enEntier(v)) : QVariant(-enNombre(v));
        }
        case GenreNoeud::Non:
            return !EstVrai(evalue(*n.enfants[0], c));
        case GenreNoeud::Binaire:
            return binaire(n, c);
    }
    return {};
}

}  // namespace

// Defaulted here, after Noeud is complete, because a std::unique_ptr cannot destroy a type that is
// only declared.
Expression::Expression() = default;
Expression::~Expression() = default;
// Nodes and aggregates live on the heap, so the pointers between them stay valid when an
// expression is moved.
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression::Expression(const QString& texte) : m_texte(texte)
{
    // Blank text gives no tree: the expression is empty and evaluates to null without an error.
    // Any other text is read entirely here, so a bad formula throws at construction and not during
    // the print.
    if (!texte.trimmed().isEmpty()) {
        m_racine = Lecteur(texte, m_agregats).lit();
    }
}

bool Expression::vide() const { return m_racine == nullptr; }

QVariant Expression::evalue(Contexte& contexte) const
{
    // The qualified name is needed, because the method hides the free function of the same name.
    return m_racine ? rapports::evalue(*m_racine, contexte) : QVariant();
}

// The pointers are borrowed and stay valid as long as this expression, or the one it is moved
// into, keeps its aggregates.
std::vector<AppelAgregat*> Expression::agregats()
{
    std::vector<AppelAgregat*> r;
    r.reserve(m_agregats.size());
    for (auto& a : m_agregats) {
        r.push_back(a.get());
    }
    return r;
}

QVariant Expression::evalueArgument(const AppelAgregat& agregat, Contexte& contexte)
{
    // An aggregate without an argument gives 1 for each row, a value that is never null.
    return agregat.argument != nullptr ? rapports::evalue(*agregat.argument, contexte) : QVariant(1);
}

}  // namespace velt::rapports
