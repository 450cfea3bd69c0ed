/*
 * Draws and drives a pop-up date and time picker: a read-only field opens a frame that holds a
 * month grid, a clock with draggable hands and the step buttons. The grid and the clock hold the
 * date and the time being edited, and their change signals keep the panel's two labels current.
 * When the panel closes, its answer goes to the pop-up, which queues it once to the field, 0.0
 * standing for a cancel. The field alone keeps the accepted value, so a cancelled edit leaves it
 * as it was. Dates cross these classes as a double counted in days, 0 or less meaning undefined.
 */
#include "dateheurewidgets.h"

#include "core/dates.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include <cmath>

namespace velt::calendriers {

namespace {

// Scales a rectangle of the 298 x 140 design to pixels, position and size rounded separately. At
// 1.5, (4, 20, 148, 96) becomes (6, 30, 222, 144).
QRect Echelle(double e, int x, int y, int l, int h)
{
    return {qRound(x * e), qRound(y * e), qRound(l * e), qRound(h * e)};
}

}  // namespace

// ---------------------------------------------------------------- month grid

TMonCalendrier::TMonCalendrier(QWidget* parent) : QWidget(parent)
{
    // Focus by click or Tab: without it keyPressEvent would get no arrow keys.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
}

// Sets the date whatever ReadOnly says; an invalid date is ignored. OnChange goes out on a real
// change alone, so setting the same date again is silent.
void TMonCalendrier::setCalendarDate(const QDate& date)
{
    if (!date.isValid()) {
        return;
    }
    // Read before m_date is overwritten, as the comparison below needs the date held until now.
    const QDate avant = CalendarDate();
    m_date = date;
    m_dateFixee = true;
    if (date != avant) {
        update();
        Q_EMIT OnChange();
    }
}

// The way in for the grid's own mouse and keys: ReadOnly is tested here and not in
// setCalendarDate, so code can still move the date of a read-only grid.
void TMonCalendrier::change(const QDate& date)
{
    if (!ReadOnly) {
        setCalendarDate(date);
    }
}

// Seven columns by seven rows, the day names and six weeks; one pixel is kept back for the closing
// border line. At 148 x 96 a cell is 21 x 13.57.
QSizeF TMonCalendrier::cellule() const { return {(width() - 1) / 7.0, (height() - 1) / 7.0}; }

// The position is multiplied out in fractions and rounded last, so the error doesn't add up across
// the grid: with cells 13.57 high, row 1 starts at 14 and row 6 at 81.
QRect TMonCalendrier::rectCellule(int colonne, int rangee) const
{
    const QSizeF c = cellule();
    return QRectF(colonne * c.width(), rangee * c.height(), c.width(), c.height()).toRect();
}

// The cell under a point as (column, row), or (-1, -1) outside the grid. At 148 px wide, x = 147
// gives column 7, so the last border pixel counts as outside.
QPoint TMonCalendrier::celluleSous(const QPoint& point) const
{
    const QSizeF c = cellule();
    const int colonne = static_cast<int>(point.x() / c.width());
    const int rangee = static_cast<int>(point.y() / c.height());
    // The casts truncate towards zero, so a point just left of or above the grid would pass for
    // column or row 0 without the tests on the sign.
    if (point.x() < 0 || point.y() < 0 || colonne > 6 || rangee > 6) {
        return {-1, -1};
    }
    return {colonne, rangee};
}

QString TMonCalendrier::texteCellule(int colonne, int rangee) const
{
    if (rangee == 0) {
        const int jour = JourColonne(colonne, StartOfWeek);
        // JourColonne counts Sunday as 0, QLocale counts Monday 1 to Sunday 7: only Sunday needs
        // converting.
        return QLocale(QLocale::French).dayName(jour == 0 ? 7 : jour, QLocale::ShortFormat);
    }
    return QString::number(DateCellule(Year(), Month(), StartOfWeek, rangee, colonne).day());
}

// The order of the tests sets the priority: today, then weekend, then neighbouring month. A Sunday
// of the next month is thus painted in WeekendColor, not in AutreMoisColor.
QColor TMonCalendrier::couleurTexte(int colonne, int rangee) const
{
    const bool weekend = Weekends.contains(JourColonne(colonne, StartOfWeek));
    if (rangee == 0) {
        return weekend ? WeekendColor : palette().color(QPalette::WindowText);
    }
    const QDate d = DateCellule(Year(), Month(), StartOfWeek, rangee, colonne);
    if (d == aujourdhui()) {
        return Qt::blue;
    }
    if (weekend) {
        return WeekendColor;
    }
    return d.month() == Month() ? palette().color(QPalette::WindowText) : AutreMoisColor;
}

void TMonCalendrier::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QFont f = font();
    // Text takes 60 % of the cell's height, but at least 8 px: a 13.57 px cell gives 8.
    f.setPixelSize(std::max(8, static_cast<int>(cellule().height() * 0.6)));
    p.setFont(f);
    p.fillRect(QRect(0, 0, width(), rectCellule(0, 1).top()), palette().color(QPalette::Button));
    // As (column, row), the same order as the QPoint built in the loop.
    const QPoint choisie = CelluleDate(Year(), Month(), StartOfWeek, CalendarDate());
    for (int rangee = 0; rangee < 7; ++rangee) {
        for (int colonne = 0; colonne < 7; ++colonne) {
            const QRect r = rectCellule(colonne, rangee);
            if (rangee > 0 && QPoint(colonne, rangee) == choisie) {
                p.fillRect(r, palette().color(QPalette::Highlight));
                p.setPen(palette().color(QPalette::HighlightedText));
            } else {
                p.setPen(couleurTexte(colonne, rangee));
            }
            p.drawText(r, Qt::AlignCenter, texteCellule(colonne, rangee));
        }
    }
    // The grid lines come after the cells, whose fills would otherwise cover them.
    p.setPen(palette().color(QPalette::Mid));
    for (int i = 1; i < 7; ++i) {
        // The diagonal cell (i, i) gives both the left edge of column i and the top of row i, so
        // one loop draws both sets of lines.
        const QRect r = rectCellule(i, i);
        p.drawLine(r.left(), 0, r.left(), height() - 1);
        p.drawLine(0, r.top(), width() - 1, r.top());
    }
    p.drawRect(0, 0, width() - 1, height() - 1);
}

