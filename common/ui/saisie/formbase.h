#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace velt {
class Horloge;
class TParametres;
}  // namespace velt

namespace velt::saisie {

class TDBGestion2;
class TDBGridPlus;
class TDroitsFenetres;

// The base of every data window: it remembers its geometry, its splitters and
// its grids' layouts per user, refuses to close while a record is being edited,
// can live inside a host panel of the main window, and is listed among the open
// windows while shown.
class TFormBase : public QWidget {
    Q_OBJECT
public:
    // `nom` is the window's name: its settings section and its rights key.
    TFormBase(TParametres& parametres, const QString& nom, QWidget* parent = nullptr);
    ~TFormBase() override;

    TParametres& parametres() const { return m_parametres; }

    // The font every data window takes when it is created; an empty name (or
    // a size of 0) leaves each window the application's font.
    static void setPoliceGlobale(const QString& nom, int taille);
    // From the settings "PoliceFenetres" and "TaillePoliceFenetres" (section
    // "Init"), when the site or the user set them.
    static void policeGlobaleDepuis(TParametres& parametres);

    bool VerrouillerPosition() const { return m_verrouiller; }
    void setVerrouillerPosition(bool v) { m_verrouiller = v; }
    // Time (ms tick) of the last activation or of the start of an edit.
    quint32 TickOuverture() const { return m_tickOuverture; }
    void setTickOuverture(quint32 tick) { m_tickOuverture = tick; }
    void setHorloge(Horloge* horloge) { m_horloge = horloge; }
    Horloge* horloge() const { return m_horloge; }

    // The navigators whose edits keep the window open, and the grids whose
    // layout is kept.
    void ajouteGestion(TDBGestion2* gestion);
    void ajouteGrille(TDBGridPlus* grille);
    // True while one of the window's navigators is inserting or editing.
    bool enEdition() const;
    // Cancels the edits in progress (a window closed for idleness or by force).
    virtual void annuleEditions();
    // Applies the user's rights to the window's navigators and print buttons
    // (at creation, at each activation, when the rights change); false when
    // the window may not be opened.
    virtual bool appliqueDroits(TDroitsFenetres& droits);

    // The windows shown now, in the order they were opened.
    static QList<TFormBase*> fenetresOuvertes();
    // What the window offers the export: its one query (empty: none), or its
    // queries, at most 10, and their count (by default the one query).
    virtual QString DataSetAExporter() const { return {}; }
    virtual int DataSetsAExporter(QStringList& requetes) const;
    // A panel of the main window that hosts the windows opened through
    // OuvreFenetre (none: separate windows).
    static void setPanneauHote(QWidget* panneau);
    static QWidget* panneauHote();
    // Shows the warning of a window that cannot close yet.
    static void FermetureImpossible(TFormBase* fenetre);
    // Creates the window once and keeps it; an embedded window that refuses to
    // close keeps the others from opening. False when it could not be opened.
    template <class T>
    static bool OuvreFenetre(QPointer<T>& variable, const std::function<T*()>& fabrique)
    {
        if (!fermeIntegrees(variable.data())) {
            return false;
        }
        if (variable.isNull()) {
            variable = fabrique();
            if (variable.isNull()) {
                return false;
            }
            integre(variable.data());
        }
        variable->show();
        variable->raise();
        variable->activateWindow();
        return true;
    }

Q_SIGNALS:
    // A database event the data module forwarded to the window.
    void OnIBEventAlert(const QString& evenement);
    // The count of open windows changed (+1 or -1).
    void fenetresChangees(int delta, int nombre);
    // The window became the active one.
    void activee();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static bool fermeIntegrees(QWidget* sauf);
    static void integre(TFormBase* fenetre);
    void restaure();

protected:
    // Keeps geometry, splitters and list layouts; also called when the window
    // is hidden, so an embedded window keeps them when the program ends.
    void sauve();

private:
    void marqueOuverture();

    TParametres& m_parametres;
    Horloge* m_horloge = nullptr;
    bool m_verrouiller = false;
    bool m_restauree = false;
    bool m_integree = false;
    QRect m_geometrieVerrouillee;
    quint32 m_tickOuverture = 0;
    QList<QPointer<TDBGestion2>> m_gestions;
    QList<QPointer<TDBGridPlus>> m_grilles;
};

}  // namespace velt::saisie
