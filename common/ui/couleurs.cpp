/*
 * Converts between stored colour integers and QColor, and runs the colour dialog around those
 * conversions. ChoisirCouleur loads the custom colours from the settings into the dialog's shared
 * table, lets the user choose, then writes the table back. That table belongs to QColorDialog and
 * lasts for the whole process, so slots absent from the setting keep their earlier colour.
 */
#include "couleurs.h"

#include "settings/parametres.h"

#include <QColorDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QStringList>

namespace velt {

namespace {

// The system colours the programs use, by their index in the platform's table.
QColor couleurSysteme(int index)
{
    const QPalette p = QGuiApplication::palette();
    switch (index) {
        case 5:  // window background
            return p.color(QPalette::Base);
        case 8:  // window text
            return p.color(QPalette::Text);
        case 13:  // highlight
            return p.color(QPalette::Highlight);
        case 14:  // highlighted text
            return p.color(QPalette::HighlightedText);
        case 15:  // button face
            return p.color(QPalette::Button);
        case 18:  // button text
            return p.color(QPalette::ButtonText);
        default:
            return p.color(QPalette::Window);
    }
}

}  // namespace

QColor versQColor(qint32 couleur)
{
    // Works unsigned, since a system colour is negative as a qint32. For 0xFF000005 the high byte
    // is 0xFF and the index 5, which gives the palette's Base colour.
    const auto v = static_cast<quint32>(couleur);
    if ((v >> 24) == 0xFF) {
        return couleurSysteme(static_cast<int>(v & 0xFF));
    }
    // Red is the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>((v >> 16) & 0xFF));
}

qint32 depuisQColor(const QColor& couleur)
{
    // The alpha is dropped and a system colour does not get its index back: it returns as the
    // plain colour it had at that moment.
    const auto v = static_cast<quint32>(couleur.red()) | (static_cast<quint32>(couleur.green()) << 8) |
                   (static_cast<quint32>(couleur.blue()) << 16);
    return static_cast<qint32>(v);
}

bool ChoisirCouleur(TParametres& parametres, QWidget* parent, qint32& couleur)
{
    // "CustomColor" lists the 16 custom colours one per line: a letter, "=" and six
    // hexadecimal digits (BBGGRR).
    const QStringList lignes =
        parametres.LitChaine(QString(), QStringLiteral("CustomColor"), QString()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& ligne : lignes) {
        const auto egal = ligne.indexOf(u'=');
        // A line without "=" or without a letter before it is skipped; the other lines still load.
        if (egal <= 0 || ligne.left(egal).trimmed().isEmpty()) {
            continue;
        }
        bool ok = false;
        // The slot comes from the first letter in either case: A is 0, P is 15. Values outside the
        // table are rejected below, before it is touched.
        const int index = ligne.left(egal).trimmed().front().toUpper().unicode() - u'A';
        const qint32 valeur = static_cast<qint32>(ligne.mid(egal + 1).trimmed().toUInt(&ok, 16));
        if (ok && index >= 0 && index < QColorDialog::customCount()) {
            QColorDialog::setCustomColor(index, versQColor(valeur));
        }
    }
    const QColor choisie = QColorDialog::getColor(versQColor(couleur), parent);
    // An invalid colour means the dialog was cancelled: the caller's colour and the setting stay
    // as they were.
    if (!choisie.isValid()) {
        return false;
    }
    couleur = depuisQColor(choisie);
    QStringList sortie;
    for (int i = 0; i < QColorDialog::customCount(); ++i) {
        // Six padded digits with blue first: pure red in slot 0 is saved as "A=0000FF" once the
        // text is put in capitals.
        sortie << QStringLiteral("%1=%2")
                      .arg(QChar(u'A' + i))
                      .arg(static_cast<quint32>(depuisQColor(QColorDialog::customColor(i))), 6, 16, QLatin1Char('0'));
    }
    parametres.EcritChaine(QString(), QStringLiteral("CustomColor"), sortie.join(u'\n').toUpper());
    return true;
}

}  // namespace velt