void TMonCalendrier::mousePressEvent(QMouseEvent* event)
{
    setFocus();
    const QPoint c = celluleSous(event->position().toPoint());
    // Row 0 is the day names and -1 is outside the grid; neither holds a date.
    if (c.y() >= 1) {
        change(DateCellule(Year(), Month(), StartOfWeek, c.y(), c.x()));
    }
}

// Selects nothing itself: Qt delivers the first click as an ordinary press, so mousePressEvent has
// already chosen the date that valide confirms.
void TMonCalendrier::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (celluleSous(event->position().toPoint()).y() >= 1) {
        Q_EMIT valide();
    }
}

void TMonCalendrier::keyPressEvent(QKeyEvent* event)
{
    const bool pave = (event->modifiers() & Qt::KeypadModifier) != 0;
    // Column of the current date, which Home and End use to reach the ends of its week: from
    // column 2, Home goes back 2 days and End forward 4.
    const QPoint c = CelluleDate(Year(), Month(), StartOfWeek, CalendarDate());
    switch (event->key()) {
        case Qt::Key_Left:
            return change(CalendarDate().addDays(-1));
        case Qt::Key_Right:
            return change(CalendarDate().addDays(1));
        case Qt::Key_Up:
            return change(CalendarDate().addDays(-7));
        case Qt::Key_Down:
            return change(CalendarDate().addDays(7));
        case Qt::Key_Home:
            return change(CalendarDate().addDays(-c.x()));
        case Qt::Key_End:
            return change(CalendarDate().addDays(6 - c.x()));
        case Qt::Key_T:
            return change(aujourdhui());
        case Qt::Key_Return:
        case Qt::Key_Enter:
            Q_EMIT valide();
            return;
        case Qt::Key_Escape:
            Q_EMIT annule();
            return;
        default:
            break;
    }
    // Plus and minus count on the numeric keypad only; those of the main keyboard fall through to
    // ignore().
    if (pave && event->key() == Qt::Key_Minus) {
        return change(CalendarDate().addDays(-1));
    }
    if (pave && event->key() == Qt::Key_Plus) {
        return change(CalendarDate().addDays(1));
    }
    // An ignored key goes up to the parent: this is how Page Up and Page Down, pressed in the
    // grid, reach the panel's keyPressEvent.
    event->ignore();
}

