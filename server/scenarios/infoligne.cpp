/*
 * Packs the state of a production line into fixed-offset byte records and reads it back. Writer
 * and reader expose the same method names, so one templated field list drives both directions and
 * the two cannot disagree on an offset. The plant's kind appends its own fields after the generic
 * ones and may add a second full record for its sub-line, announced by a byte in the first. Apart
 * from that, the code computes base numbers for lines, cartons to launch and the rate category of
 * a running station.
 */
#include "infoligne.h"

#include "core/octets.h"

#include <cmath>

namespace velt::scenarios {

int BaseLigneGenerique(int ligne) { return ligne * 500 + 1000; }

int BaseLigneUsine(int ligne, int sousLigne) { return (ligne == 0 ? 1 : ligne) * 1000 + sousLigne * 100 + 1000; }

namespace {

// The record's fields at their offsets from `debut`, through the one codec.
class Ecrivain {
public:
    // Holds a reference, so the buffer must outlive the writer and already be large enough: i8
    // stores by index.
    Ecrivain(QByteArray& tampon, qsizetype debut) : m_tampon(tampon), m_debut(debut) {}
    void i32(qsizetype offset, int v) { octets::ecrit<qint32>(m_tampon, m_debut + offset, v); }
    void i16(qsizetype offset, int v) { octets::ecrit<qint16>(m_tampon, m_debut + offset, static_cast<qint16>(v)); }
    // The cast keeps the low 16 bits only: 70000 would be stored as 4464.
    void u16(qsizetype offset, int v) { octets::ecrit<quint16>(m_tampon, m_debut + offset, static_cast<quint16>(v)); }
    void i8(qsizetype offset, int v) { m_tampon[m_debut + offset] = static_cast<char>(v); }
    void booleen(qsizetype offset, bool v) { i8(offset, v ? 1 : 0); }
    void reel(qsizetype offset, double v) { octets::ecritReel(m_tampon, m_debut + offset, v); }
    void texte(qsizetype offset, qsizetype largeur, const QString& v)
    {
        octets::ecritTexte(m_tampon, m_debut + offset, largeur, v);
    }

private:
    QByteArray& m_tampon;
    qsizetype m_debut;
};

// Reads only what lies inside the buffer: a field cut short keeps its value.
class Lecteur {
public:
    Lecteur(const QByteArray& donnees, qsizetype debut) : m_donnees(donnees), m_debut(debut) {}
    // The end is exclusive: four bytes at offset 377 need at least 381 bytes after the record's
    // start.
    bool present(qsizetype offset, qsizetype largeur) const { return m_debut + offset + largeur <= m_donnees.size(); }
    // T fixes the width and sign of the stored bytes, V is the type of the member that receives
    // them.
    template <typename T, typename V>
    void entier(qsizetype offset, V& v) const
    {
        if (present(offset, sizeof(T))) {
            v = static_cast<V>(octets::lit<T>(m_donnees, m_debut + offset));
        }
    }
    void i32(qsizetype offset, int& v) const { entier<qint32>(offset, v); }
    void i16(qsizetype offset, qint16& v) const { entier<qint16>(offset, v); }
    void u16(qsizetype offset, quint16& v) const { entier<quint16>(offset, v); }
    // Overload for members held as int; reading through quint16 keeps 40000 positive.
    void u16(qsizetype offset, int& v) const { entier<quint16>(offset, v); }
    // The byte is read as signed, so 0xFF comes back as -1.
    void i8(qsizetype offset, int& v) const { entier<qint8>(offset, v); }
    void booleen(qsizetype offset, bool& v) const
    {
        if (present(offset, 1)) {
            v = m_donnees[m_debut + offset] != 0;
        }
    }
    void reel(qsizetype offset, double& v) const
    {
        if (present(offset, 8)) {
            v = octets::litReel(m_donnees, m_debut + offset);
        }
    }
    void texte(qsizetype offset, qsizetype largeur, QString& v) const
    {
        if (present(offset, largeur)) {
            v = octets::litTexte(m_donnees, m_debut + offset, largeur);
        }
    }

private:
    const QByteArray& m_donnees;
    qsizetype m_debut;
};

// The generic record, field by field: the one description both the writer
// and the reader walk. Byte 10 (the sub-line follows) and 115 (cartons
// launched, computed) are only written.
template <typename Ligne, typename Acces>
void ChampsGeneriques(Ligne& l, Acces& a)
{
    // Ligne is deduced const when writing and mutable when reading, so the same call passes a
    // value or fills a reference. Fields are packed without padding: the 31-byte text at 19 ends
    // where offset 50 begins. A change of width moves everything behind it.
    a.i32(0, l.Atelier);
    a.i32(4, l.NPoste);
    a.u16(8, l.NumTerminal);
    a.i8(11, l.PosteAutomate);
    a.booleen(12, l.PosteAuto);
    a.i32(13, l.DernierMsg);
    a.u16(17, l.EtatPoste);
    a.texte(19, 31, l.NomPoste);
    a.i32(50, l.CodeOF);
    a.i32(54, l.NumOFSurLigne);
    a.texte(58, 13, l.NumeroOF);
    a.i32(71, l.QteLancee);
    a.i32(75, l.QteProduite);
    a.i32(79, l.QteBonne);
    a.i32(83, l.CadenceReel);
    a.i32(87, l.CadenceTheo);
    a.i32(91, l.NbEmprTheo);
    a.i32(95, l.NbEmprReel);
    a.i32(99, l.Rebut);
    a.i32(103, l.RebutManuel);
    a.i32(107, l.CartonReel);
    a.i32(111, l.CartonInterm);
    a.i32(119, l.NbPieceCarton);
    a.i32(123, l.NbCycle);
    a.reel(127, l.DebutOF);
    a.reel(135, l.DebutProduction);
    a.reel(143, l.FinProduction);
    a.reel(151, l.FinOF);
    a.texte(159, 11, l.RefArticle);
    a.texte(170, 51, l.NomArticle);
    a.texte(221, 51, l.Client);
    a.texte(272, 51, l.TexteOF4);
    a.reel(323, l.ValeurOFA);
    a.reel(331, l.NbPersonneReel);
    a.reel(339, l.ValeurOFB);
    a.booleen(347, l.TimeOut);
    a.i32(348, l.EquipeEnCours);
    a.booleen(352, l.CartonEquipeValide);
    a.reel(353, l.ValeurOFC);
    a.reel(361, l.Rendement);
    a.i32(369, l.NumMachineEcran);
    a.i32(373, l.PosX);
    a.i32(377, l.PosY);
}

// The plant's fields after the generic ones.
template <typename Ligne, typename Acces>
void ChampsUsine(Ligne& l, Acces& a)
{
    // Continues right after PosY, whose four bytes start at 377. The last field, one byte at 461,
    // brings the record to 462 bytes.
    a.i8(381, l.DessinMachine);
    a.u16(382, l.NbBarquette);
    a.i32(384, l.NbPieceBarquette);
    a.booleen(388, l.AutoControleAutorise);
    a.i32(389, l.NbCartonsLitigieux);
    a.i8(393, l.ComptageAuto);
    a.i32(394, l.TauxSurCadence);
    a.booleen(398, l.Masque);
    a.i8(399, l.NumEntreeES);
    a.reel(400, l.DernierEvtPoste);
    a.reel(408, l.TauxRebut);
    a.i32(416, l.CadenceParCycle);
    a.i32(420, l.CartonInitial);
    a.booleen(424, l.AutoControleActif);
    a.i32(425, l.EtatPosteDecoration);
    a.i32(429, l.NbPiecesLitigieuses);
    a.i32(433, l.NbRebutControle);
    a.i32(437, l.NbPieceMontee);
    a.i32(441, l.CodeOFReel);
    a.i16(445, l.EtatOF);
    a.i16(447, l.ChargeMachine);
    a.i32(449, l.ValeurOFD);
    a.i32(453, l.CadenceBrute);
    a.i32(457, l.CoeffCadence);
    a.booleen(461, l.OFLancement);
}

}  // namespace

int TInfoLigne::CartonsLances() const
{
    // Tested before the carton size, so a negative quantity gives -1 even when no size is set.
    if (QteLancee < 0) {
        return -1;
    }
    if (NbPieceCarton < 1) {
        return 0;
    }
    // Rounds up, since a part-filled carton still counts: 101 pieces by 50 is 150 / 50 = 3. The
    // 64-bit sum keeps a large quantity from overflowing before the division.
    return static_cast<int>((static_cast<qint64>(QteLancee) + NbPieceCarton - 1) / NbPieceCarton);
}

void TInfoLigne::ecritGenerique(QByteArray& tampon, qsizetype debut, bool avecSousLigne) const
{
    Ecrivain e(tampon, debut);
    ChampsGeneriques(*this, e);
    // The two values the shared field list leaves out; deserialise of the plant's kind relies on
    // byte 10 to look for a second record.
    e.i8(10, avecSousLigne ? 1 : 0);
    e.i32(115, CartonsLances());
}

void TInfoLigne::litGenerique(const QByteArray& donnees, qsizetype debut)
{
    // Being const, the reader is deduced as a const Acces, which is why its methods are const.
    const Lecteur l(donnees, debut);
    ChampsGeneriques(*this, l);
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
    // Only a line without a parent creates a sub-line. The sub-line receives this object as
    // parent, which stops the recursion and leaves its own m_sousLigne null.
    if (parent == nullptr) {
        m_sousLigne = std::make_unique<TInfoLigneKTR>(this);
        m_sousLigne->NumOFSurLigne = 1;
    }
}

void TInfoLigneKTR::ajouteGroupe(int groupe)
{
    // A group already present, or one beyond kMaxGroupes, is dropped silently.
    if (!Groupes.contains(groupe) && Groupes.size() < kMaxGroupes) {
        Groupes.append(groupe);
    }
}

void TInfoLigneKTR::ecritExtension(QByteArray& tampon, qsizetype debut) const
{
    Ecrivain e(tampon, debut);
    ChampsUsine(*this, e);
}

void TInfoLigneKTR::litExtension(const QByteArray& donnees, qsizetype debut)
{
    const Lecteur l(donnees, debut);
    ChampsUsine(*this, l);
}

QByteArray TInfoLigneKTR::serialise() const
{
    // Evaluated once so that the buffer size, the flag byte and the second record agree.
    const bool avecSousLigne = sousLigneActive();
    QByteArray tampon(avecSousLigne ? 2 * kTailleUsine : kTailleUsine, '\0');
    ecritGenerique(tampon, 0, avecSousLigne);
    ecritExtension(tampon, 0);
    if (avecSousLigne) {
        // Same layout shifted by one record length; its flag is false because sub-lines do not
        // nest.
        m_sousLigne->ecritGenerique(tampon, kTailleUsine, false);
        m_sousLigne->ecritExtension(tampon, kTailleUsine);
    }
    return tampon;
}

void TInfoLigneKTR::deserialise(const QByteArray& donnees)
{
    litGenerique(donnees, 0);
    litExtension(donnees, 0);
    // Without the flag or any bytes past the first record, the sub-line keeps its previous state.
    // A sub-line reading its own data stops at the null test.
    if (m_sousLigne && donnees.size() > kTailleUsine && donnees.size() > 10 && donnees[10] != 0) {
        m_sousLigne->litGenerique(donnees, kTailleUsine);
        m_sousLigne->litExtension(donnees, kTailleUsine);
    }
}

bool TInfoLigneKTR::metAJourCategorieCadence(TDateTime maintenant)
{
    // Outside states 4000 to 4999 the category and its time stay untouched.
    if (EtatPoste < 4000 || EtatPoste > 4999) {
        return false;
    }
    // Pieces per hour against pieces per hour: the theoretical rate already
    // counts the tool's cavities, the rate per cycle is in cycles per hour.
    const double reelle = static_cast<double>(NbEmprReel) * CadenceParCycle;
    // TauxSurCadence is a percentage taken off the theoretical rate: 200 with 10 gives 180.
    // Reaching exactly 180, say 4 x 45, is still SousCadence; 4 x 46 = 184 is EnCadence.
    const double seuil = static_cast<double>(CadenceTheo) * (1.0 - TauxSurCadence / 100.0);
    // The threshold is computed in floating point: 200 x 0.9 must give 180 exactly.
    const int categorie = reelle <= std::round(seuil * 1e6) / 1e6 ? SousCadence : EnCadence;
    // DernierEvtPoste thus marks the last change of category, not the last call, and true tells
    // the caller that a change took place.
    if (categorie == CategorieCadence) {
        return false;
    }
    CategorieCadence = categorie;
    DernierEvtPoste = maintenant;
    return true;
}

}  // namespace velt::scenarios
