#pragma once

#include <QString>

#include <atomic>
#include <mutex>

// The picture names of one control for its looks (normal, hot, selected,
// disabled) and the look in force. Names are resource names or file paths,
// resolved by the control that draws them. Owned by exactly one control.
// Accessors are atomic: each value is read or replaced whole.
class StateImages {
public:
    StateImages() = default;
    StateImages(const StateImages&) = delete;
    StateImages& operator=(const StateImages&) = delete;

    QString normalimg() const;
    void setNormalimg(const QString& name);
    QString hotimage() const;
    void setHotimage(const QString& name);
    QString selectedimage() const;
    void setSelectedimage(const QString& name);
    QString disableimage() const;
    void setDisableimage(const QString& name);

    // 0 normal, 1 hot, 2 selected (pressed). Setting it redraws nothing.
    quint64 state() const { return m_state.load(); }
    void setState(quint64 state) { m_state.store(state); }

private:
    QString get(const QString& field) const;
    void set(QString& field, const QString& value);

    mutable std::mutex m_mutex;
    QString m_normal;
    QString m_hot;
    QString m_selected;
    QString m_disable;
    std::atomic<quint64> m_state{0};
};
