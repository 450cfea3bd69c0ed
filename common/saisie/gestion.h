#pragma once

#include "saisie/etatgestion.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

#include "db/dataset.h"

namespace velt::db {
class ErreurBase;
}  // namespace velt::db

namespace velt::saisie {

// What the bar shows and asks. The windows give message boxes; tests record.
class InterfaceGestion {
public:
    virtual ~InterfaceGestion() = default;
    virtual void avertissement(const QString& texte) = 0;
    // What went as asked (a creation done): a warning box where nothing better is offered.
    virtual void information(const QString& texte) { avertissement(texte); }
    // Yes / No.
    virtual bool question(const QString& texte) = 0;
    virtual void bip() {}
    virtual void attente(bool /*debut*/) {}
    // A refusal said with a beep; false, for the caller to answer.
    bool refuse(const QString& texte)
    {
        bip();
        avertissement(texte);
        return false;
    }
};

// The navigator of a data window: the state of its main dataset, which of the
// twelve actions are possible, and the actions themselves with their "before"
// events (which may refuse), their "after" events and the error dialogs. Every
// path to an action (button, menu, key, typing in a field, the grid) goes
// through here, so a right withdrawn is withdrawn everywhere.
class TDBGestion2 : public QObject {
    Q_OBJECT
public:
    explicit TDBGestion2(InterfaceGestion& interface, QObject* parent = nullptr);
    ~TDBGestion2() override;

    void setDataSet(db::DataSet* dataset);
    db::DataSet* DataSet() const { return m_dataset; }

    TTypeEtat Etat() const { return m_etat; }
    TTypeEtat DernierEtat() const { return m_dernierEtat; }
    Boutons boutonsActifs() const { return m_actifs; }
    Boutons boutonsVisibles() const { return BoutonsVisibles(m_touches); }
    bool actif(Bouton b) const { return contient(m_actifs, b); }

    // Properties of the bar.
    bool LectureSeule() const { return m_lectureSeule; }
    void setLectureSeule(bool v);
    bool AjoutPossible() const { return m_actions.testFlag(TActionPossible::apAjout); }
    void setAjoutPossible(bool v);
    bool ModifPossible() const { return m_actions.testFlag(TActionPossible::apModification); }
    void setModifPossible(bool v);
    bool SupprPossible() const { return m_actions.testFlag(TActionPossible::apSuppression); }
    void setSupprPossible(bool v);
    bool DuplicationPossible() const { return m_touches.testFlag(TToucheVisible::tvDuplication); }
    void setDuplicationPossible(bool v);
    TTouchesVisibles TouchesVisibles() const { return m_touches; }
    void setTouchesVisibles(TTouchesVisibles t);
    TActionsPossibles ActionsPossibles() const { return effectives(); }
    // The user's rights, on top of what the window allows.
    void setDroits(bool ajout, bool modification, bool suppression);
    bool TousGriserSiModif() const { return m_tousGriser; }
    void setTousGriserSiModif(bool v);
    bool ModifAuto() const { return m_modifAuto; }
    void setModifAuto(bool v) { m_modifAuto = v; }
    bool RaffraichirApresPost() const { return m_rafraichirApresPost; }
    void setRaffraichirApresPost(bool v) { m_rafraichirApresPost = v; }
    bool CleRecherche() const { return m_cleRecherche; }
    void setCleRecherche(bool v) { m_cleRecherche = v; }
    bool RepeterPost() const { return m_repeterPost; }
    void setRepeterPost(bool v) { m_repeterPost = v; }
    bool Vue() const { return m_vue; }
    void setVue(bool v) { m_vue = v; }
    bool PasGestion() const { return m_pasGestion; }
    void setPasGestion(bool v);
    // Asks before deleting (the keyboard's Delete and the button alike).
    bool ConfirmerSuppression() const { return m_confirmerSuppression; }
    void setConfirmerSuppression(bool v) { m_confirmerSuppression = v; }
    qint64 CleAAfficher() const { return m_cleAAfficher; }
    void setCleAAfficher(qint64 v) { m_cleAAfficher = v; }
    QString NomCleAAfficher() const { return m_nomCleAAfficher; }
    void setNomCleAAfficher(const QString& v) { m_nomCleAAfficher = v; }
    bool DuplicationEnCours() const { return m_duplication; }
    TErreur DerniereErreur() const { return m_derniereErreur; }
    TDerniereAction DerniereAction() const { return m_derniereAction; }

    // The field titles used in messages (database column name → what the user
    // sees); the dataset's titles otherwise.
    QString titreChamp(const QString& nom) const;

    // Replaces the standard error dialog: returns true to retry.
    std::function<bool(const db::ErreurBase&, TErreur)> SurMessageErreur;

