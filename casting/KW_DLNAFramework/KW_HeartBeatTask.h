#pragma once

#include <QObject>
#include <QString>

class QTimer;
class KW_ControlPoint;

// Writes the heartbeat line on the private connection every 59 s and repairs
// the connection when that fails. Stack thread.
class KW_HeartBeatTask : public QObject {
    Q_OBJECT
public:
    KW_HeartBeatTask(KW_ControlPoint* controlPoint, int intervalMs);
    void start();
    void stop();

private:
    void DoRun();
    KW_ControlPoint* m_controlPoint;
    QTimer* m_timer;
    bool m_stop = false;
};

// Renews the subscription to a device's private service every 59 s for as
// long as the renewal succeeds. Stack thread.
class KW_ResubscribeTask : public QObject {
    Q_OBJECT
public:
    KW_ResubscribeTask(KW_ControlPoint* controlPoint, const QString& udn, const QString& serviceType,
                       int intervalMs);
    void start();
    void stop();

private:
    void DoRun();
    KW_ControlPoint* m_controlPoint;
    QString m_udn;
    QString m_serviceType;
    QTimer* m_timer;
    bool m_stop = false;
};
