#pragma once

#include "ui/ColorTextButton.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class KWLog;
class ThemeManager;

// The title bar's membership entry: its title follows the membership type
// ("开通VIP", "续费VIP", "立即续费") and a click opens the matching order page
// in the browser, signed in with the program's session.
class VipEntry : public QObject {
    Q_OBJECT
public:
    static inline const QString kOpen = QStringLiteral("开通VIP");
    static inline const QString kRenew = QStringLiteral("续费VIP");
    static inline const QString kRenewNow = QStringLiteral("立即续费");

    explicit VipEntry(QObject* parent = nullptr);
    ~VipEntry() override;

    ColorTextButton* button() const { return m_button; }

    // The title for the current user (none: signed out); a membership type
    // outside the table keeps `current`.
    static QString titleFor(bool hasUser, const std::optional<QString>& vipType, const QString& current);
    struct Page {
        QUrl url;
        QString clickType;
    };
    // The page a click with that title opens; none for a title outside the table.
    static std::optional<Page> pageFor(const QString& title, bool signedIn, const QString& authCookie);

    // The title from the current user, redrawn.
    void initVipEntryBtn();
    void vipEntryBtnClicked();

    void applyTheme(ThemeManager& theme);
    void setUsageLog(KWLog* log) { m_usageLog = log; }
    // Run first on each click: the main window's pop-ups close.
    void setHidePopups(std::function<void()> hide) { m_hidePopups = std::move(hide); }
    using UrlOpener = std::function<void(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { m_open = std::move(opener); }

private:
    QPointer<ColorTextButton> m_button;
    KWLog* m_usageLog = nullptr;
    std::function<void()> m_hidePopups;
    UrlOpener m_open;
};
