/*
 * Rebuilds a read-only console view from the stored journal lines. For each line, remplit() gets a
 * colour through couleurLigne(), which lets the hook adjust it, then inserts the visible text in
 * that colour and finally scrolls to the end.
 */
#include "memocouleur.h"

#include "console.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace velt::serveur {

TMemoCouleur::TMemoCouleur(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Beyond this limit Qt drops blocks from the top, so the oldest lines go first.
    setMaximumBlockCount(services::ConsoleDebug::kLignesVue + 1);
    QFont police(QStringLiteral("Monospace"));
    police.setStyleHint(QFont::TypeWriter);
    setFont(police);
}

QColor TMemoCouleur::couleurLigne(const QString& ligne) const
{
    const int code = services::ConsoleDebug::codeLigne(ligne);
    QColor couleur = QColor::fromRgb(services::ConsoleDebug::couleur(code));
    // A negative code skips the hook, leaving the default colour.
    if (code >= 0 && OnChangeCouleur) {
        OnChangeCouleur(code, couleur);
    }
    return couleur;
}

void TMemoCouleur::remplit(const std::deque<QString>& lignes)
{
    // Redrawing waits until the whole view is rebuilt.
    setUpdatesEnabled(false);
    clear();
    QTextCursor curseur(document());
    bool premiere = true;
    for (const QString& ligne : lignes) {
        QTextCharFormat format;
        format.setForeground(couleurLigne(ligne));
        // A cleared document already holds one empty block; inserting another before the first
        // line would leave a blank line on top.
        if (!premiere) {
            curseur.insertBlock();
        }
        curseur.insertText(services::ConsoleDebug::texteVisible(ligne), format);
        premiere = false;
    }
    setUpdatesEnabled(true);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace velt::serveur
