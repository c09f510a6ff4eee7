/*
 * Keeps the player's volume between 0 and 100 and carries it over restarts. restore(), step(),
 * mute() and unmute() all end in setSoundValue(), which limits the value, stores its whole part
 * and tells the listeners. Muting sets the value aside before it goes to 0, so that unmuting can
 * bring it back.
 */
#include "player/overlays/VolumeModel.h"

#include "platform/UserDefaults.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {
const QString kSoundValue = QStringLiteral("SOUNDVALUE");
// The volume to come back to after a mute, across runs.
const QString kSoundValueBeforeMute = QStringLiteral("SOUNDVALUEBEFOREMUTE");
}  // namespace

VolumeModel::VolumeModel(UserDefaults* defaults, QObject* parent) : QObject(parent), m_defaults(defaults) {}

void VolumeModel::restore() {
    qint64 stored = 40;
    if (m_defaults && m_defaults->contains(kSoundValue)) stored = m_defaults->integerForKey(kSoundValue);
    if (m_defaults && m_defaults->contains(kSoundValueBeforeMute)) {
        m_beforeMute = std::clamp<qint64>(m_defaults->integerForKey(kSoundValueBeforeMute), 1, qint64(kMaxValue));
    }
    setSoundValue(double(std::clamp<qint64>(stored, 0, qint64(kMaxValue))));
}

void VolumeModel::setSoundValue(double value) {
    // std::clamp hands NaN back unchanged, so NaN and the infinities become 0 here.
    m_value = std::isfinite(value) ? std::clamp(value, 0.0, kMaxValue) : 0.0;
    const qint64 volume = qint64(m_value);
    if (m_defaults) m_defaults->setObject(volume, kSoundValue);
    Q_EMIT volumeChanged(volume);
}

void VolumeModel::step(int delta) {
    setSoundValue(m_value + delta);
}

double VolumeModel::valueAt(double x, double width) {
    // Written as a negation so that a NaN width gives 0 too.
    if (!(width > 0) || !std::isfinite(x)) return 0;
    return std::clamp(x / width * kMaxValue, 0.0, kMaxValue);
}

double VolumeModel::progressOf(double value) {
    return value < 0.5 ? 0.0 : value / kMaxValue;
}

int VolumeModel::levelOf(double value) {
    if (value < 0.005) return 0;
    const double p = progressOf(value);
    if (p < 0.33) return 1;
    if (p < 0.66) return 2;
    return 3;
}

void VolumeModel::mute() {
    if (m_value > 0.5) {
        // The fraction goes: muting at 1.8 keeps 1, which unmute() treats as nothing kept and
        // answers with 50.
        m_beforeMute = qint64(m_value);
        if (m_defaults) m_defaults->setObject(m_beforeMute, kSoundValueBeforeMute);
    }
    setSoundValue(0);
}

void VolumeModel::unmute() {
    setSoundValue(m_beforeMute > 1 ? double(m_beforeMute) : 50.0);
}

void VolumeModel::toggleMute() {
    if (isMuted()) {
        unmute();
    } else {
        mute();
    }
}