// ---------------------------------------------------------------- clock

TMonHorloge::TMonHorloge(QWidget* parent) : QWidget(parent) {}

// Out-of-range hours are brought to the nearest bound, 24 giving 23, with no carry into the day;
// applique handles that carry for drags.
void TMonHorloge::setHeure(int heure)
{
    heure = std::clamp(heure, 0, 23);
    if (heure != m_heure) {
        m_heure = heure;
        update();
        Q_EMIT OnChange();
    }
}

void TMonHorloge::setMinute(int minute)
{
    minute = std::clamp(minute, 0, 59);
    if (minute != m_minute) {
        m_minute = minute;
        update();
        Q_EMIT OnChange();
    }
}

// Sets hour and minute together, so listeners get a single OnChange and no half-changed time, as
// setHeure followed by setMinute would give. An invalid time is ignored.
void TMonHorloge::setHorlogeHeure(const QTime& heure)
{
    if (heure.isValid() && (heure.hour() != m_heure || heure.minute() != m_minute)) {
        m_heure = heure.hour();
        m_minute = heure.minute();
        update();
        Q_EMIT OnChange();
    }
}

// Applies a drag's result. The day change is signalled before the time is stored, so a listener to
// OnChangeJour still reads the old time from the clock.
void TMonHorloge::applique(const HeureJour& h)
{
    if (h.jour != 0) {
        Q_EMIT OnChangeJour(h.jour > 0);
    }
    setHorlogeHeure(QTime(h.heure, h.minute));
}

void TMonHorloge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The dial is the square at the widget's top left, not centred in a longer widget;
    // mousePressEvent and glisse use the same square, and the three must stay in step.
    const double d = std::min(width(), height());
    const QPointF centre(d / 2.0, d / 2.0);
    const double rayon = d / 2.0 - 2.0;
    const double carre = std::max(3.0, 3.0 * d / 101.0);
    for (int m = 0; m < 60; ++m) {
        // Angles run clockwise from 3 o'clock and y grows downwards on screen, so cosine and sine
        // serve as they are, without a sign change.
        const double a = AngleAiguilleMinute(m) * M_PI / 180.0;
        const QPointF point = centre + QPointF(std::cos(a) * rayon, std::sin(a) * rayon);
        if (m % 5 == 0) {
            p.fillRect(QRectF(point.x() - carre / 2, point.y() - carre / 2, carre, carre), QColor(0, 0xFF, 0xFF));
        } else {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawPoint(point);
        }
    }
    p.fillRect(QRectF(centre.x() - carre / 2, centre.y() - carre / 2, carre, carre), QColor(0, 0xFF, 0xFF));

    p.save();
    p.translate(centre);
    // The hand is drawn lying along the x axis, towards 3 o'clock, and the painter turned by its
    // angle; save and restore keep that turn from the next drawing.
    p.rotate(AngleAiguilleHeure(m_heure, m_minute));
    const double lh = LongueurAiguilleHeure(d);
    // Unit of the hands' thickness: 1 px on a 101 px dial.
    const double e = d / 101.0;
    const QPolygonF heure{{0, -3 * e},        {lh * 0.25, -4 * e}, {lh - 6 * e, -2 * e}, {lh, 0}, {lh - 6 * e, 2 * e},
                          {lh * 0.25, 4 * e}, {0, 3 * e}};
    p.setPen(Qt::darkGray);
    p.setBrush(Qt::gray);
    p.drawPolygon(heure);
    p.restore();

    p.save();
    p.translate(centre);
    p.rotate(AngleAiguilleMinute(m_minute));
    const double lm = LongueurAiguilleMinute(d);
    p.setPen(Qt::darkGray);
    p.setBrush(QColor(0xC0, 0xC0, 0xC0));
    p.drawPolygon(QPolygonF{{0, -3 * e}, {lm, 0}, {0, 3 * e}});
    p.restore();
}