    // The state recomputed from the dataset (and the buttons with it).
    void SetEtat(TTypeEtat etat);
    // Runs the action of a button; false when it was not possible or refused.
    bool execute(Bouton b);
    bool Premier();
    bool Precedent();
    bool Suivant();
    bool Dernier();
    bool Ajouter();
    bool Dupliquer();
    // `parBouton` false: the user began typing in a field (the ModifAuto rule).
    bool Modifier(bool parBouton = true);
    bool Supprimer();
    bool Valider();
    bool Annuler();
    bool Rafraichir();
    bool Rechercher();
    // Moves to a record; an edit in progress is validated first (false when that
    // failed, and the record stays where it was).
    bool vaA(int ligne);
    // Finds a record by a key; with NomCleAAfficher, a record outside the
    // window's filter is brought into view.
    bool LocateCle(const QString& champ, const QVariant& valeur);
    // A value typed by the user, through the modify rules; false (and a message)
    // when refused or when the text does not fit the field.
    bool saisit(int champ, const QVariant& valeur);
    bool saisitTexte(int champ, const QString& texte);

Q_SIGNALS:
    void AvantClickAjout(bool& accepte);
    void AvantAjout(bool& accepte);
    void AvantModif(bool& accepte);
    void AvantModifOuAjout(bool& accepte);
    void AvantValidation(bool& accepte);
    void AvantSuppression(bool& accepte);
    void AvantAnnulation(bool& accepte);
    void AvantRaffraichir(bool testFiltre, bool& accepte);
    void AvantLocate(const QVariant& cle);
    void AvantMAJ(velt::saisie::TTypeAppliquer type);
    void ApresMAJ(velt::saisie::TTypeAppliquer type);
    void MemoChampsDuplication();
    void RestaureChampsDuplication();
    void SurRepeterPost();
    void SurLectureSeule(bool lectureSeule);
    void PeutRechercherSurChamp(const QString& champ, bool& permis);
    void ApresErreur(velt::saisie::TErreur type);
    void OnClickPremier();
    void OnClickPrecedent();
    void OnClickSuivant();
    void OnClickDernier();
    void OnClickAjouter();
    void OnClickDupliquer();
    void OnClickModifier();
    void OnClickSupprimer();
    void OnClickValider();
    void OnClickAnnuler();
    void OnClickRaffaichir();
    void OnClickRechercher();
    void OnChangeEtat(velt::saisie::TTypeEtat etat);
    void OnChangeElement();

private:
    bool accepte(void (TDBGestion2::*signal)(bool&));
    // Runs an action; an error on the way is reported, never thrown to the
    // window's event loop.
    bool protege(TErreur type, const std::function<bool()>& action);
    void signale(TErreur type, const QString& texte);
    QString retireConditionCle(const QString& sql) const;
    bool faitPremier();
    bool faitPrecedent();
    bool faitSuivant();
    bool faitDernier();
    bool faitAjouter();
    bool faitDupliquer();
    bool faitModifier(bool parBouton);
    bool faitSupprimer();
    bool faitValider();
    bool faitAnnuler();
    bool faitRafraichir();
    bool faitLocateCle(const QString& champ, const QVariant& valeur);
    bool faitVaA(int ligne);
    bool faitSaisit(int champ, const QVariant& valeur);
    bool faitSaisitTexte(int champ, const QString& texte);
    TActionsPossibles effectives() const;
    void recalcule();
    void suitDataset();
    TTypeEtat etatDuDataset() const;
    // Runs a database write, offering a retry on error. False when it failed.
    bool avecReprise(TErreur type, const std::function<void()>& ecriture);
    bool insere(bool duplication);
    void rafraichitGardant();

    InterfaceGestion& m_interface;
    QPointer<db::DataSet> m_dataset;
    TTypeEtat m_etat = TTypeEtat::teGrise;
    TTypeEtat m_dernierEtat = TTypeEtat::teGrise;
    Boutons m_actifs;
    bool m_lectureSeule = false;
    TActionsPossibles m_actions =
        TActionPossible::apAjout | TActionPossible::apModification | TActionPossible::apSuppression;
    TTouchesVisibles m_touches = TTouchesVisibles::fromInt(kTouchesParDefaut);
    bool m_droitAjout = true;
    bool m_droitModif = true;
    bool m_droitSuppr = true;
    bool m_tousGriser = true;
    bool m_modifAuto = true;
    bool m_rafraichirApresPost = true;
    bool m_cleRecherche = false;
    bool m_repeterPost = false;
    bool m_vue = false;
    bool m_pasGestion = false;
    bool m_confirmerSuppression = true;
    bool m_duplication = false;
    bool m_enAction = false;
    qint64 m_cleAAfficher = -1;
    QString m_nomCleAAfficher;
    QString m_conditionCle;  // the "(((KEY=n))) OR (...)" prefix added by LocateCle
    TErreur m_derniereErreur = TErreur::teAucune;
    TDerniereAction m_derniereAction = TDerniereAction::daAucune;
    QVariantList m_memoDuplication;
};

// The condition of a statement's WHERE (up to ORDER BY or the end), and the
// statement with another condition in its place.
QString conditionWhere(const QString& sql);
QString remplaceConditionWhere(const QString& sql, const QString& condition);

// Texts of the bar's refusals.
QString MessageSansDroitAjout();
QString MessageSansDroitModif();
QString MessageModifParBouton();
QString MessageConfirmationSuppression();

}  // namespace velt::saisie
