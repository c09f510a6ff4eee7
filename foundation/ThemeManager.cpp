/*
 * Loads one visual theme from its resource folder and answers look-ups of colours, fonts and
 * images from it. Changing the theme settles on an installed name, stores that name in the user
 * defaults, replaces the three lists and the images folder, and then notifies observers if asked.
 * The look-ups only read this state: a missing colour gives white, a missing font the system font,
 * a missing image an empty path or a null image. The shortcuts per control state at the end are
 * generated by two macros and go through the general look-ups by control name.
 */
#include "foundation/ThemeManager.h"

#include "foundation/AppLog.h"
#include "platform/Bundle.h"
#include "foundation/Extensions.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "foundation/Utils.h"

#include <QGuiApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString kCurrentThemeNameKey = QStringLiteral("CurrentThemeName");

QString themeFolder(const QString& name) {
    return Bundle::main().pathForResource(QStringLiteral("themes/") + name);
}

// When no list can be read, or its root does not convert to a map, the result is empty. Each list
// can thus be missing on its own, and its look-ups then answer their fallbacks.
QVariantMap readList(const QString& folder, const QString& name) {
    const std::optional<QVariant> list = PropertyList::readFile(folder + "/" + name + ".plist");
    return list ? list->toMap() : QVariantMap();
}

QFont systemFont(qreal pointSize) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

}  // namespace

ThemeManager& ThemeManager::sharedThemeManager() {
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static ThemeManager* instance = new ThemeManager();  // never freed
    return *instance;
}

ThemeManager::ThemeManager() : m_isRetina([] { return Utils::isRetianScreen(); }) {
    QString name = UserDefaults::standard().stringForKey(kCurrentThemeNameKey);
    // A stored name that is no longer installed needs no test here: changeTheme replaces it and
    // stores the name it settled on.
    if (name.isEmpty()) name = defaultThemeName();
    // Nothing is loaded yet, so this always loads.
    changeTheme(name, false);
}

bool ThemeManager::isThemeInstalled(const QString& name) {
    // A plain folder name only: the stored name must not lead out of the themes.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // The test comes before a path is built from the name: "../x" fails on its dots and slash, and
    // the empty name fails because at least one character is required.
    if (!plainName.match(name).hasMatch()) return false;
    return QFileInfo(themeFolder(name)).isDir();
}

void ThemeManager::changeTheme(const QString& name, bool shouldNotify) {
    QString themeName = name;
    if (!isThemeInstalled(themeName)) {
        // The warning is for a real substitution. When the default theme itself is missing there
        // is no other theme to name, and load empties the lists.
        if (themeName != defaultThemeName())
            qCWarning(lcApp).noquote() << "theme" << name << "is not installed, using" << defaultThemeName();
        themeName = defaultThemeName();
    }
    // Compared after the substitution, so asking for an unknown theme while the default is active
    // neither reloads nor notifies. The current name is empty only before the first load.
    if (!m_currentThemeName.isEmpty() && themeName == m_currentThemeName) return;

    m_currentThemeName = themeName;
    UserDefaults::standard().setObject(themeName, kCurrentThemeNameKey);
    UserDefaults::standard().synchronize();
    qCInfo(lcApp).noquote() << "current theme is" << themeName;

    // The lists must be replaced before the notification, because observers re-read them when it
    // arrives.
    load(themeName);
    if (shouldNotify) NotificationCenter::defaultCenter().post(kThemeManagerShouldChangeTheme);
}

void ThemeManager::load(const QString& name) {
    const QString folder = themeFolder(name);
    if (!QFileInfo(folder).isDir()) {
        // Even the default theme may be missing: every look-up then answers its fallback.
        m_colorStyles.clear();
        m_fontStyles.clear();
        m_imageStyles.clear();
        m_imageFolderPath.clear();
        return;
    }
    m_colorStyles = readList(folder, QStringLiteral("color"));
    m_fontStyles = readList(folder, QStringLiteral("font"));
    m_imageStyles = readList(folder, QStringLiteral("image"));
    const QString images = folder + QStringLiteral("/images");
    m_imageFolderPath = QFileInfo(images).isDir() ? images : QString();
}

QColor ThemeManager::colorForKey(const QString& key) const {
    const QVariant value = m_colorStyles.value(key);
    // An entry that is a map of state colours for a control is not a string either, so asking for
    // it by this method gives white.
    if (value.typeId() != QMetaType::QString) return QColor(Qt::white);
    return colorWithHexString(value.toString());
}

QColor ThemeManager::colorForControlName(const QString& controlName, const QString& colorKey) const {
    // Every step tolerates absence: an unknown control gives an invalid value, toMap makes an
    // empty map of it, and the inner look-up is invalid again, which ends as white.
    const QVariant value = m_colorStyles.value(controlName).toMap().value(colorKey);
    if (value.typeId() != QMetaType::QString) return QColor(Qt::white);
    return colorWithHexString(value.toString());
}