void TMonHorloge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // The hand is chosen at the press and kept until the release, so a drag may cross the other
    // hand without switching to it. A press away from both gives Aucune, and moves then do
    // nothing.
    m_saisie = AiguilleSous(event->position(), std::min(width(), height()), m_heure, m_minute);
}

// Turns the pointer's position into a time. Each step starts from the time left by the previous
// one, not from the time at the press, so a day change is signalled at the step that crosses
// midnight.
void TMonHorloge::glisse(const QPointF& point)
{
    const double d = std::min(width(), height());
    const int angle = AnglePointeur(QPointF(d / 2.0, d / 2.0), point);
    if (m_saisie == Aiguille::Minute) {
        applique(GlisseMinute(m_heure, m_minute, angle));
    } else if (m_saisie == Aiguille::Heure) {
        applique(GlisseHeure(m_heure, m_minute, angle));
    }
}

void TMonHorloge::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) != 0) {
        glisse(event->position());
    }
}

void TMonHorloge::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_saisie != Aiguille::Aucune) {
        // The release point is applied before the hand is let go, since the pointer may have moved
        // after the last move event.
        glisse(event->position());
    }
    m_saisie = Aiguille::Aucune;
}

// ---------------------------------------------------------------- panel

TCustomDateHeure::TCustomDateHeure(QWidget* parent, double echelle) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    setFixedSize(qRound(298 * echelle), qRound(140 * echelle));
    m_calendrier = new TMonCalendrier(this);
    m_calendrier->UseCurrentDate = false;
    m_calendrier->setGeometry(Echelle(echelle, 4, 20, 148, 96));
    m_horloge = new TMonHorloge(this);
    m_horloge->setGeometry(Echelle(echelle, 178, 20, 96, 96));

    QFont f = font();
    // Kept as the full size from which majLabels shrinks the text.
    m_taillePolice = qRound(12 * echelle);
    f.setPixelSize(m_taillePolice);
    f.setBold(true);
    const auto label = [&](const QRect& r) {
        auto* l = new QLabel(this);
        l->setGeometry(r);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        l->setPalette(pal);
        // A QLabel has no double-click signal; eventFilter watches for it instead.
        l->installEventFilter(this);
        return l;
    };
    m_labelDate = label(Echelle(echelle, 40, 3, 76, 16));
    m_labelHeure = label(Echelle(echelle, 196, 3, 64, 16));

    // One step button: place in design units, caption, tooltip and action. The tooltip also serves
    // as the key for bouton(), so changing its text changes what callers must look up.
    struct Pas {
        int x;
        const char* texte;
        const char* bulle;
        std::function<void()> action;
    };
    const std::vector<Pas> pas{
        {4, "«", "Année précédante",
         [this] { m_calendrier->setCalendarDate(PasAnnee(m_calendrier->CalendarDate(), -1)); }},
        {22, "‹", "Mois précédant",
         [this] { m_calendrier->setCalendarDate(PasMois(m_calendrier->CalendarDate(), -1)); }},
        {118, "›", "Mois suivant", [this] { m_calendrier->setCalendarDate(PasMois(m_calendrier->CalendarDate(), 1)); }},
        {136, "»", "Année suivante",
         [this] { m_calendrier->setCalendarDate(PasAnnee(m_calendrier->CalendarDate(), 1)); }},
        {160, "«", "Heure précédante", [this] { pasHorloge(PasHeure, -1); }},
        {178, "‹", "Minute précédante", [this] { pasHorloge(PasMinute, -1); }},
        {260, "›", "Minute suivante", [this] { pasHorloge(PasMinute, 1); }},
        {278, "»", "Heure suivante", [this] { pasHorloge(PasHeure, 1); }},
    };
    for (const Pas& p : pas) {
        auto* b = new QToolButton(this);
        b->setText(QString::fromUtf8(p.texte));
        b->setToolTip(QString::fromUtf8(p.bulle));
        b->setGeometry(Echelle(echelle, p.x, 3, 16, 16));
        // A button held down repeats its click, every 50 ms once repeating, so long steps need no
        // repeated clicking.
        b->setAutoRepeat(true);
        b->setAutoRepeatInterval(50);
        // The keyboard focus stays on the grid, whose arrow keys go on working after a click here.
        b->setFocusPolicy(Qt::NoFocus);
        // The connection keeps its own copy of the action, so the local table may vanish when the
        // constructor ends.
        connect(b, &QToolButton::clicked, this, p.action);
        m_pas << b;
    }

    const auto commande = [&](int x, const QString& texte) {
        auto* b = new QPushButton(texte, this);
        b->setGeometry(Echelle(echelle, x, 118, 98, 20));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_maintenant = commande(2, QStringLiteral("Maintenant"));
    m_valider = commande(100, QStringLiteral("Valider"));
    m_annuler = commande(198, QStringLiteral("Annuler"));
    // Sets the current time without closing the panel, then hands the keyboard back to the grid.
    connect(m_maintenant, &QPushButton::clicked, this, [this] {
        maintenant();
        m_calendrier->setFocus();
    });
    connect(m_valider, &QPushButton::clicked, this, [this] { Q_EMIT OnFermer(true, Date()); });
    // A cancel carries the edited date too: the receiver must go by the flag, not by the value.
    connect(m_annuler, &QPushButton::clicked, this, [this] { Q_EMIT OnFermer(false, Date()); });
    connect(m_calendrier, &TMonCalendrier::valide, this, [this] { Q_EMIT OnFermer(true, Date()); });
    connect(m_calendrier, &TMonCalendrier::annule, this, [this] { Q_EMIT OnFermer(false, Date()); });
    connect(m_calendrier, &TMonCalendrier::OnChange, this, &TCustomDateHeure::majLabels);
    connect(m_horloge, &TMonHorloge::OnChange, this, &TCustomDateHeure::majLabels);
    connect(m_horloge, &TMonHorloge::OnChangeJour, this, [this](bool suivant) { jour(suivant ? 1 : -1); });
    // The signals have not fired yet, so the labels are filled once by hand.
    majLabels();
}

