#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velt::rapports {

// A fault of an expression: its text cannot be read, or a value cannot be
// computed. The message is the user's ("Fonction inconnue : Foo").
class ErreurExpression : public std::runtime_error {
public:
    explicit ErreurExpression(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

enum class GenreAgregat { Somme, Compte, Moyenne, Minimum, Maximum };

// What an aggregate has seen since its scope (a group, a sub-report, the
// report) began.
struct Accumulateur {
    GenreAgregat genre = GenreAgregat::Somme;
    double somme = 0;
    bool entier = true;  // every value summed was an integer
    qint64 nombre = 0;
    QVariant minimum;
    QVariant maximum;

    void ajoute(const QVariant& valeur);
    void remet();
    QVariant valeur() const;
};

// What an expression may read: the fields of the report's data views and the
// report's own functions (the page, the title, an element's text measures).
// Nothing else: no file, process or network.
class Contexte {
public:
    virtual ~Contexte() = default;
    // A field of the current row; `vue` empty: the innermost view first, then
    // the outer ones. nullopt: no such field.
    virtual std::optional<QVariant> champ(const QString& vue, const QString& nom) const = 0;
    // A function the language does not know itself; nullopt: unknown here too.
    // `element` is the first argument's name when it was written as a bare name
    // (the element of TextWidth and its kind).
    virtual std::optional<QVariant> fonction(const QString& nom, const QString& element, const QVariantList& arguments)
    {
        (void)nom;
        (void)element;
        (void)arguments;
        return std::nullopt;
    }
};

struct Noeud;

// An aggregate call of an expression (Somme(QTE)): its accumulator is given
// by whoever runs the report, which feeds it each detail row.
struct AppelAgregat {
    GenreAgregat genre;
    const Noeud* argument = nullptr;  // none for Compte()
    std::shared_ptr<Accumulateur> accumulateur;
};

// An expression of the report language, read once and computed at each row.
//   literals   12  1.5  'texte' ('' for a quote)  vrai  faux  nul
//   names      CHAMP, VUE.CHAMP (a field of the data views)
//   operators  + - * / div mod, = <> < <= > >=, et ou non (and or not),
//              + joins texts; a date minus a date is days, a date plus a number days later
//   functions  see the reports' README
class Expression {
public:
    Expression();
    explicit Expression(const QString& texte);
    ~Expression();
    Expression(Expression&&) noexcept;
    Expression& operator=(Expression&&) noexcept;

    QString texte() const { return m_texte; }
    bool vide() const;
    QVariant evalue(Contexte& contexte) const;
    // The aggregates the expression holds, each to be given its accumulator.
    std::vector<AppelAgregat*> agregats();
    // The argument of an aggregate for one row.
    static QVariant evalueArgument(const AppelAgregat& agregat, Contexte& contexte);

private:
    QString m_texte;
    std::unique_ptr<Noeud> m_racine;
    std::vector<std::unique_ptr<AppelAgregat>> m_agregats;
};

// A value as a text: integers without decimals, numbers with what they have
// (a comma, French), dates dd/MM/yyyy with the time when there is one.
QString EnTexte(const QVariant& valeur);
// Whether a value counts as true: not null, not zero, not empty.
bool EstVrai(const QVariant& valeur);
// "1 234,50" for (1234.5, 2).
QString FormatNombre(double valeur, int decimales);

}  // namespace velt::rapports
