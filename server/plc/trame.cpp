/*
 * Keeps one controller frame as raw bytes plus a current length, and converts between those bytes
 * and typed values. Received data enters through charge, which sets the length; reads are bounded
 * by that length, while writes are bounded by the buffer's capacity and push the length outward.
 * Multi-byte values are assembled byte by byte, so the layout doesn't depend on the host's byte
 * order. The functions that work by field name build their table from the same field list as the
 * class accessors and go through the same write methods.
 */
#include "trame.h"

#include "core/win1252.h"

#include <algorithm>
#include <cstring>

namespace velt::plc {

// Also resets the values kept beside the buffer, so an object reused for successive datagrams
// carries nothing over. A caller that wants SecondesEcoulees must therefore set it after this
// call.
bool TUnScenario::charge(const std::uint8_t* donnees, std::size_t taille)
{
    SecondesEcoulees = 0;
    Coucou_AncTimeOut = 0;
    NbEmpreinte_Manuel = false;
    // Zeroes the bytes beyond the new length too: a later write further out extends the frame over
    // them, and the gap must not show an earlier datagram.
    m_tampon.fill(0);
    m_taille = std::min(taille, kTailleTrame);
    // An empty datagram may come with a null pointer, which memcpy must not receive.
    if (m_taille > 0) {
        std::memcpy(m_tampon.data(), donnees, m_taille);
    }
    return taille <= kTailleTrame;
}

// Clears the bytes and the length; SecondesEcoulees and the other values beside the buffer stay as
// they are.
void TUnScenario::efface()
{
    m_tampon.fill(0);
    m_taille = 0;
}

GenreTrame GenreDatagramme(const std::uint8_t* donnees, std::size_t taille)
{
    // Both letters are needed, in upper case; a datagram of one byte or none is Autre.
    if (taille >= 2 && donnees[0] == 'C') {
        if (donnees[1] == 'D') {
            return GenreTrame::Scenario;
        }
        if (donnees[1] == 'X') {
            return GenreTrame::TexteLibre;
        }
    }
    return GenreTrame::Autre;
}

GenreTrame TUnScenario::genre() const { return GenreDatagramme(m_tampon.data(), m_taille); }

// Writes the "CD" mark along with the number, so even an empty frame is recognised by genre() as a
// scenario afterwards.
void TUnScenario::setScenario(Mot v)
{
    ecritOctet(0, 'C');
    ecritOctet(1, 'D');
    ecritMot(2, v);
}

// Lengthens the frame but doesn't shorten it: with 60 bytes, a field ending at 8 leaves 60 and one
// ending at 64 gives 64.
void TUnScenario::etend(std::size_t fin) { m_taille = std::max(m_taille, std::min(fin, kTailleTrame)); }

Mot TUnScenario::litMot(std::size_t offset) const
{
    // The whole field must have arrived: in a frame of 5 bytes, a word at offset 4 reads as 0
    // although its low byte is there.
    if (offset + 2 > m_taille) {
        return 0;
    }
    return static_cast<Mot>(m_tampon[offset] | (m_tampon[offset + 1] << 8));
}

DoubleMot TUnScenario::litDoubleMot(std::size_t offset) const
{
    if (offset + 4 > m_taille) {
        return 0;
    }
    // Each byte is widened before its shift; otherwise the top byte, promoted to int, could be
    // shifted into the sign bit.
    return static_cast<DoubleMot>(m_tampon[offset]) | (static_cast<DoubleMot>(m_tampon[offset + 1]) << 8) |
           (static_cast<DoubleMot>(m_tampon[offset + 2]) << 16) | (static_cast<DoubleMot>(m_tampon[offset + 3]) << 24);
}

Octet TUnScenario::litOctet(std::size_t offset) const { return offset < m_taille ? m_tampon[offset] : 0; }

double TUnScenario::litDate(std::size_t offset) const
{
    if (offset + 8 > m_taille) {
        return 0.0;
    }
    std::uint64_t bits = 0;
    // Goes from the last byte to the first, so the byte at the offset ends up in the lowest bits.
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | m_tampon[offset + static_cast<std::size_t>(i)];
    }
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

QString TUnScenario::litTexte(std::size_t offset, std::size_t n) const
{
    if (offset >= m_taille) {
        return {};
    }
    const auto* debut = m_tampon.data() + offset;
    const std::size_t disponible = m_taille - offset;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(debut, 0, disponible));
    // The shortest limit wins: with n = 10 and 6 bytes left, a zero at position 4 gives 4
    // characters, and no zero gives 6.
    const std::size_t longueur = std::min(n, zero != nullptr ? static_cast<std::size_t>(zero - debut) : disponible);
    return depuisWin1252(reinterpret_cast<const char*>(debut), static_cast<qsizetype>(longueur));
}