// Finds a step button by its exact tooltip; nullptr when none matches.
QToolButton* TCustomDateHeure::bouton(const QString& bulle) const
{
    for (QToolButton* b : m_pas) {
        if (b->toolTip() == bulle) {
            return b;
        }
    }
    return nullptr;
}

// Steps the clock and carries into the calendar: when PasMinute turns 23:59 into 00:00 with jour
// at 1, the date moves on one day. Both step functions share this signature, so one method serves
// four buttons.
void TCustomDateHeure::pasHorloge(HeureJour (*pas)(int, int, int), int sens)
{
    const HeureJour h = pas(m_horloge->Heure(), m_horloge->Minute(), sens);
    jour(h.jour);
    m_horloge->setHorlogeHeure(QTime(h.heure, h.minute));
}

void TCustomDateHeure::jour(int sens)
{
    if (sens != 0) {
        m_calendrier->setCalendarDate(m_calendrier->CalendarDate().addDays(sens));
    }
}

double TCustomDateHeure::Date() const
{
    return versDateTime(QDateTime(m_calendrier->CalendarDate(), m_horloge->HorlogeHeure()));
}

// Loads a value to edit: 0 or less opens on today at 00:00. Seconds are dropped, as the clock
// holds hours and minutes.
void TCustomDateHeure::setDate(double dateHeure)
{
    const QDateTime instant =
        dateHeure <= 0 ? QDateTime(horlogeMurale().date(), QTime(0, 0)) : depuisDateTime(dateHeure);
    m_calendrier->setCalendarDate(instant.date());
    m_horloge->setHorlogeHeure(QTime(instant.time().hour(), instant.time().minute()));
    // The setters stay silent when nothing changes, so the labels are refreshed here in any case.
    majLabels();
}

