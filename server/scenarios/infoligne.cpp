#include "infoligne.h"

#include "core/win1252.h"

#include <QtEndian>

#include <cmath>
#include <cstring>

namespace velt::scenarios {

int BaseLigneGenerique(int ligne) { return ligne * 500 + 1000; }

int BaseLigneUsine(int ligne, int sousLigne) { return (ligne == 0 ? 1 : ligne) * 1000 + sousLigne * 100 + 1000; }

namespace {

// Little-endian fields at fixed offsets of a record that starts at `debut`.
class Ecrivain {
public:
    Ecrivain(QByteArray& tampon, qsizetype debut) : m_tampon(tampon), m_debut(debut) {}
    template <typename T>
    void entier(qsizetype offset, T valeur)
    {
        qToLittleEndian(valeur, m_tampon.data() + m_debut + offset);
    }
    void i32(qsizetype offset, int v) { entier<qint32>(offset, v); }
    void i16(qsizetype offset, int v) { entier<qint16>(offset, static_cast<qint16>(v)); }
    void u16(qsizetype offset, int v) { entier<quint16>(offset, static_cast<quint16>(v)); }
    void i8(qsizetype offset, int v) { m_tampon[m_debut + offset] = static_cast<char>(v); }
    void reel(qsizetype offset, double v)
    {
        quint64 bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        entier<quint64>(offset, bits);
    }
    // At most largeur - 1 characters, then zeros.
    void texte(qsizetype offset, qsizetype largeur, const QString& v)
    {
        const QByteArray octets = versWin1252(QStringView(v).left(largeur - 1));
        std::memset(m_tampon.data() + m_debut + offset, 0, static_cast<std::size_t>(largeur));
        std::memcpy(m_tampon.data() + m_debut + offset, octets.constData(), static_cast<std::size_t>(octets.size()));
    }

private:
    QByteArray& m_tampon;
    qsizetype m_debut;
};

// Reads only what lies inside the buffer: a field cut short keeps its value.
class Lecteur {
public:
    Lecteur(const QByteArray& donnees, qsizetype debut) : m_donnees(donnees), m_debut(debut) {}
    bool present(qsizetype offset, qsizetype largeur) const { return m_debut + offset + largeur <= m_donnees.size(); }
    template <typename T, typename V>
    void entier(qsizetype offset, V& v) const
    {
        if (present(offset, sizeof(T))) {
            v = static_cast<V>(qFromLittleEndian<T>(m_donnees.constData() + m_debut + offset));
        }
    }
    void i32(qsizetype offset, int& v) const { entier<qint32>(offset, v); }
    void i16(qsizetype offset, qint16& v) const { entier<qint16>(offset, v); }
    void u16(qsizetype offset, quint16& v) const { entier<quint16>(offset, v); }
    void u16(qsizetype offset, int& v) const { entier<quint16>(offset, v); }
    void i8(qsizetype offset, int& v) const
    {
        if (present(offset, 1)) {
            v = static_cast<qint8>(m_donnees[m_debut + offset]);
        }
    }
    void booleen(qsizetype offset, bool& v) const
    {
        if (present(offset, 1)) {
            v = m_donnees[m_debut + offset] != 0;
        }
    }
    void reel(qsizetype offset, double& v) const
    {
        if (present(offset, 8)) {
            const quint64 bits = qFromLittleEndian<quint64>(m_donnees.constData() + m_debut + offset);
            std::memcpy(&v, &bits, sizeof v);
        }
    }
    void texte(qsizetype offset, qsizetype largeur, QString& v) const
    {
        if (!present(offset, largeur)) {
            return;
        }
        const char* debut = m_donnees.constData() + m_debut + offset;
        const auto fin = static_cast<qsizetype>(qstrnlen(debut, static_cast<uint>(largeur)));
        v = depuisWin1252(QByteArray(debut, std::min(fin, largeur - 1)));
    }

private:
    const QByteArray& m_donnees;
    qsizetype m_debut;
};

}  // namespace

int TInfoLigne::CartonsLances() const
{
    if (QteLancee < 0) {
        return -1;
    }
    if (NbPieceCarton < 1) {
        return 0;
    }
    return static_cast<int>((static_cast<qint64>(QteLancee) + NbPieceCarton - 1) / NbPieceCarton);
}

void TInfoLigne::ecritGenerique(QByteArray& tampon, qsizetype debut, bool avecSousLigne) const
{
    Ecrivain e(tampon, debut);
    e.i32(0, Atelier);
    e.i32(4, NPoste);
    e.u16(8, NumTerminal);
    e.i8(10, avecSousLigne ? 1 : 0);
    e.i8(11, PosteAutomate);
    e.i8(12, PosteAuto ? 1 : 0);
    e.i32(13, DernierMsg);
    e.u16(17, EtatPoste);
    e.texte(19, 31, NomPoste);
    e.i32(50, CodeOF);
    e.i32(54, NumOFSurLigne);
    e.texte(58, 13, NumeroOF);
    e.i32(71, QteLancee);
    e.i32(75, QteProduite);
    e.i32(79, QteBonne);
    e.i32(83, CadenceReel);
    e.i32(87, CadenceTheo);
    e.i32(91, NbEmprTheo);
    e.i32(95, NbEmprReel);
    e.i32(99, Rebut);
    e.i32(103, RebutManuel);
    e.i32(107, CartonReel);
    e.i32(111, CartonInterm);
    e.i32(115, CartonsLances());
    e.i32(119, NbPieceCarton);
    e.i32(123, NbCycle);
    e.reel(127, DebutOF);
    e.reel(135, DebutProduction);
    e.reel(143, FinProduction);
    e.reel(151, FinOF);
    e.texte(159, 11, RefArticle);
    e.texte(170, 51, NomArticle);
    e.texte(221, 51, Client);
    e.texte(272, 51, TexteOF4);
    e.reel(323, ValeurOFA);
    e.reel(331, NbPersonneReel);
    e.reel(339, ValeurOFB);
    e.i8(347, TimeOut ? 1 : 0);
    e.i32(348, EquipeEnCours);
    e.i8(352, CartonEquipeValide ? 1 : 0);
    e.reel(353, ValeurOFC);
    e.reel(361, Rendement);
    e.i32(369, NumMachineEcran);
    e.i32(373, PosX);
    e.i32(377, PosY);
}

void TInfoLigne::litGenerique(const QByteArray& donnees, qsizetype debut)
{
    const Lecteur l(donnees, debut);
    l.i32(0, Atelier);
    l.i32(4, NPoste);
    l.u16(8, NumTerminal);
    l.i8(11, PosteAutomate);
    l.booleen(12, PosteAuto);
    l.i32(13, DernierMsg);
    l.u16(17, EtatPoste);
    l.texte(19, 31, NomPoste);
    l.i32(50, CodeOF);
    l.i32(54, NumOFSurLigne);
    l.texte(58, 13, NumeroOF);
    l.i32(71, QteLancee);
    l.i32(75, QteProduite);
    l.i32(79, QteBonne);
    l.i32(83, CadenceReel);
    l.i32(87, CadenceTheo);
    l.i32(91, NbEmprTheo);
    l.i32(95, NbEmprReel);
    l.i32(99, Rebut);
    l.i32(103, RebutManuel);
    l.i32(107, CartonReel);
    l.i32(111, CartonInterm);
    l.i32(119, NbPieceCarton);
    l.i32(123, NbCycle);
    l.reel(127, DebutOF);
    l.reel(135, DebutProduction);
    l.reel(143, FinProduction);
    l.reel(151, FinOF);
    l.texte(159, 11, RefArticle);
    l.texte(170, 51, NomArticle);
    l.texte(221, 51, Client);
    l.texte(272, 51, TexteOF4);
    l.reel(323, ValeurOFA);
    l.reel(331, NbPersonneReel);
    l.reel(339, ValeurOFB);
    l.booleen(347, TimeOut);
    l.i32(348, EquipeEnCours);
    l.booleen(352, CartonEquipeValide);
    l.reel(353, ValeurOFC);
    l.reel(361, Rendement);
    l.i32(369, NumMachineEcran);
    l.i32(373, PosX);
    l.i32(377, PosY);
}

QByteArray TInfoLigne::serialise() const
{
    QByteArray tampon(kTailleGenerique, '\0');
    ecritGenerique(tampon, 0, false);
    return tampon;
}

void TInfoLigne::deserialise(const QByteArray& donnees) { litGenerique(donnees, 0); }

// ---------------------------------------------------------------- plant's kind

TInfoLigneKTR::TInfoLigneKTR(TInfoLigneKTR* parent) : m_parent(parent)
{
    if (parent == nullptr) {
        m_sousLigne = std::make_unique<TInfoLigneKTR>(this);
        m_sousLigne->NumOFSurLigne = 1;
    }
}

void TInfoLigneKTR::ajouteGroupe(int groupe)
{
    if (!Groupes.contains(groupe) && Groupes.size() < kMaxGroupes) {
        Groupes.append(groupe);
    }
}

void TInfoLigneKTR::ecritExtension(QByteArray& tampon, qsizetype debut) const
{
    Ecrivain e(tampon, debut);
    e.i8(381, DessinMachine);
    e.u16(382, NbBarquette);
    e.i32(384, NbPieceBarquette);
    e.i8(388, AutoControleAutorise ? 1 : 0);
    e.i32(389, NbCartonsLitigieux);
    e.i8(393, ComptageAuto);
    e.i32(394, TauxSurCadence);
    e.i8(398, Masque ? 1 : 0);
    e.i8(399, NumEntreeES);
    e.reel(400, DernierEvtPoste);
    e.reel(408, TauxRebut);
    e.i32(416, CadenceParCycle);
    e.i32(420, CartonInitial);
    e.i8(424, AutoControleActif ? 1 : 0);
    e.i32(425, EtatPosteDecoration);
    e.i32(429, NbPiecesLitigieuses);
    e.i32(433, NbRebutControle);
    e.i32(437, NbPieceMontee);
    e.i32(441, CodeOFReel);
    e.i16(445, EtatOF);
    e.i16(447, ChargeMachine);
    e.i32(449, ValeurOFD);
    e.i32(453, CadenceBrute);
    e.i32(457, CoeffCadence);
    e.i8(461, OFLancement ? 1 : 0);
}

void TInfoLigneKTR::litExtension(const QByteArray& donnees, qsizetype debut)
{
    const Lecteur l(donnees, debut);
    l.i8(381, DessinMachine);
    l.u16(382, NbBarquette);
    l.i32(384, NbPieceBarquette);
    l.booleen(388, AutoControleAutorise);
    l.i32(389, NbCartonsLitigieux);
    l.i8(393, ComptageAuto);
    l.i32(394, TauxSurCadence);
    l.booleen(398, Masque);
    l.i8(399, NumEntreeES);
    l.reel(400, DernierEvtPoste);
    l.reel(408, TauxRebut);
    l.i32(416, CadenceParCycle);
    l.i32(420, CartonInitial);
    l.booleen(424, AutoControleActif);
    l.i32(425, EtatPosteDecoration);
    l.i32(429, NbPiecesLitigieuses);
    l.i32(433, NbRebutControle);
    l.i32(437, NbPieceMontee);
    l.i32(441, CodeOFReel);
    l.i16(445, EtatOF);
    l.i16(447, ChargeMachine);
    l.i32(449, ValeurOFD);
    l.i32(453, CadenceBrute);
    l.i32(457, CoeffCadence);
    l.booleen(461, OFLancement);
}

QByteArray TInfoLigneKTR::serialise() const
{
    const bool avecSousLigne = sousLigneActive();
    QByteArray tampon(avecSousLigne ? 2 * kTailleUsine : kTailleUsine, '\0');
    ecritGenerique(tampon, 0, avecSousLigne);
    ecritExtension(tampon, 0);
    if (avecSousLigne) {
        m_sousLigne->ecritGenerique(tampon, kTailleUsine, false);
        m_sousLigne->ecritExtension(tampon, kTailleUsine);
    }
    return tampon;
}

void TInfoLigneKTR::deserialise(const QByteArray& donnees)
{
    litGenerique(donnees, 0);
    litExtension(donnees, 0);
    if (m_sousLigne && donnees.size() > kTailleUsine && donnees.size() > 10 && donnees[10] != 0) {
        m_sousLigne->litGenerique(donnees, kTailleUsine);
        m_sousLigne->litExtension(donnees, kTailleUsine);
    }
}

bool TInfoLigneKTR::metAJourCategorieCadence(TDateTime maintenant)
{
    if (EtatPoste < 4000 || EtatPoste > 4999) {
        return false;
    }
    // Pieces per hour against pieces per hour: the theoretical rate already
    // counts the tool's cavities, the rate per cycle is in cycles per hour.
    const double reelle = static_cast<double>(NbEmprReel) * CadenceParCycle;
    const double seuil = static_cast<double>(CadenceTheo) * (1.0 - TauxSurCadence / 100.0);
    // The threshold is computed in floating point: 200 x 0.9 must give 180 exactly.
    const int categorie = reelle <= std::round(seuil * 1e6) / 1e6 ? SousCadence : EnCadence;
    if (categorie == CategorieCadence) {
        return false;
    }
    CategorieCadence = categorie;
    DernierEvtPoste = maintenant;
    return true;
}

}  // namespace velt::scenarios