QFont ThemeManager::fontForKey(const QString& key) const {
    const QVariant entry = m_fontStyles.value(key);
    if (entry.typeId() != QMetaType::QVariantMap) return systemFont(12);
    const QVariantMap font = entry.toMap();
    qreal size = font.value(QStringLiteral("fontSize")).toDouble();
    // An absent or non-numeric size converts to 0 and becomes 12, while a size of 14 stays 14.
    if (size == 0) size = 12;
    // Font files are not loaded: a theme naming one gets the system font.
    if (!font.value(QStringLiteral("fontPath")).toString().isEmpty()) return systemFont(12);
    const QString family = font.value(QStringLiteral("fontName")).toString();
    if (family.isEmpty()) return systemFont(size);
    // A family the system lacks falls back to Qt's match (the CJK font at worst).
    QFont named(family);
    named.setPointSizeF(size);
    return named;
}

// The plain path is returned without testing that the file exists, so a non-empty path does not
// prove there is an image. Reading a missing file gives the callers a null QImage.
QString ThemeManager::pathForFileName(const QString& fileName) const {
    // Without an images folder there is nothing to point at.
    if (fileName.isEmpty() || m_imageFolderPath.isEmpty()) return QString();
    const QString plain = m_imageFolderPath + "/" + fileName;
    // The test is asked at each look-up instead of being remembered, so a changed answer counts
    // without reloading the theme. An unset function must not be called and reads as a normal
    // screen.
    if (m_isRetina && m_isRetina()) {
        // "name.png" -> "name@2x.png"; a name without extension gives "name@2x.".
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString base = dot < 0 ? fileName : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
        const QString candidate = m_imageFolderPath + "/" + base + "@2x." + extension;
        if (QFileInfo::exists(candidate)) return candidate;
    }
    return plain;
}

QString ThemeManager::imagePathForKey(const QString& key) const {
    // An absent key becomes an empty file name, which pathForFileName answers with an empty path.
    return pathForFileName(m_imageStyles.value(key).toString());
}

QString ThemeManager::backgroundImagePathForControlName(const QString& controlName,
                                                        const QString& imageKey) const {
    return pathForFileName(m_imageStyles.value(controlName).toMap().value(imageKey).toString());
}

QImage ThemeManager::imageForKey(const QString& key) const {
    const QString path = imagePathForKey(key);
    return path.isEmpty() ? QImage() : QImage(path);
}

QImage ThemeManager::backgroundImageForControlName(const QString& controlName, const QString& imageKey) const {
    const QString path = backgroundImagePathForControlName(controlName, imageKey);
    return path.isEmpty() ? QImage() : QImage(path);
}

// Defines one method with a fixed state key: normalTextColorForKey("x") is
// colorForControlName("x", ThemeKeys::normalTextColor). The argument names a control, although the
// method names end in "ForKey".
#define MC_THEME_COLOR_SHORTCUT(method, stateKey) \
    QColor ThemeManager::method(const QString& controlName) const { \
        return colorForControlName(controlName, ThemeKeys::stateKey); \
    }
MC_THEME_COLOR_SHORTCUT(normalTextColorForKey, normalTextColor)
MC_THEME_COLOR_SHORTCUT(hoverTextColorForKey, hoverTextColor)
MC_THEME_COLOR_SHORTCUT(pushTextColorForKey, pushTextColor)
MC_THEME_COLOR_SHORTCUT(disableTextColorForKey, disableTextColor)
MC_THEME_COLOR_SHORTCUT(normalBackgroundColorForKey, normalBackgroundColor)
MC_THEME_COLOR_SHORTCUT(hoverBackgroundColorForKey, hoverBackgroundColor)
MC_THEME_COLOR_SHORTCUT(pushBackgroundColorForKey, pushBackgroundColor)
MC_THEME_COLOR_SHORTCUT(disableBackgroundColorForKey, disableBackgroundColor)
#undef MC_THEME_COLOR_SHORTCUT

#define MC_THEME_IMAGE_SHORTCUTS(pathMethod, imageMethod, stateKey) \
    QString ThemeManager::pathMethod(const QString& controlName) const { \
        return backgroundImagePathForControlName(controlName, ThemeKeys::stateKey); \
    } \
    QImage ThemeManager::imageMethod(const QString& controlName) const { \
        const QString path = pathMethod(controlName); \
        return path.isEmpty() ? QImage() : QImage(path); \
    }
MC_THEME_IMAGE_SHORTCUTS(normalBackgroundImagePathForKey, normalBackgroundImageForKey, normalBackgroundImage)
MC_THEME_IMAGE_SHORTCUTS(hoverBackgroundImagePathForKey, hoverBackgroundImageForKey, hoverBackgroundImage)
MC_THEME_IMAGE_SHORTCUTS(pushBackgroundImagePathForKey, pushBackgroundImageForKey, pushBackgroundImage)
MC_THEME_IMAGE_SHORTCUTS(disableBackgroundImagePathForKey, disableBackgroundImageForKey, disableBackgroundImage)
#undef MC_THEME_IMAGE_SHORTCUTS
