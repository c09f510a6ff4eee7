#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>

// Posted (no object, no user info) after a theme change asked to notify;
// observers re-read their colours, fonts and images.
inline const QString kThemeManagerShouldChangeTheme = QStringLiteral("kThemeManagerShouldChangeTheme");

// State keys of a control's entry in the colour and image lists; each value
// is its own name.
namespace ThemeKeys {
inline const QString normalTextColor = QStringLiteral("normalTextColor");
inline const QString hoverTextColor = QStringLiteral("hoverTextColor");
inline const QString pushTextColor = QStringLiteral("pushTextColor");
inline const QString disableTextColor = QStringLiteral("disableTextColor");
inline const QString normalBackgroundColor = QStringLiteral("normalBackgroundColor");
inline const QString hoverBackgroundColor = QStringLiteral("hoverBackgroundColor");
inline const QString pushBackgroundColor = QStringLiteral("pushBackgroundColor");
inline const QString disableBackgroundColor = QStringLiteral("disableBackgroundColor");
inline const QString normalBackgroundImage = QStringLiteral("normalBackgroundImage");
inline const QString hoverBackgroundImage = QStringLiteral("hoverBackgroundImage");
inline const QString pushBackgroundImage = QStringLiteral("pushBackgroundImage");
inline const QString disableBackgroundImage = QStringLiteral("disableBackgroundImage");
}  // namespace ThemeKeys

// The current visual theme: colours, fonts and images by key, read from a
// theme folder "themes/<name>/" among the resources, holding "color.plist",
// "font.plist", "image.plist" and the folder "images". The chosen name is kept
// under the user default "CurrentThemeName". Main thread only, except the
// creation of the shared instance.
class ThemeManager {
public:
    static ThemeManager& sharedThemeManager();
    static QString defaultThemeName() { return QStringLiteral("BlackTheme"); }

    // Loads the theme named in the user defaults, else the default theme,
    // without notifying. Tests create their own; the program uses the shared one.
    ThemeManager();
    ThemeManager(const ThemeManager&) = delete;
    ThemeManager& operator=(const ThemeManager&) = delete;

    // Loads the named theme and posts kThemeManagerShouldChangeTheme when
    // `shouldNotify`. The current name does nothing at all. A name that is
    // not an installed theme loads the default theme instead; only the name
    // actually loaded is stored.
    void changeTheme(const QString& name, bool shouldNotify);
    QString currentThemeName() const { return m_currentThemeName; }
    // A theme folder of that name is installed among the resources.
    static bool isThemeInstalled(const QString& name);

    QVariantMap colorStyles() const { return m_colorStyles; }
    QVariantMap fontStyles() const { return m_fontStyles; }
    QVariantMap imageStyles() const { return m_imageStyles; }
    QString imageFolderPath() const { return m_imageFolderPath; }

    // White when the key (or the control, or its state key) is absent.
    QColor colorForKey(const QString& key) const;
    QColor colorForControlName(const QString& controlName, const QString& colorKey) const;
    // The system font of size 12 when the key is absent; see the font list format.
    QFont fontForKey(const QString& key) const;
    // Full path, preferring the "@2x" file on a double-resolution screen;
    // empty when the key is absent.
    QString imagePathForKey(const QString& key) const;
    QString backgroundImagePathForControlName(const QString& controlName, const QString& imageKey) const;
    // Read from the file at each call; null when there is none.
    QImage imageForKey(const QString& key) const;
    QImage backgroundImageForControlName(const QString& controlName, const QString& imageKey) const;

    QColor normalTextColorForKey(const QString& controlName) const;
    QColor hoverTextColorForKey(const QString& controlName) const;
    QColor pushTextColorForKey(const QString& controlName) const;
    QColor disableTextColorForKey(const QString& controlName) const;
    QColor normalBackgroundColorForKey(const QString& controlName) const;
    QColor hoverBackgroundColorForKey(const QString& controlName) const;
    QColor pushBackgroundColorForKey(const QString& controlName) const;
    QColor disableBackgroundColorForKey(const QString& controlName) const;
    QString normalBackgroundImagePathForKey(const QString& controlName) const;
    QString hoverBackgroundImagePathForKey(const QString& controlName) const;
    QString pushBackgroundImagePathForKey(const QString& controlName) const;
    QString disableBackgroundImagePathForKey(const QString& controlName) const;
    QImage normalBackgroundImageForKey(const QString& controlName) const;
    QImage hoverBackgroundImageForKey(const QString& controlName) const;
    QImage pushBackgroundImageForKey(const QString& controlName) const;
    QImage disableBackgroundImageForKey(const QString& controlName) const;

    // The double-resolution screen test; Utils::isRetianScreen unless replaced.
    void setRetinaTest(std::function<bool()> test) { m_isRetina = std::move(test); }

private:
    QString pathForFileName(const QString& fileName) const;
    void load(const QString& name);

    QString m_currentThemeName;
    QVariantMap m_colorStyles;
    QVariantMap m_fontStyles;
    QVariantMap m_imageStyles;
    QString m_imageFolderPath;
    std::function<bool()> m_isRetina;
};
