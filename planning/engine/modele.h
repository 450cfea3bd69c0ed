#pragma once

#include "of.h"

#include <memory>
#include <string>
#include <vector>

namespace velt::planning {

class TPlanning;

// Production duration of quantity `q` at rate `c` in unit `u` (0 per second,
// 1 per minute, 2 per hour, 3 and above per day).
constexpr Duree kDureeDegeneree = 0.00001;
Duree DureeQuantite(double q, double c, int u);

class TUneLigne {
public:
    virtual ~TUneLigne() = default;
    double Cadence = 1.0;
    std::uint8_t TypeFrequence = 3;
    std::string NomLigne = "X";
    int CodePoste = 0;
    int IndiceLigne = 0;
    bool CadenceSurOF = false;
    TCalendrier Calendrier;
    int Position = 0;

    std::string NomAffiche() const;
    virtual Duree DureeProduction(const TUnOF& of, double quantite) const;
};

// The plant's line: workshop attributes and the tool-change time.
class TUneLigneKTR : public TUneLigne {
public:
    bool SousTraitance = false;
    int CodePosteReel = 0;
    bool Masque = false;
    Duree TempsPreparationLigne = 0;
    std::vector<int> Groupes;
    bool MasqueFiltre = false;
    bool PosteTri = false;
    int CodeAtelier = 0;
    bool PosteManuel = false;
    double CoeffCadenceLigne = 0;
    Duree DureeProduction(const TUnOF& of, double quantite) const override;
};

// The orders of one line (or of the waiting zone), in order.
struct TOFOrdonne {
    int CodeLigne = -1;
    std::vector<TBaseOF*> ofs;
    void trie();
    int index(const TBaseOF* of) const;
};

// Every order of the board, real and copies; owns them and keeps each line's list.
class TListeOF {
public:
    explicit TListeOF(TPlanning& planning) : m_planning(planning) { ListeAttente.CodeLigne = -1; }

    bool EnMiseAJour = false;
    int CompteurCode = 1;
    TOFOrdonne ListeAttente;

    TBaseOF* Ajoute(std::unique_ptr<TBaseOF> of);
    // Off the board, kept by the caller (its internal code with it), and back.
    std::unique_ptr<TBaseOF> Detache(TBaseOF* of);
    TBaseOF* Rattache(std::unique_ptr<TBaseOF> of);
    // The one way onto a line (code >= 0) or into the waiting zone (code < 0).
    void Place(TBaseOF* of, int codeLigne);
    void Retire(TBaseOF* of);
    int TriAttente() const { return m_triAttente; }
    void setTriAttente(int tri);
    void trieAttente();

    TOFOrdonne* liste(int codeLigne);
    void ajouteListe(int codeLigne, int position);
    void retireListe(int codeLigne);

    int NbOF(int codeLigne);
    TBaseOF* OFIndex(int codeLigne, int index);
    int IndexOF(const TBaseOF* of);
    TBaseOF* Precedent(const TBaseOF* of);
    TBaseOF* Suivant(const TBaseOF* of);
    Instant DebutLigne(int codeLigne);
    Instant FinLigne(int codeLigne);
    int NbSousLignes(int codeLigne);
    TUnOF* ParCle(int cle);
    TUnOF* ParNumero(const std::string& numero);
    TBaseOF* ParCode(int code);
    std::size_t NbTotal() const { return m_tous.size(); }
    TBaseOF* Total(std::size_t index) const { return m_tous[index].get(); }

private:
    void retireCopies(TUnOF* reel);
    void quitteListe(TBaseOF* of);

    TPlanning& m_planning;
    int m_triAttente = 0;
    std::vector<std::unique_ptr<TBaseOF>> m_tous;
    std::vector<std::unique_ptr<TOFOrdonne>> m_listes;  // in line order
};

// The journal of moves, by group, for undo. A split also changes quantities,
// makes orders and takes them off the board: those are undone with the moves.
class TMemoPositions {
public:
    enum class Genre : std::uint8_t { Deplacement, Quantite, Creation, Suppression };
    struct Entree {
        int CodeInterne = 0;
        int LigneAvant = -1;
        int LigneApres = -1;
        Instant DebutAvant = 0;
        int Groupe = 0;
        Genre genre = Genre::Deplacement;
        double QuantiteAvant = 0;
        std::unique_ptr<TBaseOF> retire;  // Suppression: the order itself, until undone
    };
    int Groupe = 0;
    bool Actif = false;

    // Groups nest: what an operation does inside another one is undone with it.
    void debutGroupe();
    void finGroupe();
    void enregistre(int codeInterne, int avant, int apres, Instant debutAvant);
    void enregistreQuantite(int codeInterne, double avant);
    void enregistreCreation(int codeInterne);
    void enregistreSuppression(std::unique_ptr<TBaseOF> of, Instant debutAvant);
    bool vide() const { return m_entrees.empty(); }
    std::string Description(TPlanning& planning) const;
    bool Depile(int groupe, Entree& entree);
    void JetteGroupe(int groupe);
    const std::vector<Entree>& entrees() const { return m_entrees; }

private:
    std::vector<Entree> m_entrees;
    int m_profondeur = 0;
};

}  // namespace velt::planning
