#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class QIODevice;

namespace velt::rapports {

// The five fixed-column files of the production-management system.
enum class GenreImport { Composants = 0, ProduitsFinis = 1, OFs = 2, FormulePF = 3, FormuleSF = 4 };

struct DefinitionImport {
    GenreImport genre;
    QString mot;  // shown after "Choix du fichier pour l'importation des "
    QString procedure;
    int longueurMinimum;
};

// The kind's definition; none for a number that is no kind (shown "???").
std::optional<DefinitionImport> DefinitionImportDe(int genre);

// One line of a file cut into its procedure's inputs, from input 2 on (input
// 1 is the check flag), or the line's fault in the user's words.
struct LigneImport {
    enum class Etat { Entrees, Ignoree, Erreur };
    Etat etat = Etat::Entrees;
    QVariantList entrees;
    QString erreur;
    // What a summary lists for the line: the order number as it stands, or
    // the formula's article and component references.
    QString numero;
    QString article;
    QString composant;
};

// Cuts one line (bytes in Windows-1252, without its end), `numero` counting
// from 1 in the file.
LigneImport DecoupeLigne(GenreImport genre, QByteArrayView ligne, int numero);

// A line longer than this is no line of these files (their longest is 173
// characters), and a file of more lines than this no file of theirs.
constexpr qsizetype kLongueurMaxLigne = 4096;
constexpr qint64 kLignesMax = 20000000;

// Reads a file's lines one at a time, forward or from the last, with no more
// in memory than a block and the current line. A line ends with CR LF, CR or
// LF; a last line needs no end.
class LecteurLignes {
public:
    enum class Sens { Avant, Arriere };
    // Reading back needs the file's line count (a forward pass gives it).
    LecteurLignes(QIODevice& fichier, Sens sens, qint64 nbLignes = 0);
    ~LecteurLignes();
    // The next line in the reading's direction, and its number; false at the
    // end. A fault (a NUL byte, a line too long, a read error) is in erreur().
    bool suivante(QByteArray& ligne, qint64& numero);
    QString erreur() const { return m_erreur; }

private:
    bool avant(QByteArray& ligne);
    bool arriere(QByteArray& ligne);
    bool lit(qint64 position, qint64 taille, QByteArray& octets);

    QIODevice& m_fichier;
    Sens m_sens;
    QByteArray m_tampon;
    qint64 m_debutTampon = 0;  // the file position of the buffer's first byte
    qint64 m_fin = 0;          // backward: where the lines not read yet end
    qsizetype m_position = 0;  // forward: the next byte in the buffer
    qint64 m_numero = 0;
    bool m_debut = true;
    bool m_premiereVide = false;
    bool m_fini = false;
    QString m_erreur;
};

// Counts a file's lines (forward); nullopt with `erreur` set on a fault.
std::optional<qint64> CompteLignes(QIODevice& fichier, QString& erreur);

// What a check or an apply pass counted, and the summary the user reads.
class BilanImport {
public:
    explicit BilanImport(GenreImport genre) : m_genre(genre) {}
    // Records a procedure's result for a line; true when the line stays for the apply pass.
    bool enregistre(int resultat, const LigneImport& ligne);
    // The summary; `rienAFaire` says whether the import ends here as done
    // (the information to show is then the summary), else the summary is the
    // question's text after "Appliquer les modifications :\r\n".
    QString resume(bool& rienAFaire) const;

private:
    static void ajouteListe(QString& liste, const QString& texte, int limite, bool distinct);

    GenreImport m_genre;
    int m_nouveaux = 0;
    int m_modifies = 0;
    int m_creables = 0;
    int m_existants = 0;
    int m_nuls = 0, m_sansGamme = 0, m_sansArticle = 0;
    QString m_listeNuls, m_listeSansGamme, m_listeSansArticle;
    int m_articlesInconnus = 0, m_composantsInconnus = 0;
    QString m_listeArticles, m_listeComposants;
};

}  // namespace velt::rapports
