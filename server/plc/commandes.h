#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <cstdint>

namespace velt::plc {

// Command texts written to a controller: "prefix register=value", joined with ";".
// Registers and values are unsigned 16-bit (-1 goes out as 65535).
QByteArray CommandeMot(int mot, int valeur);                  // "MMW"
QByteArray CommandeDoubleMot(int mot, std::uint32_t valeur);  // high word first
QByteArray CommandePaireOctets(int mot, int a, int b);
QByteArray CommandeNbPersonne(int mot, double personnes);
QByteArray CommandeRegistre(int registre, int valeur);  // "MR"
QByteArray CommandeMotTerminal(int mot, int valeur);    // "KEW"
QByteArray CommandeDoubleMotTerminal(int mot, std::uint32_t valeur);

// A person count as one word: denominator in the high byte, numerator in the low.
std::uint16_t ValeurNbPersonne(double personnes);

// Appends a command to a controller's pending text.
void AjouteCommande(QByteArray& enAttente, const QByteArray& commande);

// One datagram carries at most 250 characters: a longer pending text is cut at
// its last ";" within them (that ";" dropped, the rest stays pending, at most
// 5000 characters kept). A text with no ";" there is taken whole as `trame` with
// `envoyer` false: it only goes out as the repetition.
struct Decoupe {
    QByteArray trame;
    bool envoyer = true;
};
constexpr int kTailleMaxCommande = 250;
constexpr int kTailleMaxEnAttente = 5000;
Decoupe PrendTrame(QByteArray& enAttente);

// Display texts ("!3m" number "=" text), prepared for the controller's kind.
QString PrepareTexteAfficheur(const QString& texte, bool pupitre);
// Four-line display layout of a standard controller: centred on 20 characters.
QString MiseEnPageAfficheur(const QString& texte, bool pupitre);
QByteArray TrameAffichage(int numero, const QString& texte, bool pupitre);

// Start-up frames telling a controller where the server listens: MR2..MR5 the
// address bytes, MR6 the port, MR7=1 when asked.
QByteArray TramesAdresse(const QHostAddress& adresse, quint16 port, bool envoiInit);

// Acknowledgement of a scenario in the line's registers: B+497 = counter, B+498 = scenario.
QByteArray Acquittement(int base, int msg, int scenario);

}  // namespace velt::plc