void TCustomDateHeure::maintenant()
{
    const QDateTime m = horlogeMurale();
    m_calendrier->setCalendarDate(m.date());
    m_horloge->setHorlogeHeure(QTime(m.time().hour(), m.time().minute()));
}

void TCustomDateHeure::majLabels()
{
    m_labelDate->setText(QLocale(QLocale::French).toString(m_calendrier->CalendarDate(), QStringLiteral("d MMM yyyy")));
    m_labelHeure->setText(m_horloge->HorlogeHeure().toString(QStringLiteral("hh:mm")));
    // "28 sept. 2026" is wider than the room between the step buttons.
    for (QLabel* l : {m_labelDate, m_labelHeure}) {
        QFont f = l->font();
        // Starts again from the full size each time; otherwise a long date would leave the shorter
        // ones after it small.
        f.setPixelSize(m_taillePolice);
        // Shrinks pixel by pixel until the text fits, stopping at 7 px even if it is still too
        // wide.
        while (f.pixelSize() > 7 && QFontMetrics(f).horizontalAdvance(l->text()) > l->width()) {
            f.setPixelSize(f.pixelSize() - 1);
        }
        l->setFont(f);
    }
}

// Gets the keys the grid ignored and those the pop-up forwards. Page Up and Page Down step by a
// month, or by a year with Ctrl; other keys than these and Escape beep.
void TCustomDateHeure::keyPressEvent(QKeyEvent* event)
{
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    const QDate d = m_calendrier->CalendarDate();
    switch (event->key()) {
        case Qt::Key_PageUp:
            return m_calendrier->setCalendarDate(ctrl ? PasAnnee(d, -1) : PasMois(d, -1));
        case Qt::Key_PageDown:
            return m_calendrier->setCalendarDate(ctrl ? PasAnnee(d, 1) : PasMois(d, 1));
        case Qt::Key_Escape:
            Q_EMIT OnFermer(false, Date());
            return;
        default:
            QApplication::beep();
    }
}

bool TCustomDateHeure::eventFilter(QObject* objet, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && (objet == m_labelDate || objet == m_labelHeure)) {
        maintenant();
        // Consumed here, so the label does not handle the double click as well.
        return true;
    }
    return QFrame::eventFilter(objet, event);
}

// ---------------------------------------------------------------- pop-up

TPopupDateHeure::TPopupDateHeure(TComboDateHeure* champ, double echelle)
    : QFrame(champ, Qt::Popup), m_champ(champ), m_panneau(new TCustomDateHeure(this, echelle))
{
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFixedSize(m_panneau->size());
    // Folds the panel's flag and date into one number: 0.0 is a cancel for resultatPopup.
    connect(m_panneau, &TCustomDateHeure::OnFermer, this,
            [this](bool valide, double dateHeure) { envoie(valide ? dateHeure : 0.0); });
}

void TPopupDateHeure::ouvre(const QPoint& position, double dateHeure)
{
    m_panneau->setDate(dateHeure);
    // Allows one answer for this opening; envoie drops those that follow.
    m_envoye = false;
    move(position);
    show();
    // From here on, a hide that does not come from ferme() counts as a cancel.
    m_affiche = true;
    m_panneau->calendrier()->setFocus();
}

// Sends the field one answer per opening. After Valider, a hide that follows finds m_envoye set
// and cannot turn the accepted date into a cancel.
void TPopupDateHeure::envoie(double dateHeure)
{
    if (m_envoye) {
        return;
    }
    m_envoye = true;
    // The field closes this pop-up: let the current event finish first.
    QPointer<TComboDateHeure> champ(m_champ);
    QMetaObject::invokeMethod(
        m_champ,
        [champ, dateHeure] {
            if (champ != nullptr) {
                champ->resultatPopup(dateHeure);
            }
        },
        Qt::QueuedConnection);
}

void TPopupDateHeure::ferme()
{
    // Both flags are set before hide(), which runs hideEvent at once and would otherwise send a
    // cancel.
    m_affiche = false;
    m_envoye = true;
    hide();
}

