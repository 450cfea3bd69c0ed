#pragma once

#include <QColor>
#include <QtGlobal>

class QWidget;

namespace velt {

class TParametres;

// Colours are stored and transmitted as 0x00BBGGRR; a high byte 0xFF names a
// system colour (its low byte is the system colour's index).
QColor versQColor(qint32 couleur);
qint32 depuisQColor(const QColor& couleur);

// Opens the colour dialog preset with a colour and the custom colours kept in
// "CustomColor"; true and the chosen colour on OK.
bool ChoisirCouleur(TParametres& parametres, QWidget* parent, qint32& couleur);

}  // namespace velt
