#pragma once
// The widgets of a window in the order they were made: those that exist when the record starts in tree
// order, later ones as they are made. Parts built after their turn (pages built when first needed) can
// take back the place they would have had.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class QWidget;

namespace hvn {

class CreationOrder : public QObject {
    Q_OBJECT
public:
    // A place in the order: what is made later comes after it.
    using Mark = qint64;

    explicit CreationOrder(QWidget *root, QObject *parent = nullptr);
    ~CreationOrder() override;

    // The record a window keeps as its own child, if it keeps one.
    static CreationOrder *of(QWidget *window);

    Mark mark() const { return Next - 1; }
    // Runs build; what it makes goes in at the mark, after what stood there and before what came later.
    void buildAt(Mark at, const std::function<void()> &build);
    // The widgets still alive, first made first.
    QList<QObject *> objects() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Place = std::pair<Mark, qint64>;
    void remember(QObject *o);

    QWidget *Root;
    Mark Next = 0;
    // While a part builds at an earlier mark: that mark and the last place taken after it.
    std::optional<Place> Inserting;
    std::map<Place, QPointer<QObject>> Order;
    QHash<const QObject *, Place> PlaceOf;
};

} // namespace hvn
