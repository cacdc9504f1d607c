// Controls found by name through the per-root index: the same widget findChild returns, also for a control
// built, renamed or deleted after the first lookup.
#include "panels/name_index.h"

#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

using hvn::FindNamed;

namespace {

QLabel *named(const QString &name, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    return l;
}

} // namespace

// A tree with names used twice: a shallow one behind a deeper one of a sibling, and two in one folder.
TEST(NameIndex, FindsWhatFindChildFinds) {
    QWidget root;
    root.setObjectName(QStringLiteral("Root"));
    auto *a = named(QStringLiteral("A"), &root);
    auto *b = named(QStringLiteral("B"), &root);
    named(QStringLiteral("Deep"), a);
    named(QStringLiteral("Twice"), a);
    named(QStringLiteral("Twice"), b);
    named(QStringLiteral("Shallow"), b);
    named(QStringLiteral("Shallow"), named(QStringLiteral("Inner"), a));
    auto *object = new QObject(b);
    object->setObjectName(QStringLiteral("NotAWidget"));
    for (const char *name : {"A", "B", "Deep", "Twice", "Shallow", "Inner", "NotAWidget", "Root", "None"})
        EXPECT_EQ(FindNamed(&root, QLatin1String(name)), root.findChild<QWidget *>(QLatin1String(name)))
            << name;
    EXPECT_EQ(FindNamed(&root, QString()), nullptr);
    EXPECT_EQ(FindNamed(nullptr, QStringLiteral("A")), nullptr);
}

TEST(NameIndex, FollowsControlsBuiltRenamedOrDeletedAfterTheFirstLookup) {
    QWidget root;
    auto *first = named(QStringLiteral("First"), &root);
    ASSERT_EQ(FindNamed(&root, QStringLiteral("First")), first);
    ASSERT_EQ(FindNamed(&root, QStringLiteral("Later")), nullptr);

    auto *later = named(QStringLiteral("Later"), first);
    EXPECT_EQ(FindNamed(&root, QStringLiteral("Later")), later);

    first->setObjectName(QStringLiteral("Renamed"));
    EXPECT_EQ(FindNamed(&root, QStringLiteral("First")), nullptr);
    EXPECT_EQ(FindNamed(&root, QStringLiteral("Renamed")), first);

    delete later;
    auto *again = named(QStringLiteral("Later"), &root);
    EXPECT_EQ(FindNamed(&root, QStringLiteral("Later")), again);

    // Moved out of the root's tree: no longer below it.
    QWidget other;
    again->setParent(&other);
    EXPECT_EQ(FindNamed(&root, QStringLiteral("Later")), nullptr);
}

// An index outlives no root: a new root at the same place starts its own.
TEST(NameIndex, ANewRootStartsItsOwnIndex) {
    for (int round = 0; round < 3; ++round) {
        auto *root = new QWidget;
        auto *l = named(QStringLiteral("Label%1").arg(round), root);
        EXPECT_EQ(FindNamed(root, l->objectName()), l) << round;
        EXPECT_EQ(FindNamed(root, QStringLiteral("Label%1").arg(round - 1)), nullptr) << round;
        delete root;
    }
}
