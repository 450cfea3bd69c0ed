#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velt::plc {

// Scenario and free-text frames live in a buffer of this size; longer datagrams
// are cut to it (the fields of every scenario lie well inside it).
constexpr std::size_t kTailleTrame = 200;
// At most this many bytes are read from one datagram.
constexpr std::size_t kTailleDatagramme = 4096;

enum class GenreTrame { Scenario, TexteLibre, Autre };

// Unsigned fields as the controllers send them (little-endian).
using Mot = std::uint16_t;
using DoubleMot = std::uint32_t;
using Octet = std::uint8_t;

// The 200-byte image of one controller event, with one accessor per named field.
// A field beyond the end of a short frame reads as 0 (a text as empty); writes
// extend the frame as far as the field goes.
class TUnScenario {
public:
    TUnScenario() = default;
    // Copies a received datagram; false when it was longer than the buffer (it is
    // then cut to the buffer).
    bool charge(const std::uint8_t* donnees, std::size_t taille);
    bool charge(const QByteArray& datagramme)
    {
        return charge(reinterpret_cast<const std::uint8_t*>(datagramme.constData()),
                      static_cast<std::size_t>(datagramme.size()));
    }
    void efface();

    GenreTrame genre() const;
    std::size_t taille() const { return m_taille; }
    QByteArray octets() const
    {
        return QByteArray(reinterpret_cast<const char*>(m_tampon.data()), static_cast<qsizetype>(m_taille));
    }

    // Whole seconds between the datagram's reception and the start of its
    // processing; 0 for declarations made at a terminal.
    int SecondesEcoulees = 0;
    // The controller's time-out before a keep-alive was applied.
    int Coucou_AncTimeOut = 0;
    // A cavity count declared at a terminal rather than sent by the controller.
    bool NbEmpreinte_Manuel = false;

    // Header.
    Mot Scenario() const { return litMot(2); }
    Mot Ligne() const { return litMot(4); }
    Mot Msg() const { return litMot(6); }
    DoubleMot NumeroOF() const { return litDoubleMot(8); }
    void setScenario(Mot v);
    void setLigne(Mot v) { ecritMot(4, v); }
    void setMsg(Mot v) { ecritMot(6, v); }
    void setNumeroOF(DoubleMot v) { ecritDoubleMot(8, v); }

    // Free-text frame ("CX"): the value at 2 and the text from 4 to the first zero.
    Mot ValeurTexteLibre() const { return litMot(2); }
    QString TexteLibre() const;
    void setTexteLibre(Mot valeur, const QString& texte);

#define CHAMP_W(nom, off)                   \
    Mot nom() const { return litMot(off); } \
    void set##nom(Mot v) { ecritMot(off, v); }
#define CHAMP_D(nom, off)                               \
    DoubleMot nom() const { return litDoubleMot(off); } \
    void set##nom(DoubleMot v) { ecritDoubleMot(off, v); }
#define CHAMP_B(nom, off)                       \
    Octet nom() const { return litOctet(off); } \
    void set##nom(Octet v) { ecritOctet(off, v); }
#define CHAMP_F(nom, off)                       \
    double nom() const { return litDate(off); } \
    void set##nom(double v) { ecritDate(off, v); }
#define CHAMP(nom, genre, off) CHAMP_##genre(nom, off)
#define CHAMP_T(nom, off, n)                         \
    QString nom() const { return litTexte(off, n); } \
    void set##nom(const QString& v) { ecritTexte(off, n, v); }
#include "champs_scenario.def"
#undef CHAMP
#undef CHAMP_T
#undef CHAMP_W
#undef CHAMP_D
#undef CHAMP_B
#undef CHAMP_F

    // Raw access by offset, for the fields above and for tests.
    Mot litMot(std::size_t offset) const;
    DoubleMot litDoubleMot(std::size_t offset) const;
    Octet litOctet(std::size_t offset) const;
    double litDate(std::size_t offset) const;
    // From the offset up to the first zero byte (or the frame's end), cut to n characters.
    QString litTexte(std::size_t offset, std::size_t n) const;
    void ecritMot(std::size_t offset, Mot v);
    void ecritDoubleMot(std::size_t offset, DoubleMot v);
    void ecritOctet(std::size_t offset, Octet v);
    void ecritDate(std::size_t offset, double v);
    // Exactly n characters, padded with spaces (as a terminal's declaration is built).
    void ecritTexte(std::size_t offset, std::size_t n, const QString& v);

private:
    void etend(std::size_t fin);
    std::array<std::uint8_t, kTailleTrame> m_tampon{};
    std::size_t m_taille = 0;
};

// The named fields of the scenario frames, for tools that address them by name
// (scripts, journals): kind 'W', 'D', 'B', 'F' or 'T' (text of `taille` characters).
struct DescripteurChamp {
    const char* nom;
    char genre;
    std::size_t offset;
    std::size_t taille;
};
const std::vector<DescripteurChamp>& ChampsScenario();
const DescripteurChamp* ChercheChamp(QStringView nom);
// Writes a field from its text form; false when the text is not a valid value.
bool EcritChamp(TUnScenario& scenario, const DescripteurChamp& champ, const QString& valeur);

// Scenario numbers by the names the frame table gives them ("TopCycle" is 3,
// "Memoire" 255); -1 for an unknown name, empty for an unknown number.
int NumeroScenario(QStringView nom);
QString NomCodeScenario(int numero);

// What a datagram is, from its first two bytes.
GenreTrame GenreDatagramme(const std::uint8_t* donnees, std::size_t taille);

// The controller answers each server datagram with a datagram that begins with
// the same text; more bytes may follow.
bool EstEcho(const QByteArray& recu, const QByteArray& attendu);

}  // namespace velt::plc
