#pragma once
// A LinkHost that remembers what the link showed: status panels, log lines and stale markings.
#include "link/link_host.h"

#include <QMap>
#include <QStringList>

namespace hvn::test {

class RecordingLinkHost : public LinkHost {
public:
    void setStatusText(int panel, const QString &text) override { Status[panel] = text; }
    bool frameLogShown() const override { return FrameLogShown; }
    void appendLogLine(const QString &line) override { Log << line; }
    void markValuesStale() override { ++StaleMarks; }
    void markValuesRecovered() override { ++RecoveryMarks; }

    bool FrameLogShown = true;
    QMap<int, QString> Status;
    QStringList Log;
    int StaleMarks = 0;
    int RecoveryMarks = 0;
};

} // namespace hvn::test