void TUnScenario::ecritMot(std::size_t offset, Mot v)
{
    // A field that would pass the end of the buffer is dropped whole: a word at offset 199 writes
    // nothing and leaves the length alone.
    if (offset + 2 > kTailleTrame) {
        return;
    }
    m_tampon[offset] = static_cast<std::uint8_t>(v & 0xFF);
    m_tampon[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    etend(offset + 2);
}

void TUnScenario::ecritDoubleMot(std::size_t offset, DoubleMot v)
{
    if (offset + 4 > kTailleTrame) {
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) {
        m_tampon[offset + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
    }
    etend(offset + 4);
}

void TUnScenario::ecritOctet(std::size_t offset, Octet v)
{
    if (offset >= kTailleTrame) {
        return;
    }
    m_tampon[offset] = v;
    etend(offset + 1);
}

void TUnScenario::ecritDate(std::size_t offset, double v)
{
    if (offset + 8 > kTailleTrame) {
        return;
    }
    std::uint64_t bits = 0;
    // Copies the double's bit pattern, then stores it low byte first, the order litDate reads
    // back.
    std::memcpy(&bits, &v, sizeof v);
    for (std::size_t i = 0; i < 8; ++i) {
        m_tampon[offset + i] = static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF);
    }
    etend(offset + 8);
}

void TUnScenario::ecritTexte(std::size_t offset, std::size_t n, const QString& v)
{
    if (offset + n > kTailleTrame) {
        return;
    }
    QByteArray octets = versWin1252(QStringView(v).left(static_cast<qsizetype>(n)));
    // Padding guarantees at least n bytes, which the copy below relies on; a shorter text also
    // overwrites all of the field's former content.
    octets = octets.leftJustified(static_cast<qsizetype>(n), ' ');
    std::memcpy(m_tampon.data() + offset, octets.constData(), n);
    etend(offset + n);
}

QString TUnScenario::TexteLibre() const
{
    if (genre() != GenreTrame::TexteLibre || m_taille <= 4) {
        return {};
    }
    return litTexte(4, m_taille - 4);
}

void TUnScenario::setTexteLibre(Mot valeur, const QString& texte)
{
    // Starting from an empty frame keeps the tail of a longer earlier text from staying behind a
    // shorter one.
    efface();
    ecritOctet(0, 'C');
    ecritOctet(1, 'X');
    ecritMot(2, valeur);
    // Cut after conversion, so the limit counts bytes: 200 less the 4 of the header leaves 196. No
    // final zero is written; the frame's length ends the text.
    const QByteArray octets = versWin1252(texte).left(static_cast<qsizetype>(kTailleTrame - 4));
    std::memcpy(m_tampon.data() + 4, octets.constData(), static_cast<std::size_t>(octets.size()));
    etend(4 + static_cast<std::size_t>(octets.size()));
}

bool EstEcho(const QByteArray& recu, const QByteArray& attendu)
{
    // An empty expected text is refused explicitly, because startsWith would accept it for
    // whatever was received.
    return !attendu.isEmpty() && recu.size() >= attendu.size() && recu.startsWith(attendu);
}

const std::vector<DescripteurChamp>& ChampsScenario()
{
    // Built on the first call and kept until the program ends, so the pointers ChercheChamp
    // returns stay valid. The kind is the first letter of the macro argument, and the size stays 0
    // except for texts.
    static const std::vector<DescripteurChamp> champs = {
#define CHAMP(nom, genre, off) {#nom, #genre[0], off, 0},
#define CHAMP_T(nom, off, n) {#nom, 'T', off, n},
#include "champs_scenario.def"
#undef CHAMP
#undef CHAMP_T
    };
    return champs;
}

const DescripteurChamp* ChercheChamp(QStringView nom)
{
    for (const DescripteurChamp& champ : ChampsScenario()) {
        if (nom.compare(QLatin1String(champ.nom), Qt::CaseInsensitive) == 0) {
            return &champ;
        }
    }
    return nullptr;
}

// Leaves the frame untouched when the text doesn't parse as a number. Texts are accepted at
// whatever length, since ecritTexte cuts and pads them.
bool EcritChamp(TUnScenario& scenario, const DescripteurChamp& champ, const QString& valeur)
{
    bool ok = false;
    switch (champ.genre) {
        case 'T':
            scenario.ecritTexte(champ.offset, champ.taille, valeur);
            return true;
        case 'F': {
            const double v = valeur.toDouble(&ok);
            if (ok) {
                scenario.ecritDate(champ.offset, v);
            }
            return ok;
        }
        default:
            break;
    }
    const qulonglong v = valeur.toULongLong(&ok);
    // Parsing is done wide and then limited to the field's width: "70000" is refused for a 'W'
    // field, whose maximum is 65535, instead of wrapping to 4464.
    const qulonglong maxi = champ.genre == 'D' ? 0xFFFFFFFFULL : champ.genre == 'W' ? 0xFFFFULL : 0xFFULL;
    if (!ok || v > maxi) {
        return false;
    }
    if (champ.genre == 'D') {
        scenario.ecritDoubleMot(champ.offset, static_cast<DoubleMot>(v));
    } else if (champ.genre == 'W') {
        scenario.ecritMot(champ.offset, static_cast<Mot>(v));
    } else {
        scenario.ecritOctet(champ.offset, static_cast<Octet>(v));
    }
    return true;
}

namespace {
// The position is the scenario number, from 0 for "Coucou" to 36 for "CartonDesordre"; an
// insertion in the middle would renumber everything after it.
const char* const kNomsScenario[] = {"Coucou",
                                     "Init",
                                     "ChangementOF",
                                     "TopCycle",
                                     "EvtPoste",
                                     "CauseIncident",
                                     "Rebut",
                                     "NbEmpreinte",
                                     "EvtPerso",
                                     "DebutControle",
                                     "FinControle",
                                     "OFSuivant",
                                     "Carton",
                                     "NbPersonne",
                                     "FinProduction",
                                     "LotMP",
                                     "LotSF",
                                     "LotNonUtiliseMP",
                                     "LotNonUtiliseSF",
                                     "Barquette",
                                     "CauseRebut",
                                     "Autocontrole",
                                     "Litige",
                                     "DeclarationLot",
                                     "ChangementMoule",
                                     "ChangementMachine",
                                     "ControlePassage",
                                     "PrelevementEssai",
                                     "DebutOF",
                                     "FinOF",
                                     "ArretMarcheLigne",
                                     "DebutFinEssai",
                                     "ChargeMachine",
                                     "CartonHorsOF",
                                     "LotSFIncomplet",
                                     "SuiviMO",
                                     "CartonDesordre"};
constexpr int kNbNomsScenario = static_cast<int>(std::size(kNomsScenario));
}  // namespace

int NumeroScenario(QStringView nom)
{
    for (int i = 0; i < kNbNomsScenario; ++i) {
        if (nom.compare(QLatin1String(kNomsScenario[i]), Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    // 255 lies far outside the table, so it is handled by hand here and in NomCodeScenario.
    if (nom.compare(QLatin1String("Memoire"), Qt::CaseInsensitive) == 0) {
        return 255;
    }
    return -1;
}

QString NomCodeScenario(int numero)
{
    if (numero >= 0 && numero < kNbNomsScenario) {
        return QString::fromLatin1(kNomsScenario[numero]);
    }
    return numero == 255 ? QStringLiteral("Memoire") : QString();
}

}  // namespace velt::plc
