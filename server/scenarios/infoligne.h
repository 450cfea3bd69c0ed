#pragma once

#include "core/dates.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace velt::scenarios {

class TDBAutomate;

// Where a line's registers start in its controller's memory.
int BaseLigneGenerique(int ligne);
int BaseLigneUsine(int ligne, int sousLigne);

// The live record of one production line, as the terminals receive it.
// -1 marks a value not received yet.
class TInfoLigne {
public:
    static constexpr int kTailleGenerique = 381;

    virtual ~TInfoLigne() = default;

    int Atelier = 0;
    int NPoste = -1;
    int NumTerminal = 0;
    int PosteAutomate = 0;
    // The controller whose list holds the line (null until a list takes it).
    TDBAutomate* Proprietaire = nullptr;
    bool PosteAuto = false;
    int DernierMsg = 0;
    quint16 EtatPoste = 0;
    QString NomPoste;
    int CodeOF = -1;
    int NumOFSurLigne = 0;
    QString NumeroOF;
    int QteLancee = -1;
    int QteProduite = -1;
    int QteBonne = -1;
    int CadenceReel = -1;
    int CadenceTheo = -1;
    int NbEmprTheo = -1;
    int NbEmprReel = -1;
    int Rebut = -1;
    int RebutManuel = -1;
    int CartonReel = -1;
    int CartonInterm = -1;
    int NbPieceCarton = -1;
    int NbCycle = -1;
    TDateTime DebutOF = 0;
    TDateTime DebutProduction = 0;
    TDateTime FinProduction = 0;
    TDateTime FinOF = 0;
    QString RefArticle;
    QString NomArticle;
    QString Client;
    QString TexteOF4;
    double ValeurOFA = 0;
    double NbPersonneReel = 0;
    double ValeurOFB = 0;
    bool TimeOut = false;
    int EquipeEnCours = 0;
    bool CartonEquipeValide = false;
    double ValeurOFC = 0;
    double Rendement = 0;
    int NumMachineEcran = 0;
    int PosX = 0;
    int PosY = 0;

    // Cartons launched: ceiling of the quantity launched per carton, 0 without cartons.
    int CartonsLances() const;
    // "101-Presse" for the plant's lines, the name elsewhere.
    virtual QString NomPosteAutomate() const { return NomPoste; }
    QString NomAvecNumero() const { return QStringLiteral("%1 (%2)").arg(NomPoste).arg(NPoste); }

    virtual int TailleDonnees() const { return kTailleGenerique; }
    virtual QByteArray serialise() const;
    // Reads what the buffer holds (at most the record's size); the rest keeps its values.
    virtual void deserialise(const QByteArray& donnees);

    // Base of the line's registers, and the display messages of its OF and name.
    virtual int base() const { return BaseLigneGenerique(PosteAutomate); }
    virtual int messageOF() const { return PosteAutomate * 5 + 3; }
    virtual int messageNom() const { return PosteAutomate * 5; }

protected:
    void ecritGenerique(QByteArray& tampon, qsizetype debut, bool avecSousLigne) const;
    void litGenerique(const QByteArray& donnees, qsizetype debut);
};

// The plant's own line kind: more fields, and a second OF on the same line
// (the sub-line), sent after the line when it carries an OF.
class TInfoLigneKTR : public TInfoLigne {
public:
    static constexpr int kTailleUsine = 465;
    static constexpr int kMaxGroupes = 20;
    enum Categorie { SousCadence = 0, EnCadence = 1, Inconnue = 3 };

    // A line owns its sub-line; a sub-line has none.
    explicit TInfoLigneKTR(TInfoLigneKTR* parent = nullptr);

    int DessinMachine = 0;
    quint16 NbBarquette = 0;
    int NbPieceBarquette = 0;
    bool AutoControleAutorise = false;
    int NbCartonsLitigieux = 0;
    int ComptageAuto = 0;
    int TauxSurCadence = 2;
    bool Masque = false;
    int NumEntreeES = 0;
    TDateTime DernierEvtPoste = 0;
    double TauxRebut = 0;
    int CadenceParCycle = 0;
    int CartonInitial = 0;
    bool AutoControleActif = false;
    int EtatPosteDecoration = 0;
    int NbPiecesLitigieuses = 0;
    int NbRebutControle = 0;
    int NbPieceMontee = 0;
    int CodeOFReel = 0;
    qint16 EtatOF = 0;
    qint16 ChargeMachine = 0;
    int ValeurOFD = 0;
    int CadenceBrute = 0;
    int CoeffCadence = 1;
    bool OFLancement = false;

    // Kept by the server, not sent.
    bool Ouvert = true;
    QList<int> Groupes;
    int CategorieCadence = Inconnue;

    TInfoLigneKTR* sousLigne() const { return m_sousLigne.get(); }
    TInfoLigneKTR* parent() const { return m_parent; }
    bool estSousLigne() const { return m_parent != nullptr; }
    // The sub-line travels with its line once it carries an OF.
    bool sousLigneActive() const { return m_sousLigne && m_sousLigne->CodeOF > 0; }
    void ajouteGroupe(int groupe);

    QString NomPosteAutomate() const override { return QStringLiteral("%1-%2").arg(NPoste).arg(NomPoste); }
    int TailleDonnees() const override { return sousLigneActive() ? 2 * kTailleUsine : kTailleUsine; }
    QByteArray serialise() const override;
    void deserialise(const QByteArray& donnees) override;

    int sousLigneNumero() const { return estSousLigne() ? 1 : 0; }
    // A sub-line sits on its line's number.
    int numeroLigne() const { return estSousLigne() ? m_parent->PosteAutomate : PosteAutomate; }
    int base() const override { return BaseLigneUsine(numeroLigne(), sousLigneNumero()); }
    int messageOF() const override { return numeroLigne() * 10 + sousLigneNumero() - 2; }
    int messageNom() const override { return PosteAutomate * 10 - 5; }

    // Under-rate when the actual output is at most the theoretical one less the
    // threshold; only for states 4000 to 4999. True when the category changed.
    bool metAJourCategorieCadence(TDateTime maintenant);
    // 5 for the lines of terminals 1001 to 1015, else the workshop.
    int ClasseAtelier() const { return NumTerminal >= 1001 && NumTerminal <= 1015 ? 5 : Atelier; }

private:
    void ecritExtension(QByteArray& tampon, qsizetype debut) const;
    void litExtension(const QByteArray& donnees, qsizetype debut);

    TInfoLigneKTR* m_parent;
    std::unique_ptr<TInfoLigneKTR> m_sousLigne;
};

}  // namespace velt::scenarios