// Keys that reach the frame itself go to the panel. Its handler doesn't ignore them, so Qt does
// not send them back up here.
void TPopupDateHeure::keyPressEvent(QKeyEvent* event) { QApplication::sendEvent(m_panneau, event); }

void TPopupDateHeure::hideEvent(QHideEvent* event)
{
    // Closed by a click elsewhere: the same as a cancel.
    if (m_affiche) {
        envoie(0.0);
    }
    QFrame::hideEvent(event);
}

// ---------------------------------------------------------------- field

TComboDateHeure::TComboDateHeure(QWidget* parent, double echelle)
    : QLineEdit(parent), m_bouton(new QToolButton(this)), m_popup(nullptr)
{
    // Typing is barred: the text is derived from m_dateHeure by setDateHeure and is not parsed
    // back.
    setReadOnly(true);
    m_bouton->setArrowType(Qt::DownArrow);
    m_bouton->setCursor(Qt::ArrowCursor);
    m_bouton->setFocusPolicy(Qt::NoFocus);
    m_bouton->setFixedWidth(qRound(16 * echelle));
    // Keeps the text from running under the button, which lies inside the field.
    setTextMargins(0, 0, m_bouton->width(), 0);
    m_popup = new TPopupDateHeure(this, echelle);
    connect(m_bouton, &QToolButton::clicked, this, &TComboDateHeure::deroule);
    // A new field holds now, to the minute it shows.
    const QDateTime maintenant = QDateTime::currentDateTime();
    setDateHeureQt(QDateTime(maintenant.date(), QTime(maintenant.time().hour(), maintenant.time().minute())));
}

// The button and the pop-up are children of the field, so Qt deletes them with it.
TComboDateHeure::~TComboDateHeure() = default;

// Stores the value and shows it without any signal; OnModif comes from the pop-up's path.
void TComboDateHeure::setDateHeure(double dateHeure)
{
    m_dateHeure = dateHeure;
    setText(TexteDateHeure(dateHeure));
}

QDateTime TComboDateHeure::dateHeureQt() const { return m_dateHeure > 0 ? depuisDateTime(m_dateHeure) : QDateTime(); }

// Cuts the seconds, so the stored value equals the minute shown; an invalid instant is stored as
// 0.0, which dateHeureQt turns back into an invalid one.
void TComboDateHeure::setDateHeureQt(const QDateTime& instant)
{
    setDateHeure(instant.isValid()
                     ? versDateTime(QDateTime(instant.date(), QTime(instant.time().hour(), instant.time().minute())))
                     : 0.0);
}

// Opens the pop-up, or closes it if already shown. OnModif goes out before the opening;
// resultatPopup later follows with a second OnModif or with OnAnnuleModif.
void TComboDateHeure::deroule()
{
    if (m_popup->affiche()) {
        m_popup->ferme();
        return;
    }
    Q_EMIT OnModif();
    const QScreen* ecran = screen();
    // The available area leaves out task bars and docks; a fixed 1280 x 800 stands in when the
    // field has no screen.
    const QRect zone = ecran != nullptr ? ecran->availableGeometry() : QRect(0, 0, 1280, 800);
    m_popup->ouvre(PositionPopup(mapToGlobal(QPoint(0, 0)), m_popup->size(), zone), m_dateHeure);
}

// Receives the queued answer. The value is stored and the pop-up closed before the signal, so a
// listener reads the new date from a field already at rest.
void TComboDateHeure::resultatPopup(double dateHeure)
{
    if (dateHeure != 0.0) {
        setDateHeure(dateHeure);
    }
    m_popup->ferme();
    setFocus();
    if (dateHeure != 0.0) {
        Q_EMIT OnModif();
    } else {
        Q_EMIT OnAnnuleModif();
    }
}

void TComboDateHeure::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // Leaves a 1 px margin for the field's frame: in a field of 120 x 24 with a 16 px button, the
    // button stands at x = 103 and is 22 high.
    const int f = 1;
    m_bouton->setGeometry(width() - m_bouton->width() - f, f, m_bouton->width(), height() - 2 * f);
}

}  // namespace velt::calendriers
