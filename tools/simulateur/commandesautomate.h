#pragma once

#include <QByteArray>
#include <QMap>

#include <cstdint>
#include <vector>

namespace velt::simulateur {

// What a controller makes of one datagram from the server: register writes
// ("MMW", "MR", "KEW" commands joined by ";") or a display text ("!3m").
struct Ecriture {
    enum class Genre { Mot, Registre, MotTerminal, Texte };
    Genre genre = Genre::Mot;
    int numero = 0;
    std::uint16_t valeur = 0;
    QByteArray texte;
};

enum class Statut { Complet, Incomplet, Mauvais };

struct ResultatAnalyse {
    Statut statut = Statut::Incomplet;
    // Bytes understood: the whole datagram when complete, up to the faulty
    // command when bad; the writes before it are kept.
    qsizetype consomme = 0;
    std::vector<Ecriture> ecritures;
};

ResultatAnalyse AnalyseDatagrammeServeur(const char* donnees, qsizetype taille);
inline ResultatAnalyse AnalyseDatagrammeServeur(const QByteArray& d)
{
    return AnalyseDatagrammeServeur(d.constData(), d.size());
}

// The registers and display texts a controller was told to hold.
class ImageAutomate {
public:
    void applique(const std::vector<Ecriture>& ecritures);
    std::uint16_t mot(int numero) const { return m_mots.value(numero, 0); }
    std::uint16_t registre(int numero) const { return m_registres.value(numero, 0); }
    std::uint16_t motTerminal(int numero) const { return m_motsTerminal.value(numero, 0); }
    QByteArray texte(int numero) const { return m_textes.value(numero); }
    const QMap<int, std::uint16_t>& mots() const { return m_mots; }
    const QMap<int, std::uint16_t>& registres() const { return m_registres; }
    const QMap<int, std::uint16_t>& motsTerminal() const { return m_motsTerminal; }
    const QMap<int, QByteArray>& textes() const { return m_textes; }

private:
    QMap<int, std::uint16_t> m_mots;
    QMap<int, std::uint16_t> m_registres;
    QMap<int, std::uint16_t> m_motsTerminal;
    QMap<int, QByteArray> m_textes;
};

}  // namespace velt::simulateur
