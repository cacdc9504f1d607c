#pragma once
// A time of day on the half hour, picked with two one-item lists that the user scrolls like spinners: the
// hours 00..23 and the minutes 00 and 30. A list's value is the item it shows at its top, not a selection.
#include <QListWidget>
#include <cstdint>

namespace hvn {

class SpinnerList : public QListWidget {
    Q_OBJECT
public:
    SpinnerList(const QString &name, const QStringList &items, QWidget *parent);

    // Index of the item shown at the top.
    int shown() const { return Top; }
    void showItem(int index);

protected:
    void updateGeometries() override;

private:
    int Top = 0;
};

class TimePicker : public QWidget {
    Q_OBJECT
public:
    // hourName, minuteName: objectNames of the two lists.
    TimePicker(const QString &hourName, const QString &minuteName, QWidget *parent);

    // hour x 100 + minute (0 or 30): the register word of the time shown.
    std::uint16_t word() const;

    SpinnerList *Hours;
    SpinnerList *Minutes;
};

} // namespace hvn
