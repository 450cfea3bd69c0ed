#pragma once

#include "miseenpage.h"

#include <QDialog>
#include <QPageLayout>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QAction;

namespace velt::rapports {

// The pages a preview shows, made one at a time while it is open.
class SourcePages {
public:
    virtual ~SourcePages() = default;
    // Makes one more page; false once there is none left to make.
    virtual bool genereSuivante() = 0;
    virtual bool finie() const = 0;
    virtual int nbPages() const = 0;
    virtual QPageLayout miseEnPage() const = 0;  // size and orientation, no margins
    // Draws page `index` (from 0) into `cible`, in device units.
    virtual void dessine(QPainter& p, int index, const QRectF& cible) = 0;
};

// A report's pages: laid out one at a time, kept as what they draw.
class SourceRapport : public SourcePages {
public:
    // Owns the rows and the template the layout reads.
    SourceRapport(std::unique_ptr<ModeleRapport> modele, std::unique_ptr<DonneesRapport> donnees,
                  const Environnement& environnement);
    ~SourceRapport() override;
    bool genereSuivante() override;
    bool finie() const override { return m_finie; }
    int nbPages() const override { return static_cast<int>(m_pages.size()); }
    QPageLayout miseEnPage() const override;
    void dessine(QPainter& p, int index, const QRectF& cible) override;

private:
    std::unique_ptr<ModeleRapport> m_modele;
    std::unique_ptr<DonneesRapport> m_donnees;
    std::unique_ptr<MiseEnPage> m_mise;
    std::vector<PageRapport> m_pages;
    bool m_finie = false;
};

// Draws every page of a finished source to a printer or a PDF.
int ImprimeSource(SourcePages& source, QPrinter& imprimante);

class PageApercu;

// The preview: the pages as soon as the first is made, page navigation, zoom,
// printing once the report is complete, and saving as PDF. Maximized on a
// screen; closing it cancels a report still being made.
class TFormApercu : public QWidget {
    Q_OBJECT
public:
    TFormApercu(std::unique_ptr<SourcePages> source, const QString& titre, QWidget* parent = nullptr);
    ~TFormApercu() override;

    SourcePages& source() const { return *m_source; }
    int pageCourante() const { return m_page; }  // from 0
    void montrePage(int index);
    double zoom() const { return m_zoom; }  // percent
    void setZoom(double pourcent);          // 10 to 500
    void zoomPage();
    void zoomLargeur();
    // Makes pages until the source is finished (a test's way of waiting).
    void termine();
    bool enregistrePdf(const QString& chemin);
    QString libelleFormat() const;
    QAction* action(const QString& nom) const;
    // Shown over the whole screen it opens on (maximized where a window
    // manager is, the same size where none is).
    void montre();
    // Prints on this printer (a name, or a file ending in ".pdf") rather than the default one.
    void setImprimante(const QString& nom);
    QSpinBox* copies() const { return m_copies; }
    // An error while a page was made: said once, the preview closes.
    std::function<void(const QString&)> surErreur;

Q_SIGNALS:
    void pageAjoutee(int nombre);
    void generationFinie();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void genere();
    void ajuste();
    void actualise();
    void imprime();
    void configureImprimante();
    void enregistre();

    std::unique_ptr<SourcePages> m_source;
    QString m_titre;
    QTimer m_generation;
    PageApercu* m_vue = nullptr;
    QScrollArea* m_defilement = nullptr;
    QSpinBox* m_numero = nullptr;
    QSpinBox* m_niveau = nullptr;
    QSpinBox* m_copies = nullptr;
    QLabel* m_format = nullptr;
    std::unique_ptr<QPrinter> m_imprimante;
    QHash<QString, QAction*> m_actions;
    int m_page = 0;
    double m_zoom = 100;
    enum class Ajustement { Page, Largeur, Libre } m_ajustement = Ajustement::Page;
    bool m_enErreur = false;
    bool m_imprimanteReglee = false;  // the user set the printer up: its page is kept
};

// The printout's preparation ("Rapport"): says what is being made, with its
// cancel button, while the pages of a print are made; a preview opens as
// soon as its first page is ready.
class TFormPreparationRapport : public QDialog {
    Q_OBJECT
public:
    enum class Sortie { Apercu, Impression };
    TFormPreparationRapport(Sortie sortie, QWidget* parent = nullptr);

    // Runs the preparation: the callback fills the source (false refuses);
    // then the preview, or the print on `imprimante`. Accepted when done.
    int prepare(const std::function<std::unique_ptr<SourcePages>()>& remplit, const QString& titre,
                QPrinter* imprimante = nullptr);
    QLabel* message() const { return m_message; }
    TFormApercu* apercu() const { return m_apercu; }
    bool annule() const { return m_annule; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void annuler();

    Sortie m_sortie;
    QLabel* m_message = nullptr;
    class QPushButton* m_bouton = nullptr;
    QPointer<TFormApercu> m_apercu;
    bool m_annule = false;
};

}  // namespace velt::rapports
