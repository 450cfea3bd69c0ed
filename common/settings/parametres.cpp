/*
 * Keeps typed settings in one QSettings store, which OuvreParametres must create first after
 * choosing between two vendor names. The Lit and Ecrit methods join section and name into one key,
 * and a Lit method that finds no value writes its default, so reading can change the store. Until
 * the store is open, reads work from the default and writes do nothing. Imports take their keys
 * from the file instead and may write to another program's store.
 */
#include "parametres.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>

namespace velt {

namespace {

// A store "exists" when its file (or registry key) holds anything at all.
bool storeExiste(const QString& vendeur, const QString& nomCle)
{
    const QSettings s(QSettings::NativeFormat, QSettings::UserScope, vendeur, nomCle);
    // A settings file without any entry still counts as existing, which the key and group lists
    // alone would miss.
    return !s.allKeys().isEmpty() || !s.childGroups().isEmpty() || QFileInfo::exists(s.fileName());
}

}  // namespace

// Both are defined here because the header only forward-declares QSettings, and destroying the
// unique_ptr needs the complete type.
TParametres::TParametres() = default;
TParametres::~TParametres() = default;

void TParametres::OuvreParametres(const QString& nomCle, bool memoriserPositions)
{
    m_nomCle = nomCle;
    m_memoriserPositions = memoriserPositions;
    m_vendeur = QString::fromLatin1(kVendeur);
    // The old vendor is taken only when it has a store and the current one has none; with both or
    // neither, kVendeur stays. The choice comes before any write, because a store created under
    // kVendeur would hide the old one at the next start.
    if (!storeExiste(m_vendeur, nomCle) && storeExiste(QString::fromLatin1(kVendeurAncien), nomCle)) {
        m_vendeur = QString::fromLatin1(kVendeurAncien);
    }
    m_store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, m_vendeur, nomCle);
}

QString TParametres::cheminCle() const { return QStringLiteral("\\Software\\%1\\%2").arg(m_vendeur, m_nomCle); }

QString TParametres::nomSection(const QString& section)
{
    // The test is case sensitive: "FormPlan" becomes "Plan", "formPlan" stays, and "Form" alone
    // becomes empty, which cleComplete takes as the root of the store.
    if (section.startsWith(QStringLiteral("Form"))) {
        return section.mid(4);
    }
    return section;
}

QString TParametres::cleComplete(const QString& section, const QString& nom) const
{
    const QString s = nomSection(section);
    return s.isEmpty() ? nom : s + u'/' + nom;
}

bool TParametres::existe(const QString& section, const QString& nom) const
{
    return m_store && m_store->contains(cleComplete(section, nom));
}

bool TParametres::sectionExiste(const QString& section) const
{
    if (!m_store) {
        return false;
    }
    const QString s = nomSection(section);
    // Only first-level groups are listed, so a nested name such as "A/B" is not found; the empty
    // section is the root.
    return s.isEmpty() || m_store->childGroups().contains(s);
}

void TParametres::ecrit(const QString& section, const QString& nom, const QVariant& valeur)
{
    // Writes are skipped without a store and their failures ignored: a settings
    // problem must never stop a program.
    if (m_store) {
        m_store->setValue(cleComplete(section, nom), valeur);
    }
}

qint32 TParametres::LitEntier(const QString& section, const QString& nom, qint32 defaut)
{
    if (m_store) {
        const QVariant v = m_store->value(cleComplete(section, nom));
        if (v.isValid()) {
            bool ok = false;
            // Parsed as 64 bits so that unsigned text fits: "4278190085" (0xFF000005) becomes
            // -16777211, while "-5" stays -5. Text that is not a number or is out of range is
            // treated like a missing value and overwritten with the default.
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            // Colours with the system byte 0xFF are stored as unsigned text by some
            // tools: fold them back into the 32-bit value.
            if (ok && n >= INT32_MIN && n <= UINT32_MAX) {
                return static_cast<qint32>(static_cast<quint32>(n));
            }
        }
    }
    EcritEntier(section, nom, defaut);
    return defaut;
}

bool TParametres::LitBooleen(const QString& section, const QString& nom, bool defaut)
{
    if (m_store) {
        const QVariant v = m_store->value(cleComplete(section, nom));
        bool ok = false;
        // A word such as "true" fails here and is replaced by the default, which is why
        // EcritBooleen stores 1 or 0 rather than a bool.
        const int n = v.toString().trimmed().toInt(&ok);
        if (v.isValid() && ok) {
            return n != 0;
        }
    }
    EcritBooleen(section, nom, defaut);
    return defaut;
}

