#pragma once

#include "ui/ColorTextButton.h"
#include "ui/CustomButton.h"
#include "player/overlays/CustomPlayerView.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>


// What one tip shows: its text with the fragment already inserted, where the
// fragment stands (UTF-16 units; start -1 for a tip without one) and the
// function button's title (empty for none).
struct TipContent {
    QString text;
    qint64 insertStart = -1;
    qint64 insertLength = 0;
    QString button;

    // From a "player_tips" entry ("on", "text", "position", "button") and the
    // fragment (null: none). Nothing for an entry that is off or has no text.
    // The entry comes from the service: a position outside the text puts the
    // fragment at the nearer end.
    static std::optional<TipContent> compose(const QVariantMap& entry, const QString& fragment);
};

// The one-line strip over the bottom-left corner of the picture: white text,
// the inserted fragment in green, an optional function button after it and a
// close button at the right end. Its buttons post "SEEKTOHEAD" ("从头观看"),
// "SHOWBUYVIPVIEW" (the three purchase titles) and, when "test_see_end" is
// closed, "CLOSEPLAYERWINDOW".
class PlayerTipsView : public CustomPlayerView {
    Q_OBJECT
public:
    explicit PlayerTipsView(QWidget* parent = nullptr);

    QString tipType() const { return m_tipType; }
    void setTipType(const QString& key) { m_tipType = key; }
    const TipContent& content() const { return m_content; }
    void setContent(const TipContent& content);
    bool hasContent() const { return !m_content.text.isNull(); }

    // The width of the text followed by the button title, in the strip's font.
    int measuredWidth() const;

    ColorTextButton* funcButton() const { return m_funcBtn; }
    CustomControl* closeButton() const { return m_closeBtn; }
    void closeView();
    void funcBtnClicked();

    static QFont tipFont();
    static QColor fragmentColor() { return QColor(72, 179, 0); }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeButtons();

    QPointer<ColorTextButton> m_funcBtn;
    QPointer<CustomControl> m_closeBtn;
    QString m_tipType;
    TipContent m_content;
};
