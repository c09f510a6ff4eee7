/*
 * Guards the four picture names of a control with one mutex, through a shared getter and setter.
 */
#include "ui/StateImages.h"

// The field comes by reference, so the copy is made while the lock is held and not in the caller.
QString StateImages::get(const QString& field) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return field;
}

void StateImages::set(QString& field, const QString& value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    field = value;
}

QString StateImages::normalimg() const { return get(m_normal); }
void StateImages::setNormalimg(const QString& name) { set(m_normal, name); }
QString StateImages::hotimage() const { return get(m_hot); }
void StateImages::setHotimage(const QString& name) { set(m_hot, name); }
QString StateImages::selectedimage() const { return get(m_selected); }
void StateImages::setSelectedimage(const QString& name) { set(m_selected, name); }
QString StateImages::disableimage() const { return get(m_disable); }
void StateImages::setDisableimage(const QString& name) { set(m_disable, name); }