QString TParametres::LitChaine(const QString& section, const QString& nom, const QString& defaut)
{
    if (!m_store) {
        return defaut;
    }
    const QVariant v = m_store->value(cleComplete(section, nom));
    // Only an absent entry gets the default; a stored empty text is returned as it is.
    if (!v.isValid()) {
        EcritChaine(section, nom, defaut);
        return defaut;
    }
    return v.toString();
}

QString TParametres::formatDate() { return QLocale::system().dateFormat(QLocale::ShortFormat); }
QString TParametres::formatHeure()
{
    // The long format keeps the seconds; its time-zone part would not read back.
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // "HH:mm:ss t" becomes "HH:mm:ss " here, and the trim drops the space left behind.
    format.remove(u't');
    return format.trimmed();
}

QDate TParametres::LitDate(const QString& section, const QString& nom, const QDate& defaut)
{
    const QString texte = LitChaine(section, nom, defaut.toString(formatDate()));
    const QDate date = QDate::fromString(texte, formatDate());
    // Text that does not fit the current system format gives today's date, not defaut, and stays
    // in the store; LitHeure does the same with the current time.
    return date.isValid() ? date : QDate::currentDate();
}

QTime TParametres::LitHeure(const QString& section, const QString& nom, const QTime& defaut)
{
    const QString texte = LitChaine(section, nom, defaut.toString(formatHeure()));
    const QTime heure = QTime::fromString(texte, formatHeure());
    return heure.isValid() ? heure : QTime::currentTime();
}

void TParametres::EcritBooleen(const QString& section, const QString& nom, bool valeur)
{
    ecrit(section, nom, valeur ? 1 : 0);
}
void TParametres::EcritEntier(const QString& section, const QString& nom, qint32 valeur)
{
    ecrit(section, nom, valeur);
}
void TParametres::EcritChaine(const QString& section, const QString& nom, const QString& valeur)
{
    ecrit(section, nom, valeur);
}
void TParametres::EcritDate(const QString& section, const QString& nom, const QDate& valeur)
{
    ecrit(section, nom, valeur.toString(formatDate()));
}
void TParametres::EcritHeure(const QString& section, const QString& nom, const QTime& valeur)
{
    ecrit(section, nom, valeur.toString(formatHeure()));
}

void TParametres::importeValeurs(const std::vector<ValeurReg>& valeurs, bool ecraser)
{
    if (!m_store) {
        return;
    }
    // Only the current user's keys have a place here: a value under our program key
    // lands in its section; any other vendor and key gets a store of its own.
    for (const ValeurReg& v : valeurs) {
        if (v.racine != RacineRegistre::CurrentUser) {
            continue;
        }
        QStringList parties = v.cle.split(u'\\', Qt::SkipEmptyParts);
        if (parties.size() < 3 || parties.front().compare(QStringLiteral("Software"), Qt::CaseInsensitive) != 0) {
            continue;
        }
        const QString vendeur = parties.at(1);
        const QString application = parties.at(2);
        // "Software\ZAFO\VELTDemo\A\B" gives the section "A/B"; a key that stops at the program
        // name gives an empty one, the root.
        const QString section = QStringList(parties.mid(3)).join(u'/');
        const QString cle = section.isEmpty() ? v.nom : section + u'/' + v.nom;
        // kVendeur is accepted even while the old vendor's store is open, so its values reach the
        // store being read. Written to a separate kVendeur store, they would make the next
        // OuvreParametres switch to that one and leave the old settings behind.
        const bool ici = application.compare(m_nomCle, Qt::CaseInsensitive) == 0 &&
                         (vendeur.compare(m_vendeur, Qt::CaseInsensitive) == 0 ||
                          vendeur.compare(QString::fromLatin1(kVendeur), Qt::CaseInsensitive) == 0);
        if (ici) {
            if (ecraser || !m_store->contains(cle)) {
                m_store->setValue(cle, v.valeur);
            }
        } else {
            QSettings autre(QSettings::NativeFormat, QSettings::UserScope, vendeur, application);
            if (ecraser || !autre.contains(cle)) {
                autre.setValue(cle, v.valeur);
            }
        }
    }
}

bool TParametres::ImporteFichierReg(const QString& chemin, bool ecraser)
{
    QFile fichier(chemin);
    if (!fichier.exists()) {
        return false;
    }
    if (fichier.open(QIODevice::ReadOnly)) {
        importeValeurs(LitFichierReg(fichier.readAll()), ecraser);
    }
    return true;
}

void TParametres::synchronise()
{
    if (m_store) {
        m_store->sync();
    }
}

}  // namespace velt
